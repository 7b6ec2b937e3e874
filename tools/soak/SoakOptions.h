#pragma once

#include <juce_core/juce_core.h>

#include <optional>

#if defined(__SANITIZE_ADDRESS__)
#define KEYPRISM_SOAK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEYPRISM_SOAK_ASAN 1
#endif
#endif

/** What one run of the soak is asked to do. */
struct SoakOptions
{
    // Tolerance for the peak resident size. The peak falls while the editor is open, with its
    // 1100 x 520 x 4 byte (2.2 MB) images and Xlib's buffers allocated, and where the heaps of the
    // two JUCE copies place them varies from loop to loop (under 1 MB in 60 s runs). An editor kept
    // alive at each opening, 2.2 MB or more each and five openings a loop, exceeds it within a loop.
    static constexpr double plainToleranceMb = 8.0;

#if KEYPRISM_SOAK_ASAN
    // AddressSanitizer's quarantine (its size is set in SoakMain.cpp): freed blocks wait there
    // before their memory is reused, so a loop's peak holds anything from none of it to all of
    // it, with nothing kept. Peaks 12 MB apart have been seen from loop 2 to loop 6 of a run
    // that keeps nothing. What grows without leaking shows in the plain build's soak, and a leak
    // in LeakSanitizer's report; the tolerance here only has to allow for the quarantine.
    static constexpr int asanQuarantineMb = 16;
    static constexpr double defaultToleranceMb = plainToleranceMb + asanQuarantineMb;
#else
    static constexpr double defaultToleranceMb = plainToleranceMb;
#endif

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
