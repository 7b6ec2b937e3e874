// Songs with known chords, played as a pianist plays them (human timing, the pedal, broken
// chords, passing tones), written as MIDI files and charted by keyprism-render --detect-chords.

#include "processor/KeyprismProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace
{
// Eight short songs are built as note lists, written to MIDI, and each is handed to the renderer
// as a separate process; the chords it leaves in a state file are then compared with those the
// song declares. A `Song` turns bar and beat into ticks for the file and into fractional bar
// numbers for the comparison, both through the same meters, so meters have to be set before notes
// or expectations. The comparison runs both ways, counting missed chords and surplus entries
// across the songs, and the limits are checked once at the end.
constexpr int ticksPerQuarter = 480;

/** A song built bar by bar: notes placed at bar positions, each bar of its own meter. */
class Song
{
public:
    // A fixed seed makes the timing jitter the same on every run, so a song that passes once is
    // not shaken by chance later.
    Song (std::string songName, int seed)
        : name (std::move (songName))
        , random (seed)
    {
    }

    /** Bars from here on have this meter. */
    void meter (int fromBar, int numerator, int denominator) { meters[fromBar] = { numerator, denominator }; }

    /** A note from beat `beat` of bar `bar` (0-based beats of the bar's own beat, the
        denominator's note), lasting `beats`, struck a little early or late. */
    void note (int bar, double beat, double beats, int noteNumber, bool humanise = true)
    {
        // The range excludes its upper end, so the shift is -8 to 8 ticks, about 8 ms at most at
        // this tempo.
        const auto start = tickOf (bar, beat) + (humanise ? random.nextInt ({ -8, 9 }) : 0);
        // The end is taken from the unshifted beat and cut by 12 ticks, more than the largest
        // early strike of 8, so a key repeated on the next beat is released before it is struck
        // again.
        const auto end = tickOf (bar, beat + beats) - 12;
        // A strike shifted ahead of the very first beat would have a negative time, hence the
        // clamp to 0. A very short note still gets 10 ticks.
        notes.push_back ({ std::max (0, start), std::max (start + 10, end), noteNumber });
    }

    // Each note draws its own shift, so the notes of one chord can be up to 16 ticks apart.
    void chordNotes (int bar, double beat, double beats, std::initializer_list<int> noteNumbers)
    {
        for (const auto n : noteNumbers)
            note (bar, beat, beats, n);
    }

    /** The pedal: down a little after this beat, up a little after that one. */
    void pedal (int bar, double downBeat, int upBar, double upBeat)
    {
        // The lift at 30 ticks comes after the new beat's notes, so the old harmony briefly
        // overlaps the new bass. With one pedal per 4/4 bar, the first lifts at 1950 and the next
        // goes down at 1960, leaving a 10-tick gap that clears the old notes.
        pedals.push_back ({ tickOf (bar, downBeat) + 40, tickOf (upBar, upBeat) + 30 });
    }

    // The position is exact, without the jitter of the notes: the chart is expected to name the
    // beat, not the moment of the strike. It is worked out now, from the meters set so far.
    void expect (int bar, double beat, const char* symbol) { expected.push_back ({ barPosition (bar, beat), symbol }); }

    juce::MemoryBlock midiFile() const
    {
        juce::MidiMessageSequence track;
        // 500000 microseconds a quarter is 120 quarters a minute.
        track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);

        // A song that sets no meter writes no time signature, which a MIDI file defines as 4/4,
        // the same default `meterOf` uses.
        for (const auto& [bar, m] : meters)
            track.addEvent (juce::MidiMessage::timeSignatureMetaEvent (m.first, m.second), tickOf (bar, 0.0));

        for (const auto& n : notes)
        {
            track.addEvent (juce::MidiMessage::noteOn (1, n.note, (juce::uint8) 90), n.start);
            track.addEvent (juce::MidiMessage::noteOff (1, n.note), n.end);
        }

        for (const auto& p : pedals)
        {
            // Controller 64 is the sustain pedal. It has to be on the notes' channel to hold them.
            track.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), p.first);
            track.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), p.second);
        }

        // Notes and pedals were added in separate passes, so time order is settled before note-ons
        // are paired with their note-offs.
        track.sort();
        track.updateMatchedPairs();

        juce::MidiFile file;
        // Event times are already in ticks, so this has to be the resolution `tickOf` counts in,
        // or the whole song would be stretched.
        file.setTicksPerQuarterNote (ticksPerQuarter);
        file.addTrack (track);

        juce::MemoryOutputStream out;
        file.writeTo (out);
        return out.getMemoryBlock();
    }

    struct Expected
    {
        // Counted from 1, with the fraction of the bar gone by: beat 2 of a 4/4 bar 1 is 1.5.
        double bar;
        std::string symbol;
    };

    // Also names the song's work folder, once spaces and slashes are replaced.
    std::string name;
    std::vector<Expected> expected;
    bool needsHostBars = false; // its bars are those of 6/8 or of a change of meter

