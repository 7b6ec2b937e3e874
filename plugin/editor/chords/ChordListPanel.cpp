#include "editor/KeyprismEditor.h"

void KeyprismEditor::drawChordList (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto panelTop = (float) getHeight() - (float) chordPanelHeight;
    const auto top = (int) panelTop;

    g.setColour (juce::Colour (0xdd0e0e18));
    g.fillRect (juce::Rectangle<float> (0.0f, panelTop, w, (float) chordPanelHeight));

    g.setColour (juce::Colour (0xff1a2a3a));
    g.drawHorizontalLine (top, 0.0f, w);

    g.setFont (juce::Font (juce::FontOptions().withHeight (11.0f).withStyle ("Bold")));
    g.setColour (juce::Colours::white.withAlpha (0.4f));
    g.drawText ("CHORD LIST", juce::Rectangle<float> (10.0f, (float) (top + 5), 120.0f, 16.0f), juce::Justification::left, true);

    const juce::ScopedLock lock (processorRef.chordLock);
    const auto& chords = processorRef.chords;
    const auto firstRowTop = top + 62;
    g.setFont (juce::Font (juce::FontOptions().withHeight (13.0f)));

    for (size_t i = 0; i < chords.size(); ++i)
    {
        const auto rowTop = (float) (firstRowTop + 24 * (int) i);
        const auto& entry = chords[i];

        if (i % 2 == 0)
        {
            g.setColour (juce::Colours::white.withAlpha (0.03f));
            g.fillRect (juce::Rectangle<float> (0.0f, rowTop, w, 24.0f));
        }

        g.setColour (juce::Colour (chordRootHue (entry.symbol), 0.7f, 1.0f, 0.9f));
        g.drawText ("Bar " + juce::String (entry.bar, 1) + "   " + entry.symbol,
                    juce::Rectangle<float> (12.0f, rowTop + 4.0f, 300.0f, 16.0f), juce::Justification::left, true);
    }

    if (chords.empty())
    {
        g.setColour (juce::Colours::white.withAlpha (0.2f));
        g.setFont (juce::Font (juce::FontOptions().withHeight (12.0f)));
        g.drawText (juce::String (juce::CharPointer_UTF8 ("No chords yet \xe2\x80\x94 add one above")),
                    juce::Rectangle<float> (8.0f, (float) firstRowTop, 300.0f, 20.0f), juce::Justification::left, true);
    }
}

void KeyprismEditor::rebuildDeleteButtons()
{
    deleteButtons.clear();

    const juce::ScopedLock lock (processorRef.chordLock);

    for (size_t i = 0; i < processorRef.chords.size(); ++i)
    {
        auto* button = new juce::TextButton ("Del");
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff4a0a0a));
        button->setColour (juce::TextButton::textColourOffId, juce::Colour (0xffff6347));
        button->addListener (this);
        button->setWantsKeyboardFocus (false);
        button->setMouseClickGrabsKeyboardFocus (false);
        addAndMakeVisible (button);
        deleteButtons.add (button);
    }
}

bool KeyprismEditor::addChordFromInputs()
{
    const auto bar = barInput.getText().getDoubleValue();
    const auto symbol = chordInput.getText().trim();

    if (symbol.isEmpty() || ! (bar >= 1.0))
        return false;

    processorRef.addChord (bar, symbol);
    chordInput.setText ("", true);
    barInput.setText (juce::String (bar + 1.0, 1), true);
    rebuildDeleteButtons();
    resized();
    return true;
}
