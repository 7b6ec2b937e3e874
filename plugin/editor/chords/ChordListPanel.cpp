#include "editor/KeyprismEditor.h"

#include <cmath>

namespace
{
constexpr int rowHeight = KeyprismEditor::chordRowHeight;

// Half a wheel notch on Windows (0.23) and on Linux (0.20): a notch moves one row, and a
// touchpad's small steps add up to one.
constexpr float wheelPerRow = 0.1f;

int firstRowTopFor (int editorHeight)
{
    return (int) ((float) editorHeight - (float) KeyprismEditor::chordPanelHeight) + KeyprismEditor::chordRowsTop;
}

int numChordsOf (KeyprismProcessor& processor)
{
    return processor.chordList.size();
}
} // namespace

int KeyprismEditor::chordRowsInView() const
{
    // At least one, so that a window too short for a whole row still scrolls row by row.
    return juce::jmax (1, (getHeight() - firstRowTopFor (getHeight())) / rowHeight);
}

int KeyprismEditor::firstShownChordRow (int numChords) const
{
    return juce::jlimit (0, juce::jmax (0, numChords - chordRowsInView()), chordListScroll);
}

void KeyprismEditor::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! (showChordView && showChordEditor) || e.position.y < (float) getHeight() - (float) chordPanelHeight)
    {
        juce::AudioProcessorEditor::mouseWheelMove (e, wheel);
        return;
    }

    chordListWheel += wheel.deltaY;

    if (std::abs (chordListWheel) < wheelPerRow)
        return;

    // Turning the wheel away from the user brings the earlier rows back.
    const auto rows = chordListWheel > 0.0f ? -1 : 1;
    chordListWheel = 0.0f;

    chordListSize = numChordsOf (processorRef);
    chordListScroll = firstShownChordRow (chordListSize) + rows;
    chordListScroll = firstShownChordRow (chordListSize);
    resized();
    repaint();
}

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
    const auto numChords = (int) chords.size();
    const auto firstRowTop = top + chordRowsTop;
    g.setFont (juce::Font (juce::FontOptions().withHeight (13.0f)));

    // Whole rows scroll, so no row is ever cut at the top of the rows' area; the window's edge
    // cuts the last. A row keeps its stripe as it moves.
    const auto first = firstShownChordRow (numChords);

    for (int i = first; i < numChords && firstRowTop + rowHeight * (i - first) < getHeight(); ++i)
    {
        const auto rowTop = (float) (firstRowTop + rowHeight * (i - first));
        const auto& entry = chords[(size_t) i];

        if (i % 2 == 0)
        {
            g.setColour (juce::Colours::white.withAlpha (0.03f));
            g.fillRect (juce::Rectangle<float> (0.0f, rowTop, w, (float) rowHeight));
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

    const auto inView = chordRowsInView();
    const auto trackTop = (float) firstRowTop + 2.0f;
    const auto trackHeight = (float) (getHeight() - firstRowTop) - 4.0f;

    // The scroll indicator: a slim track at the rows' right edge, clear of the Del buttons, with a
    // thumb as tall as the share of the list in view.
    if (numChords > inView && trackHeight > 0.0f)
    {
        const auto thumbHeight = juce::jmin (trackHeight, juce::jmax (12.0f, trackHeight * (float) inView / (float) numChords));
        const auto thumbTop = trackTop + (trackHeight - thumbHeight) * (float) first / (float) (numChords - inView);

        g.setColour (juce::Colours::white.withAlpha (0.06f));
        g.fillRoundedRectangle (juce::Rectangle<float> (w - 7.0f, trackTop, 3.0f, trackHeight), 1.5f);
        g.setColour (juce::Colours::white.withAlpha (0.35f));
        g.fillRoundedRectangle (juce::Rectangle<float> (w - 7.0f, thumbTop, 3.0f, thumbHeight), 1.5f);
    }
}

void KeyprismEditor::rebuildDeleteButtons()
{
    chordListSize = processorRef.chordList.size();

    // A Del, or a host's shorter list, keeps the view where it was as far as the list allows.
    chordListScroll = firstShownChordRow (chordListSize);
    layOutDeleteButtons();
}

void KeyprismEditor::layOutDeleteButtons()
{
    // Only the rows that start inside the window have a button, so a long list costs no more than
    // a short one; scrolling moves the rows under the same buttons.
    const auto first = firstShownChordRow (chordListSize);
    const auto firstRowTop = firstRowTopFor (getHeight());
    const auto rowsStarted = getHeight() > firstRowTop ? (getHeight() - firstRowTop + rowHeight - 1) / rowHeight : 0;
    const auto wanted = showChordEditor ? juce::jlimit (0, rowsStarted, chordListSize - first) : 0;

    deleteButtonsFirstRow = first;

    while (deleteButtons.size() > wanted)
        deleteButtons.removeLast();

    while (deleteButtons.size() < wanted)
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

    for (int k = 0; k < deleteButtons.size(); ++k)
        deleteButtons[k]->setBounds (getWidth() - 68, firstRowTop + 2 + rowHeight * k, 50, 20);
}

juce::TextButton* KeyprismEditor::deleteButtonForRow (int row) const
{
    const auto k = row - deleteButtonsFirstRow;
    return k >= 0 && k < deleteButtons.size() ? deleteButtons[k] : nullptr;
}

bool KeyprismEditor::addChordFromInputs()
{
    const auto bar = barInput.getText().getDoubleValue();
    const auto symbol = chordInput.getText().trim();

    // A full list refuses the Add and leaves the inputs as they were.
    if (symbol.isEmpty() || ! (bar >= 1.0) || ! processorRef.chordList.add (bar, symbol))
        return false;

    {
        // The new chord's row is scrolled into view. Entries of one bar may be sorted in any
        // order, but two with the same bar and symbol read the same.
        const auto stored = ChordList::storableSymbol (symbol);
        const juce::ScopedLock lock (processorRef.chordLock);
        const auto& chords = processorRef.chords;

        for (int i = 0; i < (int) chords.size(); ++i)
        {
            if (juce::exactlyEqual (chords[(size_t) i].bar, bar) && chords[(size_t) i].symbol == stored)
            {
                const auto first = firstShownChordRow ((int) chords.size());
                chordListScroll = juce::jlimit (i - chordRowsInView() + 1, i, first);
                break;
            }
        }
    }

    chordInput.setText ("", true);
    barInput.setText (juce::String (bar + 1.0, 1), true);
    rebuildDeleteButtons();
    resized();
    return true;
}
