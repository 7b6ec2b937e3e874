/*
 * Tests the chord list both through KeyprismProcessor and as a ChordList of its own: sorted
 * insertion, refused bars, removal by index, replacing a span or the whole list, and the size
 * limits. Helpers turn entries into plain pairs of bar and symbol, so a single comparison covers
 * order, bars and text at once. Most tests are tables whose cases each start from a fresh list.
 * The last test shows that the processor's members and the list share the same storage and lock.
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

// Holds the lock for the whole copy, so the result is one consistent state of the list.
Chords chordsOf (KeyprismProcessor& processor)
{
    const juce::ScopedLock lock (processor.chordLock);
    Chords result;

    for (const auto& entry : processor.chords)
        result.emplace_back (entry.bar, entry.symbol.toStdString());

    return result;
}

// Leaves the result of addChord unchecked; fill below is the helper that insists on success.
void addAll (KeyprismProcessor& processor, const Chords& chords)
{
    for (const auto& [bar, symbol] : chords)
        processor.addChord (bar, symbol);
}

const Chords cfg { { 1.0, "C" }, { 2.0, "F" }, { 3.0, "G" } };
} // namespace

TEST (ChordList, AddChordKeepsTheListSortedByBar)
{
    struct Case
    {
        const char* name;
        Chords added, expected;
    };

    // The last row puts 1.0e300 and its negative in the list, the largest magnitudes accepted; the
    // next double up is refused in a later test.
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
        EXPECT_EQ (chordsOf (processor), c.expected) << c.name;
    }
}

// Adding at a bar that is already taken neither replaces the old entry nor drops the new one, even
// when bar and symbol both match.
TEST (ChordList, EqualBarsAreAllKeptSideBySide)
{
    KeyprismProcessor processor;
    addAll (processor, cfg);
    processor.addChord (2.0, "Am");
    processor.addChord (1.0, "C");

    const auto chords = chordsOf (processor);
    ASSERT_EQ (chords.size(), 5u);

    // Entries of equal bar may stand in either order among themselves.
    EXPECT_EQ (chords[0], (std::pair<double, std::string> { 1.0, "C" }));
    EXPECT_EQ (chords[1], (std::pair<double, std::string> { 1.0, "C" }));
    EXPECT_EQ (chords[2].first, 2.0);
    EXPECT_EQ (chords[3].first, 2.0);
    // Together with the two checks below, this means one entry is F and the other Am, in whichever
    // order.
    EXPECT_NE (chords[2].second, chords[3].second);
    EXPECT_TRUE (chords[2].second == "F" || chords[2].second == "Am") << chords[2].second;
    EXPECT_TRUE (chords[3].second == "F" || chords[3].second == "Am") << chords[3].second;
    EXPECT_EQ (chords[4], (std::pair<double, std::string> { 3.0, "G" }));
}

// Beyond 1e300 the saved 16-digit text of a bar can read back as infinity, so such bars are
// refused like the non-finite ones.
TEST (ChordList, NonFiniteAndHugeBarsAreIgnored)
{
    // nextafter gives the very next double above 1.0e300, so the limit is tested exactly at its
    // edge.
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
        // A NaN compares false with everything, so once stored it would upset the order that later
        // insertions rely on.
        processor.addChord (bar, "X");
        EXPECT_EQ (chordsOf (processor), cfg) << name;

        // Later insertions still land in order.
        processor.addChord (1.5, "D");
        processor.addChord (0.5, "B");
        // 0.5 has to land at the front and 1.5 between C and F, which shows the refused bar left
        // no trace.
        EXPECT_EQ (chordsOf (processor), (Chords { { 0.5, "B" }, { 1, "C" }, { 1.5, "D" }, { 2, "F" }, { 3, "G" } })) << name;
    }
}

// The index counts from 0 in the sorted list: index 1 removes F at bar 2, and the entries after it
// move up.
TEST (ChordList, RemoveChordDeletesTheEntryAtAnIndex)
{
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
    // 3 is the first index past the end. The two extremes of int would expose a check that
    // overflows or narrows the index.
    for (const int index : { -1, 3, 4, 100, std::numeric_limits<int>::min(), std::numeric_limits<int>::max() })
    {
        KeyprismProcessor processor;
        addAll (processor, cfg);
        processor.removeChord (index);
        EXPECT_EQ (chordsOf (processor), cfg) << "index " << index;
    }

    // In an empty list even index 0 lies outside.
    for (const int index : { -1, 0, 1 })
    {
        KeyprismProcessor processor;
        processor.removeChord (index);
        EXPECT_TRUE (processor.chords.empty()) << "empty list, index " << index;
    }
}

namespace
{
// Like chordsOf, but for a snapshot, which is a copy of the caller's own and needs no lock.
Chords entriesOf (const std::vector<ChordEntry>& list)
{
    Chords result;

    for (const auto& entry : list)
        result.emplace_back (entry.bar, entry.symbol.toStdString());

    return result;
}

// Keeps the order and the values as given, so a test can hand over unsorted or invalid entries on
// purpose.
std::vector<ChordEntry> listOf (const Chords& chords)
{
    std::vector<ChordEntry> result;

    for (const auto& [bar, symbol] : chords)
        result.push_back ({ bar, juce::String (symbol) });

    return result;
}

// A failed ASSERT_TRUE leaves only this function; the calling test goes on with a partly filled
// list.
void fill (ChordList& list, const Chords& chords)
{
    for (const auto& [bar, symbol] : chords)
        ASSERT_TRUE (list.add (bar, symbol)) << bar << " " << symbol;
}

// Bar 2 holds two entries, at 2 and 2.5, so a span from 2 to 3 has more than one to replace.
const Chords fiveBars { { 1, "C" }, { 2, "F" }, { 2.5, "D7" }, { 3, "G" }, { 5, "Am" } };
} // namespace

// Learn's write of a span: what lay in [from, to) gives way to what it learned there, the rest
// stays, and the list stays sorted whatever it is handed.
TEST (ChordList, ReplaceRangeSwapsTheEntriesOfOneSpan)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();

    struct Case
    {
        const char* name;
        double from, to;
        Chords given, expected;
    };

    // In the first row F at 2 and D7 at 2.5 give way to Dm and E7, while G at 3 stays because the
    // end is exclusive. In the row of bars that cannot be stored, 1.0e301 does lie inside the
    // span, so only the limit on bars can keep it out.
    const Case cases[] {
        { "a span in the middle", 2, 3, { { 2, "Dm" }, { 2.75, "E7" } }, { { 1, "C" }, { 2, "Dm" }, { 2.75, "E7" }, { 3, "G" }, { 5, "Am" } } },
        { "nothing learned empties the span", 2, 3, {}, { { 1, "C" }, { 3, "G" }, { 5, "Am" } } },
        { "a span with no entries yet", 3.5, 4.5, { { 4, "Bb" } }, { { 1, "C" }, { 2, "F" }, { 2.5, "D7" }, { 3, "G" }, { 4, "Bb" }, { 5, "Am" } } },
        { "the span's end is left alone", 1, 3, { { 1, "A" } }, { { 1, "A" }, { 3, "G" }, { 5, "Am" } } },
        { "before the whole list", -2, 0, { { -1, "E" } }, { { -1, "E" }, { 1, "C" }, { 2, "F" }, { 2.5, "D7" }, { 3, "G" }, { 5, "Am" } } },
        { "after the whole list", 6, 8, { { 6, "E" }, { 7, "B" } }, { { 1, "C" }, { 2, "F" }, { 2.5, "D7" }, { 3, "G" }, { 5, "Am" }, { 6, "E" }, { 7, "B" } } },
        { "the whole list", 0, 10, { { 4, "E" } }, { { 4, "E" } } },
        { "given out of order", 2, 3, { { 2.75, "E7" }, { 2, "Dm" } }, { { 1, "C" }, { 2, "Dm" }, { 2.75, "E7" }, { 3, "G" }, { 5, "Am" } } },
        { "entries outside the span are left out", 2, 3, { { 1.5, "X" }, { 2, "Dm" }, { 3, "Y" }, { 9, "Z" } }, { { 1, "C" }, { 2, "Dm" }, { 3, "G" }, { 5, "Am" } } },
        { "bars that cannot be stored are left out", -1.0e308, 1.0e308, { { nan, "X" }, { 2, "Dm" }, { 1.0e301, "Y" } }, { { 2, "Dm" } } },
        { "an empty span changes nothing", 3, 3, { { 3, "X" } }, fiveBars },
    };

    for (const auto& c : cases)
    {
        ChordList list;
        fill (list, fiveBars);
        list.replaceRange (c.from, c.to, listOf (c.given));
        EXPECT_EQ (entriesOf (list.snapshot()), c.expected) << c.name;
    }
}

TEST (ChordList, ReplaceRangeKeepsToTheBounds)
{
    ChordList list;

    // Fills bars 10, 11, 12 and so on, leaving exactly two places free.
    for (int i = 0; i < ChordList::maxChords - 2; ++i)
        ASSERT_TRUE (list.add (10.0 + i, "E"));

    // Two places free, and the span frees one more: three of the five given are written, the first three.
    list.replaceRange (10.0, 11.0, listOf ({ { 1, "X" }, { 10, "A" }, { 10.25, "B" }, { 10.5, "C" }, { 10.75, "D" }, { 10.9, juce::String::repeatedString ("Am", 40).toStdString() } }));
    auto entries = list.snapshot();
    ASSERT_EQ (entries.size(), (size_t) ChordList::maxChords);
    // X at bar 1 lies outside the span and takes up no place. A, B and C use the three places, so
    // D at 10.75 is left out and the old E at 11 comes fourth.
    EXPECT_EQ (entriesOf ({ entries.begin(), entries.begin() + 4 }), (Chords { { 10, "A" }, { 10.25, "B" }, { 10.5, "C" }, { 11, "E" } }));

    // Symbols are cut as an Add cuts them.
    list.replaceRange (10.0, 10.3, listOf ({ { 10.1, juce::String::repeatedString ("Am", 40).toStdString() } }));
    // The span up to 10.3 took out A at 10 and B at 10.25, so the new entry is first and C at 10.5
    // second.
    entries = list.snapshot();
    EXPECT_EQ (entries[0].bar, 10.1);
    // Forty times "Am" is 80 characters; 32 repeats are the 64 that are kept.
    EXPECT_EQ (entries[0].symbol, juce::String::repeatedString ("Am", 32));
    EXPECT_EQ (entries[1].bar, 10.5);
}

TEST (ChordList, ReplaceAllSortsAndBoundsWhatARestoreHands)
{
    ChordList list;
    fill (list, cfg);

    // Four entries go in and three come out: the infinite bar is dropped, the rest are sorted and
    // the 70 letters are cut to 64. Nothing of the earlier list remains.
    list.replaceAll (listOf ({ { 3, "G" }, { std::numeric_limits<double>::infinity(), "X" }, { 1, "C" }, { 2, juce::String::repeatedString ("F", 70).toStdString() } }));
    EXPECT_EQ (entriesOf (list.snapshot()), (Chords { { 1, "C" }, { 2, std::string (64, 'F') }, { 3, "G" } }));

    // Past the bound the first entries handed over are kept, as the reader keeps them.
    std::vector<ChordEntry> many;

    // Bars run downwards from maxChords + 5 to 1, so the first entries handed over are the highest
    // bars.
    for (int i = 0; i < ChordList::maxChords + 5; ++i)
        many.push_back ({ (double) (ChordList::maxChords + 5 - i), "E" });

    list.replaceAll (many);
    const auto entries = list.snapshot();
    ASSERT_EQ (entries.size(), (size_t) ChordList::maxChords);
    // Keeping the first maxChords entries leaves bars 6 and up. Had the list been sorted before it
    // was cut, bar 1 would stand in front.
    EXPECT_EQ (entries.front().bar, 6.0);
    EXPECT_EQ (entries.back().bar, (double) (ChordList::maxChords + 5));

    list.replaceAll ({});
    EXPECT_EQ (list.size(), 0);
}

// The names code built against the processor uses are the list's own: its lock and its entries.
TEST (ChordList, TheProcessorsChordsAndChordLockAreTheListsOwn)
{
    KeyprismProcessor processor;
    // One entry goes in through the list and one through the processor; both must turn up in the
    // same sorted list.
    processor.chordList.add (2.0, "F");
    processor.addChord (1.0, "C");

    EXPECT_EQ (&processor.chordLock, &processor.chordList.getLock());
    EXPECT_EQ (chordsOf (processor), (Chords { { 1, "C" }, { 2, "F" } }));

    {
        const juce::ScopedLock lock (processor.chordLock);
        // A direct push_back skips the sorting and the checks of add, so the caller must hold the
        // lock and keep the order itself. Bar 3 belongs at the end.
        processor.chords.push_back ({ 3.0, "G" });
    }

    EXPECT_EQ (entriesOf (processor.chordList.snapshot()), cfg);
    EXPECT_EQ (processor.chordList.size(), 3);

    // A snapshot is a copy: the list changing later leaves it as it was.
    const auto before = processor.chordList.snapshot();
    // Removes C from the live list only; the snapshot taken before must still hold all three
    // entries.
    processor.removeChord (0);
    EXPECT_EQ (entriesOf (before), cfg);
    EXPECT_EQ (processor.chordList.size(), 2);
}
