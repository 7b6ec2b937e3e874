#pragma once

#include "processor/KeyprismProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Where the chord-list panel's adds and deletes go: the owner of the processor's ChordList. */
struct ChordListEdits
{
    virtual ~ChordListEdits() = default;

    /** Adds a chord; false, changing nothing, when the list refuses it. */
    virtual bool addChord (double bar, const juce::String& symbol) = 0;

    /** Deletes the entry at index of the sorted list; an index outside it deletes nothing. */
    virtual void removeChord (int index) = 0;
};

/** The chord-list panel along the bottom of the chord view: the inputs that add a chord, Learn,
    and one row per chord with its "Del" button, scrolled by whole rows.

    It covers the whole window, so that its controls stand at the window's own coordinates, but
    only its rows, the bottom panelHeight pixels, take the mouse. Its rows are drawn by
    drawChordList, which the editor's paint calls, so that the editor's picture is the whole one.
    It reads the processor's chord list in place, under the list's lock, and changes it only
    through ChordListEdits. Message thread only. */
class ChordListPanel final : public juce::Component
{
public:
    ChordListPanel (KeyprismProcessor& processor, ChordListEdits& edits);

    static constexpr int panelHeight = 190;
    // The first row's top below the panel's.
    static constexpr int rowsTop = 62;

    /** Opens or closes the panel: it and its controls shown or hidden, the "Del" buttons made
        again. The panel is open exactly while it is visible. */
    void setOpen (bool shouldBeOpen);

    /** The panel's background, title and rows; the list read under the chord list's lock. */
    void drawChordList (juce::Graphics& g) const;

    /** Brings the "Del" buttons in line with the list, which the host may have changed. */
    void rebuildDeleteButtons();

    /** Adds the chord typed into the inputs, as a click on Add does; false when refused. */
    bool addChordFromInputs();

    /** The first row shown for a list of this size, and the "Del" button of a row (nullptr when
        that row is not in view). */
    int firstShownRow (int numChords) const;
    juce::TextButton* deleteButtonForRow (int row) const;

    /** The list's size when the panel last read it: the frame tick compares it with the list's. */
    int rowsRead() const noexcept { return listSize; }

    juce::Label barLabel;
    juce::Label chordLabel;
    juce::TextEditor barInput;
    juce::TextEditor chordInput;
    juce::TextButton addButton { "Add" };
    // Learn, right of Add; the context menu holds it too.
    juce::TextButton learnButton { "Learn" };
    juce::OwnedArray<juce::TextButton> deleteButtons;

    // The list scrolls by whole rows once it is longer than the rows that fit below the inputs.
    // This is the first row shown; every reader clamps it to the list, so a list that the host
    // shortened never leaves the view past its end.
    int scroll = 0;
    // Wheel movement not yet turned into a row, so that a touchpad's small steps add up.
    float wheelLeft = 0.0f;

    /** Lays the controls out while the panel is open; the editor's layout calls it too. */
    void resized() override;

private:
    static constexpr int rowHeight = 24;

    bool hitTest (int x, int y) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void mouseDown (const juce::MouseEvent& e) override;
    int panelTop() const { return (int) ((float) getHeight() - (float) panelHeight); }
    int firstRowTop() const { return panelTop() + rowsTop; }
    int rowsInView() const;
    void layOutDeleteButtons();
    void deleteRow (int row);

    KeyprismProcessor& processor;
    ChordListEdits& edits;
    // The list's size when the panel last read it, and the row of deleteButtons[0]: the buttons
    // are those of the rows in view only.
    int listSize = 0;
    int deleteButtonsFirstRow = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordListPanel)
};
