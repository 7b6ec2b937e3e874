#include "EditorFixture.h"

#include <gtest/gtest.h>

using editortest::click;

namespace
{
// A notch of the wheel towards the user, as X11 reports it.
constexpr float notchDown = -50.0f / 256.0f;
const juce::Point<float> overTheRows { 500.0f, 450.0f };

class ChordListScroll : public editortest::FrameByFrameTest
{
protected:
    int first() { return editor.chordPanel.firstShownRow ((int) editortest::chordsOf (h.processor).size()); }

    void wheel (int notches, float delta = notchDown)
    {
        for (int i = 0; i < notches; ++i)
            editortest::turnWheel (editor, overTheRows, delta);
    }

    /** The rows' texts as the renderer received them, top to bottom. */
    std::vector<imagetest::ImageRecordingRenderer::TextRun> rowTexts()
    {
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
        imagetest::ImageRecordingRenderer renderer (image);
        juce::Graphics g (renderer);
        editor.paint (g);
        std::vector<imagetest::ImageRecordingRenderer::TextRun> rows;

        for (const auto& t : renderer.texts)
            if (std::abs (t.fontHeight - 13.0f) < 1.0e-3f)
                rows.push_back (t);

        return rows;
    }

    /** Row k of the view shows chord-list entry i: its text in entry i's colour, in row k's place. */
    ::testing::AssertionResult rowShowsEntry (const std::vector<imagetest::ImageRecordingRenderer::TextRun>& rows, int k, int i)
    {
        const auto chords = editortest::chordsOf (h.processor);

        if (k >= (int) rows.size() || i >= (int) chords.size())
            return ::testing::AssertionFailure() << "no row " << k << " or no entry " << i;

        const auto expected = juce::Colour (KeyprismEditor::chordRootHue (chords[(size_t) i].symbol), 0.7f, 1.0f, 0.9f);
        const auto rowTop = 392.0f + 24.0f * (float) k;

        if (rows[(size_t) k].colour != expected || rows[(size_t) k].baseline < rowTop || rows[(size_t) k].baseline > rowTop + 24.0f)
            return ::testing::AssertionFailure() << "row " << k << " has baseline " << rows[(size_t) k].baseline << " and colour "
                                                 << rows[(size_t) k].colour.toString() << ", not entry " << i << "'s " << expected.toString();

        return ::testing::AssertionSuccess();
    }

    /** Every "Del" button that can be seen stands beside its own row inside the rows' area, and a
        click at the middle of the row's button slot reaches it. */
    void expectButtonsBesideTheirRows (const char* when)
    {
        const auto top = first();
        const juce::Rectangle<int> rowsArea (0, 392, editor.getWidth(), editor.getHeight() - 392);

        const auto numChords = (int) editortest::chordsOf (h.processor).size();
        int buttonsInView = 0;

        for (int i = 0; i < numChords; ++i)
        {
            // Only the rows in view have a button, so a long list costs no more than a short one.
            auto* del = editor.chordPanel.deleteButtonForRow (i);
            const auto inView = i >= top && 392 + 24 * (i - top) < editor.getHeight();
            EXPECT_EQ (del != nullptr, inView) << when << ": Del " << i;

            if (del == nullptr)
                continue;

            ++buttonsInView;
            EXPECT_TRUE (del->isVisible()) << when << ": Del " << i;
            EXPECT_EQ (del->getBounds(), juce::Rectangle<int> (1032, 394 + 24 * (i - top), 50, 20)) << when << ": Del " << i;

            if (inView)
            {
                EXPECT_TRUE (rowsArea.contains (del->getPosition())) << when << ": Del " << i;
                // The last row may show only its top: then a click on the strip of its button.
                auto slot = editortest::delSlotOfRow (editor, i);
                slot.y = juce::jmin (slot.y, editor.getHeight() - 2);
                EXPECT_EQ (editor.getComponentAt (slot), del) << when << ": Del " << i;
            }
        }

        EXPECT_EQ (buttonsInView, editor.deleteButtons.size()) << when << ": no button stands for a row out of view";
    }

    /** How bright the scroll indicator is at a height: its thumb is brighter than its track. */
    int indicatorAt (const juce::Image& image, int y) { return imagetest::brightestIn (image, { 1093, y, 3, 1 }); }
};
} // namespace

