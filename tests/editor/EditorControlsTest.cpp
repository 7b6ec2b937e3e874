/*
 * Drives an editor attached to a live processor through button clicks, typed text and resizes,
 * then checks what the controls show, where they sit and which may take the keyboard. Clicks
 * change two view flags, showChordView and showChordEditor, and the visible controls, button texts
 * and Del buttons follow from them. The order of clicks matters: the panel opens with a click on
 * the view button and then one on the edit button. Chords added to the processor before the panel
 * opens decide how many Del buttons appear. Tests that need a processor prepared before its editor
 * exists build their own instead of using the fixture.
 */
#include "EditorFixture.h"

#include <gtest/gtest.h>

using editortest::click;

namespace
{
class EditorControls : public editortest::EditorFixture
{
protected:
    /** The fixed controls that are visible, in child order. */
    juce::StringArray visibleControls() const
    {
        juce::StringArray names;
        // The expected lists in the tests are compared in this table's order, so a control moved
        // here has to move there too. isVisible() reads a component's own flag and ignores its
        // parent, so a panel control is left out only if its own flag is off; hiding the panel
        // alone would still list it.
        const std::pair<const char*, juce::Component*> controls[] = {
            { "colour", &editor.colourButton }, { "view", &editor.viewButton }, { "edit", &editor.editChordsButton }, { "barLabel", &editor.barLabel }, { "barInput", &editor.barInput }, { "chordLabel", &editor.chordLabel }, { "chordInput", &editor.chordInput }, { "add", &editor.addButton }, { "learn", &editor.learnButton }
        };

        for (const auto& [name, c] : controls)
            if (c->isVisible())
                names.add (name);

        return names;
    }

    // Counts a Del button only if its own flag is on and layout has given it a size, so one that
    // was made but never placed does not count.
    int visibleDeleteButtons() const
    {
        int count = 0;

        for (auto* b : editor.deleteButtons)
            if (b->isVisible() && ! b->getBounds().isEmpty())
                ++count;

        return count;
    }
};
} // namespace

TEST_F (EditorControls, StartsInTheNoteViewWithTheListedControls)
{
    EXPECT_EQ (editor.getWidth(), 1100);
    EXPECT_EQ (editor.getHeight(), 520);
    EXPECT_FALSE (editor.showChordView);
    EXPECT_FALSE (editor.showChordEditor);
    EXPECT_TRUE (editor.isTimerRunning());
    // The interval is in milliseconds, so 16 asks for about 62 frames a second (1000 / 16 = 62.5).
    EXPECT_EQ (editor.getTimerInterval(), 16);
    EXPECT_EQ (&editor.processorRef, &h.processor);
    EXPECT_FALSE (editor.isResizable());

    // The edit button already has its text and a place among the children here, but stays hidden
    // until the chord view is shown.
    EXPECT_EQ (visibleControls(), juce::StringArray ({ "colour", "view" }));

    // The text names the view a click leads to, not the one on screen: the note view shows "Chord
    // View".
    EXPECT_EQ (editor.viewButton.getButtonText(), "Chord View");
    EXPECT_EQ (editor.viewButton.getName(), "Chord View");
    EXPECT_EQ (editor.colourButton.getButtonText(), "Colour: Kid's Xylophone");
    EXPECT_EQ (editor.colourButton.getTooltip(), "Colour mode - click to cycle");
    EXPECT_EQ (editor.editChordsButton.getButtonText(), "Edit Chords");
    EXPECT_EQ (editor.editChordsButton.getName(), "Edit Chords");
    EXPECT_EQ (editor.addButton.getButtonText(), "Add");
    EXPECT_EQ (editor.barLabel.getText(), "Bar:");
    EXPECT_EQ (editor.chordLabel.getText(), "Chord:");
    EXPECT_EQ (editor.barInput.getText(), "1");
    EXPECT_EQ (editor.chordInput.getText(), "");
    EXPECT_EQ (editor.barLabel.getName(), "");
    EXPECT_EQ (editor.barInput.getName(), "");
    EXPECT_EQ (editor.chordInput.getName(), "");
    // A password character of zero means the field shows the text itself.
    EXPECT_EQ (editor.barInput.getPasswordCharacter(), 0u);
    EXPECT_EQ (editor.deleteButtons.size(), 0);

    // Child order is also the order in which the controls paint: the buttons along the top, then
    // the chord-list panel with its own.
    const juce::Component* order[] = { &editor.colourButton, &editor.viewButton, &editor.editChordsButton, &editor.chordPanel };
    // A fatal check, because the loop below relies on there being exactly four children to compare
    // with the four entries of the array.
    ASSERT_EQ (editor.getNumChildComponents(), 4);

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (editor.getChildComponent (i), order[i]) << "child " << i;

    const juce::Component* panelOrder[] = { &editor.barLabel, &editor.barInput, &editor.chordLabel, &editor.chordInput, &editor.addButton, &editor.learnButton };
    // Six holds only while the chord list is empty, since Del buttons are children of this panel
    // as well.
    ASSERT_EQ (editor.chordPanel.getNumChildComponents(), 6);

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (editor.chordPanel.getChildComponent (i), panelOrder[i]) << "panel's child " << i;
}

