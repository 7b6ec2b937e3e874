/*
 * Drives the chord panel through its text fields and buttons and checks both the stored chord list
 * and what the panel shows afterwards. Each test starts with the panel open; input goes in through
 * the fields or a button, and listText reads the result from the processor rather than from the
 * editor, so a mismatch between the two shows up. Del button i stands for entry i of the
 * bar-sorted list, so its index is only good until the next add or removal. A successful Add also
 * changes the bar field, which carries over into the following step.
 */
#include "EditorFixture.h"

#include <gtest/gtest.h>

using editortest::click;

namespace
{
class ChordPanel : public editortest::EditorFixture
{
protected:
    void SetUp() override
    {
        // A frame would bring the Del buttons in line with a list that the host changed.
        stopFrames();
        openChordPanel();
    }

    /** Types into the fields as a user would (through the input filter), then clicks Add. */
    void typeAndAdd (const juce::String& bar, const juce::String& symbol)
    {
        // insertTextAtCaret adds to what the field already holds, and after an earlier Add that is
        // the advanced bar number, so each field is emptied first.
        editor.barInput.setText ("", false);
        editor.barInput.insertTextAtCaret (bar);
        editor.chordInput.setText ("", false);
        editor.chordInput.insertTextAtCaret (symbol);
        click (editor.addButton);
    }

    // Gives the stored list in its own order, bars rounded to two decimals, as in "1.00 C, 2.50
    // G"; an empty list gives an empty string.
    juce::String listText()
    {
        juce::StringArray entries;

        for (const auto& e : editortest::chordsOf (h.processor))
            entries.add (juce::String (e.bar, 2) + " " + e.symbol);

        return entries.joinIntoString (", ");
    }
};
} // namespace

TEST_F (ChordPanel, AddStoresTheTrimmedSymbolAndAdvancesTheBarField)
{
    typeAndAdd ("3", "  Am7  ");

    EXPECT_EQ (listText(), "3.00 Am7");
    EXPECT_EQ (editor.chordInput.getText(), "");
    EXPECT_EQ (editor.barInput.getText(), "4.0");
    ASSERT_EQ (editor.deleteButtons.size(), 1);
    EXPECT_EQ (editor.deleteButtons[0]->getButtonText(), "Del");
    EXPECT_EQ (editor.deleteButtons[0]->getName(), "Del");
    EXPECT_TRUE (editor.deleteButtons[0]->isVisible());
    EXPECT_EQ (editor.deleteButtons[0]->getBounds(), juce::Rectangle<int> (1032, 394, 50, 20));
    EXPECT_EQ (editor.deleteButtons[0]->findColour (juce::TextButton::buttonColourId).getARGB(), 0xff4a0a0a);
    EXPECT_EQ (editor.deleteButtons[0]->findColour (juce::TextButton::textColourOffId).getARGB(), 0xffff6347);
    EXPECT_EQ (editor.deleteButtons[0]->getParentComponent(), &editor.chordPanel);
}

TEST_F (ChordPanel, TheBarFieldIsLeftAtBarPlusOneWithOneDecimal)
{
    // The number is read up to where it stops making sense: "1.5.2" counts as 1.5 and leaves 2.5.
    // "99999" fits the typing limit, yet its successor "100000.0" does not.
    const struct
    {
        const char* typed;
        const char* next;
    } cases[] = { { "2.5", "3.5" }, { "1", "2.0" }, { "1.5.2", "2.5" }, { "12.3", "13.3" }, { "99999", "100000.0" } };

    for (const auto& c : cases)
    {
        typeAndAdd (c.typed, "C");
        EXPECT_EQ (editor.barInput.getText(), c.next) << "typed " << c.typed;
    }

    // The 6-character limit is for typing only: the field holds the 8 characters it was given.
    EXPECT_EQ (editor.barInput.getText().length(), 8);
    // Sorted by bar, although 2.5 was added first.
    EXPECT_EQ (listText(), "1.00 C, 1.50 C, 2.50 C, 12.30 C, 99999.00 C");
}

