#include "WindowGrab.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

// The hosting copy of JUCE needs its message manager for the whole run, like a host's.
int main (int argc, char** argv)
{
    hosting::prepareXlibForHosting();
    ::testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