TEST_F (EditorControls, ControlColours)
{
    const struct
    {
        juce::Component* component;
        int colourId;
        // Written as 0xAARRGGBB; each value below starts with ff, so each colour is fully opaque.
        juce::uint32 argb;
    } cases[] = {
        { &editor.colourButton, juce::TextButton::buttonColourId, 0xff2a1a3c },
        { &editor.colourButton, juce::TextButton::textColourOffId, 0xffe6ccff },
        { &editor.viewButton, juce::TextButton::buttonColourId, 0xff1a3a5c },
        { &editor.viewButton, juce::TextButton::textColourOffId, 0xffadd8e6 },
        { &editor.editChordsButton, juce::TextButton::buttonColourId, 0xff1a3a1a },
        { &editor.editChordsButton, juce::TextButton::textColourOffId, 0xff90ee90 },
        { &editor.barLabel, juce::Label::textColourId, 0xffd3d3d3 },
        { &editor.chordLabel, juce::Label::textColourId, 0xffd3d3d3 },
        { &editor.barInput, juce::TextEditor::backgroundColourId, 0xff1e1e2e },
        { &editor.barInput, juce::TextEditor::textColourId, 0xffffffff },
        { &editor.barInput, juce::TextEditor::outlineColourId, 0xff334455 },
        { &editor.chordInput, juce::TextEditor::backgroundColourId, 0xff1e1e2e },
        { &editor.chordInput, juce::TextEditor::textColourId, 0xffffffff },
        { &editor.chordInput, juce::TextEditor::outlineColourId, 0xff334455 },
        { &editor.addButton, juce::TextButton::buttonColourId, 0xff0a4a2a },
        { &editor.addButton, juce::TextButton::textColourOffId, 0xff90ee90 },
    };

    for (const auto& c : cases)
    {
        // findColour() falls back to the look-and-feel when a component has no colour of its own.
        // Without this check, a default that happened to match would pass the comparison below.
        EXPECT_TRUE (c.component->isColourSpecified (c.colourId)) << c.component->getName() << " id " << c.colourId;
        EXPECT_EQ (c.component->findColour (c.colourId).getARGB(), c.argb) << "id " << juce::String::toHexString (c.colourId);
    }
}

