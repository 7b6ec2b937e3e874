#include "harmony/ChordNamer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace harmony;

namespace
{
int qualityIndex (std::string_view suffix)
{
    for (size_t q = 0; q < chordQualities.size(); ++q)
        if (chordQualities[q].suffix == suffix)
            return (int) q;

    ADD_FAILURE() << "no quality " << suffix;
    return 0;
}

std::vector<int> intervalsOf (int quality)
{
    std::vector<int> semitones;

    for (int s = 0; s < 12; ++s)
        if ((chordQualities[(size_t) quality].intervals & pitchClassBit (s)) != 0)
            semitones.push_back (s);

    return semitones;
}

std::optional<std::string> nameOf (const std::vector<int>& notes)
{
    const auto chord = nameChordFromNotes (notes.data(), (int) notes.size());

    if (! chord.has_value())
        return std::nullopt;

    return std::string (chordSymbol (*chord).view());
}

/** Roots that give the same notes as another reading: C6 is Am7, Cm6 is Am7b5, Csus2 is Gsus4,
    and the symmetric chords read from any of their notes. */
std::vector<int> rootsReadingTheSame (std::string_view suffix, int root)
{
    std::vector<int> offsets { 0 };

    if (suffix == "6" || suffix == "m6")
        offsets.push_back (9);
    else if (suffix == "m7" || suffix == "m7b5")
        offsets.push_back (3);
    else if (suffix == "sus2")
        offsets.push_back (7);
    else if (suffix == "sus4")
        offsets.push_back (5);
    else if (suffix == "7b5")
        offsets.push_back (6);
    else if (suffix == "aug")
        offsets = { 0, 4, 8 };
    else if (suffix == "dim7")
        offsets = { 0, 3, 6, 9 };

    std::vector<int> roots;

    for (const auto o : offsets)
        roots.push_back ((root + o) % 12);

    return roots;
}

PitchClassSet soundingSet (const Chord& c)
{
    return (PitchClassSet) (chordPitchClasses (c) | pitchClassBit (c.bass));
}
} // namespace

// The table, stated as a musician spells each chord: its intervals above the root in semitones,
// the ones a player may leave out, and the colour tones that must sound clearly to count.
TEST (ChordNamer, EachQualityHasItsIntervalsAndTheTonesThatMayBeLeftOut)
{
    const struct
    {
        std::string suffix;
        std::vector<int> intervals, omittable, colour;
    } expected[] = {
        { "", { 0, 4, 7 }, {}, {} },
        { "m", { 0, 3, 7 }, {}, {} },
        { "dim", { 0, 3, 6 }, {}, {} },
        { "aug", { 0, 4, 8 }, {}, {} },
        { "sus4", { 0, 5, 7 }, {}, {} },
        { "sus2", { 0, 2, 7 }, {}, {} },
        { "5", { 0, 7 }, {}, {} },
        { "7", { 0, 4, 7, 10 }, { 7 }, {} },
        { "maj7", { 0, 4, 7, 11 }, { 7 }, {} },
        { "m7", { 0, 3, 7, 10 }, { 7 }, {} },
        { "m7b5", { 0, 3, 6, 10 }, {}, {} },
        { "dim7", { 0, 3, 6, 9 }, {}, {} },
        { "7sus4", { 0, 5, 7, 10 }, {}, {} },
        { "mmaj7", { 0, 3, 7, 11 }, { 7 }, {} },
        { "6", { 0, 4, 7, 9 }, {}, { 9 } },
        { "m6", { 0, 3, 7, 9 }, {}, { 9 } },
        { "9", { 0, 2, 4, 7, 10 }, { 7 }, { 2 } },
        { "maj9", { 0, 2, 4, 7, 11 }, { 7 }, { 2 } },
        { "m9", { 0, 2, 3, 7, 10 }, { 7 }, { 2 } },
        { "add9", { 0, 2, 4, 7 }, {}, { 2 } },
        { "7b9", { 0, 1, 4, 7, 10 }, { 7 }, { 1 } },
        { "7#9", { 0, 3, 4, 7, 10 }, { 7 }, { 3 } },
        { "6/9", { 0, 2, 4, 7, 9 }, { 7 }, { 2, 9 } },
        { "11", { 0, 2, 4, 5, 7, 10 }, { 7 }, { 5 } },
        { "13", { 0, 2, 4, 7, 9, 10 }, { 2, 7 }, { 9 } },
        { "m11", { 0, 2, 3, 5, 7, 10 }, { 7 }, { 5 } },
        { "7#11", { 0, 4, 6, 7, 10 }, {}, { 6 } },
        { "7b5", { 0, 4, 6, 10 }, {}, {} },
        { "aug7", { 0, 4, 8, 10 }, {}, {} },
    };

    const auto semitones = [] (PitchClassSet mask)
    {
        std::vector<int> list;

        for (int s = 0; s < 12; ++s)
            if ((mask & pitchClassBit (s)) != 0)
                list.push_back (s);

        return list;
    };

    ASSERT_EQ (chordQualities.size(), std::size (expected));

    for (const auto& e : expected)
    {
        const auto& q = chordQualities[(size_t) qualityIndex (e.suffix)];
        EXPECT_EQ (semitones (q.intervals), e.intervals) << "C" << e.suffix;
        EXPECT_EQ (semitones (q.omittable), e.omittable) << "C" << e.suffix;
        EXPECT_EQ (semitones (q.colour), e.colour) << "C" << e.suffix;
        EXPECT_EQ (q.omittable & pitchClassBit (0), 0) << "C" << e.suffix << " may not leave out its root";
    }
}