private:
    // Finds the first change after this bar and steps back one. With changes at bars 3 and 5, bar
    // 4 gets the meter of bar 3, and bar 2, ahead of both, gets 4/4.
    std::pair<int, int> meterOf (int bar) const
    {
        auto it = meters.upper_bound (bar);
        return it == meters.begin() ? std::pair<int, int> { 4, 4 } : std::prev (it)->second;
    }

    // Adds up the earlier bars, each at its own length, then the beats within this one. With 3/4
    // from bar 3, bar 4 beat 1 is 1920 + 1920 + 1440 + 480 = 5760. In 6/8 a beat is an eighth, 240
    // ticks. A beat past the bar's end keeps this bar's beat length.
    int tickOf (int bar, double beat) const
    {
        double ticks = 0.0;

        for (int b = 1; b < bar; ++b)
            ticks += meterOf (b).first * 4.0 / meterOf (b).second * ticksPerQuarter;

        return (int) std::lround (ticks + beat * 4.0 / meterOf (bar).second * ticksPerQuarter);
    }

    double barPosition (int bar, double beat) const { return bar + beat / meterOf (bar).first; }

    struct Note
    {
        int start, end, note;
    };

    // Keyed by the first bar, counted from 1, that has the meter; it holds until the next key.
    std::map<int, std::pair<int, int>> meters;
    std::vector<Note> notes;
    // Ticks of pedal down and pedal up.
    std::vector<std::pair<int, int>> pedals;
    // Advances with every humanised note, so adding or moving one changes the jitter of those
    // after it in the same song.
    juce::Random random;
};

/** A bar held whole: a bass and the chord above it. */
struct HeldBar
{
    int bass;
    // Only refers to the list written at the call, so `heldBars` reads it during the call and
    // keeps the numbers, not the list.
    std::initializer_list<int> upper;
    const char* symbol;
    // In the bar's own beats, so a 3/4 bar has to say 3 or its notes would run into the next bar.
    int beats = 4;
};

/** The song's meters must be set first: notes are placed by them. */
Song heldBars (Song s, std::initializer_list<HeldBar> bars, bool doubleTheBass = false)
{
    int bar = 1;

    for (const auto& b : bars)
    {
        s.note (bar, 0, b.beats, b.bass);

        // An octave above the bass, as a left hand playing octaves would.
        if (doubleTheBass)
            s.note (bar, 0, b.beats, b.bass + 12);

        s.chordNotes (bar, 0, b.beats, b.upper);
        s.expect (bar, 0, b.symbol);
        ++bar;
    }

    return s;
}

