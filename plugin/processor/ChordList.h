#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** One entry of the chord list: a chord symbol placed at a 1-based, fractional bar. */
struct ChordEntry
{
    double bar = 1.0;
    juce::String symbol;
};

/** The chord list: its entries, always sorted by bar, the lock that guards them and the bounds
    every writer is held to. The panel, Learn and a restore change it only through the functions
    below; each takes the lock itself. The audio thread never touches it. */
class ChordList final
{
public:
    ChordList() = default;

    /** Bounds on what the list holds, so that the largest state it saves (every symbol of the
        longest escaped characters, every bar of the longest text) stays well within the state
        reader's limit and loads back. */
    static constexpr int maxChords = 10000;
    static constexpr int maxChordSymbolLength = 64;
    static juce::String storableSymbol (const juce::String& symbol);

    /** Strict less-than on bar orders the list only because non-finite bars are kept out of it. */
    static constexpr double maxStorableBar = 1.0e300;
    static bool isStorableBar (double bar) noexcept;

    static void sortByBar (std::vector<ChordEntry>& list);

    /** Inserts an entry after those of a lower or equal bar, its symbol cut to
        maxChordSymbolLength. Refused (false) when the list is full or the bar cannot be stored. */
    bool add (double bar, const juce::String& symbol);

    /** Deletes the entry at index of the sorted list; an index outside it is ignored. */
    void remove (int index);

    /** Learn's write of a span of the chart: the entries with from <= bar < to give way to the
        given ones, as many as the bounds leave room for. Entries outside the span, or whose bar
        cannot be stored, are left out, so the list stays sorted whatever it is given. */
    void replaceRange (double from, double to, std::vector<ChordEntry> entries);

    /** A restore: the list becomes the given entries, sorted, the bounds applied. */
    void replaceAll (std::vector<ChordEntry> entries);

    /** A copy of the entries, taken under the lock. */
    std::vector<ChordEntry> snapshot() const;
    int size() const;

    /** The lock a reader holds while it walks the entries in place (the processor's chords)
        rather than copying them. */
    const juce::CriticalSection& getLock() const noexcept { return lock; }

private:
    // The processor keeps its chordLock and chords as references to these.
    friend class KeyprismProcessor;

    juce::CriticalSection lock;
    std::vector<ChordEntry> entries; // lock; sorted by bar

    JUCE_DECLARE_NON_COPYABLE (ChordList)
};
