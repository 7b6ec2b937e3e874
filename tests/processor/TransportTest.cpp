#include "MidiTestHelpers.h"
#include "TestPlayHead.h"

#include "processor/KeyprismProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <optional>

namespace
{
using PositionInfo = juce::AudioPlayHead::PositionInfo;

PositionInfo ppqOnly (double ppq)
{
    PositionInfo info;
    info.setPpqPosition (ppq);
    return info;
}

PositionInfo tempoWithoutPpq()
{
    PositionInfo info;
    info.setBpm (120.0);
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 3, 4 });
    info.setIsPlaying (true);
    info.setTimeInSeconds (12.0);
    return info;
}

/** What a host's bar ruler adds: the bars behind the playhead and where the last one started;
    either may be missing, as it is from JUCE's VST3 (no count) and LV2 (no start) wrappers. */
PositionInfo withHostBars (double ppq, int numerator, int denominator, std::optional<juce::int64> barCount,
                           std::optional<double> lastBarStart)
{
    auto info = TestPlayHead::at (ppq, numerator, denominator);
    info.setBpm (93.0);
    info.setIsPlaying (false);
    info.setTimeInSeconds (100.0);

    if (barCount)
        info.setBarCount (*barCount);

    if (lastBarStart)
        info.setPpqPositionOfLastBarStart (*lastBarStart);

    return info;
}
} // namespace