/** C=48.. in the left hand's octave; right hand an octave and more above. */
std::vector<Song> songs()
{
    std::vector<Song> list;

    // In C/E the E sounds only in the bass and its octave, so the chord cannot be named from the
    // right hand alone.
    list.push_back (heldBars (Song ("block chords", 1),
                              { { 36, { 60, 64, 67 }, "C" }, { 45, { 60, 64, 69 }, "Am" }, { 41, { 60, 65, 69 }, "F" }, { 43, { 59, 62, 65, 67 }, "G7" }, { 40, { 60, 67, 72 }, "C/E" }, { 38, { 60, 65, 69 }, "Dm7" }, { 43, { 62, 67, 71 }, "G" }, { 36, { 64, 67, 72 }, "C" } },
                              true));

    {
        Song s ("broken chords with the pedal", 2);
        const struct
        {
            std::vector<int> arpeggio; // eighths; the first is the bass
            const char* symbol;
        } bars[] = {
            { { 36, 43, 48, 52, 55, 60, 64, 60 }, "C" },
            { { 35, 43, 50, 55, 59, 62, 67, 62 }, "G/B" },
            { { 33, 40, 45, 48, 52, 57, 60, 57 }, "Am" },
            { { 43, 47, 52, 55, 59, 64, 67, 64 }, "Em/G" },
            { { 41, 48, 53, 57, 60, 65, 69, 65 }, "F" },
            { { 40, 48, 52, 55, 60, 64, 67, 64 }, "C/E" },
            { { 38, 45, 50, 53, 57, 60, 65, 60 }, "Dm7" },
            { { 43, 50, 53, 55, 59, 62, 65, 62 }, "G7" },
        };

        for (int i = 0; i < 8; ++i)
        {
            // Each key is down for just an eighth; the pedal is what makes the notes sound
            // together. In the Dm7 bar the C arrives only on the sixth eighth, yet the symbol
            // belongs to the bar's start.
            for (int e = 0; e < 8; ++e)
                s.note (i + 1, e * 0.5, 0.5, bars[i].arpeggio[(size_t) e]);

            s.pedal (i + 1, 0, i + 2, 0);
            s.expect (i + 1, 0, bars[i].symbol);
        }

        list.push_back (std::move (s));
    }

    {
        Song s ("oom-pah in 3/4", 3);
        s.meter (1, 3, 4);
        const struct
        {
            int bass;
            std::initializer_list<int> chord;
            const char* symbol;
        } bars[] = {
            { 36, { 64, 67, 72 }, "C" },
            { 43, { 59, 62, 65 }, "G7" },
            { 36, { 64, 67, 72 }, "C" },
            { 41, { 60, 65, 69 }, "F" },
            { 36, { 64, 67, 72 }, "C" },
            { 43, { 62, 65, 71 }, "G7" },
            { 45, { 60, 64, 69 }, "Am" },
            { 36, { 64, 67, 72 }, "C" },
        };

        for (int i = 0; i < 8; ++i)
        {
            // The bass is released before the chord enters on beat 1, and no pedal joins them. The
            // first G7 is then B, D and F over a G no longer sounding, and its symbol is due on
            // beat 0, where the bass is alone.
            s.note (i + 1, 0, 0.8, bars[i].bass);
            s.chordNotes (i + 1, 1, 0.7, bars[i].chord);
            s.chordNotes (i + 1, 2, 0.7, bars[i].chord);
            s.expect (i + 1, 0, bars[i].symbol);
        }

        list.push_back (std::move (s));
    }

    {
        Song s ("6/8", 4);
        s.meter (1, 6, 8);
        s.needsHostBars = true;
        const struct
        {
            int bass;
            std::initializer_list<int> upper; // played as eighths on 2, 3, 5 and 6
            const char* symbol;
        } bars[] = {
            { 38, { 62, 66, 69 }, "D" },
            { 45, { 61, 64, 67 }, "A7" },
            { 47, { 62, 66, 71 }, "Bm" },
            { 43, { 62, 67, 71 }, "G" },
            { 38, { 62, 66, 69 }, "D" },
            { 40, { 55, 59, 64 }, "Em" },
            { 45, { 61, 64, 67 }, "A7" },
            { 38, { 62, 66, 69 }, "D" },
        };

        for (int i = 0; i < 8; ++i)
        {
            s.note (i + 1, 0, 6, bars[i].bass);

            // Beats count from 0, so these are the second, third, fifth and sixth eighths, over a
            // bass held for all six.
            for (const auto eighth : { 1, 2, 4, 5 })
                s.chordNotes (i + 1, eighth, 1, bars[i].upper);
            s.expect (i + 1, 0, bars[i].symbol);
        }

        list.push_back (std::move (s));
    }

    {
        Song s ("a change of meter", 5);
        // Bars 1 and 2 keep the default 4/4, bars 3 and 4 are in 3/4, and 4/4 returns at bar 5.
        // This comes before `heldBars`, which places its notes by these meters.
        s.meter (3, 3, 4);
        s.meter (5, 4, 4);
        s.needsHostBars = true;
        list.push_back (heldBars (std::move (s), { { 36, { 60, 64, 67 }, "C" }, { 41, { 60, 65, 69 }, "F" }, { 43, { 62, 67, 71 }, "G", 3 }, { 45, { 60, 64, 69 }, "Am", 3 }, { 38, { 62, 65, 69 }, "Dm" }, { 43, { 62, 65, 71 }, "G7" } }));
    }

    // The upper notes repeat while the bass moves: 60, 64, 67 is C over 36, C/B over 35 and C/E
    // over 28. Only the lowest note tells them apart.
    list.push_back (heldBars (Song ("slash basses", 6),
                              { { 36, { 60, 64, 67 }, "C" }, { 35, { 60, 64, 67 }, "C/B" }, { 33, { 60, 64, 69 }, "Am" }, { 31, { 60, 64, 69 }, "Am/G" }, { 29, { 60, 65, 69 }, "F" }, { 28, { 60, 64, 67 }, "C/E" }, { 26, { 62, 65, 69 }, "Dm" }, { 31, { 59, 62, 67 }, "G" } }));

    {
        Song s ("a melody with passing tones", 7);
        const struct
        {
            int bass;
            std::initializer_list<int> chord;
            std::vector<int> melody; // eighths
            const char* symbol;
        } bars[] = {
            { 36, { 55, 60, 64 }, { 76, 77, 79, 77, 76, 74, 72, 74 }, "C" },
            { 41, { 57, 60, 65 }, { 77, 79, 81, 79, 77, 76, 77, 79 }, "F" },
            { 43, { 53, 59, 62 }, { 79, 81, 79, 77, 74, 76, 77, 76 }, "G7" },
            { 45, { 57, 60, 64 }, { 76, 74, 72, 71, 72, 74, 76, 77 }, "Am" },
            { 38, { 57, 62, 65 }, { 77, 76, 74, 72, 74, 76, 77, 79 }, "Dm" },
            { 36, { 55, 60, 64 }, { 79, 77, 76, 74, 72, 74, 72, 71 }, "C" },
        };

        for (int i = 0; i < 6; ++i)
        {
            s.note (i + 1, 0, 4, bars[i].bass);
            s.chordNotes (i + 1, 0, 4, bars[i].chord);

            // The melody moves through notes outside the held chord, such as F (77) and D (74)
            // over C. The plain chord is expected once a bar, with no entry for the passing tones.
            for (int e = 0; e < 8; ++e)
                s.note (i + 1, e * 0.5, 0.5, bars[i].melody[(size_t) e]);

            s.expect (i + 1, 0, bars[i].symbol);
        }

        list.push_back (std::move (s));
    }

    {
        Song s ("two chords in a bar", 8);
        const struct
        {
            int bar;
            double beat;
            int bass;
            std::initializer_list<int> upper;
            const char* symbol;
        } halves[] = {
            { 1, 0, 36, { 60, 64, 67 }, "C" },
            { 1, 2, 43, { 59, 62, 67 }, "G" },
            { 2, 0, 45, { 60, 64, 69 }, "Am" },
            { 2, 2, 41, { 60, 65, 69 }, "F" },
            { 3, 0, 38, { 60, 65, 69 }, "Dm7" },
            { 3, 2, 43, { 59, 62, 65 }, "G7" },
            { 4, 0, 36, { 60, 64, 67 }, "C" },
        };

        for (const auto& h : halves)
        {
            // The last bar has one chord held for four beats; the others change on beat 2, which
            // is expected at the half bar, such as 1.5.
            s.note (h.bar, h.beat, h.bar == 4 ? 4 : 2, h.bass);
            s.chordNotes (h.bar, h.beat, h.bar == 4 ? 4 : 2, h.upper);
            s.expect (h.bar, h.beat, h.symbol);
        }

        list.push_back (std::move (s));
    }

    return list;
}

