#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

/** Names the chord that a set of sounding notes forms, in the notation the chord list is typed in
    ("C", "F#m7", "Am7/G"). Everything here is pure and allocation-free, so the audio thread could
    call it as well as the message thread. */
namespace harmony
{
/** Pitch classes as a 12-bit mask: bit 0 is C, bit 11 is B. */
using PitchClassSet = std::uint16_t;

constexpr PitchClassSet pitchClassBit (int pitchClass) noexcept
{
    return (PitchClassSet) (1u << (unsigned) (((pitchClass % 12) + 12) % 12));
}

/** One quality of the table: its suffix, its intervals above the root as a mask, the intervals a
    player may leave out (the fifth of a seventh chord, the ninth under an eleventh) and the
    colour tones, which must sound clearly before the chord is read with them. */
struct ChordQuality
{
    std::string_view suffix;
    PitchClassSet intervals;
    PitchClassSet omittable;
    PitchClassSet colour;
};

/** The qualities the namer knows, in the order of preference where a set reads more than one way
    and the bass does not decide. */
extern const std::array<ChordQuality, 29> chordQualities;

/** The root names, spelled as the chord list's root colours read them. */
extern const std::array<std::string_view, 12> rootNames;

struct Chord
{
    int root = 0;    // pitch class
    int quality = 0; // index into chordQualities
    int bass = 0;    // pitch class; equal to root unless inverted

    bool operator== (const Chord& other) const noexcept
    {
        return root == other.root && quality == other.quality && bass == other.bass;
    }
};

/** The pitch classes a chord holds, its omitted fifth included. */
PitchClassSet chordPitchClasses (const Chord& chord) noexcept;

/** The chord that the bass note and the pitch classes sounding above it form (those may double
    the bass). Nothing for fewer than two pitch classes in all, or notes that no quality explains
    note for note. A major or minor triad over a bass it leaves out is written with a slash bass
    ("Am/G", "C/D"), unless the whole reads as a chord on the bass ("Am7" for C E G over A). */
std::optional<Chord> nameChord (PitchClassSet aboveBass, int bassPitchClass) noexcept;

/** The same from MIDI note numbers, the lowest one being the bass. */
std::optional<Chord> nameChordFromNotes (const int* notes, int numNotes) noexcept;

/** A chord's symbol, such as "C#m7b5/G", with its terminating zero. */
struct ChordSymbol
{
    std::array<char, 16> text {};

    std::string_view view() const noexcept { return text.data(); }
};

ChordSymbol chordSymbol (const Chord& chord) noexcept;

/** What sounded over a stretch of time, per pitch class: tone is how much each sounded (beats of
    sounding, plus a share for every onset), bass how long each was the lowest note. */
struct Evidence
{
    std::array<float, 12> tone {};
    std::array<float, 12> bass {};

    Evidence& operator+= (const Evidence& other) noexcept
    {
        for (size_t i = 0; i < 12; ++i)
        {
            tone[i] += other.tone[i];
            bass[i] += other.bass[i];
        }

        return *this;
    }
};

struct ChordFit
{
    Chord chord; // in root position: the slash bass is the caller's to decide
    float score = 0.0f;
};

/** The root and quality that explain the evidence best: how much of what sounded the chord's
    tones hold, less what is missing of the chord's tones, less a little for each tone, plus a
    little for a root in the bass: by the given weights of each pitch class as the bass (such as
    how many strong beats each was lowest on), or without them by how long each was the lowest
    note. A colour tone (a sixth, ninth, eleventh) is read only where it is one of chordTones, the
    pitch classes that sounded as part of a chord rather than only passing through in a tune.
    Nothing below minimumFit, or where fewer than two pitch classes sound clearly. */
std::optional<ChordFit> fitChord (const Evidence& evidence, const std::array<float, 12>* bassWeights = nullptr, PitchClassSet chordTones = 0xfff) noexcept;

constexpr float minimumFit = 0.45f;

/** How well this chord's root and quality explain the evidence, scored as fitChord scores
    them; nothing where they cannot. */
std::optional<float> chordFitScore (const Evidence& evidence, const Chord& chord) noexcept;

/** The other reading of a chord's notes whose root is this bass (Dm6 for Bm7b5 over D), if the
    table has one. */
std::optional<Chord> sameNotesOnBass (const Chord& chord, int bass) noexcept;

/** Reads a symbol that chordSymbol writes (flats or sharps for the root and bass are both read);
    nothing for any other text. */
std::optional<Chord> parseChordSymbol (std::string_view symbol) noexcept;

} // namespace harmony
