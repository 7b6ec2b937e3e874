#include "KeyprismEditor.h"
#include "editor/ControlColours.h"

#include <functional>

KeyprismEditor::KeyprismEditor (KeyprismProcessor& p)
    : juce::AudioProcessorEditor (p)
    , chordPanel (p, *this)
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

    // Its controls stand at the window's coordinates, and paint after the buttons along the top.
    addChildComponent (chordPanel);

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
    // The raw value is kept, not the clamped one, so a comparison with the processor's mode
    // settles even when that is out of range.
    shownColourMode = processorRef.colourMode.load();
    // Clamping keeps the name lookup inside the array: a mode of 7 shows the last name, -1 the
    // first.
    const auto mode = juce::jlimit (0, SavedStateNames::numColourModes - 1, shownColourMode);
    colourButton.setButtonText (juce::String ("Colour: ") + colourModeNames[(size_t) mode]);
}

void KeyprismEditor::paint (juce::Graphics& g)
{
    if (showChordView)
    {
        drawChordView (g);

        if (showChordEditor)
            drawChordList (g);

        return;
    }

    NoteViewPainter::paint (g, noteViewFrame());

    if (processorRef.showChordNames.load())
        drawLiveChordName (g);
}

NoteViewFrame KeyprismEditor::noteViewFrame()
{
    NoteViewFrame frame { noteSnapshot, particles, getWidth(), getHeight(), processorRef.colourMode.load() };
    size_t i = 0;

    for (const auto* button : { &colourButton, &viewButton, &editChordsButton })
        frame.buttons[i++] = button->isVisible() ? button->getBounds().toFloat() : juce::Rectangle<float>();

    frame.reference = useReferencePainter;
    frame.cache = &noteViewCache;
    return frame;
}

NoteViewCache& NoteViewCache::of (KeyprismEditor& editor)
{
    return editor.noteViewCache;
}

ChordViewFrame KeyprismEditor::chordViewFrame() const
{
    const auto viewHeight = showChordEditor ? getHeight() - chordPanelHeight : getHeight();
    return { chordSnapshot, processorRef.currentBar.load (std::memory_order_relaxed), processorRef.chordViewBars.load (std::memory_order_relaxed),
             getWidth(), viewHeight, useReferencePainter };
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

    // The panel covers the window; it lays its controls out while it is open.
    if (chordPanel.getBounds() == getLocalBounds())
        chordPanel.resized();
    else
        chordPanel.setBounds (getLocalBounds());
}

void KeyprismEditor::buttonClicked (juce::Button* button)
{
    if (button == &viewButton)
    {
        showChordView = ! showChordView;
        viewButton.setButtonText (showChordView ? "Note View" : "Chord View");
        editChordsButton.setVisible (showChordView);

        if (! showChordView && showChordEditor)
        {
            showChordEditor = false;
            editChordsButton.setButtonText ("Edit Chords");
            chordPanel.setOpen (false);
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
        chordPanel.setOpen (showChordEditor);
        updateOpacity();
        resized();
    }
    else if (button != nullptr && button->getParentComponent() == &chordPanel && button->onClick != nullptr)
    {
        // The panel's buttons act in their own onClick; one handed here does what its click does.
        button->onClick();
    }
}

bool KeyprismEditor::addChord (double bar, const juce::String& symbol)
{
    return processorRef.chordList.add (bar, symbol);
}

void KeyprismEditor::removeChord (int index)
{
    processorRef.chordList.remove (index);
}
