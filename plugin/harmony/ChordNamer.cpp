#include "ChordNamer.h"

#include <algorithm>
#include <bitset>
#include <functional>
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
constexpr PitchClassSet none = 0;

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
const std::array<ChordQuality, 29> chordQualities { {
    { "", intervals ({ 0, 4, 7 }), none, none },
    { "m", intervals ({ 0, 3, 7 }), none, none },
    { "dim", intervals ({ 0, 3, 6 }), none, none },
    { "aug", intervals ({ 0, 4, 8 }), none, none },
    { "sus4", intervals ({ 0, 5, 7 }), none, none },
    { "sus2", intervals ({ 0, 2, 7 }), none, none },
    { "5", intervals ({ 0, 7 }), none, none },
    { "7", intervals ({ 0, 4, 7, 10 }), fifthBit, none },
    { "maj7", intervals ({ 0, 4, 7, 11 }), fifthBit, none },
    { "m7", intervals ({ 0, 3, 7, 10 }), fifthBit, none },
    { "m7b5", intervals ({ 0, 3, 6, 10 }), none, none },
    { "dim7", intervals ({ 0, 3, 6, 9 }), none, none },
    { "7sus4", intervals ({ 0, 5, 7, 10 }), none, none },
    { "mmaj7", intervals ({ 0, 3, 7, 11 }), fifthBit, none },
    { "6", intervals ({ 0, 4, 7, 9 }), none, intervals ({ 9 }) },
    { "m6", intervals ({ 0, 3, 7, 9 }), none, intervals ({ 9 }) },
    { "9", intervals ({ 0, 4, 7, 10, 2 }), fifthBit, intervals ({ 2 }) },
    { "maj9", intervals ({ 0, 4, 7, 11, 2 }), fifthBit, intervals ({ 2 }) },
    { "m9", intervals ({ 0, 3, 7, 10, 2 }), fifthBit, intervals ({ 2 }) },
    { "add9", intervals ({ 0, 4, 7, 2 }), none, intervals ({ 2 }) },
    { "7b9", intervals ({ 0, 4, 7, 10, 1 }), fifthBit, intervals ({ 1 }) },
    { "7#9", intervals ({ 0, 4, 7, 10, 3 }), fifthBit, intervals ({ 3 }) },
    { "6/9", intervals ({ 0, 4, 7, 9, 2 }), fifthBit, intervals ({ 9, 2 }) },
    { "11", intervals ({ 0, 4, 7, 10, 2, 5 }), fifthBit, intervals ({ 5 }) },
    { "13", intervals ({ 0, 4, 7, 10, 2, 9 }), intervals ({ 7, 2 }), intervals ({ 9 }) },
    { "m11", intervals ({ 0, 3, 7, 10, 2, 5 }), fifthBit, intervals ({ 5 }) },
    { "7#11", intervals ({ 0, 4, 7, 10, 6 }), none, intervals ({ 6 }) },
    { "7b5", intervals ({ 0, 4, 6, 10 }), none, none },
    { "aug7", intervals ({ 0, 4, 8, 10 }), none, none },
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
        if ((pitchClasses & pitchClassBit (root)) == 0)
            continue;

        const auto relative = rotateDown (pitchClasses, root);

        for (size_t q = 0; q < chordQualities.size(); ++q)
        {
            const auto& quality = chordQualities[q];
            const auto complete = relative == quality.intervals;
            const auto withoutSome = (relative & ~quality.intervals) == 0 && (quality.intervals & ~quality.omittable & ~relative) == 0;

            if (! complete && ! withoutSome)
                continue;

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

    // "6/9" holds a slash of its own: the bass is after the last one, if any.
    for (size_t q = 0; q < chordQualities.size(); ++q)
        if (chordQualities[q].suffix == rest)
            return Chord { root, (int) q, root };

    const auto slash = rest.rfind ('/');
    const auto suffix = rest.substr (0, slash);
    auto bass = root;

    if (slash != std::string_view::npos)
    {
        const auto bassText = rest.substr (slash + 1);
        const auto [bassPitchClass, bassLength] = readNoteName (bassText);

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

std::optional<Chord> sameNotesOnBass (const Chord& chord, int bass) noexcept
{
    if (bass < 0 || bass == chord.root)
        return std::nullopt;

    const auto notes = chordPitchClasses (chord);

    for (size_t q = 0; q < chordQualities.size(); ++q)
        if (chordPitchClasses (Chord { bass, (int) q, bass }) == notes)
            return Chord { bass, (int) q, bass };

    return std::nullopt;
}

namespace
{
/** What every reading of one piece of evidence is scored against. */
struct FitContext
{
    // A chord tone counts as sounding at this share of the strongest pitch classes; a colour
    // tone (a sixth, ninth, eleventh) must sound as clearly as the chord's weakest other tone,
    // so a melody's passing tones do not make a C into Cadd9.
    static constexpr float coreShare = 0.4f, colourShare = 1.0f;
    static constexpr float missingWeight = 0.5f, omittedWeight = 0.15f, perTone = 0.05f, perColourTone = 0.05f, rootInBass = 0.15f;

    const Evidence& evidence;
    const std::array<float, 12>& bass;
    PitchClassSet chordal;
    float total = 0.0f, bassTotal = 0.0f, strongest = 0.0f;
    std::array<float, 12> core {};
    int clear = 0;

    FitContext (const Evidence& e, const std::array<float, 12>* bassWeights, PitchClassSet chordTones = 0xfff) noexcept
        : evidence (e)
        , bass (bassWeights != nullptr ? *bassWeights : e.bass)
        , chordal (chordTones)
    {
        for (size_t pc = 0; pc < 12; ++pc)
        {
            total += evidence.tone[pc];
            bassTotal += bass[pc];
        }

        // Measured against the mean of the three strongest, so that a bass held under an
        // arpeggio does not make the arpeggio's notes look weak.
        auto sorted = evidence.tone;
        std::sort (sorted.begin(), sorted.end(), std::greater<float>());
        strongest = sorted[2] > 0.0f ? (sorted[0] + sorted[1] + sorted[2]) / 3.0f : sorted[0];

        for (size_t pc = 0; pc < 12 && total > 0.0f; ++pc)
        {
            core[pc] = std::min (1.0f, evidence.tone[pc] / (coreShare * strongest));
            clear += core[pc] >= 0.5f ? 1 : 0;
        }
    }

    /** How well one root and quality explain it; nothing where the root or a tone the chord
        cannot do without hardly sounds. */
    std::optional<float> score (int root, size_t q) const noexcept
    {
        if (total <= 0.0f || core[(size_t) root] < 0.25f)
            return std::nullopt;

        const auto& quality = chordQualities[q];

        // A power chord is a root and fifth alone: a third or a fourth sounding clearly with them
        // makes some other chord (Asus4, then A, is no A5 across the bar).
        if (quality.intervals == (PitchClassSet) (pitchClassBit (0) | fifthBit) && clear > 2)
            return std::nullopt;

        float explained = 0.0f, missing = 0.0f, weakestCore = strongest;
        int tones = 0;

        for (int s = 0; s < 12; ++s)
            if ((quality.intervals & ~quality.colour & ~quality.omittable & pitchClassBit (s)) != 0)
                weakestCore = std::min (weakestCore, evidence.tone[(size_t) ((root + s) % 12)]);

        const auto colourReference = std::max (colourShare * weakestCore, 1.0e-6f);

        for (int s = 0; s < 12; ++s)
        {
            const auto bit = pitchClassBit (s);

            if ((quality.intervals & bit) == 0)
                continue;

            const auto pc = (size_t) ((root + s) % 12);

            if ((quality.omittable & bit) == 0 && core[pc] < 0.2f)
                return std::nullopt;

            if ((quality.colour & bit) != 0 && (chordal & pitchClassBit ((int) pc)) == 0)
                return std::nullopt;

            explained += evidence.tone[pc];
            const auto strength = (quality.colour & bit) != 0 ? std::min (1.0f, evidence.tone[pc] / colourReference) : core[pc];
            missing += (1.0f - strength) * ((quality.omittable & bit) != 0 ? omittedWeight : missingWeight);
            ++tones;
        }

        // A colour tone costs a little more: the plainer chord is written unless it clearly sounds.
        const auto colourTones = std::bitset<12> (quality.colour).count();
        const auto bassShare = bassTotal > 0.0f ? bass[(size_t) root] / bassTotal : 0.0f;
        return explained / total - missing - perTone * (float) tones - perColourTone * (float) colourTones + rootInBass * bassShare;
    }
};
} // namespace

std::optional<float> chordFitScore (const Evidence& evidence, const Chord& chord) noexcept
{
    return FitContext (evidence, nullptr).score (chord.root, (size_t) chord.quality);
}

std::optional<ChordFit> fitChord (const Evidence& evidence, const std::array<float, 12>* bassWeights, PitchClassSet chordTones) noexcept
{
    const FitContext context (evidence, bassWeights, chordTones);

    if (context.total <= 0.0f || context.clear < 2)
        return std::nullopt;

    const auto& bass = context.bass;
    std::optional<ChordFit> best;

    for (int root = 0; root < 12; ++root)
        for (size_t q = 0; q < chordQualities.size(); ++q)
            if (const auto score = context.score (root, q); score.has_value() && (! best.has_value() || *score > best->score + 1.0e-5f))
                best = ChordFit { Chord { root, (int) q, root }, *score };

    if (! best.has_value() || best->score < minimumFit)
        return std::nullopt;

    // Two readings of the same notes (Dm6 and Bm7b5, C6 and Am7): the one on the bass wins.
    int mostlyBass = -1;
    float most = 0.0f;

    for (int pc = 0; pc < 12; ++pc)
        if (bass[(size_t) pc] > most)
        {
            most = bass[(size_t) pc];
            mostlyBass = pc;
        }

    if (const auto onBass = sameNotesOnBass (best->chord, mostlyBass))
        best->chord = *onBass;

    return best;
}

} // namespace harmony