TEST_F (ChordListScroll, AListThatFitsIsTheSamePictureAndControlsAsBefore)
{
    // The golden picture was painted, in RGB, by the panel as it was before it scrolled: five
    // chords, the most that fit.
    for (const auto& [bar, symbol] : { std::pair { 1.0, "C" }, std::pair { 2.5, "G7" }, std::pair { 3.0, "F#m" },
                                       std::pair { 5.0, "Am7" }, std::pair { 6.0, "Bb" } })
        h.processor.addChord (bar, symbol);

    openPanel();
    const auto golden = juce::ImageFileFormat::loadFrom (juce::File (KEYPRISM_TEST_GOLDEN_DIR).getChildFile ("chord-panel-five-rows.png"));
    ASSERT_TRUE (golden.isValid());

    const struct
    {
        const char* name;
        bool visible;
        juce::Rectangle<int> bounds;
    } controls[] = {
        { "", false, { 8, 8, 190, 26 } },
        { "Chord View", true, { 982, 8, 110, 26 } },
        { "Edit Chords", true, { 864, 8, 110, 26 } },
        { "", true, { 8, 358, 44, 22 } },
        { "", true, { 52, 354, 80, 28 } },
        { "", true, { 140, 358, 50, 22 } },
        { "", true, { 192, 354, 120, 28 } },
        { "Add", true, { 322, 354, 50, 28 } },
        { "Learn", true, { 380, 354, 60, 28 } },
        { "Del", true, { 1032, 394, 50, 20 } },
        { "Del", true, { 1032, 418, 50, 20 } },
        { "Del", true, { 1032, 442, 50, 20 } },
        { "Del", true, { 1032, 466, 50, 20 } },
        { "Del", true, { 1032, 490, 50, 20 } },
    };

    // The wheel has nothing to move while the list fits. A clicked button stays lit for a moment
    // after its click; the golden picture has every button at rest.
    for (const auto* when : { "as opened", "after the wheel" })
    {
        // The window's controls in painting order: the editor's children, with the panel's own in
        // the panel's place.
        std::vector<juce::Component*> children;

        for (auto* child : editor.getChildren())
            if (child == &editor.chordPanel)
                children.insert (children.end(), child->getChildren().begin(), child->getChildren().end());
            else
                children.push_back (child);

        for (auto* child : children)
            if (auto* button = dynamic_cast<juce::Button*> (child))
                button->setState (juce::Button::buttonNormal);

        // The picture as it was before Learn stood beside Add.
        editor.learnButton.setVisible (false);
        EXPECT_EQ (imagetest::countDifferentPixels (imagetest::paintComponent (editor, juce::Image::RGB), golden), 0) << when;
        editor.learnButton.setVisible (true);
        ASSERT_EQ (children.size(), std::size (controls)) << when;

        for (size_t i = 0; i < children.size(); ++i)
        {
            const auto* child = children[i];
            EXPECT_EQ (child->getName(), controls[i].name) << when << ": child " << i;
            EXPECT_EQ (child->isVisible(), controls[i].visible) << when << ": child " << i;
            EXPECT_EQ (child->getBounds(), controls[i].bounds) << when << ": child " << i;
        }

        wheel (3);
        wheel (1, -notchDown);
    }
}