// The steps are cumulative: each starts from the state the one before left, so inserting or
// reordering a row changes what the later rows must expect. The edit button is clicked only in
// rows that follow a chord view, where it can be seen.
TEST_F (EditorControls, ViewStatesThroughRealClicks)
{
    h.processor.addChord (1.0, "C");
    h.processor.addChord (2.0, "F");

    const struct
    {
        juce::Button* clicked;
        bool chordView, panel;
        juce::StringArray visible;
        const char* viewText;
        const char* editText;
        // Two with the panel open, one for each chord added above, and zero in each other state.
        int deleteButtonsShown;
    } steps[] = {
        { &editor.viewButton, true, false, { "view", "edit" }, "Note View", "Edit Chords", 0 },
        { &editor.viewButton, false, false, { "colour", "view" }, "Chord View", "Edit Chords", 0 },
        { &editor.viewButton, true, false, { "view", "edit" }, "Note View", "Edit Chords", 0 },
        { &editor.editChordsButton, true, true, { "view", "edit", "barLabel", "barInput", "chordLabel", "chordInput", "add", "learn" }, "Note View", "Close Editor", 2 },
        { &editor.editChordsButton, true, false, { "view", "edit" }, "Note View", "Edit Chords", 0 },
        { &editor.editChordsButton, true, true, { "view", "edit", "barLabel", "barInput", "chordLabel", "chordInput", "add", "learn" }, "Note View", "Close Editor", 2 },
        // Leaving the chord view with the panel open closes the panel and hides all of it.
        { &editor.viewButton, false, false, { "colour", "view" }, "Chord View", "Edit Chords", 0 },
        // Coming back shows the chord view without the panel.
        { &editor.viewButton, true, false, { "view", "edit" }, "Note View", "Edit Chords", 0 },
    };

    int stepNumber = 0;

    for (const auto& s : steps)
    {
        ++stepNumber;
        click (*s.clicked);

        EXPECT_EQ (editor.showChordView, s.chordView) << "step " << stepNumber;
        EXPECT_EQ (editor.showChordEditor, s.panel) << "step " << stepNumber;
        EXPECT_EQ (visibleControls(), s.visible) << "step " << stepNumber << ": " << visibleControls().joinIntoString (",");
        EXPECT_EQ (editor.viewButton.getButtonText(), s.viewText) << "step " << stepNumber;
        EXPECT_EQ (editor.editChordsButton.getButtonText(), s.editText) << "step " << stepNumber;
        EXPECT_EQ (visibleDeleteButtons(), s.deleteButtonsShown) << "step " << stepNumber;
    }

    // Nothing in the view state touches the processor's list or scheme.
    EXPECT_EQ (editortest::chordsOf (h.processor).size(), 2u);
    // Zero is the scheme the processor started with; the colour button is never clicked in this
    // test.
    EXPECT_EQ (h.processor.colourMode.load(), 0);
}

TEST_F (EditorControls, LeavingTheChordViewHidesEveryDelButton)
{
    for (int i = 1; i <= 3; ++i)
        h.processor.addChord (i, "C");

    click (editor.viewButton);
    click (editor.editChordsButton);
    // Checked before the loop, which would pass without testing anything if the list were empty.
    // It also shows that the buttons exist as soon as the click returns, with no frame run by the
    // test.
    ASSERT_EQ (editor.deleteButtons.size(), 3);

    for (auto* del : editor.deleteButtons)
        EXPECT_TRUE (del->isVisible());

    // One click on the view button both leaves the chord view and closes the panel. The buttons
    // are then gone from the list, not merely hidden.
    click (editor.viewButton);
    EXPECT_EQ (editor.deleteButtons.size(), 0) << "a closed panel keeps no Del button";
}