// Every quality on every root, in every inversion, voiced three ways: close with the bass
// doubled above, spread over three octaves, and with the bass alone under the other notes.
// The name read back must hold exactly the played notes, over the played bass, on the chord's
// root (or the root of the one other reading that the same notes have).
TEST (ChordNamer, EveryQualityRootAndInversionReadsBackAsThePlayedNotes)
{
    int named = 0;

    for (size_t q = 0; q < chordQualities.size(); ++q)
    {
        const auto intervals = intervalsOf ((int) q);
        const auto suffix = chordQualities[q].suffix;

        for (int root = 0; root < 12; ++root)
        {
            for (size_t inversion = 0; inversion < intervals.size(); ++inversion)
            {
                const auto bass = (root + intervals[inversion]) % 12;

                for (int voicing = 0; voicing < 3; ++voicing)
                {
                    std::vector<int> notes { 36 + bass };

                    for (size_t i = 0; i < intervals.size(); ++i)
                    {
                        const auto pc = (root + intervals[i]) % 12;

                        if (voicing == 2 && pc == bass)
                            continue;

                        notes.push_back (voicing == 1 ? 48 + pc + 12 * (int) (i % 3) : 60 + pc);
                    }

                    const auto context = std::string (rootNames[(size_t) root]) + std::string (suffix) + " over " + std::string (rootNames[(size_t) bass]) + ", voicing " + std::to_string (voicing);
                    const auto chord = nameChordFromNotes (notes.data(), (int) notes.size());
                    ASSERT_TRUE (chord.has_value()) << context;

                    const auto symbol = std::string (chordSymbol (*chord).view());
                    const auto parsed = parseChordSymbol (symbol);
                    ASSERT_TRUE (parsed.has_value()) << context << " gave " << symbol;
                    EXPECT_EQ (*parsed, *chord) << context;

                    const Chord played { root, (int) q, bass };
                    EXPECT_EQ (soundingSet (*parsed), soundingSet (played)) << context << " gave " << symbol;
                    EXPECT_EQ (parsed->bass, bass) << context << " gave " << symbol;

                    const auto roots = rootsReadingTheSame (suffix, root);
                    EXPECT_NE (std::find (roots.begin(), roots.end(), parsed->root), roots.end()) << context << " gave " << symbol;

                    // In root position the bass decides: the chord as played, with no slash.
                    if (inversion == 0)
                    {
                        EXPECT_EQ (symbol, std::string (rootNames[(size_t) root]) + std::string (suffix)) << context;
                    }

                    ++named;
                }
            }
        }
    }

    EXPECT_GT (named, 22 * 12 * 2 * 3);
}

