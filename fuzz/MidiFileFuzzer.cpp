// Reads hostile bytes as the tools read a MIDI file: JUCE's reader, then the check that every
// track chunk's events read to the chunk's end, which walks lengths taken from the file.

#include "FuzzCheck.h"
#include "MidiFileCheck.h"

#include <juce_audio_basics/juce_audio_basics.h>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    juce::MemoryInputStream stream (data, size, false);
    juce::MidiFile file;
    file.readFrom (stream, true);

    // The check is also safe on bytes that JUCE refuses, and names a track and byte, a track cut
    // short, or nothing.
    const auto damage = MidiFileCheck::findDamage (data, size);
    KEYPRISM_FUZZ_CHECK (damage.isEmpty() || damage.matchesWildcard ("track * is damaged at byte *: *", false) || damage.matchesWildcard ("track * claims * bytes, the file holds * more", false));
    return 0;
}