TEST_F (EditorControls, ColourButtonCyclesTheSchemeAndNamesIt)
{
    // Entry i is the text after click i + 1. The processor starts at scheme 0, so the four clicks
    // give 1, 2, 3 and 0, and the starting scheme's name comes last.
    const char* texts[] = { "Colour: Purple Neon", "Colour: Green", "Colour: Blue2Red", "Colour: Kid's Xylophone" };

    for (int i = 0; i < 4; ++i)
    {
        click (editor.colourButton);
        EXPECT_EQ (h.processor.colourMode.load(), (i + 1) % 4) << "click " << i + 1;
        EXPECT_EQ (editor.colourButton.getButtonText(), texts[i]) << "click " << i + 1;
        EXPECT_FALSE (editor.showChordView);
    }

    // Set behind the editor's back. The loop ended at 0, so an editor counting for itself would go
    // to 1; getting 0 shows that a click steps from the processor's value, with 3 wrapping round.
    h.processor.colourMode = 3;
    click (editor.colourButton);
    EXPECT_EQ (h.processor.colourMode.load(), 0);
    EXPECT_EQ (editor.colourButton.getButtonText(), "Colour: Kid's Xylophone");
}

TEST_F (EditorControls, ColourButtonHidesInTheChordViewAndReturns)
{
    click (editor.viewButton);
    EXPECT_FALSE (editor.colourButton.isVisible());
    click (editor.viewButton);
    EXPECT_TRUE (editor.colourButton.isVisible());
}

// The scheme has to be set before the editor is built, which the fixture cannot do because it
// makes both together. Modes outside 0 to 3 take the nearest end's name: 7 reads as scheme 3 and
// -1 as scheme 0.
TEST (EditorColourText, ANewEditorShowsTheProcessorsScheme)
{
    const struct
    {
        int mode;
        const char* text;
    } cases[] = { { 2, "Colour: Green" }, { 1, "Colour: Purple Neon" }, { 3, "Colour: Blue2Red" }, { 7, "Colour: Blue2Red" }, { -1, "Colour: Kid's Xylophone" } };

    for (const auto& c : cases)
    {
        // Declared before the editor so that it is destroyed after it; the editor keeps a
        // reference to its processor.
        KeyprismProcessor processor;
        processor.colourMode = c.mode;
        KeyprismEditor editor (processor);
        EXPECT_EQ (editor.colourButton.getButtonText(), c.text) << "mode " << c.mode;
    }
}

TEST (EditorColourText, ARestoredSchemeShowsInTheNextEditor)
{
    // The open editor catches up at its next frame (HostRestoreTest); a new one starts with it.
    editortest::EditorHarness h;
    editortest::restore (h.processor, editortest::stateWith (2, {}));
    ASSERT_EQ (h.processor.colourMode.load(), 2);
    // The new editor is read through h.editor. The fixture's editor reference is bound once, at
    // construction, so it would not follow a reopening; that is why this test holds a harness
    // directly.
    h.reopen();
    EXPECT_EQ (h.editor->colourButton.getButtonText(), "Colour: Green");
}

