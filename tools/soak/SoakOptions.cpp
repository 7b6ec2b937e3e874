/*
 * Turns the command line and one environment variable into the settings of a soak run. Defaults
 * are in place before parsing, and the parser overwrites those whose options are given. The
 * environment is consulted afterwards, and a bad value there ends in the same kind of usage error
 * as a bad argument.
 */
#include "SoakOptions.h"

#include "CommandLine.h"

#ifndef KEYPRISM_DEFAULT_BUNDLE
#define KEYPRISM_DEFAULT_BUNDLE ""
#endif

std::optional<int> SoakOptions::parse (const juce::StringArray& args)
{
    using commandline::Parser;
    // Has to come before the parse, or it would overwrite the path given with --bundle.
    bundle = commandline::fileFromArgument (KEYPRISM_DEFAULT_BUNDLE);

    // Kept apart from totalSeconds to tell a given --seconds from the default: with 20 given and
    // 300 in the environment, the run takes 20.
    std::optional<double> secondsGiven;
    Parser parser ("keyprism-soak", "--midi <file.mid> [options]");
    parser.option ("--bundle", "PATH", "the Keyprism.vst3 to load (default: the one this build made)", Parser::file (bundle, "a path"));
    parser.option ("--midi", "FILE", "Standard MIDI File played in every loop (required)", Parser::file (midiFile), true);
    parser.option ("--state", "FILE", "a saved state (the plug-in's blob or a host's) to start from", Parser::file (stateFile));
    parser.option ("--seconds", "SECONDS", "total playing time (default: $KEYPRISM_SOAK_SECONDS, else 60)",
                   Parser::positive (secondsGiven, "a number above 0"));
    parser.option ("--loop-seconds", "SECONDS", "one loop's playing time (default 10); at least 3 loops run",
                   Parser::positive (loopSeconds, "a number above 0"));
    parser.option ("--tolerance-mb", "MB", "allowed growth of the peak resident size (default " + juce::String (defaultToleranceMb) + ")",
                   Parser::positive (toleranceMb, "a number above 0"));
    parser.option ("--hold-mb-per-loop", "MB", "self-check: keep this much more memory each loop, so that\n"
                                               "the soak has a growth to find",
                   Parser::positive (holdMbPerLoop, "a number above 0"));

    if (const auto exit = parser.parse (args))
        return exit;

    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("KEYPRISM_SOAK_SECONDS", {});

    if (secondsGiven)
        totalSeconds = *secondsGiven;
    else if (fromEnvironment.isNotEmpty())
    {
        // Checked only when --seconds is absent, so a bad environment value does not stop a run
        // that overrides it.
        const auto seconds = commandline::positiveNumber (fromEnvironment);

        if (! seconds)
            return parser.usageError ("bad value '" + fromEnvironment + "' in KEYPRISM_SOAK_SECONDS: expected seconds above 0");

        totalSeconds = *seconds;
    }

    return std::nullopt;
}
