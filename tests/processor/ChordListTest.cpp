/*
 * Checks how the processor keeps its chord list: sorted by bar, with entries of equal bar all
 * kept, unusable bars refused and removals outside the list ignored. The cases each start from a
 * fresh processor, fill it through addChord and compare a copy of the whole list with the expected
 * one, so a stray change to another entry fails too.
 */
#include "processor/KeyprismProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Chords = std::vector<std::pair<double, std::string>>;

// Copies the list while holding chordLock, so it cannot change halfway for anyone who respects
// that lock. The result uses standard types, which the tests can compare and print as a whole.
Chords chordsOf (KeyprismProcessor& processor)
{
    const juce::ScopedLock lock (processor.chordLock);
    Chords result;

    for (const auto& entry : processor.chords)
        result.emplace_back (entry.bar, entry.symbol.toStdString());

    return result;
}

// Adds the chords one by one in the order given, so an unsorted list puts the sorted insertion to
// work.
void addAll (KeyprismProcessor& processor, const Chords& chords)
{
    for (const auto& [bar, symbol] : chords)
        processor.addChord (bar, symbol);
}

// Three chords in bar order, used both as a starting list and as the expected result when a call
// must change nothing.
const Chords cfg { { 1.0, "C" }, { 2.0, "F" }, { 3.0, "G" } };
} // namespace

TEST (ChordList, AddChordKeepsTheListSortedByBar)
{
    struct Case
    {
        const char* name;
        Chords added, expected;
    };

    const Case cases[] {
        { "3, 1, 2", { { 3, "G" }, { 1, "C" }, { 2, "F" } }, cfg },
        { "already in order", cfg, cfg },
        { "descending", { { 3, "G" }, { 2, "F" }, { 1, "C" } }, cfg },
        { "fractional bars", { { 5.5, "Am" }, { 2.25, "D7" }, { 2.5, "E" }, { 1, "C" } }, { { 1, "C" }, { 2.25, "D7" }, { 2.5, "E" }, { 5.5, "Am" } } },
        { "bars below 1 are stored unchanged", { { 2, "F" }, { 0.5, "Bb" }, { -3, "Eb" } }, { { -3, "Eb" }, { 0.5, "Bb" }, { 2, "F" } } },
        { "an empty symbol is stored unchanged", { { 2, "" }, { 1, "C" } }, { { 1, "C" }, { 2, "" } } },
        { "symbols are kept as typed", { { 1, " F#m " }, { 1.5, "cmaj7/E" } }, { { 1, " F#m " }, { 1.5, "cmaj7/E" } } },
        { "the largest bars a project can hold", { { 1.0e300, "Z" }, { -1.0e300, "A" } }, { { -1.0e300, "A" }, { 1.0e300, "Z" } } },
    };

    for (const auto& c : cases)
    {
        KeyprismProcessor processor;
        addAll (processor, c.added);
        // Bars are compared exactly, which is right here because they are stored without any
        // arithmetic.
        EXPECT_EQ (chordsOf (processor), c.expected) << c.name;
    }
}

TEST (ChordList, EqualBarsAreAllKeptSideBySide)
{
    KeyprismProcessor processor;
    addAll (processor, cfg);
    // One chord shares a bar but not a symbol, the other repeats an entry outright. Neither may
    // replace what is there, so three entries become five.
    processor.addChord (2.0, "Am");
    processor.addChord (1.0, "C");

    const auto chords = chordsOf (processor);
    ASSERT_EQ (chords.size(), 5u);

    // Entries of equal bar may stand in either order among themselves.
    EXPECT_EQ (chords[0], (std::pair<double, std::string> { 1.0, "C" }));
    EXPECT_EQ (chords[1], (std::pair<double, std::string> { 1.0, "C" }));
    EXPECT_EQ (chords[2].first, 2.0);
    EXPECT_EQ (chords[3].first, 2.0);
    // Together with the next two checks this proves that F and Am are both present; without it, F
    // twice would pass.
    EXPECT_NE (chords[2].second, chords[3].second);
    EXPECT_TRUE (chords[2].second == "F" || chords[2].second == "Am") << chords[2].second;
    EXPECT_TRUE (chords[3].second == "F" || chords[3].second == "Am") << chords[3].second;
    EXPECT_EQ (chords[4], (std::pair<double, std::string> { 3.0, "G" }));
}

// Beyond 1e300 the saved 16-digit text of a bar can read back as infinity, so such bars are
// refused like the non-finite ones.
TEST (ChordList, NonFiniteAndHugeBarsAreIgnored)
{
    // The last case is the first double above 1e300. As the sorting test stores 1e300 itself, the
    // two pin the limit from both sides.
    const std::pair<const char*, double> cases[] {
        { "NaN", std::numeric_limits<double>::quiet_NaN() },
        { "+infinity", std::numeric_limits<double>::infinity() },
        { "-infinity", -std::numeric_limits<double>::infinity() },
        { "largest double", std::numeric_limits<double>::max() },
        { "lowest double", std::numeric_limits<double>::lowest() },
        { "just above 1e300", std::nextafter (1.0e300, 2.0e300) },
    };

    for (const auto& [name, bar] : cases)
    {
        KeyprismProcessor processor;
        addAll (processor, cfg);
        processor.addChord (bar, "X");
        EXPECT_EQ (chordsOf (processor), cfg) << name;

        // Later insertions still land in order.
        processor.addChord (1.5, "D");
        // NaN compares false with every number, so one left in the list could upset the search for
        // a place. Adding 1.5 and 0.5 afterwards shows that the order still holds.
        processor.addChord (0.5, "B");
        EXPECT_EQ (chordsOf (processor), (Chords { { 0.5, "B" }, { 1, "C" }, { 1.5, "D" }, { 2, "F" }, { 3, "G" } })) << name;
    }
}

TEST (ChordList, RemoveChordDeletesTheEntryAtAnIndex)
{
    // Indices count from 0 in sorted order, so these cover the first, middle and last of the three
    // chords.
    const std::pair<int, Chords> cases[] {
        { 0, { { 2, "F" }, { 3, "G" } } },
        { 1, { { 1, "C" }, { 3, "G" } } },
        { 2, { { 1, "C" }, { 2, "F" } } },
    };

    for (const auto& [index, expected] : cases)
    {
        KeyprismProcessor processor;
        addAll (processor, cfg);
        processor.removeChord (index);
        EXPECT_EQ (chordsOf (processor), expected) << "index " << index;
    }
}

TEST (ChordList, RemoveChordOutsideTheListChangesNothing)
{
    // Index 3 is the first past the end of three chords. The extreme int values would expose index
    // arithmetic that overflows.
    for (const int index : { -1, 3, 4, 100, std::numeric_limits<int>::min(), std::numeric_limits<int>::max() })
    {
        KeyprismProcessor processor;
        addAll (processor, cfg);
        processor.removeChord (index);
        EXPECT_EQ (chordsOf (processor), cfg) << "index " << index;
    }

    // In an empty list even index 0 is out of range.
    for (const int index : { -1, 0, 1 })
    {
        KeyprismProcessor processor;
        processor.removeChord (index);
        EXPECT_TRUE (processor.chords.empty()) << "empty list, index " << index;
    }
}
