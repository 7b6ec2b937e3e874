/*
 * Turns a chord symbol into a hue by matching its start against a fixed table, so sharps and their
 * flat spellings share a colour.
 */
#include "editor/chords/ChordRootHue.h"

#include <array>

namespace
{
struct ChordRoot
{
    const char* name;
    float hue;
};

// Two-letter roots come first: C#m must not stop at the plain C.
const std::array<ChordRoot, 17> chordRootTable { {
    { "C#", 0.08f },
    { "Db", 0.08f },
    { "D#", 0.16f },
    { "Eb", 0.16f },
    { "F#", 0.41f },
    { "Gb", 0.41f },
    { "G#", 0.58f },
    { "Ab", 0.58f },
    { "A#", 0.66f },
    { "Bb", 0.66f },
    { "C", 0.0f },
    { "D", 0.16f },
    { "E", 0.25f },
    { "F", 0.33f },
    { "G", 0.5f },
    { "A", 0.75f },
    { "B", 0.91f },
} };
} // namespace

float chordRootHue (const juce::String& symbol)
{
    // The first match wins and case counts: "Bbm7" takes 0.66 from Bb before B is tried.
    for (const auto& root : chordRootTable)
        if (symbol.startsWith (root.name))
            return root.hue;

    // Empty and lower-case symbols end here too, sharing G's hue.
    return 0.5f;
}