TEST (ChordNamer, OctaveDoublingsAndTheOrderOfNotesChangeNothing)
{
    const struct
    {
        std::vector<int> notes;
        const char* name;
    } cases[] = {
        { { 48, 52, 55 }, "C" },
        { { 36, 48, 52, 55, 60, 64, 67, 72 }, "C" },
        { { 67, 52, 36, 60 }, "C" },
        { { 40, 48, 55, 60, 67 }, "C/E" },
        { { 45, 57, 60, 64, 69, 72 }, "Am" },
        { { 43, 62, 65, 71, 74, 77 }, "G7" },
        { { 42, 57, 62, 66 }, "D/F#" },
        { { 51, 58, 63, 67, 70 }, "Eb" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (nameOf (c.notes).value_or ("(none)"), c.name);
}

TEST (ChordNamer, SeventhsAndNinthsMayLeaveOutTheirFifthTriadsMayNot)
{
    const struct
    {
        std::vector<int> notes;
        const char* name; // empty: no chord
    } cases[] = {
        { { 43, 59, 65 }, "G7" },       // G B F
        { { 48, 64, 71 }, "Cmaj7" },    // C E B
        { { 45, 60, 67 }, "Am7" },      // A C G
        { { 48, 64, 70, 74 }, "C9" },   // C E Bb D
        { { 50, 65, 72, 76 }, "Dm9" },  // D F C E
        { { 48, 63, 71 }, "Cmmaj7" },   // C Eb B
        { { 48, 64, 70, 73 }, "C7b9" }, // C E Bb Db
        { { 48, 64, 70, 75 }, "C7#9" }, // C E Bb D#
        { { 48, 64 }, "" },             // a third alone
        { { 48, 63 }, "" },             // a minor third alone
        { { 48, 64, 69 }, "Am/C" },     // C E A: a sixth without its fifth is Am over C
        { { 48, 55 }, "C5" },           // a power chord
        { { 48, 55, 60, 67 }, "C5" },   // doubled
    };

    for (const auto& c : cases)
        EXPECT_EQ (nameOf (c.notes).value_or (""), c.name) << "notes starting " << c.notes.front();
}

TEST (ChordNamer, TwoReadingsOfOneSetAreDecidedByTheBass)
{
    const struct
    {
        std::vector<int> notes;
        const char* name;
    } cases[] = {
        { { 48, 52, 55, 57 }, "C6" },        // C E G A over C
        { { 45, 48, 52, 55 }, "Am7" },       // the same notes over A
        { { 48, 57, 64, 67 }, "C6" },        // A C E G over C is written C6, not Am7/C
        { { 40, 48, 55, 57 }, "Am7/E" },     // neither root in the bass: the seventh chord
        { { 43, 57, 60, 64 }, "Am/G" },      // G under A minor: a slash bass
        { { 43, 57, 60, 64, 67 }, "Am7/G" }, // G in the chord as well
        { { 48, 51, 55, 57 }, "Cm6" },       // Cm6 and Am7b5
        { { 45, 48, 51, 55 }, "Am7b5" },
        { { 48, 50, 55 }, "Csus2" }, // Csus2 and Gsus4
        { { 43, 48, 50 }, "Gsus4" },
        { { 50, 55, 60 }, "Gsus4/D" },
        { { 48, 51, 54, 57 }, "Cdim7" }, // the symmetric chords take the bass as root
        { { 51, 54, 57, 60 }, "Ebdim7" },
        { { 52, 56, 60 }, "Eaug" },
        { { 38, 60, 64, 67 }, "C/D" }, // a triad over a bass it leaves out
        { { 36, 62, 66, 69 }, "D/C" },
        { { 46, 60, 64, 67 }, "C/Bb" },
        { { 47, 60, 64, 67 }, "C/B" },
        { { 45, 60, 64, 67 }, "Am7" }, // the bass makes a chord of its own with them
    };

    for (const auto& c : cases)
        EXPECT_EQ (nameOf (c.notes).value_or ("(none)"), c.name);
}

TEST (ChordNamer, OneNoteOrNotesThatAreNoChordGiveNoName)
{
    const std::vector<std::vector<int>> cases {
        {},
        { 60 },
        { 48, 60, 72 },                 // one pitch class in octaves
        { 60, 61, 62 },                 // a cluster
        { 48, 52, 55, 61, 66 },         // C E G Db F#
        { 60, 62, 64, 65, 67, 69, 71 }, // a scale (six of its notes are Dm11/C)
        { 48, 54 },                     // a tritone
        { 48, 52, 55, 66 },             // C E G F#
    };

    for (const auto& notes : cases)
        EXPECT_FALSE (nameOf (notes).has_value()) << "a set of " << notes.size() << " notes gave " << nameOf (notes).value_or ("");
}

TEST (ChordNamer, SymbolsUseTheChordListsRootSpellingAndReadBack)
{
    const char* roots[] = { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };

    for (int r = 0; r < 12; ++r)
    {
        EXPECT_EQ (std::string (chordSymbol ({ r, qualityIndex ("m7"), r }).view()), std::string (roots[r]) + "m7");
        EXPECT_EQ (std::string (chordSymbol ({ r, 0, (r + 4) % 12 }).view()), std::string (roots[r]) + "/" + roots[(r + 4) % 12]);
    }

    EXPECT_EQ (parseChordSymbol ("Db7"), (Chord { 1, qualityIndex ("7"), 1 }));
    EXPECT_EQ (parseChordSymbol ("A#m/C#"), (Chord { 10, 1, 1 }));
    EXPECT_EQ (parseChordSymbol ("Bb"), (Chord { 10, 0, 10 }));
    EXPECT_EQ (parseChordSymbol ("C6/9"), (Chord { 0, qualityIndex ("6/9"), 0 })) << "the slash of 6/9 is no bass";
    EXPECT_EQ (parseChordSymbol ("C6/9/E"), (Chord { 0, qualityIndex ("6/9"), 4 }));
    EXPECT_EQ (std::string (chordSymbol ({ 2, qualityIndex ("6/9"), 6 }).view()), "D6/9/F#");
    EXPECT_FALSE (parseChordSymbol ("H7").has_value());
    EXPECT_FALSE (parseChordSymbol ("Cmaj13").has_value());
    EXPECT_FALSE (parseChordSymbol ("C/").has_value());
    EXPECT_FALSE (parseChordSymbol ("").has_value());
}

namespace
{
/** Evidence of notes held for a number of beats, the lowest as the bass line. */
Evidence heldFor (std::initializer_list<std::pair<int, float>> notesAndBeats)
{
    Evidence e;
    int lowest = 128;

    for (const auto& [note, beats] : notesAndBeats)
        lowest = std::min (lowest, note);

    for (const auto& [note, beats] : notesAndBeats)
    {
        const auto pc = (size_t) (note % 12);
        e.tone[pc] += note == lowest ? beats * 0.5f : beats;

        if (note == lowest)
            e.bass[pc] += beats;
    }

    return e;
}

std::string fitName (const Evidence& e)
{
    const auto fit = fitChord (e);
    return fit.has_value() ? std::string (chordSymbol (fit->chord).view()) : "";
}
} // namespace

// The best fit tolerates what is not the chord, wants the chord's tones to sound, and names
// nothing for one note or for notes that fit no chord well.
TEST (ChordNamer, TheBestFitOfWhatSounded)
{
    const struct
    {
        const char* name;
        Evidence evidence;
        const char* chord; // empty: no name
    } cases[] = {
        { "Cmaj9 without its fifth", heldFor ({ { 48, 4 }, { 64, 4 }, { 71, 4 }, { 74, 4 } }), "Cmaj9" },
        { "C with a passing D and F of half a beat each", heldFor ({ { 48, 4 }, { 64, 4 }, { 67, 4 }, { 74, 0.5f }, { 77, 0.5f } }), "C" },
        { "G7 whose seventh sounds long", heldFor ({ { 43, 4 }, { 59, 4 }, { 62, 4 }, { 65, 2 } }), "G7" },
        { "Abadd9 whose ninth sounds as much as its other tones", heldFor ({ { 44, 2 }, { 58, 2 }, { 60, 2 }, { 63, 2 } }), "Abadd9" },
        { "D F A B over D", heldFor ({ { 38, 4 }, { 53, 4 }, { 57, 4 }, { 59, 4 } }), "Dm6" },
        { "the same notes over B", heldFor ({ { 35, 4 }, { 53, 4 }, { 57, 4 }, { 62, 4 } }), "Bm7b5" },
        { "C E G A over C", heldFor ({ { 36, 4 }, { 64, 4 }, { 67, 4 }, { 69, 4 } }), "C6" },
        { "C E G A over A", heldFor ({ { 45, 4 }, { 60, 4 }, { 64, 4 }, { 67, 4 } }), "Am7" },
        { "C E G Bb D F A", heldFor ({ { 36, 4 }, { 64, 4 }, { 67, 4 }, { 70, 4 }, { 74, 4 }, { 81, 4 } }), "C13" },
        { "a power chord", heldFor ({ { 36, 4 }, { 43, 4 }, { 48, 4 } }), "C5" },
        { "one note in octaves", heldFor ({ { 36, 4 }, { 48, 4 }, { 60, 4 } }), "" },
        { "a third alone", heldFor ({ { 60, 4 }, { 64, 4 } }), "" },
        { "a cluster", heldFor ({ { 60, 4 }, { 61, 4 }, { 62, 4 }, { 63, 4 } }), "" },
        { "nothing", Evidence {}, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (fitName (c.evidence), c.chord) << c.name;
}
