#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A play head whose position the test sets directly; an empty position means "no position". */
struct TestPlayHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> position;
    mutable int calls = 0; // how often the processor asked

    juce::Optional<PositionInfo> getPosition() const override
    {
        ++calls;
        return position;
    }

    static PositionInfo at (double ppq, int numerator = 4, int denominator = 4)
    {
        PositionInfo info;
        info.setPpqPosition (ppq);
        info.setTimeSignature (TimeSignature { numerator, denominator });
        return info;
    }
};
