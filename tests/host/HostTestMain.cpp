#include "WindowGrab.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>

// The hosting copy of JUCE needs its message manager for the whole run, like a host's.
int main (int argc, char** argv)
{
    // A home of the run's own: a Keyprism installed in the user's ~/.lv2 must not hide the
    // built bundle from the LV2 scan, and the standalone app keeps its settings under ~/.config.
    const juce::File home (KEYPRISM_TEST_HOME);
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    hosting::prepareXlibForHosting();
    ::testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
