/*
 * Matches sets of pitch classes, held as 12-bit masks, against a table of interval masks, and
 * converts the resulting chords to text and back. Notes are first split into a bass and the pitch
 * classes above it; the whole set is then read, and sometimes the part above the bass on its own.
 * A chord refers to its quality by table index, so the table's order settles both what an index
 * means and which of two equal readings wins. The tables are constant and no state is kept between
 * calls.
 */
#include "ChordNamer.h"

#include <initializer_list>
#include <utility>

namespace harmony
{
namespace
{
constexpr PitchClassSet intervals (std::initializer_list<int> semitones) noexcept
{
    PitchClassSet mask = 0;

    for (const auto s : semitones)
        mask = (PitchClassSet) (mask | pitchClassBit (s));

    return mask;
}

constexpr PitchClassSet fifthBit = pitchClassBit (7);

// Turns the 12-bit circle so that pitch class by lands on bit 0: G B D, bits 7, 11 and 2, turned
// by 7 gives 0, 4 and 7. The final mask drops what the left shift pushes past bit 11.
constexpr PitchClassSet rotateDown (PitchClassSet set, int by) noexcept
{
    const unsigned s = set;
    const auto r = (unsigned) by;
    return (PitchClassSet) (((s >> r) | (s << (12u - r))) & 0xfffu);
}

// Each pass clears the lowest set bit, so the loop runs once per bit set.
int countBits (unsigned mask) noexcept
{
    int n = 0;

    for (; mask != 0; mask &= mask - 1)
        ++n;

    return n;
}
} // namespace

// Triads first, then sevenths, then sixths and extensions: where the bass does not decide
// between two readings (Am7/G or C6/G), the earlier one is what is usually written.
const std::array<ChordQuality, 22> chordQualities { {
    { "", intervals ({ 0, 4, 7 }), false },
    { "m", intervals ({ 0, 3, 7 }), false },
    { "dim", intervals ({ 0, 3, 6 }), false },
    { "aug", intervals ({ 0, 4, 8 }), false },
    { "sus4", intervals ({ 0, 5, 7 }), false },
    { "sus2", intervals ({ 0, 2, 7 }), false },
    { "5", intervals ({ 0, 7 }), false },
    { "7", intervals ({ 0, 4, 7, 10 }), true },
    { "maj7", intervals ({ 0, 4, 7, 11 }), true },
    { "m7", intervals ({ 0, 3, 7, 10 }), true },
    { "m7b5", intervals ({ 0, 3, 6, 10 }), false },
    { "dim7", intervals ({ 0, 3, 6, 9 }), false },
    { "7sus4", intervals ({ 0, 5, 7, 10 }), false },
    { "mmaj7", intervals ({ 0, 3, 7, 11 }), true },
    { "6", intervals ({ 0, 4, 7, 9 }), false },
    { "m6", intervals ({ 0, 3, 7, 9 }), false },
    { "9", intervals ({ 0, 4, 7, 10, 2 }), true },
    { "maj9", intervals ({ 0, 4, 7, 11, 2 }), true },
    { "m9", intervals ({ 0, 3, 7, 10, 2 }), true },
    { "add9", intervals ({ 0, 4, 7, 2 }), false },
    { "7b9", intervals ({ 0, 4, 7, 10, 1 }), true },
    { "7#9", intervals ({ 0, 4, 7, 10, 3 }), true },
} };

const std::array<std::string_view, 12> rootNames { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };

PitchClassSet chordPitchClasses (const Chord& chord) noexcept
{
    // Turning down by 12 - root is turning up by root: for D, 0 4 7 becomes 2 6 9. A slash bass is
    // not added.
    return rotateDown (chordQualities[(size_t) chord.quality].intervals, (12 - chord.root) % 12);
}

namespace
{
/** The best reading of the whole set over the bass: the root in the bass, then the fifth present,
    then the table's order. */
std::optional<Chord> readSet (PitchClassSet pitchClasses, int bassPitchClass) noexcept
{
    if (countBits (pitchClasses) < 2)
        return std::nullopt;

    // Best reading: the root in the bass, then the fifth present, then the table's order.
    std::optional<Chord> best;
    int bestScore = -1;

    for (int root = 0; root < 12; ++root)
    {
        // Every quality contains interval 0, so a root that does not sound could never match.
        if ((pitchClasses & pitchClassBit (root)) == 0)
            continue;

        const auto relative = rotateDown (pitchClasses, root);

        for (size_t q = 0; q < chordQualities.size(); ++q)
        {
            const auto& quality = chordQualities[q];
            // Equality, not a subset test: one note too many rules the quality out.
            const auto complete = relative == quality.intervals;
            const auto withoutFifth = quality.fifthMayBeOmitted && relative == (quality.intervals & ~fifthBit);

            if (! complete && ! withoutFifth)
                continue;

            // The table's part runs from 22 down to 1, so it never outweighs the fifth, nor both
            // together the bass. A C E G over A scores 1113 as Am7 and 108 as C6. A longer table
            // must stay under 100 entries.
            const auto score = (root == bassPitchClass ? 1000 : 0) + (complete ? 100 : 0) + (int) (chordQualities.size() - q);

            if (score > bestScore)
            {
                bestScore = score;
                best = Chord { root, (int) q, bassPitchClass };
            }
        }
    }

    return best;
}
} // namespace

std::optional<Chord> nameChord (PitchClassSet aboveBass, int bassPitchClass) noexcept
{
    aboveBass &= 0xfff;
    // Takes a whole MIDI note or a negative number too: 45 becomes 9.
    bassPitchClass = ((bassPitchClass % 12) + 12) % 12;
    const auto bassBit = pitchClassBit (bassPitchClass);
    const auto whole = readSet ((PitchClassSet) (aboveBass | bassBit), bassPitchClass);

    // A bass doubled above counts as a chord note, and fewer than three pitch classes above cannot
    // hold a triad.
    if ((whole.has_value() && whole->root == bassPitchClass) || (aboveBass & bassBit) != 0 || countBits (aboveBass) < 3)
        return whole;

    // Only a plain triad is written over a foreign bass; anything richer reads as a whole.
    if (auto upper = readSet (aboveBass, -1); upper.has_value() && upper->quality <= 1)
    {
        // The upper set was read with bass -1, so that no root earned the bass bonus; a real bass
        // must replace it before the chord is used as an index.
        upper->bass = bassPitchClass;
        return upper;
    }

    return whole;
}

std::optional<Chord> nameChordFromNotes (const int* notes, int numNotes) noexcept
{
    if (numNotes <= 0)
        return std::nullopt;

    int lowest = notes[0];

    for (int i = 1; i < numNotes; ++i)
        lowest = notes[i] < lowest ? notes[i] : lowest;

    PitchClassSet above = 0;

    // Only the lowest pitch itself is skipped; its octaves stay in. Notes 43 57 60 64 give Am/G,
    // while adding 55 gives Am7/G.
    for (int i = 0; i < numNotes; ++i)
        if (notes[i] != lowest)
            above = (PitchClassSet) (above | pitchClassBit (notes[i]));

    return nameChord (above, lowest);
}

ChordSymbol chordSymbol (const Chord& chord) noexcept
{
    ChordSymbol symbol;
    size_t length = 0;

    // Stops one character short of the array, keeping room for the terminating zero.
    const auto append = [&] (std::string_view part)
    {
        for (const auto c : part)
            if (length + 1 < symbol.text.size())
                symbol.text[length++] = c;
    };

    append (rootNames[(size_t) chord.root]);
    append (chordQualities[(size_t) chord.quality].suffix);

    if (chord.bass != chord.root)
    {
        append ("/");
        append (rootNames[(size_t) chord.bass]);
    }

    symbol.text[length] = 0;
    return symbol;
}

namespace
{
/** A note name at the start of text: its pitch class and length, or length 0. */
std::pair<int, size_t> readNoteName (std::string_view text) noexcept
{
    // A letter's position is its pitch class, the spaces standing for the black keys: G is at 7.
    static constexpr std::string_view letters = "C D EF G A B";

    if (text.empty())
        return { 0, 0 };

    const auto letter = letters.find (text[0]);

    // A space would be found among the letters, so it is refused separately.
    if (letter == std::string_view::npos || text[0] == ' ')
        return { 0, 0 };

    auto pitchClass = (int) letter;

    // Adding 11 lowers by a semitone without going negative: Cb gives 11, and B# wraps to 0.
    if (text.size() > 1 && (text[1] == '#' || text[1] == 'b'))
        return { (pitchClass + (text[1] == '#' ? 1 : 11)) % 12, 2 };

    return { pitchClass, 1 };
}
} // namespace

std::optional<Chord> parseChordSymbol (std::string_view symbol) noexcept
{
    const auto [root, rootLength] = readNoteName (symbol);

    if (rootLength == 0)
        return std::nullopt;

    auto rest = symbol.substr (rootLength);
    const auto slash = rest.find ('/');
    // Without a slash, the count is npos and the suffix is all that remains.
    const auto suffix = rest.substr (0, slash);
    auto bass = root;

    if (slash != std::string_view::npos)
    {
        const auto bassText = rest.substr (slash + 1);
        const auto [bassPitchClass, bassLength] = readNoteName (bassText);

        // The bass must use up all the text after the slash, so "C/" and "C/Gm" are both refused.
        if (bassLength == 0 || bassLength != bassText.size())
            return std::nullopt;

        bass = bassPitchClass;
    }

    // "Bb" reads as the root B flat, not B with a quality "b".
    for (size_t q = 0; q < chordQualities.size(); ++q)
        if (chordQualities[q].suffix == suffix)
            return Chord { root, (int) q, bass };

    return std::nullopt;
}

} // namespace harmony
