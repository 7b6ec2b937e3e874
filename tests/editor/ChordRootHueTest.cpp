#include "EditorTestSupport.h"

#include <gtest/gtest.h>

TEST (ChordRootHue, SymbolsAndTheirHues)
{
    const struct
    {
        const char* symbolUtf8;
        float hue;
    } cases[] = {
        { "C", 0.0f },
        { "Cmaj7", 0.0f },
        { "C#", 0.08f },
        { "C#m7", 0.08f },
        { "Db7", 0.08f },
        { "Db", 0.08f },
        { "D", 0.16f },
        { "D#dim", 0.16f },
        { "Ebmaj7", 0.16f },
        { "Dm", 0.16f },
        { "E", 0.25f },
        { "Em", 0.25f },
        { "F", 0.33f },
        { "F#m", 0.41f },
        { "Gb", 0.41f },
        { "G", 0.5f },
        { "G7", 0.5f },
        { "G#", 0.58f },
        { "Ab", 0.58f },
        { "A", 0.75f },
        { "Am7", 0.75f },
        { "A#", 0.66f },
        { "Bb", 0.66f },
        { "Bbmaj7", 0.66f },
        { "B", 0.91f },
        { "Bm7b5", 0.91f },
        // Roots without a row of their own fall back to their letter.
        { "Cb", 0.0f },
        { "E#", 0.25f },
        { "Fb", 0.33f },
        { "B#", 0.91f },
        // Only the root counts, so a slash chord takes its root's colour, not its bass note's.
        { "G/B", 0.5f },
        { "F#/C", 0.41f },
        // Unknown roots, lower case, the German H, a leading blank: no trimming, no normalising.
        { "", 0.5f },
        { "c", 0.5f },
        { "am", 0.5f },
        { "H7", 0.5f },
        { "X", 0.5f },
        { " C", 0.5f },
        { "#C", 0.5f },
        { "db", 0.5f },
        { "cb", 0.5f },
        // A Unicode sharp sign is not '#': only the plain letter matches.
        { "C\xe2\x99\xaf", 0.0f },
        { "D\xe2\x99\xad", 0.16f },
    };

    for (const auto& c : cases)
    {
        const auto symbol = juce::String (juce::CharPointer_UTF8 (c.symbolUtf8));
        EXPECT_EQ (KeyprismEditor::chordRootHue (symbol), c.hue) << "symbol '" << c.symbolUtf8 << "'";
    }
}
