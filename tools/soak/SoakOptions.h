#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** What one run of the soak is asked to do. */
struct SoakOptions
{
    // Tolerance for the peak resident size. The peak falls while the editor is open, with its
    // 1100 x 520 x 4 byte (2.2 MB) images and Xlib's buffers allocated, and where the heaps of the
    // two JUCE copies place them varies from loop to loop (under 1 MB in 60 s runs). An editor kept
    // alive at each opening, 2.2 MB or more each and five openings a loop, exceeds it within a loop.
    static constexpr double defaultToleranceMb = 8.0;

    juce::File bundle;
    juce::File midiFile;
    juce::File stateFile;
    double totalSeconds = 60.0;
    double loopSeconds = 10.0;
    double toleranceMb = defaultToleranceMb;
    double holdMbPerLoop = 0.0;

    /** Fills the options from KEYPRISM_SOAK_SECONDS and the command line. Nothing when the soak
        should go on; otherwise the exit code to end with, the usage or the error already printed. */
    std::optional<int> parse (const juce::StringArray& args);
};
