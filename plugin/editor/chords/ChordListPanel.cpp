#include "editor/chords/ChordListPanel.h"
#include "editor/ControlColours.h"
#include "editor/chords/ChordRootHue.h"

#include <cmath>
#include <utility>

namespace
{
// Half a wheel notch on Windows (0.23) and on Linux (0.20): a notch moves one row, and a
// touchpad's small steps add up to one.
constexpr float wheelPerRow = 0.1f;

int numChordsOf (KeyprismProcessor& processor)
{
    return processor.chordList.size();
}
} // namespace

ChordListPanel::ChordListPanel (KeyprismProcessor& p, ChordListEdits& e)
    : processor (p)
    , edits (e)
{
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
    addButton.onClick = [this]
    { addChordFromInputs(); };
    addChildComponent (addButton);

    setButtonColours (learnButton, 0xff3a2a0a, 0xffffc878);
    learnButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffb03a1a));
    learnButton.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    learnButton.setClickingTogglesState (true);
    learnButton.setToggleState (processor.learner->isEnabled(), juce::dontSendNotification);
    learnButton.onClick = [this]
    { processor.learner->setEnabled (learnButton.getToggleState()); };
    addChildComponent (learnButton);
}

void ChordListPanel::setOpen (bool shouldBeOpen)
{
    setVisible (shouldBeOpen);

    for (auto* c : std::initializer_list<juce::Component*> { &barLabel, &barInput, &chordLabel, &chordInput, &addButton, &learnButton })
        c->setVisible (shouldBeOpen);

    rebuildDeleteButtons();
}

bool ChordListPanel::hitTest (int, int y)
{
    // The panel's own rows; the chord view above them is the editor's.
    return y >= panelTop();
}

void ChordListPanel::mouseDown (const juce::MouseEvent& e)
{
    // The editor's context menu is there over the panel's rows too.
    if (auto* parent = getParentComponent())
        parent->mouseDown (e.getEventRelativeTo (parent));
}

void ChordListPanel::resized()
{
    // While the panel is closed its controls keep the bounds they had.
    if (! isVisible())
        return;

    const auto w = getWidth();
    const auto top = panelTop();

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

int ChordListPanel::rowsInView() const
{
    // At least one, so that a window too short for a whole row still scrolls row by row.
    return juce::jmax (1, (getHeight() - firstRowTop()) / rowHeight);
}

int ChordListPanel::firstShownRow (int numChords) const
{
    return juce::jlimit (0, juce::jmax (0, numChords - rowsInView()), scroll);
}

void ChordListPanel::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! isVisible())
    {
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }

    wheelLeft += wheel.deltaY;

    if (std::abs (wheelLeft) < wheelPerRow)
        return;

    // Turning the wheel away from the user brings the earlier rows back.
    const auto rows = wheelLeft > 0.0f ? -1 : 1;
    wheelLeft = 0.0f;

    listSize = numChordsOf (processor);
    scroll = firstShownRow (listSize) + rows;
    scroll = firstShownRow (listSize);
    resized();

    // The rows are the editor's picture.
    if (auto* parent = getParentComponent())
        parent->repaint();
}