TEST_F (ChordPanel, AddingKeepsTheListSortedAndTheButtonsInStep)
{
    typeAndAdd ("4", "G");
    typeAndAdd ("2", "F");
    typeAndAdd ("4", "Em");
    typeAndAdd ("1", "C");

    const auto chords = editortest::chordsOf (h.processor);
    ASSERT_EQ (chords.size(), 4u);
    EXPECT_EQ (chords[0].symbol, "C");
    EXPECT_EQ (chords[1].symbol, "F");
    // Both chords at bar 4 are checked by bar alone, which leaves the order of G and Em open.
    EXPECT_DOUBLE_EQ (chords[2].bar, 4.0);
    EXPECT_DOUBLE_EQ (chords[3].bar, 4.0);
    EXPECT_EQ (editor.deleteButtons.size(), 4);

    // Rows are 24 pixels apart, so the four buttons sit at y 394, 418, 442 and 466.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (editor.deleteButtons[i]->getY(), 394 + 24 * i) << "Del " << i;
}

TEST_F (ChordPanel, InvalidInputChangesNothing)
{
    // One valid chord goes in first, so that there is a list and a button which a refused Add
    // could disturb.
    typeAndAdd ("2", "D");
    ASSERT_EQ (listText(), "2.00 D");

    // The first five fail on the bar, which must be a number of at least 1; 0.999 shows that it
    // isn't rounded up first. The last three fail because nothing is left of the symbol once
    // blanks and tabs are trimmed.
    const struct
    {
        const char* bar;
        const char* symbol;
    } cases[] = { { "0", "C" }, { ".", "C" }, { "0.5", "C" }, { "", "C" }, { "0.999", "C" }, { "2", "" }, { "2", "   " }, { "2", "\t \t" } };

    for (const auto& c : cases)
    {
        // setText bypasses the input filter, so the field holds exactly the text of the case.
        editor.barInput.setText (c.bar, false);
        editor.chordInput.setText (c.symbol, false);
        // The count stays at 1 even if the buttons are rebuilt, so the button's address is
        // compared as well.
        auto* firstDel = editor.deleteButtons[0];

        click (editor.addButton);

        EXPECT_EQ (listText(), "2.00 D") << "bar '" << c.bar << "' symbol '" << c.symbol << "'";
        EXPECT_EQ (editor.barInput.getText(), c.bar) << "bar '" << c.bar << "'";
        EXPECT_EQ (editor.chordInput.getText(), c.symbol) << "symbol '" << c.symbol << "'";
        ASSERT_EQ (editor.deleteButtons.size(), 1);
        EXPECT_EQ (editor.deleteButtons[0], firstDel) << "a refused Add rebuilt the Del buttons";
    }
}

TEST_F (ChordPanel, ReturnInATextFieldAddsNothing)
{
    editor.barInput.setText ("3", false);
    editor.chordInput.setText ("Am", false);

    editor.chordInput.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    editor.barInput.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // Lets anything the key presses have queued run first; otherwise a delayed Add would come
    // after the checks and go unnoticed.
    editortest::deliverPendingMessages();

    EXPECT_TRUE (editortest::chordsOf (h.processor).empty());
    EXPECT_EQ (editor.deleteButtons.size(), 0);
    EXPECT_EQ (editor.chordInput.getText(), "Am");
    EXPECT_EQ (editor.barInput.getText(), "3");
}

TEST_F (ChordPanel, DelRemovesItsRowAndTheRestMoveUp)
{
    const char* symbols[] = { "C", "Dm", "Em", "F", "G" };

    for (int i = 0; i < 5; ++i)
        typeAndAdd (juce::String (i + 1), symbols[i]);

    ASSERT_EQ (editor.deleteButtons.size(), 5);

    // Index 2 is the third row, Em at bar 3. The later chords keep their bars; only their buttons
    // move up.
    click (*editor.deleteButtons[2]);
    EXPECT_EQ (listText(), "1.00 C, 2.00 Dm, 4.00 F, 5.00 G");
    ASSERT_EQ (editor.deleteButtons.size(), 4);

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (editor.deleteButtons[i]->getBounds(), juce::Rectangle<int> (1032, 394 + 24 * i, 50, 20)) << "Del " << i;

    click (*editor.deleteButtons[0]);
    EXPECT_EQ (listText(), "2.00 Dm, 4.00 F, 5.00 G");
    // The indices follow the shortened list: with Dm, F and G left, index 2 is now G. The last two
    // rows then go from the bottom up.
    click (*editor.deleteButtons[2]);
    EXPECT_EQ (listText(), "2.00 Dm, 4.00 F");
    click (*editor.deleteButtons[1]);
    click (*editor.deleteButtons[0]);
    EXPECT_EQ (listText(), "");
    EXPECT_EQ (editor.deleteButtons.size(), 0);
}