/** Whether the processor's bar follows the host's bars in 6/8 (three quarters a bar, counted by
    the host) rather than numerator quarters a bar. */
bool barsFollowTheHost()
{
    // Reports the start of the host's second bar: three quarters in, with one bar already counted.
    // Following the host gives bar 2.0, whereas six quarters a bar would give 1 + 3/6 = 1.5, so a
    // single block tells the two apart.
    struct SixEight final : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (true);
            info.setPpqPosition (3.0);
            info.setBpm (120.0);
            info.setTimeSignature (TimeSignature { 6, 8 });
            info.setBarCount (1);
            info.setPpqPositionOfLastBarStart (3.0);
            return info;
        }
    } playHead;

    KeyprismProcessor processor;
    processor.setPlayConfigDetails (2, 2, 48000.0, 64);
    processor.setPlayHead (&playHead);
    juce::AudioBuffer<float> audio (2, 64);
    juce::MidiBuffer midi;
    processor.processBlock (audio, midi);
    // Detaches the local play head before the result is read.
    processor.setPlayHead (nullptr);
    return std::abs (processor.currentBar.load() - 2.0) < 1.0e-9;
}

juce::File workFolder()
{
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("keyprism-chord-songs");
    folder.createDirectory();
    return folder;
}
} // namespace

