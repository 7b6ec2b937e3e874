#include "EditorFixture.h"

#include <gtest/gtest.h>

using editortest::click;

// A host restores a project, or undoes a change, while the window is open: the editor catches up
// within one frame.
using HostRestore = editortest::FrameByFrameTest;

TEST_F (HostRestore, ARestoredSchemeIsNamedAfterOneTick)
{
    ASSERT_EQ (editor.colourButton.getButtonText(), "Colour: Kid's Xylophone");

    editortest::restore (h.processor, editortest::stateWith (2, {}));
    ASSERT_EQ (h.processor.colourMode.load(), 2);
    EXPECT_EQ (editor.colourButton.getButtonText(), "Colour: Kid's Xylophone") << "nothing before the frame";

    editor.timerCallback();
    EXPECT_EQ (editor.colourButton.getButtonText(), "Colour: Green");

    // In the chord view too, where the button is hidden until the note view returns.
    click (editor.viewButton);
    editortest::restore (h.processor, editortest::stateWith (3, {}));
    editor.timerCallback();
    EXPECT_EQ (editor.colourButton.getButtonText(), "Colour: Blue2Red");

    // A click still cycles from the restored scheme.
    click (editor.viewButton);
    click (editor.colourButton);
    EXPECT_EQ (h.processor.colourMode.load(), 0);
    EXPECT_EQ (editor.colourButton.getButtonText(), "Colour: Kid's Xylophone");
}

TEST_F (HostRestore, TwelveChordsOverThreeGiveTheRowsInViewTheirDelButtonsAfterOneTick)
{
    editortest::restore (h.processor, editortest::stateWith (0, editortest::chordsAtBars (3)));
    openPanel();
    ASSERT_EQ (editor.deleteButtons.size(), 3);

    editortest::restore (h.processor, editortest::stateWith (0, editortest::chordsAtBars (12)));
    EXPECT_EQ (editor.deleteButtons.size(), 3) << "nothing before the frame";
    editor.timerCallback();

    // Rows 0 to 4 are whole in the window and row 5 starts in it, each with its button; the rest
    // get theirs when scrolled to.
    ASSERT_EQ (editor.deleteButtons.size(), 6);

    for (int i = 0; i < 12; ++i)
    {
        auto* del = editor.chordPanel.deleteButtonForRow (i);
        ASSERT_EQ (del != nullptr, i < 6) << "Del " << i;

        if (del == nullptr)
            continue;

        EXPECT_EQ (del->getButtonText(), "Del");
        EXPECT_EQ (del->getParentComponent(), &editor.chordPanel);
        EXPECT_EQ (del->getBounds(), juce::Rectangle<int> (1032, 394 + 24 * i, 50, 20)) << "Del " << i;
    }
}

TEST_F (HostRestore, EachOfTheTwelveDelButtonsDeletesItsOwnRow)
{
    const auto twelve = editortest::chordsAtBars (12);
    openPanel();

    for (int i = 0; i < 12; ++i)
    {
        editortest::restore (h.processor, editortest::stateWith (0, editortest::chordsAtBars (3)));
        editor.timerCallback();
        editortest::restore (h.processor, editortest::stateWith (0, twelve));
        editor.timerCallback();
        ASSERT_EQ (editor.chordPanel.rowsRead(), 12);

        // Scrolled from the top, one notch at a time, until row i is in view.
        editor.chordPanel.scroll = 0;
        editor.resized();

        while (i >= editor.chordPanel.firstShownRow (12) + 5)
            editortest::turnWheel (editor, { 500.0f, 450.0f }, -50.0f / 256.0f);

        auto* del = editor.chordPanel.deleteButtonForRow (i);
        ASSERT_NE (del, nullptr) << "row " << i;
        ASSERT_EQ (editor.getComponentAt (editortest::delSlotOfRow (editor, i)), del) << "row " << i;
        click (*del);

        auto expected = twelve;
        expected.erase (expected.begin() + i);
        const auto left = editortest::chordsOf (h.processor);
        ASSERT_EQ (left.size(), expected.size()) << "row " << i;

        for (size_t k = 0; k < left.size(); ++k)
            EXPECT_EQ (left[k].symbol, expected[k].symbol) << "Del of row " << i << ", entry " << k;
    }
}

TEST_F (HostRestore, AFrameWithoutAChangeKeepsTheButtonsItHas)
{
    editortest::restore (h.processor, editortest::stateWith (1, editortest::chordsAtBars (4)));
    openPanel();
    editor.timerCallback();
    ASSERT_EQ (editor.deleteButtons.size(), 4);
    const std::vector<juce::TextButton*> before (editor.deleteButtons.begin(), editor.deleteButtons.end());

    // A list of the same length with other chords needs no new buttons: button i deletes entry i.
    editortest::restore (h.processor, editortest::stateWith (1, { { 7.0, "A" }, { 8.0, "B" }, { 9.0, "C" }, { 10.0, "D" } }));

    for (int t = 0; t < 5; ++t)
        editor.timerCallback();

    const std::vector<juce::TextButton*> after (editor.deleteButtons.begin(), editor.deleteButtons.end());
    EXPECT_EQ (after, before);
    EXPECT_EQ (editor.colourButton.getButtonText(), "Colour: Purple Neon");
}

TEST_F (HostRestore, WithThePanelClosedNoButtonsAreMade)
{
    click (editor.viewButton);
    editortest::restore (h.processor, editortest::stateWith (0, editortest::chordsAtBars (6)));
    editor.timerCallback();
    EXPECT_EQ (editor.deleteButtons.size(), 0);

    // Opening the panel builds them, as before.
    click (editor.editChordsButton);
    EXPECT_EQ (editor.deleteButtons.size(), 6);
}