TEST_F (ChordPanel, ADelButtonBeyondAShorterListRemovesNothingButRealigns)
{
    for (int i = 1; i <= 3; ++i)
        typeAndAdd (juce::String (i), "A");

    ASSERT_EQ (editor.deleteButtons.size(), 3);

    // The host restores a state with one chord while the panel is open; a click can come
    // before the next frame brings the buttons in line.
    editortest::restore (h.processor, editortest::stateWith (0, { { 7.0, "B" } }));

    // Confirms that the buttons are still out of step; without that, the click below would only
    // test an ordinary row.
    EXPECT_EQ (editor.deleteButtons.size(), 3);

    // Index 2 lies past the single remaining entry, so nothing is removed, but the click still
    // cuts the three buttons down to one.
    click (*editor.deleteButtons[2]);
    EXPECT_EQ (listText(), "7.00 B");
    EXPECT_EQ (editor.deleteButtons.size(), 1);
}

TEST_F (ChordPanel, AButtonThatIsNoneOfTheEditorsDoesNothing)
{
    typeAndAdd ("1", "C");
    // It carries the same text as a real Del button, so a match by label instead of by identity
    // would remove the chord.
    juce::TextButton stranger ("Del");
    editor.buttonClicked (&stranger);

    EXPECT_EQ (listText(), "1.00 C");
    EXPECT_EQ (editor.deleteButtons.size(), 1);
    EXPECT_TRUE (editor.showChordView);
    EXPECT_TRUE (editor.showChordEditor);
}

TEST_F (ChordPanel, APanelButtonHandedToButtonClickedDoesWhatItsClickDoes)
{
    // Code that drives the editor through buttonClicked, as the renderer and the stress test do,
    // reaches the panel's buttons, which act in their own onClick.
    editor.barInput.setText ("3", false);
    editor.chordInput.setText ("Am7", false);
    editor.buttonClicked (&editor.addButton);
    EXPECT_EQ (listText(), "3.00 Am7");
    EXPECT_EQ (editor.barInput.getText(), "4.0");

    // Only the symbol is set; the bar field still holds 4.0 from the Add before, which puts C at
    // bar 4.
    editor.chordInput.setText ("C", false);
    editor.buttonClicked (&editor.addButton);
    ASSERT_EQ (editor.deleteButtons.size(), 2);
    editor.buttonClicked (editor.deleteButtons[0]);
    EXPECT_EQ (listText(), "4.00 C");
    EXPECT_EQ (editor.deleteButtons.size(), 1);

    editor.buttonClicked (&editor.learnButton);
    // The learner and the button's toggle must agree after the click, whichever state that is.
    EXPECT_EQ (h.processor.learner->isEnabled(), editor.learnButton.getToggleState());
}

TEST_F (ChordPanel, ReopeningAnEditorStartsFreshButKeepsTheList)
{
    typeAndAdd ("5", "Am7");
    h.reopen();

    // The checks go through h.editor, the editor that exists after reopening. Its bar field is
    // back at "1" instead of the "6.0" that the Add had left.
    EXPECT_FALSE (h.editor->showChordView);
    EXPECT_FALSE (h.editor->showChordEditor);
    EXPECT_EQ (h.editor->barInput.getText(), "1");
    EXPECT_EQ (h.editor->chordInput.getText(), "");
    EXPECT_EQ (h.editor->deleteButtons.size(), 0);
    EXPECT_EQ (listText(), "5.00 Am7");

    // The Del buttons for the kept list appear once the chord view and then its panel are opened.
    click (h.editor->viewButton);
    click (h.editor->editChordsButton);
    EXPECT_EQ (h.editor->deleteButtons.size(), 1);
}