void ChordListPanel::drawChordList (juce::Graphics& g) const
{
    const auto w = (float) getWidth();
    const auto top = panelTop();

    g.setColour (juce::Colour (0xdd0e0e18));
    g.fillRect (juce::Rectangle<float> (0.0f, (float) getHeight() - (float) panelHeight, w, (float) panelHeight));

    g.setColour (juce::Colour (0xff1a2a3a));
    g.drawHorizontalLine (top, 0.0f, w);

    g.setFont (juce::Font (juce::FontOptions().withHeight (11.0f).withStyle ("Bold")));
    g.setColour (juce::Colours::white.withAlpha (0.4f));
    g.drawText ("CHORD LIST", juce::Rectangle<float> (10.0f, (float) (top + 5), 120.0f, 16.0f), juce::Justification::left, true);

    const juce::ScopedLock lock (processor.chordLock);
    const auto& chords = processor.chords;
    const auto numChords = (int) chords.size();
    const auto rowsStart = firstRowTop();
    g.setFont (juce::Font (juce::FontOptions().withHeight (13.0f)));

    // Whole rows scroll, so no row is ever cut at the top of the rows' area; the window's edge
    // cuts the last. A row keeps its stripe as it moves.
    const auto first = firstShownRow (numChords);

    for (int i = first; i < numChords && rowsStart + rowHeight * (i - first) < getHeight(); ++i)
    {
        const auto rowTop = (float) (rowsStart + rowHeight * (i - first));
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
                    juce::Rectangle<float> (8.0f, (float) rowsStart, 300.0f, 20.0f), juce::Justification::left, true);
    }

    const auto inView = rowsInView();
    const auto trackTop = (float) rowsStart + 2.0f;
    const auto trackHeight = (float) (getHeight() - rowsStart) - 4.0f;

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

void ChordListPanel::rebuildDeleteButtons()
{
    listSize = numChordsOf (processor);

    // A Del, or a host's shorter list, keeps the view where it was as far as the list allows.
    scroll = firstShownRow (listSize);
    layOutDeleteButtons();
}

void ChordListPanel::layOutDeleteButtons()
{
    // Only the rows that start inside the window have a button, so a long list costs no more than
    // a short one; scrolling moves the rows under the same buttons.
    const auto first = firstShownRow (listSize);
    const auto rowsStart = firstRowTop();
    const auto rowsStarted = getHeight() > rowsStart ? (getHeight() - rowsStart + rowHeight - 1) / rowHeight : 0;
    const auto wanted = isVisible() ? juce::jlimit (0, rowsStarted, listSize - first) : 0;

    deleteButtonsFirstRow = first;

    while (deleteButtons.size() > wanted)
        deleteButtons.removeLast();

    while (deleteButtons.size() < wanted)
    {
        // A button keeps its place in the array, so the k-th always stands for the k-th row in view.
        const auto k = deleteButtons.size();
        auto* button = new juce::TextButton ("Del");
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff4a0a0a));
        button->setColour (juce::TextButton::textColourOffId, juce::Colour (0xffff6347));
        button->onClick = [this, k]
        { deleteRow (deleteButtonsFirstRow + k); };
        button->setWantsKeyboardFocus (false);
        button->setMouseClickGrabsKeyboardFocus (false);
        addAndMakeVisible (button);
        deleteButtons.add (button);
    }

    for (int k = 0; k < deleteButtons.size(); ++k)
        deleteButtons[k]->setBounds (getWidth() - 68, rowsStart + 2 + rowHeight * k, 50, 20);
}

void ChordListPanel::deleteRow (int row)
{
    edits.removeChord (row);
    rebuildDeleteButtons();
    resized();
}

juce::TextButton* ChordListPanel::deleteButtonForRow (int row) const
{
    const auto k = row - deleteButtonsFirstRow;
    return k >= 0 && k < deleteButtons.size() ? deleteButtons[k] : nullptr;
}

bool ChordListPanel::addChordFromInputs()
{
    const auto bar = barInput.getText().getDoubleValue();
    const auto symbol = chordInput.getText().trim();

    // A full list refuses the Add and leaves the inputs as they were.
    if (symbol.isEmpty() || ! (bar >= 1.0) || ! edits.addChord (bar, symbol))
        return false;

    {
        // The new chord's row is scrolled into view. Entries of one bar may be sorted in any
        // order, but two with the same bar and symbol read the same.
        const auto stored = ChordList::storableSymbol (symbol);
        const juce::ScopedLock lock (processor.chordLock);
        const auto& chords = processor.chords;

        for (int i = 0; i < (int) chords.size(); ++i)
        {
            if (juce::exactlyEqual (chords[(size_t) i].bar, bar) && chords[(size_t) i].symbol == stored)
            {
                const auto first = firstShownRow ((int) chords.size());
                scroll = juce::jlimit (i - rowsInView() + 1, i, first);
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