TEST_F (EditorControls, LayoutAt1100x520)
{
    for (int i = 0; i < 3; ++i)
        h.processor.addChord (i + 1, "Am");

    // The top buttons are placed from the window's edges with gaps of 8: the view button starts at
    // 1100 - 8 - 110 = 982 and the edit button at 982 - 8 - 110 = 864. Hidden buttons are placed
    // too, as the edit button is here.
    EXPECT_EQ (editor.viewButton.getBounds(), juce::Rectangle<int> (982, 8, 110, 26));
    EXPECT_EQ (editor.colourButton.getBounds(), juce::Rectangle<int> (8, 8, 190, 26));
    EXPECT_EQ (editor.editChordsButton.getBounds(), juce::Rectangle<int> (864, 8, 110, 26));

    // The panel controls get no bounds while the panel has never been open.
    EXPECT_TRUE (editor.barInput.getBounds().isEmpty());
    EXPECT_TRUE (editor.addButton.getBounds().isEmpty());

    click (editor.viewButton);
    click (editor.editChordsButton);

    // The panel starts 190 above the window's bottom, at 520 - 190 = 330. The fields and Add sit
    // 24 below that, at 354, and the labels 4 lower still, which centres their height of 22 on the
    // fields' 28.
    const struct
    {
        juce::Component* c;
        juce::Rectangle<int> bounds;
    } cases[] = {
        { &editor.viewButton, { 982, 8, 110, 26 } },
        { &editor.colourButton, { 8, 8, 190, 26 } },
        { &editor.editChordsButton, { 864, 8, 110, 26 } },
        { &editor.barLabel, { 8, 358, 44, 22 } },
        { &editor.barInput, { 52, 354, 80, 28 } },
        { &editor.chordLabel, { 140, 358, 50, 22 } },
        { &editor.chordInput, { 192, 354, 120, 28 } },
        { &editor.addButton, { 322, 354, 50, 28 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.c->getBounds(), c.bounds) << c.c->getName();

    ASSERT_EQ (editor.deleteButtons.size(), 3);

    // Rows are 24 apart and a button is 20 high, leaving 4 between neighbours: the tops are 394,
    // 418 and 442. The left edge is 1100 - 68 = 1032.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (editor.deleteButtons[i]->getBounds(), juce::Rectangle<int> (1032, 394 + 24 * i, 50, 20)) << "Del " << i;
}

// With the panel top at 400 - 190 = 210, the fields land at 210 + 24 = 234 and the first Del
// button at 210 + 64 = 274. Everything in the panel is thus 120 higher than at height 520.
TEST_F (EditorControls, LayoutAtHeight400PutsThePanelTopAt210)
{
    h.processor.addChord (1.0, "C");
    h.processor.addChord (2.0, "D");
    click (editor.viewButton);
    click (editor.editChordsButton);

    // Resized while the panel is open, because a closed panel's controls are not laid out again.
    // setSize() calls resized() before it returns, so the bounds can be read at once.
    editor.setSize (1100, 400);

    EXPECT_EQ (editor.barLabel.getBounds(), juce::Rectangle<int> (8, 238, 44, 22));
    EXPECT_EQ (editor.barInput.getBounds(), juce::Rectangle<int> (52, 234, 80, 28));
    EXPECT_EQ (editor.chordLabel.getBounds(), juce::Rectangle<int> (140, 238, 50, 22));
    EXPECT_EQ (editor.chordInput.getBounds(), juce::Rectangle<int> (192, 234, 120, 28));
    EXPECT_EQ (editor.addButton.getBounds(), juce::Rectangle<int> (322, 234, 50, 28));
    ASSERT_EQ (editor.deleteButtons.size(), 2);
    EXPECT_EQ (editor.deleteButtons[0]->getBounds(), juce::Rectangle<int> (1032, 274, 50, 20));
    EXPECT_EQ (editor.deleteButtons[1]->getBounds(), juce::Rectangle<int> (1032, 298, 50, 20));

    // Only the width changes, so what hangs on the right edge moves left by 200 and keeps its
    // height: 982 becomes 782, 864 becomes 664 and 1032 becomes 832.
    editor.setSize (900, 400);
    EXPECT_EQ (editor.viewButton.getBounds(), juce::Rectangle<int> (782, 8, 110, 26));
    EXPECT_EQ (editor.editChordsButton.getBounds(), juce::Rectangle<int> (664, 8, 110, 26));
    EXPECT_EQ (editor.deleteButtons[0]->getBounds(), juce::Rectangle<int> (832, 274, 50, 20));
}

TEST_F (EditorControls, AClosedPanelMovesNoPanelControl)
{
    h.processor.addChord (1.0, "C");
    click (editor.viewButton);
    click (editor.editChordsButton);
    click (editor.editChordsButton); // closed again, after one layout at 1100 x 520

    const juce::Component* panel[] = { &editor.barLabel, &editor.barInput, &editor.chordLabel, &editor.chordInput, &editor.addButton };
    // Copies of the rectangles, taken before the resize, so the comparison below is with the old
    // layout and not with the live one.
    std::vector<juce::Rectangle<int>> before;

    for (auto* c : panel)
        before.push_back (c->getBounds());

    editor.setSize (700, 400);

    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ (panel[i]->getBounds(), before[i]) << "control " << i;

    // A closed panel keeps no Del button, so none can be drawn or clicked.
    EXPECT_EQ (editor.deleteButtons.size(), 0);

    // The always-placed buttons still follow the size.
    EXPECT_EQ (editor.viewButton.getBounds(), juce::Rectangle<int> (582, 8, 110, 26));
}

// The field keeps digits and points and drops the rest, up to six characters. It does not check
// that the result is a number, so "1..2" stays as typed. Dropped characters do not use up the
// limit, and a text that is too long is cut, not refused: "12.4567" has seven characters and
// becomes "12.456".
TEST_F (EditorControls, BarInputFiltersWhatIsTyped)
{
    const struct
    {
        const char* typed;
        const char* text;
    } cases[] = {
        { "12", "12" },
        { "abc", "" },
        { "1a2b", "12" },
        { "1..2", "1..2" },
        { "1.5.2", "1.5.2" },
        { "-3", "3" },
        { "1 2", "12" },
        { "1234567", "123456" },
        { "12.4567", "12.456" },
    };

    for (const auto& c : cases)
    {
        editor.barInput.setText ("", false);
        // insertTextAtCaret() passes through the input filter just as key presses do. The field is
        // emptied first, because text left from the case before would count towards the six
        // characters.
        editor.barInput.insertTextAtCaret (c.typed);
        EXPECT_EQ (editor.barInput.getText(), c.text) << "typed " << c.typed;
    }

    // A seventh character is refused when six are already there.
    editor.barInput.setText ("", false);
    editor.barInput.insertTextAtCaret ("123456");
    editor.barInput.insertTextAtCaret ("7");
    EXPECT_EQ (editor.barInput.getText(), "123456");

    // The chord field takes anything.
    editor.chordInput.insertTextAtCaret ("Am7b5/G#add9");
    EXPECT_EQ (editor.chordInput.getText(), "Am7b5/G#add9");
}

TEST_F (EditorControls, OnlyTheTwoTextFieldsTakeKeyboardFocus)
{
    for (int i = 0; i < 4; ++i)
        h.processor.addChord (i + 1, "G");

    const auto check = [this] (const char* when)
    {
        // A std::function and not a plain lambda, because the visitor has to call itself by name
        // for the children.
        std::function<void (juce::Component*)> visit = [&] (juce::Component* c)
        {
            if (c == &editor.barInput || c == &editor.chordInput)
            {
                EXPECT_TRUE (c->getWantsKeyboardFocus()) << when;
                return; // a text field's own parts are the text field's business
            }

            EXPECT_FALSE (c->getWantsKeyboardFocus()) << when << ": " << c->getName();
            // Separate from wanting the focus: this flag decides whether a mouse click on the
            // component may move the keyboard focus at all.
            EXPECT_FALSE (c->getMouseClickGrabsKeyboardFocus()) << when << ": " << c->getName();

            for (auto* child : c->getChildren())
                visit (child);
        };
        visit (&editor);
    };

    check ("note view");
    click (editor.viewButton);
    click (editor.editChordsButton);
    ASSERT_EQ (editor.deleteButtons.size(), 4);
    // Checked again after each change to the list, since Del buttons are made while the editor
    // runs and a new one must refuse the focus like the fixed controls.
    check ("panel open");

    // The bar field still holds its initial "1", where a chord already stands. The count going
    // from 4 to 5 shows that Add puts the new chord beside it and does not replace it.
    editor.chordInput.setText ("Em");
    click (editor.addButton);
    ASSERT_EQ (editor.deleteButtons.size(), 5);
    check ("after Add");

    click (*editor.deleteButtons[0]);
    ASSERT_EQ (editor.deleteButtons.size(), 4);
    check ("after Del");

    // No click left the keyboard focus on a button or on the window.
    for (auto* c : editortest::allComponents (editor))
    {
        if (c != &editor.barInput && c != &editor.chordInput)
        {
            // Passing false asks about the component itself. With true, the window would also
            // report the focus of a text field inside it.
            EXPECT_FALSE (c->hasKeyboardFocus (false)) << c->getName();
        }
    }
}

// At every size from the smallest the window allows, in each view and with the panel open, the
// controls shown lie inside the window and none covers another.
TEST_F (EditorControls, NoControlOverlapsAnotherAtAnySize)
{
    // Twelve rows are more than the panel shows at the default size, so the list also runs past
    // the window's bottom.
    for (int i = 0; i < 12; ++i)
        h.processor.addChord (i + 1, "Am7");

    // Includes neighbouring widths, 200 and 201, 323 and 324, 447 and 448, so that a layout that
    // switches between them is tested on both sides.
    const juce::Point<int> sizes[] = { { 200, 200 }, { 201, 200 }, { 240, 200 }, { 260, 300 }, { 323, 200 }, { 324, 240 }, { 400, 300 }, { 447, 300 }, { 448, 300 }, { 520, 200 }, { 1100, 520 }, { 1920, 1080 } };
    const char* states[] = { "note view", "chord view", "chord view with the panel open" };

    // The states build on each other: state 1 clicks the view button once, and state 2 opens the
    // panel from the chord view that state 1 left. Each later state therefore begins at 1920x1080,
    // the last size tried, and then shrinks to 200x200.
    for (int state = 0; state < 3; ++state)
    {
        if (state == 1)
            click (editor.viewButton);

        if (state == 2)
            click (editor.editChordsButton);

        for (const auto& size : sizes)
        {
            editor.setSize (size.x, size.y);
            const auto where = juce::String (states[state]) + " at " + juce::String (size.x) + "x" + juce::String (size.y);
            std::vector<juce::Component*> shown;

            // Only buttons, text fields and labels are compared; a container such as the chord
            // panel naturally covers its own children. Bounds are relative to the parent, so
            // comparing panel controls with the top buttons relies on the panel's origin being the
            // window's.
            for (auto* c : editortest::allComponents (editor))
                if (c->isVisible() && ! c->getBounds().isEmpty() && (dynamic_cast<juce::Button*> (c) != nullptr || dynamic_cast<juce::TextEditor*> (c) != nullptr || dynamic_cast<juce::Label*> (c) != nullptr))
                    shown.push_back (c);

            // The barest view still shows two buttons. Without this check, an empty list would
            // pass the loops below.
            ASSERT_GE (shown.size(), 2u) << where;
            const auto nameOf = [] (juce::Component* c)
            {
                if (auto* label = dynamic_cast<juce::Label*> (c))
                    return "label '" + label->getText() + "'";

                if (auto* button = dynamic_cast<juce::Button*> (c))
                    return "button '" + button->getButtonText() + "'";

                return juce::String ("text field");
            };

            for (size_t a = 0; a < shown.size(); ++a)
            {
                // The Del button of a list row cut by the window's bottom is cut with its row.
                const auto r = shown[a]->getBounds();
                EXPECT_TRUE (r.getX() >= 0 && r.getRight() <= size.x && r.getY() >= 0 && (r.getBottom() <= size.y || nameOf (shown[a]) == "button 'Del'"))
                    << where << ": " << nameOf (shown[a]) << " " << shown[a]->getBounds().toString() << " reaches out of the window";

                // Starting at a + 1 compares each pair once and no control with itself. Touching
                // edges do not count as an overlap: at 1100x520 the bar label ends at 8 + 44 = 52,
                // exactly where the bar field begins.
                for (size_t b = a + 1; b < shown.size(); ++b)
                    EXPECT_FALSE (shown[a]->getBounds().intersects (shown[b]->getBounds()))
                        << where << ": " << nameOf (shown[a]) << " " << shown[a]->getBounds().toString() << " overlaps "
                        << nameOf (shown[b]) << " " << shown[b]->getBounds().toString();
            }
        }
    }
}
