#pragma once

#include "HostTestSupport.h"

#include <atomic>

namespace hosttest
{
/** A window of one colour that counts its paints, for the tests of JUCE's X window glue. */
struct PaintCountingWindow final : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        ++paints;
        g.fillAll (colour);
    }

    juce::Colour colour { juce::Colours::black };
    std::atomic<int> paints { 0 };
};
} // namespace hosttest
