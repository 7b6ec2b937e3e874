/*
 * Saves the state of one processor, loads the blob into another and compares the two. Most tests
 * go through roundTrip(), whose target starts out with different contents so that leftovers show.
 * The cases cover symbol text, the precision and limits of bars, the colour modes, the order of a
 * long list, and loading as replacement. SavedFields compares bars with ==, which treats 0.0 and
 * -0.0 as equal.
 */
#include "StateTestHelpers.h"

#include <cmath>
#include <limits>

namespace
{
// applyTo() assigns the list directly, without going through addChord(). Loading sorts by bar, so
// a list that is to be compared whole must already be in order.
SavedFields roundTrip (const SavedFields& saved)
{
    KeyprismProcessor source;
    saved.applyTo (source);
    const auto blob = saveState (source);

    KeyprismProcessor target;
    distinctiveState().applyTo (target);
    loadState (target, blob);
    return SavedFields::of (target);
}
} // namespace

TEST (StateRoundTrip, SymbolsComeBackCharacterForCharacter)
{
    const auto symbols = awkwardSymbols();

    for (const auto& symbol : symbols)
    {
        const SavedFields saved { 3, { { 2.0, symbol } } };
        EXPECT_EQ (roundTrip (saved), saved) << "symbol \"" << symbol << "\"";
    }

    // Relies on awkwardSymbols() ending with its longest entry: 12 times "Cmaj7" plus "add9" is 64
    // characters. A new symbol belongs before that one.
    EXPECT_EQ (symbols.back().length(), ChordList::maxChordSymbolLength);
}

TEST (StateRoundTrip, BarsComeBackAsTheSameDoubles)
{
    for (const auto bar : exactBars())
    {
        const SavedFields saved { 0, { { bar, "X" } } };
        const auto loaded = roundTrip (saved);

        // Must stop the test on failure, as the next check indexes the first chord.
        ASSERT_EQ (loaded.chords.size(), 1u) << "bar " << juce::String (bar, 17);
        EXPECT_EQ (loaded.chords[0].bar, bar) << "bar " << juce::String (bar, 17) << " came back as "
                                              << juce::String (loaded.chords[0].bar, 17);
    }
}

// JUCE writes a double with at most 16 significant digits (0.00007 as 0.00006999999999999999),
// so such bars come back rounded. Nobody types them, and the rounding settles after one save.
TEST (StateRoundTrip, BarsThatNeedSeventeenDigitsComeBackRoundedOnce)
{
    const double bars[] = { 0.1 + 0.2, 1.0 + std::numeric_limits<double>::epsilon(), 9.000000000000002,
                            1.0e15 + 0.5, std::nextafter (2.5, 3.0), 1.0 + 0.0017, 0.00007,
                            std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min() };

    for (const auto bar : bars)
    {
        const auto once = roundTrip ({ 0, { { bar, "X" } } });

        ASSERT_EQ (once.chords.size(), 1u) << juce::String (bar, 17);
        // The relative margin vanishes for the tiniest bars, since denorm_min times 2e-15 rounds
        // to 0, so 1e-300 serves as the floor.
        EXPECT_NEAR (once.chords[0].bar, bar, std::max (std::abs (bar) * 2.0e-15, 1.0e-300)) << juce::String (bar, 17);

        // Compares the results of the second and third trips, so a value that kept drifting with
        // each save would fail.
        const auto twice = roundTrip (roundTrip (once));
        EXPECT_EQ (twice, roundTrip (once)) << juce::String (bar, 17);
    }
}

// The largest doubles would be written rounded up to text that reads back as infinity, so the
// list accepts bars up to 1e300 only; every bar it accepts comes back from a save.
TEST (StateRoundTrip, TheLargestStorableBarsSurvive)
{
    const double bars[] = { ChordList::maxStorableBar, -ChordList::maxStorableBar,
                            std::nextafter (ChordList::maxStorableBar, 0.0) };

    for (const auto bar : bars)
    {
        ASSERT_TRUE (ChordList::isStorableBar (bar)) << juce::String (bar, 17);
        const auto loaded = roundTrip ({ 0, { { bar, "X" } } });
        ASSERT_EQ (loaded.chords.size(), 1u) << juce::String (bar, 17);
        EXPECT_NEAR (loaded.chords[0].bar, bar, std::abs (bar) * 2.0e-15) << juce::String (bar, 17);
    }

    EXPECT_FALSE (ChordList::isStorableBar (std::numeric_limits<double>::max()));
}

TEST (StateRoundTrip, EveryColourModeComesBack)
{
    for (int mode = 0; mode < 4; ++mode)
    {
        for (const auto& chords : { std::vector<ChordEntry>(), std::vector<ChordEntry> { { 1.0, "C" }, { 2.5, "G7" } } })
        {
            const SavedFields saved { mode, chords };
            EXPECT_EQ (roundTrip (saved), saved) << "mode " << mode << ", " << chords.size() << " chords";
        }
    }
}

TEST (StateRoundTrip, FiveHundredChordsComeBackInOrder)
{
    KeyprismProcessor source;
    source.colourMode = 1;
    // The fixed seed gives the same bars on every run.
    juce::Random random (5);

    // Each pair of chords gets its own quarter bar: i = 0 gives 1.0, i = 1 something from 1.0001
    // to 1.2, and i = 2 gives 1.25. The bars thus rise strictly.
    for (int i = 0; i < 500; ++i)
    {
        // Bars as a user types them (a decimal fraction, divided so it is the nearest double),
        // distinct so that the expected order is unique.
        const auto bar = (10000 + (i / 2) * 2500 + (i % 2 == 0 ? 0 : 1 + random.nextInt (2000))) / 10000.0;
        source.addChord (bar, "chord " + juce::String (i) + (i % 7 == 0 ? juce::String::fromUTF8 (" \xe2\x99\xad&<") : juce::String()));
    }

    const auto saved = SavedFields::of (source);
    KeyprismProcessor target;
    loadState (target, saveState (source));
    const auto loaded = SavedFields::of (target);

    // Also catches chords that addChord() did not take, which comparing the two lists alone would
    // miss.
    ASSERT_EQ (loaded.chords.size(), 500u);
    EXPECT_EQ (loaded, saved);
}

TEST (StateRoundTrip, LoadingReplacesTheListInsteadOfMerging)
{
    KeyprismProcessor target;
    distinctiveState().applyTo (target);

    KeyprismProcessor source;
    source.addChord (4.0, "D");
    loadState (target, saveState (source));
    EXPECT_EQ (SavedFields::of (target), (SavedFields { 0, { { 4.0, "D" } } }));

    // An empty list must clear the target too, not count as nothing to load.
    KeyprismProcessor empty;
    loadState (target, saveState (empty));
    EXPECT_EQ (SavedFields::of (target), SavedFields {});
}
