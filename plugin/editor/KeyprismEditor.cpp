#include "KeyprismEditor.h"

#include <functional>

const std::array<const char*, SavedStateNames::numColourModes> KeyprismEditor::colourModeNames { "Kid's Xylophone", "Purple Neon", "Green", "Blue2Red" };

namespace
{
void setButtonColours (juce::TextButton& button, juce::uint32 background, juce::uint32 text)
{
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (background));
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (text));
}

void setInputColours (juce::TextEditor& input)
{
    input.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff1e1e2e));
    input.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    input.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff334455));
}
} // namespace

KeyprismEditor::KeyprismEditor (KeyprismProcessor& p)
    : juce::AudioProcessorEditor (p)
    , processorRef (p)
{
    setSize (1100, 520);

    setButtonColours (colourButton, 0xff2a1a3c, 0xffe6ccff);
    colourButton.setTooltip ("Colour mode - click to cycle");
    colourButton.addListener (this);
    addAndMakeVisible (colourButton);
    updateColourButtonText();

    setButtonColours (viewButton, 0xff1a3a5c, 0xffadd8e6);
    viewButton.addListener (this);
    addAndMakeVisible (viewButton);

    setButtonColours (editChordsButton, 0xff1a3a1a, 0xff90ee90);
    editChordsButton.addListener (this);
    addChildComponent (editChordsButton);

    barLabel.setText ("Bar:", juce::dontSendNotification);
    barLabel.setColour (juce::Label::textColourId, juce::Colours::lightgrey);
    addChildComponent (barLabel);

    setInputColours (barInput);
    barInput.setInputRestrictions (6, "0123456789.");
    barInput.setText ("1");
    addChildComponent (barInput);

    chordLabel.setText ("Chord:", juce::dontSendNotification);
    chordLabel.setColour (juce::Label::textColourId, juce::Colours::lightgrey);
    addChildComponent (chordLabel);

    setInputColours (chordInput);
    chordInput.setInputRestrictions (ChordList::maxChordSymbolLength);
    chordInput.setText ("");
    addChildComponent (chordInput);

    setButtonColours (addButton, 0xff0a4a2a, 0xff90ee90);
    addButton.addListener (this);
    addChildComponent (addButton);

    setButtonColours (learnButton, 0xff3a2a0a, 0xffffc878);
    learnButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffb03a1a));
    learnButton.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    learnButton.setClickingTogglesState (true);
    learnButton.setToggleState (processorRef.learner->isEnabled(), juce::dontSendNotification);
    learnButton.addListener (this);
    addChildComponent (learnButton);

    // Typed keys belong to the host unless a text field is being edited, so nothing else takes focus.
    std::function<void (juce::Component*)> disableFocus = [&disableFocus] (juce::Component* c)
    {
        if (dynamic_cast<juce::TextEditor*> (c) != nullptr)
            return;

        c->setWantsKeyboardFocus (false);
        c->setMouseClickGrabsKeyboardFocus (false);

        for (auto* child : c->getChildren())
            disableFocus (child);
    };
    disableFocus (this);

    repaintEveryTick = juce::SystemStats::getEnvironmentVariable ("KEYPRISM_REPAINT_EVERY_TICK", {}).isNotEmpty();
    updateOpacity();
    startTimer (frameTickMs);
}

KeyprismEditor::~KeyprismEditor()
{
    stopTimer();
}

void KeyprismEditor::updateColourButtonText()
{
    shownColourMode = processorRef.colourMode.load();
    const auto mode = juce::jlimit (0, SavedStateNames::numColourModes - 1, shownColourMode);
    colourButton.setButtonText (juce::String ("Colour: ") + colourModeNames[(size_t) mode]);
}

void KeyprismEditor::updateOpacity()
{
    // Both views paint every pixel opaque, so the host's window need not paint beneath them; the
    // chord list's panel is translucent over whatever the host shows there.
    setOpaque (! showChordEditor);
}

void KeyprismEditor::resized()
{
    const auto w = getWidth();
    const auto top = (int) ((float) getHeight() - (float) chordPanelHeight);

    // Below the width the buttons need side by side (8 + 190 + 8 + 110 + 8, and 8 + 110 + 8 +
    // 110 + 8 in the chord view) they share what there is in the same proportions.
    const auto shared = [w] (int width, int together)
    { return w >= together + 24 ? width : (w - 24) * width / together; };
    const auto viewWidth = showChordView ? shared (110, 220) : shared (110, 300);
    viewButton.setBounds (w - 8 - viewWidth, 8, viewWidth, 26);
    colourButton.setBounds (8, 8, shared (190, 300), 26);
    colourButton.setVisible (! showChordView);
    const auto editWidth = shared (110, 220);
    editChordsButton.setBounds (w - 16 - viewWidth - editWidth, 8, editWidth, 26);

    if (! showChordEditor)
        return;

    if (w >= 448)
    {
        barLabel.setBounds (8, top + 28, 44, 22);
        barInput.setBounds (52, top + 24, 80, 28);
        chordLabel.setBounds (140, top + 28, 50, 22);
        chordInput.setBounds (192, top + 24, 120, 28);
        addButton.setBounds (322, top + 24, 50, 28);
        learnButton.setBounds (380, top + 24, 60, 28);
    }
    else
    {
        // Too narrow for the row: the labels go and the fields and buttons share the width.
        barLabel.setBounds ({});
        chordLabel.setBounds ({});
        auto x = 8;

        for (auto [c, width] : { std::pair<juce::Component*, int> { &barInput, 80 }, { &chordInput, 120 }, { &addButton, 50 }, { &learnButton, 60 } })
        {
            const auto shareOf = (w - 16 - 3 * 6) * width / 310;
            c->setBounds (x, top + 24, shareOf, 28);
            x += shareOf + 6;
        }
    }

    layOutDeleteButtons();
}

void KeyprismEditor::buttonClicked (juce::Button* button)
{
    auto showPanelControls = [this] (bool shouldShow)
    {
        for (auto* c : std::initializer_list<juce::Component*> { &barLabel, &barInput, &chordLabel, &chordInput, &addButton, &learnButton })
            c->setVisible (shouldShow);
    };

    if (button == &viewButton)
    {
        showChordView = ! showChordView;
        viewButton.setButtonText (showChordView ? "Note View" : "Chord View");
        editChordsButton.setVisible (showChordView);

        if (! showChordView && showChordEditor)
        {
            showChordEditor = false;
            editChordsButton.setButtonText ("Edit Chords");
            showPanelControls (false);
            rebuildDeleteButtons();
        }

        updateOpacity();
        resized();
    }
    else if (button == &colourButton)
    {
        const auto mode = processorRef.colourMode.load();
        processorRef.colourMode.store ((mode + 1) % SavedStateNames::numColourModes);
        updateColourButtonText();
    }
    else if (button == &editChordsButton)
    {
        showChordEditor = ! showChordEditor;
        editChordsButton.setButtonText (showChordEditor ? "Close Editor" : "Edit Chords");
        showPanelControls (showChordEditor);
        rebuildDeleteButtons();
        updateOpacity();
        resized();
    }
    else if (button == &addButton)
    {
        addChordFromInputs();
    }
    else if (button == &learnButton)
    {
        processorRef.learner->setEnabled (learnButton.getToggleState());
    }
    else
    {
        int k = 0;

        while (k < deleteButtons.size() && deleteButtons[k] != button)
            ++k;

        if (k == deleteButtons.size())
            return;

        processorRef.chordList.remove (deleteButtonsFirstRow + k);
        rebuildDeleteButtons();
        resized();
    }
}
