// A host soak: loads the built Keyprism.vst3 the way the live host does, plays a MIDI file into
// it in real time, loop after loop, while the plug-in's editor is opened on screen and closed
// again and again; between loops the host saves the plug-in's state and restores it. Memory must
// stay flat: the peak resident size of the last loop may exceed that of the first loop after
// the warm-up by no more than a tolerance. At the end the instance is destroyed and the module
// released; the plug-in's leak detector reports when the module is unloaded, or at exit when
// the loader keeps it (a g++ build with unique symbols cannot be unloaded), and the test fails
// on its report.
//
// Exit codes: 0 passed, 1 failed, 2 bad arguments (commandline::exitUsage), 77 no X display (a
// skip for CTest).

#include "SoakRun.h"
#include "WindowGrab.h"

#include <iostream>

#if KEYPRISM_SOAK_ASAN
// AddressSanitizer keeps freed blocks in a quarantine of 256 MB by default, so the resident
// size climbs for as long as that fills. A small quarantine fills within the warm-up loop and
// leaves the loops after it comparable; ASAN_OPTIONS still overrides this.
static_assert (SoakOptions::asanQuarantineMb == 16, "the option below gives the quarantine's size");
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }
#endif

namespace
{
constexpr int exitFailed = 1;
constexpr int exitSkipped = 77;
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    SoakOptions options;

    if (const auto exit = options.parse (args))
        return *exit;

    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        std::cout << "keyprism-soak: skipped: no X display (DISPLAY is not set); run it under xvfb-run -a\n";
        return exitSkipped;
    }

    hosting::prepareXlibForHosting();
    int result = 0;

    {
        const juce::ScopedJuceInitialiser_GUI juce;
        result = runSoak (options) ? 0 : exitFailed;
    }

    return result;
}
