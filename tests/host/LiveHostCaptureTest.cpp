#include "HostTestSupport.h"

// The live host as a user runs it: its own process, the real bundle, the demo song played in
// real time, and the window's pixels as the X server shows them.
TEST (LiveHost, CaptureShowsTheHeldChordOnTheKeyboard)
{
    KEYPRISM_REQUIRE_DISPLAY();

    const auto capture = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getNonexistentChildFile ("keyprism-livehost-capture", ".png");

    juce::ChildProcess livehost;
    ASSERT_TRUE (livehost.start (juce::StringArray { KEYPRISM_TEST_LIVEHOST, "--bundle", hosttest::bundleFile().getFullPathName(),
                                                     "--midi", hosttest::demoMidiFile().getFullPathName(),
                                                     "--capture", juce::String (hosttest::demoChordSeconds), "--capture-out", capture.getFullPathName() }));

    const auto output = livehost.readAllProcessOutput();
    ASSERT_TRUE (livehost.waitForProcessToFinish (60000)) << output;
    ASSERT_EQ (livehost.getExitCode(), 0u) << output;

    const auto image = juce::ImageFileFormat::loadFrom (capture);
    capture.deleteFile();
    ASSERT_TRUE (image.isValid()) << "no capture was written: " << output;
    EXPECT_EQ (image.getWidth(), 1100);
    EXPECT_EQ (image.getHeight(), 520);

    for (const auto note : hosttest::demoChordNotes)
        EXPECT_GT (hosttest::whiteKeySaturation (image, note), hosttest::litSaturation) << "chord key " << note << " is not lit";

    for (const auto note : hosttest::demoUnplayedNotes)
        EXPECT_LT (hosttest::whiteKeySaturation (image, note), hosttest::unlitSaturation) << "key " << note << " is lit";
}