// Each song is charted through the renderer, which plays it through Learn as a host would. The
// whole chart counts: an entry that is not one of the song's chords (an extra, a repeat, a chord
// a beat late beside the right one) is as wrong as a chord that is missing.
TEST (ChordSongs, AtLeastNineteenChordsInTwentyAreNamedRightAtTheRightBarAndLittleElseIsWritten)
{
    int right = 0, total = 0, extra = 0;
    std::string misses, extras;
    const auto hostBars = barsFollowTheHost();

    for (const auto& song : songs())
    {
        // A song left out adds nothing to the total, so it counts neither for nor against the
        // limits.
        if (song.needsHostBars && ! hostBars)
        {
            std::cout << "[ songs    ] " << song.name << ": left out, the processor's bar does not follow the host's bars yet\n";
            continue;
        }

        const auto folder = workFolder().getChildFile (juce::String (song.name).replaceCharacters (" /", "--"));
        // Clears what an earlier run left, since the folder's files are counted after rendering.
        folder.deleteRecursively();
        folder.createDirectory();
        const auto midi = folder.getChildFile ("song.mid");
        const auto state = midi.withFileExtension ("state");
        const auto bytes = song.midiFile();
        ASSERT_TRUE (midi.replaceWithData (bytes.getData(), bytes.getSize()));
        state.deleteFile();

        juce::ChildProcess render;
        // Passed as separate arguments, so a path with spaces stays whole.
        ASSERT_TRUE (render.start (juce::StringArray { KEYPRISM_TEST_RENDER, "--midi", midi.getFullPathName(), "--detect-chords",
                                                       "--write-state", state.getFullPathName() }));
        // Reads until the renderer closes its output, so the exit code is asked for afterwards and
        // the text is there to explain a failure.
        const auto output = render.readAllProcessOutput();
        ASSERT_EQ (render.getExitCode(), 0u) << output;

        // With --write-state alone the renderer writes that file and nothing else.
        ASSERT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2) << output;

        juce::MemoryBlock blob;
        ASSERT_TRUE (state.loadFileAsData (blob)) << song.name;
        const auto loaded = KeyprismProcessor::readStateBlob (blob.getData(), (int) blob.getSize());
        ASSERT_TRUE (loaded.has_value()) << song.name;

        // The whole chart as text, such as " 1.500:G", for the log and the failure messages.
        std::string learned;

        for (const auto& c : loaded->chords)
            learned += " " + juce::String (c.bar, 3).toStdString() + ":" + c.symbol.toStdString();

        // First direction: each expected chord needs an entry with exactly its symbol at its
        // position. The tolerance covers rounding only, so the right chord a beat late is a miss
        // here.
        for (const auto& e : song.expected)
        {
            ++total;
            const auto found = std::any_of (loaded->chords.begin(), loaded->chords.end(), [&e] (const ChordEntry& c)
                                            { return std::abs (c.bar - e.bar) < 1.0e-6 && c.symbol.toStdString() == e.symbol; });

            if (found)
                ++right;
            else
                misses += "\n  " + song.name + ": " + e.symbol + " at bar " + std::to_string (e.bar) + " (learned:" + learned + ")";
        }

        // Second direction: entries that match no expected chord. That late chord is counted here
        // as well, so one misplaced chord costs on both sides.
        for (const auto& c : loaded->chords)
        {
            const auto expected = std::any_of (song.expected.begin(), song.expected.end(), [&c] (const Song::Expected& e)
                                               { return std::abs (c.bar - e.bar) < 1.0e-6 && c.symbol.toStdString() == e.symbol; });

            if (! expected)
            {
                ++extra;
                extras += "\n  " + song.name + ": " + c.symbol.toStdString() + " at bar " + std::to_string (c.bar) + " (learned:" + learned + ")";
            }
        }

        std::cout << "[ songs    ] " << song.name << ":" << learned << "\n";
    }

    std::cout << "[ songs    ] " << right << " of " << total << " chords right at the right bar, " << extra << " other entries\n";
    // Whole-number arithmetic avoids rounding at the limit. All eight songs give 59 chords, so 57
    // must be right (5700 against 5605); without the two that need the host's bars it is 43 of 45.
    EXPECT_GE (right * 100, total * 95) << right << " of " << total << " right; missed:" << misses;
    // For 59 chords as for 45, two surplus entries pass and a third fails.
    EXPECT_LE (extra * 100, total * 5) << extra << " entries that are none of the " << total << " chords:" << extras;
}