TEST_F (ChordListScroll, FortyChordsCanAllBeReachedAndDeleted)
{
    editortest::restore (h.processor, editortest::stateWith (0, editortest::chordsAtBars (40)));
    openPanel();
    ASSERT_EQ (editor.deleteButtons.size(), 6) << "rows 0 to 5 start inside the window";

    // At the top: rows 0 to 4 whole, the top 8 pixels of row 5, and the thumb at the top of its track.
    EXPECT_EQ (first(), 0);
    expectButtonsBesideTheirRows ("top");
    auto rows = rowTexts();
    ASSERT_EQ (rows.size(), 6u);
    EXPECT_TRUE (rowShowsEntry (rows, 0, 0));
    EXPECT_TRUE (rowShowsEntry (rows, 4, 4));
    const auto top = imagetest::paintComponent (editor);
    imagetest::savePicture (top, "chord-panel-40-top");
    EXPECT_GT (indicatorAt (top, 400), indicatorAt (top, 470) + 30) << "thumb at the top";
    EXPECT_GT (indicatorAt (top, 470), indicatorAt (top, 340) + 3) << "a track along the rows";

    // Halfway: a notch is one row.
    wheel (17);
    EXPECT_EQ (first(), 17);
    expectButtonsBesideTheirRows ("middle");
    rows = rowTexts();
    EXPECT_TRUE (rowShowsEntry (rows, 0, 17));
    EXPECT_TRUE (rowShowsEntry (rows, 3, 20));
    const auto middle = imagetest::paintComponent (editor);
    imagetest::savePicture (middle, "chord-panel-40-middle");
    EXPECT_GT (indicatorAt (middle, 452), indicatorAt (middle, 400) + 30) << "thumb in the middle";

    // At the end the view stops with the last row whole at the bottom.
    wheel (30);
    EXPECT_EQ (first(), 35);
    expectButtonsBesideTheirRows ("end");
    rows = rowTexts();
    ASSERT_EQ (rows.size(), 5u);
    EXPECT_TRUE (rowShowsEntry (rows, 4, 39));
    const auto end = imagetest::paintComponent (editor);
    imagetest::savePicture (end, "chord-panel-40-end");
    EXPECT_GT (indicatorAt (end, 505), indicatorAt (end, 450) + 30) << "thumb at the bottom";

    // Del 39 is whole inside the window and deletes entry 39; the view stays as far as the list allows.
    auto* del39 = editor.chordPanel.deleteButtonForRow (39);
    ASSERT_NE (del39, nullptr);
    EXPECT_TRUE (editor.getLocalBounds().contains (del39->getBounds()));
    const auto entry38 = editortest::chordsOf (h.processor)[38].symbol;
    click (*del39);
    auto chords = editortest::chordsOf (h.processor);
    ASSERT_EQ (chords.size(), 39u);
    EXPECT_EQ (chords.back().symbol, entry38);
    EXPECT_EQ (first(), 34);
    expectButtonsBesideTheirRows ("after Del 39");

    wheel (1, -notchDown);
    EXPECT_EQ (first(), 33);

    // An Add at bar 50 scrolls its row into view.
    editor.barInput.setText ("50");
    editor.chordInput.setText ("Gsus4");
    click (editor.addButton);
    chords = editortest::chordsOf (h.processor);
    ASSERT_EQ (chords.size(), 40u);
    EXPECT_EQ (chords.back().symbol, "Gsus4");
    EXPECT_EQ (first(), 35);
    ASSERT_NE (editor.chordPanel.deleteButtonForRow (39), nullptr);
    EXPECT_TRUE (editor.chordPanel.deleteButtonForRow (39)->isVisible());
    EXPECT_TRUE (editor.getLocalBounds().contains (editor.chordPanel.deleteButtonForRow (39)->getBounds()));
    expectButtonsBesideTheirRows ("after the Add");
    EXPECT_TRUE (rowShowsEntry (rowTexts(), 4, 39));

    // An Add above the view scrolls up to it.
    editor.barInput.setText ("2.5");
    editor.chordInput.setText ("A7");
    click (editor.addButton);
    EXPECT_EQ (editortest::chordsOf (h.processor)[2].symbol, "A7");
    EXPECT_EQ (first(), 2);
    EXPECT_TRUE (rowShowsEntry (rowTexts(), 0, 2));

    // The host restores three chords while the list is scrolled: after one frame the panel is the
    // one a new editor shows for those chords, picture and controls.
    wheel (20);
    ASSERT_GT (first(), 0);
    const auto three = editortest::stateWith (0, editortest::chordsAtBars (3));
    editortest::restore (h.processor, three);
    editor.timerCallback();
    ASSERT_EQ (editor.deleteButtons.size(), 3);
    EXPECT_EQ (first(), 0);
    expectButtonsBesideTheirRows ("after the restore");

    editortest::EditorHarness fresh;
    fresh.editor->stopTimer();
    editortest::restore (fresh.processor, three);
    click (fresh.editor->viewButton);
    click (fresh.editor->editChordsButton);
    fresh.editor->timerCallback();

    // The input fields hold what the two Adds left in them, and a clicked button stays lit for a
    // moment after its click.
    for (auto* editorShown : { &editor, fresh.editor.get() })
    {
        editorShown->barInput.setText ("1", false);
        editorShown->chordInput.setText ("", false);

        for (auto* button : { &editorShown->addButton, &editorShown->editChordsButton, &editorShown->viewButton })
            button->setState (juce::Button::buttonNormal);
    }

    EXPECT_EQ (imagetest::countDifferentPixels (imagetest::paintComponent (editor), imagetest::paintComponent (*fresh.editor)), 0);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (editor.deleteButtons[i]->getBounds(), fresh.editor->deleteButtons[i]->getBounds()) << "Del " << i;
}

