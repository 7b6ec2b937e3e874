#include "SoakOptions.h"

#include "CommandLine.h"

#ifndef KEYPRISM_DEFAULT_BUNDLE
#define KEYPRISM_DEFAULT_BUNDLE ""
#endif

juce::String SoakOptions::usage()
{
    return "usage: keyprism-soak --midi <file.mid> [options]\n"
           "  --bundle PATH          the Keyprism.vst3 to load (default: the one this build made)\n"
           "  --midi FILE            Standard MIDI File played in every loop (required)\n"
           "  --state FILE           a saved state (the plug-in's blob or a host's) to start from\n"
           "  --seconds SECONDS      total playing time (default: $KEYPRISM_SOAK_SECONDS, else 60)\n"
           "  --loop-seconds SECONDS one loop's playing time (default 10); at least 3 loops run\n"
           "  --tolerance-mb MB      allowed growth of the peak resident size (default 8)\n"
           "  --hold-mb-per-loop MB  self-check: keep this much more memory each loop, so that\n"
           "                         the soak has a growth to find\n";
}

juce::String SoakOptions::parse (const juce::StringArray& args)
{
    bundle = hosting::fileFromArgument (KEYPRISM_DEFAULT_BUNDLE);

    if (const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("KEYPRISM_SOAK_SECONDS", {}); fromEnvironment.isNotEmpty())
    {
        const auto seconds = hosting::positiveNumber (fromEnvironment);

        if (! seconds)
            return "bad value '" + fromEnvironment + "' in KEYPRISM_SOAK_SECONDS: expected seconds above 0";

        totalSeconds = *seconds;
    }

    for (int i = 0; i < args.size(); i += 2)
    {
        const auto& name = args[i];

        if (i + 1 >= args.size())
            return name.startsWith ("--") ? name + " needs a value" : "unexpected argument '" + name + "'";

        const auto& value = args[i + 1];

        if (name == "--bundle")
            bundle = hosting::fileFromArgument (value);
        else if (name == "--midi")
            midiFile = hosting::fileFromArgument (value);
        else if (name == "--state")
            stateFile = hosting::fileFromArgument (value);
        else if (name == "--seconds" || name == "--loop-seconds" || name == "--tolerance-mb" || name == "--hold-mb-per-loop")
        {
            const auto number = hosting::positiveNumber (value);

            if (! number)
                return "bad value '" + value + "' for " + name + ": expected a number above 0";

            auto& target = name == "--seconds"        ? totalSeconds
                           : name == "--loop-seconds" ? loopSeconds
                           : name == "--tolerance-mb" ? toleranceMb
                                                      : holdMbPerLoop;
            target = *number;
        }
        else
            return "unknown option '" + name + "'";
    }

    if (midiFile == juce::File())
        return "--midi is required";

    return {};
}
