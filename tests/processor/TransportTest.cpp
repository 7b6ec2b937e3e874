#include "MidiTestHelpers.h"
#include "TestPlayHead.h"

#include "processor/KeyprismProcessor.h"

#include <gtest/gtest.h>

#include <limits>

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

PositionInfo withFieldsTheBarMustNotUse (double ppq)
{
    auto info = TestPlayHead::at (ppq, 4, 4);
    info.setBpm (93.0);
    info.setIsPlaying (false);
    info.setTimeInSeconds (100.0);
    info.setPpqPositionOfLastBarStart (4.0);
    info.setBarCount (17);
    return info;
}
} // namespace

TEST (Transport, BarPositionFollowsPpqAndNumerator)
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
        { "ppq 6 in 6/8, the denominator unused", true, TestPlayHead::at (6.0, 6, 8), 2.0 },
        { "ppq 4 without a time signature", true, ppqOnly (4.0), 2.0 },
        { "ppq -2 in 4/4, a pre-roll", true, TestPlayHead::at (-2.0, 4, 4), 0.5 },
        { "ppq 7.5 in 4/4 with tempo, last bar start and bar count", true, withFieldsTheBarMustNotUse (7.5), 2.875 },
        { "a tempo but no ppq", true, tempoWithoutPpq(), primedBar },
        { "no position", true, {}, primedBar },
        { "no play head", false, TestPlayHead::at (7.5, 4, 4), primedBar },
        { "numerator 0", true, TestPlayHead::at (8.0, 0, 4), primedBar },
        { "numerator -3", true, TestPlayHead::at (8.0, -3, 4), primedBar },
        { "ppq NaN", true, TestPlayHead::at (nan, 4, 4), primedBar },
        { "ppq +infinity", true, TestPlayHead::at (infinity, 4, 4), primedBar },
        { "ppq -infinity without a time signature", true, ppqOnly (-infinity), primedBar },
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

        EXPECT_EQ (processor.currentBar.load(), c.expectedBar) << c.name;
    }
}