TEST_F (ChordListScroll, TheWheelMovesOneRowPerNotchOverThePanelOnly)
{
    editortest::restore (h.processor, editortest::stateWith (0, editortest::chordsAtBars (12)));
    openPanel();

    const struct
    {
        const char* what;
        juce::Point<float> at;
        std::vector<float> deltas;
        int rowsMoved;
    } cases[] = {
        { "a notch on Linux", overTheRows, { notchDown }, 1 },
        { "a notch on Windows", overTheRows, { -60.0f / 256.0f }, 1 },
        { "three notches", overTheRows, { notchDown, notchDown, notchDown }, 3 },
        { "a notch back", overTheRows, { -notchDown }, -1 },
        { "touchpad steps short of a row", overTheRows, { -0.03f, -0.03f, -0.03f }, 0 },
        { "touchpad steps that make a row", overTheRows, { -0.03f, -0.03f, -0.03f, -0.03f }, 1 },
        { "over the panel's title", { 60.0f, 335.0f }, { notchDown }, 1 },
        { "over the chord view", { 500.0f, 200.0f }, { notchDown, notchDown }, 0 },
    };

    for (const auto& c : cases)
    {
        editor.chordPanel.scroll = 2;
        editor.chordPanel.wheelLeft = 0.0f;
        editor.resized();

        for (const auto d : c.deltas)
            editortest::turnWheel (editor, c.at, d);

        EXPECT_EQ (first(), 2 + c.rowsMoved) << c.what;
    }

    // The wheel turned over a Del button or a text field reaches the panel too.
    editor.chordPanel.scroll = 2;
    editor.resized();
    ASSERT_NE (editor.chordPanel.deleteButtonForRow (3), nullptr);
    editortest::turnWheel (*editor.chordPanel.deleteButtonForRow (3), { 25.0f, 10.0f }, notchDown);
    EXPECT_EQ (first(), 3);
    editortest::turnWheel (editor.chordInput, { 20.0f, 10.0f }, notchDown);
    EXPECT_EQ (first(), 4);

    // The ends hold.
    wheel (40, -notchDown);
    EXPECT_EQ (first(), 0);
    wheel (40);
    EXPECT_EQ (first(), 7);

    // With the panel closed the wheel moves nothing.
    click (editor.editChordsButton);
    editor.chordPanel.scroll = 3;
    wheel (2);
    EXPECT_EQ (editor.chordPanel.scroll, 3);
}

TEST_F (ChordListScroll, ADelKeepsTheViewWhereItWas)
{
    editortest::restore (h.processor, editortest::stateWith (0, editortest::chordsAtBars (12)));
    openPanel();
    wheel (4);
    ASSERT_EQ (first(), 4);

    // A row in the middle of the view: the rows below move up, the view stays.
    ASSERT_NE (editor.chordPanel.deleteButtonForRow (6), nullptr);
    click (*editor.chordPanel.deleteButtonForRow (6));
    ASSERT_EQ (editortest::chordsOf (h.processor).size(), 11u);
    EXPECT_EQ (first(), 4);
    EXPECT_TRUE (rowShowsEntry (rowTexts(), 2, 6));
    expectButtonsBesideTheirRows ("after Del 6");

    // The last row with the view at the end: the view keeps the end of the shorter list.
    wheel (10);
    ASSERT_EQ (first(), 6);
    ASSERT_NE (editor.chordPanel.deleteButtonForRow (10), nullptr);
    click (*editor.chordPanel.deleteButtonForRow (10));
    EXPECT_EQ (first(), 5);
    expectButtonsBesideTheirRows ("after Del 10");
}

TEST_F (ChordListScroll, ALongListHasButtonsForTheRowsInViewOnlyAndReusesThem)
{
    const auto count = ChordList::maxChords;
    editortest::restore (h.processor, editortest::stateWith (0, editortest::chordsAtBars (count)));
    openPanel();
    ASSERT_EQ (editor.deleteButtons.size(), 6);
    const std::vector<juce::TextButton*> made (editor.deleteButtons.begin(), editor.deleteButtons.end());

    // Deep in the list the same buttons stand beside other rows.
    editor.chordPanel.scroll = 5000;
    editor.resized();
    EXPECT_EQ (first(), 5000);
    expectButtonsBesideTheirRows ("row 5000 at the top");
    EXPECT_EQ (std::vector<juce::TextButton*> (editor.deleteButtons.begin(), editor.deleteButtons.end()), made);

    // A Del there deletes its own row and makes no button.
    const auto next = editortest::chordsOf (h.processor)[5003].symbol;
    ASSERT_NE (editor.chordPanel.deleteButtonForRow (5002), nullptr);
    click (*editor.chordPanel.deleteButtonForRow (5002));
    const auto left = editortest::chordsOf (h.processor);
    ASSERT_EQ ((int) left.size(), count - 1);
    EXPECT_EQ (left[5002].symbol, next);
    EXPECT_EQ (first(), 5000);
    EXPECT_EQ (std::vector<juce::TextButton*> (editor.deleteButtons.begin(), editor.deleteButtons.end()), made);
    expectButtonsBesideTheirRows ("after the Del");
    EXPECT_TRUE (rowShowsEntry (rowTexts(), 2, 5002));

    // A frame after it rebuilds nothing either.
    editor.timerCallback();
    EXPECT_EQ (std::vector<juce::TextButton*> (editor.deleteButtons.begin(), editor.deleteButtons.end()), made);
}