TEST (Transport, BarPositionFollowsTheHostsMeterAndBars)
{
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    constexpr auto infinity = std::numeric_limits<double>::infinity();

    // Every case starts from a bar that none of the computed cases gives, so "unchanged" is visible.
    const auto primed = TestPlayHead::at (30.0, 4, 4);
    constexpr auto primedBar = 8.5;

    struct Case
    {
        const char* name;
        bool attachPlayHead;
        juce::Optional<PositionInfo> position;
        double expectedBar;
    };

    const Case cases[] {
        { "ppq 7.5 in 4/4", true, TestPlayHead::at (7.5, 4, 4), 2.875 },
        { "ppq 0 in 4/4", true, TestPlayHead::at (0.0, 4, 4), 1.0 },
        { "ppq 9 in 3/4", true, TestPlayHead::at (9.0, 3, 4), 4.0 },
        { "ppq 4 without a time signature", true, ppqOnly (4.0), 2.0 },
        { "ppq -2 in 4/4, a pre-roll", true, TestPlayHead::at (-2.0, 4, 4), 0.5 },

        // A bar spans numerator x 4 / denominator quarters.
        { "ppq 6 in 6/8: bar 3", true, TestPlayHead::at (6.0, 6, 8), 3.0 },
        { "ppq 7.5 in 6/8", true, TestPlayHead::at (7.5, 6, 8), 3.5 },
        { "ppq 6 in 2/2", true, TestPlayHead::at (6.0, 2, 2), 2.5 },
        { "ppq 7 in 7/8", true, TestPlayHead::at (7.0, 7, 8), 3.0 },
        { "ppq 9 in 12/8", true, TestPlayHead::at (9.0, 12, 8), 2.5 },
        { "ppq 3 in 3/8", true, TestPlayHead::at (3.0, 3, 8), 3.0 },
        { "ppq 7.5 in 6/8 with agreeing bar count and start", true, withHostBars (7.5, 6, 8, 2, 6.0), 3.5 },

        // Four bars of 4/4, then 3/4 from ppq 16: the host's count carries across the change.
        { "4/4 then 3/4: ppq 16, bar 5's downbeat", true, withHostBars (16.0, 3, 4, 4, 16.0), 5.0 },
        { "4/4 then 3/4: ppq 17.5, half-way through bar 5", true, withHostBars (17.5, 3, 4, 4, 16.0), 5.5 },
        { "4/4 then 3/4: ppq 19, bar 6's downbeat", true, withHostBars (19.0, 3, 4, 5, 19.0), 6.0 },
        { "4/4 then 3/4: ppq 25.75", true, withHostBars (25.75, 3, 4, 7, 25.0), 8.25 },
        { "4/4 then 3/4: ppq a hair before the host's bar start", true, withHostBars (19.0 - 1.0e-12, 3, 4, 5, 19.0), 6.0 },
        { "4/4 with a count and start that disagree with ppq 0", true, withHostBars (7.5, 4, 4, 17, 4.0), 18.875 },

        // Only the last bar's start (JUCE's VST3 wrapper): the bar turns at the host's downbeat,
        // numbered as if the current meter had held from the start.
        { "only the bar start, constant 4/4", true, withHostBars (7.5, 4, 4, std::nullopt, 4.0), 2.875 },
        { "only the bar start, 3/4 from ppq 16", true, withHostBars (16.0, 3, 4, std::nullopt, 16.0), 6.0 },
        { "only the bar start, 3/4 from ppq 16, later", true, withHostBars (17.5, 3, 4, std::nullopt, 16.0), 6.5 },

        // Two bars of 3/4, then 4/4 from ppq 6: the bar starts lie half-way between 4/4's grid
        // lines, and rounding to the nearest one keeps every later bar's number.
        { "only the bar start, 3/4 then 4/4: bar 3", true, withHostBars (7.0, 4, 4, std::nullopt, 6.0), 3.25 },
        { "only the bar start, 3/4 then 4/4: bar 4", true, withHostBars (10.0, 4, 4, std::nullopt, 10.0), 4.0 },
        { "only the bar start, 3/4 then 4/4: bar 5", true, withHostBars (16.0, 4, 4, std::nullopt, 14.0), 5.5 },

        // A play head one float step (at ppq 1000) before the downbeat the host names holds there.
        { "count and start, ppq a float step before bar 251", true, withHostBars (1000.0 - 6.103515625e-5, 4, 4, 250, 1000.0), 251.0 },
        { "only the bar start, ppq a float step before bar 251", true, withHostBars (1000.0 - 6.103515625e-5, 4, 4, std::nullopt, 1000.0), 251.0 },
        { "only the bar count, ppq a float step before bar 251", true, withHostBars (1000.0 - 6.103515625e-5, 4, 4, 250, std::nullopt), 251.0 },

        // Only the bar count (JUCE's LV2 wrapper): the number is the host's.
        { "only the bar count, constant 4/4", true, withHostBars (7.5, 4, 4, 1, std::nullopt), 2.875 },
        { "only the bar count, 3/4 from ppq 16", true, withHostBars (17.5, 3, 4, 4, std::nullopt), 5.0 },

        { "a tempo but no ppq", true, tempoWithoutPpq(), primedBar },
        { "no position", true, {}, primedBar },
        { "no play head", false, TestPlayHead::at (7.5, 4, 4), primedBar },
        { "numerator 0", true, TestPlayHead::at (8.0, 0, 4), primedBar },
        { "numerator -3", true, TestPlayHead::at (8.0, -3, 4), primedBar },
        { "denominator 0", true, TestPlayHead::at (8.0, 4, 0), primedBar },
        { "denominator -8", true, TestPlayHead::at (8.0, 6, -8), primedBar },
        { "numerator 0 with a bar count and start", true, withHostBars (8.0, 0, 4, 2, 8.0), primedBar },
        { "ppq NaN", true, TestPlayHead::at (nan, 4, 4), primedBar },
        { "ppq +infinity", true, TestPlayHead::at (infinity, 4, 4), primedBar },
        { "ppq -infinity without a time signature", true, ppqOnly (-infinity), primedBar },
        { "a bar start of NaN", true, withHostBars (17.5, 3, 4, 4, nan), primedBar },
    };

    for (const auto& c : cases)
    {
        KeyprismProcessor processor;
        TestPlayHead playHead;
        processor.setPlayHead (&playHead);

        playHead.position = primed;
        midi::process (processor, { midi::noteOn (60, 100) });
        ASSERT_EQ (processor.currentBar.load(), primedBar) << c.name;

        playHead.position = c.position;
        processor.setPlayHead (c.attachPlayHead ? &playHead : nullptr);

        // An empty MIDI block still moves the bar.
        juce::MidiBuffer empty;
        midi::process (processor, empty);

        EXPECT_EQ (processor.currentBar.load(), c.expectedBar) << c.name << ": bar " << std::setprecision (17) << processor.currentBar.load();
    }
}

// Songs in x/4 that never change meter keep the bar they always had, bit for bit, whether or not
// the host adds its bar count and bar start.
TEST (Transport, QuarterNoteMetersKeepTheirOldBars)
{
    for (const auto numerator : { 1, 2, 3, 4, 5, 7, 12 })
    {
        for (int step = -40; step < 4000; ++step)
        {
            const auto ppq = step * 0.37;
            const auto oldBar = ppq / numerator + 1.0;
            const auto barsBehind = (juce::int64) std::floor (ppq / numerator);
            const auto barStart = (double) barsBehind * numerator;

            for (const auto& position : { TestPlayHead::at (ppq, numerator, 4),
                                          withHostBars (ppq, numerator, 4, barsBehind, barStart),
                                          withHostBars (ppq, numerator, 4, std::nullopt, barStart),
                                          withHostBars (ppq, numerator, 4, barsBehind, std::nullopt) })
            {
                const auto bar = KeyprismProcessor::barPosition (position);
                ASSERT_TRUE (bar.has_value()) << numerator << "/4 at ppq " << ppq;
                ASSERT_EQ (*bar, oldBar) << numerator << "/4 at ppq " << ppq;
            }
        }
    }
}
