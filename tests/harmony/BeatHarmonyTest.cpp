/*
 * Follows harmony from played keys to chord names. Key and pedal events become sets of sounding
 * notes, a recorder weighs those sets beat by beat, and the beats become a chart, either at once
 * or one beat at a time; a separate live reader names chords frame by frame. Most tests describe
 * music as notes with start and end in bars and replay it through a recorder, which needs its
 * meter and start first, then changes in time order, then the finish before its beats are read.
 * Pitch classes count from C as 0, so E is 4 and G is 7.
 */
#include "harmony/BeatHarmony.h"

#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using namespace harmony;

namespace
{
// Builds a set from note numbers. A repeated number changes nothing, and an empty list gives the
// empty set.
NoteSet notes (std::initializer_list<int> list)
{
    NoteSet set;

    for (const auto n : list)
        set.set ((size_t) n);

    return set;
}

/** Notes played at bar positions, [start, end), in 4/4 unless told otherwise; a pedal may hold a
    note on after its release, until ringsTo. */
struct Played
{
    // Times are in bars, with the first bar starting at 1: in 4/4 the second beat is 1.25 and the
    // third 1.5.
    double start, end;
    int note;
    // Counts only when later than end; the default 0 means no pedal. { 1, 1.12, 46, 2 } is a key
    // let go at 1.12 that sounds on until 2.
    double ringsTo = 0.0;
};

// Turns the notes into a sorted list of changes and replays it, handing the recorder the full set
// of sounding notes after each one. Nothing is clipped to the range, so notes should start no
// earlier than from and end no later than to.
std::vector<BeatEvidence> beatsOf (const std::vector<Played>& played, double from, double to, int beatsPerBar = 4)
{
    // Changes in time order; at equal times releases and the pedal's ends come first.
    enum Kind
    {
        // The order of the names is the sort order at equal times. Where a G ends at 2 and another
        // G starts at 2, the release must come first; the other way round it would wipe out the
        // new key for its whole length.
        release,
        ringEnd,
        press
    };

    std::vector<std::tuple<double, int, size_t>> changes; // time, kind, which note

    for (size_t i = 0; i < played.size(); ++i)
    {
        // The index is the last sort key, so notes struck at one time reach the recorder in the
        // order they are listed.
        changes.push_back ({ played[i].start, press, i });
        changes.push_back ({ played[i].end, release, i });

        // The same condition decides at the release whether the note starts ringing. The two must
        // agree, or a note would ring with no change to end it.
        if (played[i].ringsTo > played[i].end)
            changes.push_back ({ played[i].ringsTo, ringEnd, i });
    }

    std::sort (changes.begin(), changes.end());

    BeatRecorder recorder;
    recorder.setBeatsInBar (1, beatsPerBar);
    recorder.start (from, {});
    // Keys that are down, and keys up that the pedal still sounds. A note is in at most one of
    // them: a press moves it to held, a release under the pedal moves it to ringing.
    NoteSet held, ringing;

    for (const auto& [time, kind, i] : changes)
    {
        const auto n = (size_t) played[i].note;

        if (kind == press)
        {
            // A key struck while the pedal holds it ends its sound and strikes anew, as Learn
            // hands it over.
            if (ringing.test (n))
            {
                // The recorder sees only sets, so a note that stayed in the set could not show
                // that it was struck again. Taking it out and putting it back at the same time
                // gives the second strike its onset, as for a 46 that rings to 2 and is struck
                // again at 1.5.
                ringing.reset (n);
                recorder.setSounding (time, held | ringing, ringing & ~held);
            }

            held.set (n);
            ringing.reset (n);
        }
        else if (kind == release)
        {
            // One bit stands for the key, so if two strikes of the same key overlapped, the first
            // release would end both.
            held.reset (n);

            if (played[i].ringsTo > played[i].end)
                ringing.set (n);
        }
        else
        {
            // Touches only the ringing set, so a key struck again and still down sounds on. The
            // end is not tied to one strike: strikes of a key under one pedal should share the
            // same ringsTo, since the earliest end stops the ringing.
            ringing.reset (n);
        }

        // Sent after every single change: a triad struck at once arrives as three sets with the
        // same time, each one note larger. The last argument marks the notes that only the pedal
        // holds, which weigh less.
        recorder.setSounding (time, held | ringing, ringing & ~held);
    }

    recorder.finish (to);
    // Returned by value, since the recorder ends with this function.
    return recorder.beats();
}

// Writes a chart as one line, such as "1.00:Am 1.50:Dm", so that a case can state its expected
// result as plain text. No entries give an empty string.
std::string chartText (const std::vector<BeatEvidence>& beats)
{
    std::string text;

    // std::to_string gives six decimals, and the first four characters of 1.500000 are 1.50. The
    // cut does not round, and it keeps two decimals only for bars below 10.
    for (const auto& entry : chartFromBeats (beats))
        text += (text.empty() ? "" : " ") + std::to_string (entry.bar).substr (0, 4) + ":" + std::string (chordSymbol (entry.chord).view());

    return text;
}
} // namespace

TEST (SoundingNotes, ThePedalHoldsReleasedKeysUntilItLifts)
{
    // The returned value tells whether the set of sounding notes changed, not whether the event
    // was accepted. Putting the pedal down therefore returns false, and so does a release that the
    // pedal covers.
    SoundingNotes s;
    EXPECT_TRUE (s.press (0, 60));
    EXPECT_FALSE (s.setPedal (0, true));
    EXPECT_FALSE (s.release (0, 60)) << "a key released under the pedal goes on sounding";
    EXPECT_TRUE (s.sounding().test (60));
    EXPECT_EQ (s.ringingOnly(), notes ({ 60 })) << "only the pedal holds it";
    EXPECT_TRUE (s.press (0, 64));
    // The set stays the same, but the key passes from the pedal back to the hand, and that is why
    // 60 outlives the pedal lifting below.
    EXPECT_FALSE (s.press (0, 60)) << "striking a sounding key again adds nothing";
    EXPECT_TRUE (s.ringingOnly().none()) << "60 is held again";
    EXPECT_FALSE (s.release (0, 64));
    // 64 was let go under the pedal and stops here, so this change does count.
    EXPECT_TRUE (s.setPedal (0, false));
    EXPECT_EQ (s.sounding(), notes ({ 60 })) << "60 is held again, 64 is not";
    EXPECT_TRUE (s.release (0, 60));
    EXPECT_TRUE (s.sounding().none());
}

// Harmony keys each note by channel and key: a note-off on another channel ends nothing, and
// each channel's pedal holds only its own keys.
TEST (SoundingNotes, EachChannelHasItsOwnKeysAndPedals)
{
    // Channels count from 0 in the calls and from 1 in the messages: release (4, 60) is the
    // note-off on channel 5.
    SoundingNotes s;
    s.press (0, 60);
    s.press (1, 60);
    s.release (4, 60);
    EXPECT_TRUE (s.sounding().test (60)) << "a note-off on channel 5 ended channel 1's C";
    // The sounding set merges the channels into one bit a note, and that bit may clear only when
    // the last channel holding the note lets go.
    s.release (0, 60);
    EXPECT_TRUE (s.sounding().test (60)) << "channel 2's C still sounds";
    s.release (1, 60);
    EXPECT_FALSE (s.sounding().test (60));

    // The pedal goes down on one channel before either key is struck, so both releases meet the
    // same pedal state and only the channel tells them apart.
    s.setPedal (1, true);
    s.press (0, 64);
    s.press (1, 67);
    s.release (0, 64);
    s.release (1, 67);
    EXPECT_EQ (s.sounding(), notes ({ 67 })) << "channel 2's pedal holds only its G";

    // The sostenuto holds the keys held as it goes down, and not those struck after.
    s.clear();
    s.press (0, 48);
    // The moment matters: 48 is down already and is caught, 72 comes after and ends with its own
    // release.
    s.setSostenuto (0, true);
    s.press (0, 72);
    s.release (0, 48);
    s.release (0, 72);
    EXPECT_EQ (s.sounding(), notes ({ 48 }));
    s.setSostenuto (0, false);
    EXPECT_TRUE (s.sounding().none());
}

TEST (BeatRecorder, EveryNoteCountsForTheTimeItSoundsAndForItsOnset)
{
    // 4/4, one bar: each beat lasts 0.25 bar. Beat 1: C held all bar, E for half the beat
    // from its start (an onset on the beat), a D struck mid-beat for a quarter of it. Beat 2: a
    // G only the pedal holds (released at once), from the beat's start.
    BeatRecorder recorder;
    // The meter is set before the start, because a beat's length in bars comes from it: 1 / 4 =
    // 0.25.
    recorder.setBeatsInBar (1, 4);
    recorder.start (1.0, {});
    recorder.setSounding (1.0, notes ({ 48 }));
    recorder.setSounding (1.0, notes ({ 48, 64 }));
    // E has sounded from 1.0 to 1.125, which is 0.125 of a bar and half a beat. D lasts from here
    // to 1.1875, which is 0.0625 of a bar and a quarter of a beat.
    recorder.setSounding (1.125, notes ({ 48, 74 }));
    recorder.setSounding (1.1875, notes ({ 48 }));
    // The third argument names G as held by the pedal alone; C, still held by hand, is left out of
    // it.
    recorder.setSounding (1.25, notes ({ 48, 67 }), notes ({ 67 }));
    recorder.finish (1.5);

    const auto& beats = recorder.beats();
    ASSERT_EQ (beats.size(), 2u);
    const auto& one = beats[0].evidence;
    const auto& two = beats[1].evidence;

    // C is the bass: half weight as a chord tone, full as the bass.
    EXPECT_NEAR (one.bass[0], 1.0 + 0.4, 1.0e-4) << "a beat as the bass and an onset on the beat";
    // Time in beats plus an onset weight, 0.4 on the beat and 0.15 between beats. For C as a chord
    // tone that is halved as a whole: 0.5 * 1.4 = 0.7.
    EXPECT_NEAR (one.tone[0], 0.5 * (1.0 + 0.4), 1.0e-4);
    EXPECT_NEAR (one.tone[4], 0.5 + 0.4, 1.0e-4) << "E: half the beat and an onset on it";
    EXPECT_NEAR (one.tone[2], 0.25 + 0.15, 1.0e-4) << "D: a quarter of the beat and an onset between beats";
    // Only the sounding time is halved for a pedalled note, not its onset: 0.5 + 0.4 = 0.9.
    EXPECT_NEAR (two.tone[7], 0.5 * 1.0 + 0.4, 1.0e-4) << "G, held only by the pedal, counts half";
    // A pitch class, not a note number: C3 is 48, and 48 modulo 12 is 0.
    EXPECT_EQ (beats[0].bass(), 0);
    EXPECT_TRUE (beats[0].barStart && beats[0].strong);
    EXPECT_FALSE (beats[1].barStart || beats[1].strong);
    EXPECT_DOUBLE_EQ (beats[1].start, 1.25);
    EXPECT_DOUBLE_EQ (beats[1].end, 1.5);
}

// The bass of a beat: a new bass pushed a moment ahead of a beat is that beat's, and a chord
// struck over an octave above the bass a beat after it (stride's) is a voice, not a new bass.
TEST (BeatRecorder, APushedBassIsTheNextBeatsAndAStrideChordIsNoBass)
{
    {
        // C E G held over C2; F2 struck in the last 2 % of the first beat, under the chord.
        const auto beats = beatsOf ({ { 1, 1.5, 60 }, { 1, 1.5, 64 }, { 1, 1.5, 67 }, { 1, 1.24, 36 }, { 1.245, 1.5, 41 } }, 1.0, 1.5);
        // The beat line is at 1.25 and F2 comes at 1.245, so 0.005 of a beat's 0.25 lies before
        // it: 2 %.
        ASSERT_EQ (beats.size(), 2u);
        EXPECT_EQ (beats[0].bass(), 0) << "the first beat's bass stays C";
        // The moment itself is worth about 0.02. An onset of either weight, 0.15 or 0.4, would
        // exceed the limit, so this shows that the onset has left the first beat.
        EXPECT_LT (beats[0].evidence.bass[5], 0.1f) << "F's onset, struck a moment before the second beat, is no bass of the first";
        EXPECT_NEAR (beats[1].evidence.bass[5], 1.0f + 0.4f, 1.0e-3f) << "the second beat holds F as its bass for all of it and for its onset";
    }
    {
        // A note struck alone a moment before the beat, over nothing, is not pushed: it is the
        // lowest only for the moment, as the notes of a figure are.
        const auto beats = beatsOf ({ { 1, 1.24, 36 }, { 1.245, 1.5, 43 } }, 1.0, 1.5);
        ASSERT_EQ (beats.size(), 2u);
        // C2 ends at 1.24, so nothing sounds when G2 comes at 1.245. That is the difference from
        // the case above, where the held chord marks F2 as a new bass under it.
        EXPECT_GT (beats[0].evidence.bass[7], 0.4f) << "G2, struck alone, keeps its onset in the first beat";
    }
    {
        // Stride: G2 on the beat, then F4 B4 D5 on the next, once G2 is let go.
        const auto beats = beatsOf ({ { 1, 1.2, 43 }, { 1.25, 1.45, 65 }, { 1.25, 1.45, 71 }, { 1.25, 1.45, 74 } }, 1.0, 1.5);
        ASSERT_EQ (beats.size(), 2u);
        EXPECT_EQ (beats[0].bass(), 7);
        // G2 ends at 1.2, so F4 is the lowest note actually sounding in the second beat. It lies
        // 65 - 43 = 22 semitones above the last bass, and so it must gain no bass weight at all.
        EXPECT_NE (beats[1].lowest, 65) << "the chord's F4 is no bass of the second beat";
        EXPECT_FLOAT_EQ (beats[1].evidence.bass[5], 0.0f) << "the chord's F4 is no bass of the second beat";
    }
}

// A tune's note a step from the last passes through the harmony; the top of a chord, the next
// note of a broken chord over a held bass and the first note of a tune do not. Notes struck at
// one time come in the order listed.
TEST (BeatRecorder, ATunesPassingNotesAreNoChordTones)
{
    const struct
    {
        const char* name;
        std::vector<Played> played;
        // Bit n stands for pitch class n: 0x095 has bits 0, 2, 4 and 7, for C D E G, and 0x091 has
        // bits 0, 4 and 7, for C E G. In the last case F, bit 5, is the one left out.
        PitchClassSet chordal; // of the first beat
    } cases[] = {
        { "chords struck together with C and then D on top, the top a moment first: both are the chord's",
          { { 1, 1.12, 72 }, { 1, 1.12, 64 }, { 1, 1.12, 67 }, { 1.125, 1.245, 74 }, { 1.125, 1.245, 64 }, { 1.125, 1.245, 67 } },
          0x095 },
        { "a tune's C then D struck alone over a held C E G: D passes",
          { { 1, 2, 48 }, { 1, 2, 64 }, { 1, 2, 67 }, { 1.0625, 1.12, 72 }, { 1.125, 1.245, 74 } },
          0x091 },
        { "a broken chord's C D E G one at a time over a held bass: D is the chord's",
          { { 1, 2, 36 }, { 1, 1.06, 60 }, { 1.0625, 1.12, 62 }, { 1.125, 1.18, 64 }, { 1.1875, 1.245, 67 } },
          0x095 },
        { "a tune's E F G over a left hand struck with each note: F passes",
          { { 1, 1.06, 48 }, { 1, 1.06, 76 }, { 1.0625, 1.12, 55 }, { 1.0625, 1.12, 77 }, { 1.125, 1.245, 48 }, { 1.125, 1.245, 79 } },
          0x091 },
    };

    for (const auto& c : cases)
    {
        // Recorded to the end of the bar although only the first beat, 1.0 to 1.25, is compared;
        // the figures under test lie inside that beat.
        const auto beats = beatsOf (c.played, 1.0, 2.0);
        ASSERT_FALSE (beats.empty()) << c.name;
        EXPECT_EQ (beats[0].chordal, c.chordal) << c.name;
    }
}

TEST (BeatRecorder, BarsOfThreeAndCompoundBeatsFollowTheMeterOfEachBar)
{
    BeatRecorder recorder;
    recorder.setBeatsInBar (1, 3);
    // A meter holds from its bar onwards until another is set, so bar 1 keeps its three beats.
    recorder.setBeatsInBar (2, 2);
    // Starts with a note already sounding, so beats must be cut at the right places without any
    // change of notes to prompt them.
    recorder.start (1.0, notes ({ 60 }));
    recorder.finish (3.0);
    const auto& beats = recorder.beats();
    // The starts are 1, 1.333, 1.667, 2 and 2.5. Finishing exactly on the bar line at 3 must not
    // open a sixth beat.
    ASSERT_EQ (beats.size(), 5u) << "three beats in bar 1, two in bar 2 and the bars after it";
    EXPECT_NEAR (beats[1].start, 1.0 + 1.0 / 3.0, 1.0e-9);
    EXPECT_DOUBLE_EQ (beats[3].start, 2.0);
    EXPECT_DOUBLE_EQ (beats[4].start, 2.5);
}

TEST (BeatHarmony, ChartsOfPlayedPatterns)
{
    // Each row is played from bar 1 to its end time and compared as text. An entry appears only
    // where the chord changes: A C E for two beats and then D F A gives "1.00:Am 1.50:Dm", while a
    // chord that comes back after a rest adds nothing.
    const struct
    {
        const char* name;
        std::vector<Played> played;
        // Where the recording stops, which may be inside a beat: the last row ends at 2.05, a
        // fifth of the way into the beat that starts at 2.
        double end;
        // Fixes the length of a beat for the whole row: 0.25 of a bar with four beats, a third of
        // a bar with three.
        int beatsPerBar;
        const char* chart;
    } cases[] = {
        { "block chords, one a bar",
          { { 1, 2, 48 }, { 1, 2, 64 }, { 1, 2, 67 }, { 2, 3, 53 }, { 2, 3, 60 }, { 2, 3, 69 }, { 3, 4, 43 }, { 3, 4, 62 }, { 3, 4, 65 }, { 3, 4, 71 } },
          4.0,
          4,
          "1.00:C 2.00:F 3.00:G7" },
        { "two chords in a bar",
          { { 1, 1.5, 45 }, { 1, 1.5, 60 }, { 1, 1.5, 64 }, { 1.5, 2, 50 }, { 1.5, 2, 65 }, { 1.5, 2, 69 } },
          2.0,
          4,
          "1.00:Am 1.50:Dm" },
        { "a chord for less than a beat does not enter",
          { { 1, 2, 48 }, { 1, 2, 64 }, { 1, 2, 67 }, { 2, 2.1, 50 }, { 2, 2.1, 65 }, { 2, 2.1, 69 }, { 2.1, 3, 48 }, { 2.1, 3, 64 }, { 2.1, 3, 67 } },
          3.0,
          4,
          "1.00:C" },
        { "oom-pah in three: the bass, then the chord twice",
          { { 1, 1.3, 36 }, { 1.34, 1.6, 64 }, { 1.34, 1.6, 67 }, { 1.34, 1.6, 72 }, { 1.67, 1.9, 64 }, { 1.67, 1.9, 67 }, { 1.67, 1.9, 72 }, { 2, 2.3, 43 }, { 2.34, 2.6, 62 }, { 2.34, 2.6, 65 }, { 2.34, 2.6, 71 }, { 2.67, 2.9, 62 }, { 2.67, 2.9, 65 }, { 2.67, 2.9, 71 } },
          3.0,
          3,
          "1.00:C 2.00:G7" },
        { "a slash bass under the same chord is a change",
          { { 1, 2, 48 }, { 1, 2, 64 }, { 1, 2, 67 }, { 2, 3, 52 }, { 2, 3, 60 }, { 2, 3, 67 } },
          3.0,
          4,
          "1.00:C 2.00:C/E" },
        { "a broken chord whose seventh comes late in the bar, with the pedal",
          { { 1, 2, 38 }, { 1.125, 2, 45 }, { 1.25, 2, 50 }, { 1.375, 2, 53 }, { 1.5, 2, 57 }, { 1.625, 2, 60 }, { 2, 3, 43 }, { 2, 3, 59 }, { 2, 3, 62 }, { 2, 3, 67 } },
          3.0,
          4,
          "1.00:Dm7 2.00:G" },
        { "a bass for one beat under a chord held on reads as one chord; a new bar's own chord inside it is a change",
          { { 1, 1.25, 33 }, { 1, 2, 48 }, { 1, 2, 64 }, { 1, 2, 67 }, { 2, 3, 45 }, { 2, 3, 60 }, { 2, 3, 64 } },
          3.0,
          4,
          "1.00:Am7 2.00:Am" },
        { "a melody note before a chord stays out of it",
          { { 1, 1.25, 74 }, { 1.25, 2, 48 }, { 1.25, 2, 64 }, { 1.25, 2, 67 } },
          2.0,
          4,
          "1.25:C" },
        { "eighth-note arpeggios over a held bass, without the pedal",
          { { 1, 2, 36 }, { 1, 1.1, 60 }, { 1.125, 1.225, 64 }, { 1.25, 1.35, 67 }, { 1.375, 1.475, 72 }, { 1.5, 1.6, 67 }, { 1.625, 1.725, 64 }, { 1.75, 1.85, 60 }, { 1.875, 1.975, 64 }, { 2, 3, 41 }, { 2, 2.1, 65 }, { 2.125, 2.225, 69 }, { 2.25, 2.35, 72 }, { 2.375, 2.475, 77 }, { 2.5, 2.6, 72 }, { 2.625, 2.725, 69 }, { 2.75, 2.85, 65 }, { 2.875, 2.975, 69 } },
          3.0,
          4,
          "1.00:C 2.00:F" },
        { "chords struck short, a quarter of a beat each",
          { { 1, 1.0625, 48 }, { 1, 1.0625, 64 }, { 1, 1.0625, 67 }, { 2, 2.0625, 43 }, { 2, 2.0625, 59 }, { 2, 2.0625, 62 } },
          3.0,
          4,
          "1.00:C 2.00:G" },
        { "a walking bass under the chords does not enter them",
          { { 1, 2, 53 }, { 1, 2, 57 }, { 1, 2, 60 }, { 1, 2, 63 }, { 1, 1.25, 41 }, { 1.25, 1.5, 43 }, { 1.5, 1.75, 45 }, { 1.75, 2, 47 }, { 2, 3, 56 }, { 2, 3, 58 }, { 2, 3, 62 }, { 2, 3, 65 }, { 2, 2.25, 46 }, { 2.25, 2.5, 48 }, { 2.5, 2.75, 50 }, { 2.75, 3, 45 } },
          3.0,
          4,
          "1.00:F7 2.00:Bb7" },
        { "a passing bass note on the first beat makes no slash chord",
          { { 1, 2, 48 }, { 1, 2, 64 }, { 1, 2, 67 }, { 1, 1.24, 40 }, { 1.25, 2, 36 } },
          2.0,
          4,
          "1.00:C" },
        { "an alternating root and fifth in the bass is one chord a bar",
          { { 1, 1.24, 36 }, { 1.25, 1.37, 60 }, { 1.25, 1.37, 64 }, { 1.25, 1.37, 67 }, { 1.5, 1.74, 31 }, { 1.75, 1.87, 60 }, { 1.75, 1.87, 64 }, { 1.75, 1.87, 67 }, { 2, 2.24, 43 }, { 2.25, 2.37, 59 }, { 2.25, 2.37, 62 }, { 2.25, 2.37, 67 }, { 2.5, 2.74, 38 }, { 2.75, 2.87, 59 }, { 2.75, 2.87, 62 }, { 2.75, 2.87, 67 } },
          3.0,
          4,
          "1.00:C 2.00:G" },
        { "a quantised eighth-note melody over a held C",
          { { 1, 3, 48 }, { 1, 3, 52 }, { 1, 3, 55 }, { 1, 1.12, 72 }, { 1.125, 1.245, 74 }, { 1.25, 1.37, 76 }, { 1.375, 1.495, 77 }, { 1.5, 1.62, 79 }, { 1.625, 1.745, 81 }, { 1.75, 1.87, 83 }, { 1.875, 1.995, 84 }, { 2, 2.12, 83 }, { 2.125, 2.245, 81 }, { 2.25, 2.37, 79 }, { 2.375, 2.495, 77 }, { 2.5, 2.62, 76 }, { 2.625, 2.745, 74 }, { 2.75, 2.87, 72 }, { 2.875, 2.995, 74 } },
          3.0,
          4,
          "1.00:C" },
        { "a power chord held for bars",
          { { 1, 4, 36 }, { 1, 4, 43 }, { 1, 4, 48 } },
          4.0,
          4,
          "1.00:C5" },
        { "a change on the bar line while the last chord rings into it",
          { { 1, 2.06, 48 }, { 1, 2.06, 52 }, { 1, 2.06, 55 }, { 2, 3, 45 }, { 2, 3, 60 }, { 2, 3, 64 }, { 2, 3, 69 } },
          3.0,
          4,
          "1.00:C 2.00:Am" },
        { "the same chord after a rest is not written again",
          { { 1, 1.5, 48 }, { 1, 1.5, 64 }, { 1, 1.5, 67 }, { 2, 3, 48 }, { 2, 3, 64 }, { 2, 3, 67 } },
          3.0,
          4,
          "1.00:C" },
        { "Cmaj9 without its fifth",
          { { 1, 2, 48 }, { 1, 2, 64 }, { 1, 2, 71 }, { 1, 2, 74 } },
          2.0,
          4,
          "1.00:Cmaj9" },
        { "a diminished triad over a foreign bass reads as the seventh chord they make",
          { { 1, 2, 43 }, { 1, 2, 59 }, { 1, 2, 62 }, { 1, 2, 65 } },
          2.0,
          4,
          "1.00:G7" },
        { "an augmented triad over a foreign bass that is a seventh above one of its notes reads as that augmented seventh chord, over its seventh",
          { { 1, 2, 38 }, { 1, 2, 60 }, { 1, 2, 64 }, { 1, 2, 68 } },
          2.0,
          4,
          "1.00:Eaug7/D" },
        { "an augmented triad over a bass foreign to every reading is a slash chord",
          { { 1, 2, 39 }, { 1, 2, 60 }, { 1, 2, 64 }, { 1, 2, 68 } },
          2.0,
          4,
          "1.00:Caug/Eb" },
        { "D F A B over D is Dm6, not Bm7b5",
          { { 1, 2, 38 }, { 1, 2, 53 }, { 1, 2, 57 }, { 1, 2, 59 }, { 1, 2, 62 } },
          2.0,
          4,
          "1.00:Dm6" },
        { "an Alberti bar in three under a held melody note: the figure's notes are the chord's, not a bass line",
          { { 1, 1.16, 48 }, { 1.167, 1.33, 55 }, { 1.333, 1.5, 52 }, { 1.5, 1.66, 55 }, { 1.667, 1.83, 48 }, { 1.833, 2, 55 }, { 1, 2, 79 }, { 2, 2.16, 43 }, { 2.167, 2.33, 53 }, { 2.333, 2.5, 50 }, { 2.5, 2.66, 53 }, { 2.667, 2.83, 43 }, { 2.833, 3, 53 }, { 2, 3, 83 } },
          3.0,
          3,
          "1.00:C 2.00:G7" },
        { "an Alberti bar's bass struck on the bar line is the bass, though it comes a leap above the last bar's, quickly after its figure",
          { { 1, 1.16, 50 }, { 1.167, 1.33, 60 }, { 1.333, 1.5, 54 }, { 1.5, 1.66, 60 }, { 1.667, 1.83, 50 }, { 1.833, 2, 60 }, { 1.5, 2, 72 }, { 2, 2.16, 55 }, { 2.167, 2.33, 62 }, { 2.333, 2.5, 58 }, { 2.5, 2.66, 62 }, { 2.667, 2.83, 55 }, { 2.833, 3, 62 }, { 2, 3, 74 } },
          3.0,
          3,
          "1.00:D7 2.00:Gm" },
        { "a bass's own figure of root, fifth and octave in eighths stays the bass line, also while a tune's notes above it are let go: C over E B E B is C/E, not Cmaj7/E",
          { { 1, 2, 60 }, { 1, 2, 64 }, { 1, 2, 67 }, { 1, 1.12, 40 }, { 1.125, 1.245, 47 }, { 1.25, 1.37, 52 }, { 1.375, 1.495, 47 }, { 1.5, 1.62, 40 }, { 1.625, 1.745, 47 }, { 1.75, 1.87, 52 }, { 1.875, 1.995, 47 }, { 1, 1.15, 79 }, { 1.15, 1.4, 76 }, { 1.4, 1.65, 79 }, { 1.65, 1.9, 76 } },
          2.0,
          4,
          "1.00:C/E" },
        { "a walking bass's chromatic approach to the next root is no tone of the chord (Gm7 voiced without its fifth)",
          { { 1, 1.5, 58 }, { 1, 1.5, 65 }, { 1, 1.5, 67 }, { 1, 1.25, 43 }, { 1.25, 1.5, 49 }, { 1.5, 2, 58 }, { 1.5, 2, 64 }, { 1.5, 2, 67 }, { 1.5, 1.75, 48 }, { 1.75, 2, 52 }, { 2, 3, 57 }, { 2, 3, 60 }, { 2, 3, 65 }, { 2, 2.25, 41 }, { 2.25, 2.5, 45 } },
          3.0,
          4,
          "1.00:Gm7 1.50:C7 2.00:F" },
        { "a descending bass held for two beats a semitone above the next is a bass of its own, not an approach note: Cm, Cm/Bb, then Cm over A",
          { { 1, 3, 60 }, { 1, 3, 63 }, { 1, 3, 67 }, { 1, 2, 48 }, { 2, 2.5, 46 }, { 2.5, 3, 45 } },
          3.0,
          4,
          "1.00:Cm 2.00:Cm/Bb 2.50:Am7b5" },
        { "a tune's note a step from the last passes through: no colour tone of the chord, also where it is held a beat and the pedal rings it (D C D C over a broken Bb is Bb, not Bbadd9)",
          { { 1, 1.12, 46, 2 }, { 1.125, 1.245, 53, 2 }, { 1.25, 1.37, 62, 2 }, { 1.375, 1.495, 53, 2 }, { 1.5, 1.62, 46, 2 }, { 1.625, 1.745, 53, 2 }, { 1.75, 1.87, 62, 2 }, { 1.875, 1.995, 53, 2 }, { 1, 1.2, 74, 2 }, { 1.25, 1.45, 72, 2 }, { 1.5, 1.7, 74, 2 }, { 1.75, 1.95, 72, 2 } },
          2.0,
          4,
          "1.00:Bb" },
        { "under the pedal, a tune's note fades once its next note a step away is struck: a tune of G A Bb A G F E D ringing over a broken C makes no C7",
          { { 1, 1.12, 48, 2 }, { 1.125, 1.245, 55, 2 }, { 1.25, 1.37, 64, 2 }, { 1.375, 1.495, 55, 2 }, { 1.5, 1.62, 48, 2 }, { 1.625, 1.745, 55, 2 }, { 1.75, 1.87, 64, 2 }, { 1.875, 1.995, 55, 2 }, { 1, 1.1, 79, 2 }, { 1.125, 1.225, 81, 2 }, { 1.25, 1.35, 82, 2 }, { 1.375, 1.475, 81, 2 }, { 1.5, 1.6, 79, 2 }, { 1.625, 1.725, 77, 2 }, { 1.75, 1.85, 76, 2 }, { 1.875, 1.975, 74, 2 } },
          2.0,
          4,
          "1.00:C" },
        { "a walking bass's note on the third beat is no slash bass where the line moves on a step from it: E F# under D7 is D7, not D7/E",
          { { 1, 1.5, 55 }, { 1, 1.5, 60 }, { 1, 1.5, 64 }, { 1, 1.25, 45 }, { 1.25, 1.5, 48 }, { 1.5, 2, 54 }, { 1.5, 2, 60 }, { 1.5, 2, 62 }, { 1.5, 1.75, 40 }, { 1.75, 2, 42 }, { 2, 3, 43 }, { 2, 3, 59 }, { 2, 3, 62 }, { 2, 3, 67 } },
          3.0,
          4,
          "1.00:Am7 1.50:D7 2.00:G" },
        { "a slash bass let go under the chord keeps it, where no line moves on from it: A for a beat under F A C held for two is F/A",
          { { 1, 1.5, 48 }, { 1, 1.5, 52 }, { 1, 1.5, 55 }, { 1, 1.5, 60 }, { 1.5, 1.74, 45 }, { 1.5, 2, 53 }, { 1.5, 2, 57 }, { 1.5, 2, 60 }, { 2, 3, 43 }, { 2, 3, 59 }, { 2, 3, 62 }, { 2, 3, 67 } },
          3.0,
          4,
          "1.00:C 1.50:F/A 2.00:G" },
        { "a root and fifth with a clear fourth, then a clear third, is no power chord across them: a pedalled Asus4 then A over one bass is Asus4, A",
          { { 1, 1.12, 45, 1.5 }, { 1.125, 1.245, 64, 1.5 }, { 1.25, 1.37, 69, 1.5 }, { 1.375, 1.495, 74, 1.5 }, { 1.5, 1.62, 45, 2 }, { 1.625, 1.745, 64, 2 }, { 1.75, 1.87, 69, 2 }, { 1.875, 1.995, 73, 2 }, { 2, 3, 50 }, { 2, 3, 66 }, { 2, 3, 69 }, { 2, 3, 74 } },
          3.0,
          4,
          "1.00:Asus4 1.50:A 2.00:D" },
        { "a walking bass pushed a moment ahead of each beat plays on the beat it comes before, not in the chord before it: G2 A2 C3 Bb2 F2 under Gm7, C7, F",
          { { 1, 1.5, 65 }, { 1, 1.5, 67 }, { 1, 1.5, 70 }, { 1, 1.24, 43 }, { 1.245, 1.49, 45 }, { 1.495, 1.74, 48 }, { 1.5, 2, 64 }, { 1.5, 2, 67 }, { 1.5, 2, 70 }, { 1.745, 1.99, 46 }, { 1.995, 2.5, 41 }, { 2, 2.5, 65 }, { 2, 2.5, 69 }, { 2, 2.5, 72 } },
          2.5,
          4,
          "1.00:Gm7 1.50:C7 2.00:F" },
        { "a take that stops part way into a beat keeps that beat's chord",
          { { 1, 2, 48 }, { 1, 2, 64 }, { 1, 2, 67 }, { 2, 2.05, 43 }, { 2, 2.05, 59 }, { 2, 2.05, 62 } },
          2.05,
          4,
          "1.00:C 2.00:G" },
    };

    // Every row gets a recorder of its own, so none depends on the one before, and a failing row
    // does not keep the others from running.
    for (const auto& c : cases)
        EXPECT_EQ (chartText (beatsOf (c.played, 1.0, c.end, c.beatsPerBar)), c.chart) << c.name;
}

// Built beat by beat, as Learn builds it, the chart settles what lies a few bars back and never
// changes it again, and ends as the chart of the whole run at once.
TEST (BeatHarmony, TheChartSettlesAsItGrowsAndEndsAsTheWholeRunsChart)
{
    // Eight bars of C Am F G7 over and over, one chord a bar, with a bass each.
    const int chords[4][4] = { { 36, 64, 67, 72 }, { 45, 60, 64, 69 }, { 41, 60, 65, 69 }, { 43, 59, 62, 65 } };
    std::vector<Played> played;

    // Bars count from 1 and the chords from 0, hence bar - 1: bar 1 takes C, bar 4 G7 and bar 5 C
    // again. Each chord stops 0.05 of a bar before the next, a fifth of a beat of silence.
    for (int bar = 1; bar <= 40; ++bar)
        for (const auto n : chords[(bar - 1) % 4])
            played.push_back ({ (double) bar, bar + 0.95, n });

    const auto beats = beatsOf (played, 1.0, 41.0);
    ChartBuilder builder;
    // A copy of what was settled after the beat before. Comparing with the builder's own list
    // would compare it with itself and hide a change.
    std::vector<ChartEntry> settledBefore;
    size_t mostSettled = 0;

    for (const auto& beat : beats)
    {
        // Beats go in one at a time and in order, and the settled part is read after each, as it
        // would be during a take.
        builder.addBeat (beat);
        const auto& settled = builder.settled();
        // The settled part may grow or stay, not shrink. The loop below relies on it, since it
        // reads as many entries as there were before.
        ASSERT_GE (settled.size(), settledBefore.size());

        for (size_t i = 0; i < settledBefore.size(); ++i)
            ASSERT_EQ (settled[i].chord, settledBefore[i].chord) << "a settled entry changed at beat " << beat.start;

        settledBefore = settled;
        // The size cannot fall, so the last one is also the largest. The limit checked next is
        // counted in beats and turned into bars with 0.25, the length of a beat in 4/4; the 1.0e-9
        // allows for rounding.
        mostSettled = settled.size();
        // What may still change stays a few bars long, however long the run: what a drain redoes.
        ASSERT_GE (builder.unsettledFrom(), beat.end - (2 * ChartBuilder::settleLag + ChartBuilder::longestSegment) * 0.25 - 1.0e-9)
            << "at beat " << beat.start;
    }

    // Checked before the finish, which settles whatever is left. A builder that settled nothing
    // until then would pass every comparison in the loop, having no entries to compare.
    EXPECT_GT (mostSettled, 20u) << "the chart settled only " << mostSettled << " entries of 40 while it grew";
    builder.finish();
    const auto whole = chartFromBeats (beats);
    // Neighbouring bars always differ in chord, also from G7 back to C, so forty bars give forty
    // entries with none merged. Both sizes are asserted before the lists are read by index.
    ASSERT_EQ (builder.settled().size(), 40u);
    ASSERT_EQ (whole.size(), 40u);

    for (size_t i = 0; i < whole.size(); ++i)
    {
        EXPECT_EQ (builder.settled()[i].chord, whole[i].chord) << "entry " << i;
        // Also compared with the names of the chords played, because the two charts could agree
        // with each other and both be wrong.
        EXPECT_EQ (std::string (chordSymbol (whole[i].chord).view()), std::string (i % 4 == 0 ? "C" : i % 4 == 1 ? "Am"
                                                                                                  : i % 4 == 2   ? "F"
                                                                                                                 : "G7"))
            << "bar " << i + 1;
    }
}

// The live name, frame by frame at 16 ms and 120 bpm: a broken chord of one note at a time is
// named within its first two beats and keeps its name, a new chord replaces it within a beat,
// and silencing ends it at once.
TEST (LiveChord, NamesABrokenChordSteadilyAndFollowsAChange)
{
    // Both in seconds. An eighth at this tempo is 0.25 s, or 15.6 frames; the test uses 16 whole
    // frames, 0.256 s.
    constexpr double frame = 0.016, beat = 0.5;
    // One reader for both phrases: the F arpeggio starts while C is still the name shown, and that
    // change is what the second phrase tests.
    LiveChord live;
    std::string names;

    // Plays the notes in turn, starting over when they run out, and adds one word a frame to
    // names: the symbol shown, or "-" for none.
    const auto play = [&] (std::initializer_list<int> broken, int steps)
    {
        const std::vector<int> notes (broken);

        // Eighths (16 frames), each sounding for 8 frames.
        for (int step = 0; step < steps; ++step)
            for (int f = 0; f < 16; ++f)
            {
                // Made afresh for every frame. A note is in struck only in its first frame, or it
                // would count as struck again and again; in the last 8 frames both sets are empty,
                // and the name must outlast that silence.
                NoteSet sounding, struck;
                const auto note = (size_t) notes[(size_t) step % notes.size()];

                if (f < 8)
                    sounding.set (note);

                if (f == 0)
                    struck.set (note);

                live.tick (frame, beat, sounding, {}, struck, false);
                names += (live.shown().has_value() ? std::string (chordSymbol (*live.shown()).view()) : "-") + " ";
            }
    };

    play ({ 48, 52, 55, 60 }, 16);
    // Kept before the clear, so that each phrase has its own text and its frames count from 0.
    const auto c = names;
    names.clear();
    play ({ 53, 57, 60, 65 }, 8);
    const auto f = names;

    // From the fourth eighth on, every frame names C; after the change, F within two eighths
    // and from then on, with nothing between but a reading of C's and F's notes.
    const auto expectAll = [] (const std::string& text, size_t fromFrame, const std::string& name, const char* what)
    {
        std::istringstream words (text);
        std::string word;
        // C E G and F A C together: C, E, F, G and A. While the phrase is still unclear, a name
        // made only of these passes, such as Am7 with A C E G; Dm does not, because of its D.
        const auto cAndF = (PitchClassSet) (pitchClassBit (0) | pitchClassBit (4) | pitchClassBit (5) | pitchClassBit (7) | pitchClassBit (9));

        // Before fromFrame a frame may show nothing or a readable name within the allowed notes;
        // from there on the name must match exactly. A text shorter than fromFrame would pass
        // unchecked, but the phrases give 256 and 128 words against 48 and 32.
        for (size_t i = 0; words >> word; ++i)
            if (i >= fromFrame)
                ASSERT_EQ (word, name) << what << ", frame " << i << ": " << text;
            else if (const auto read = parseChordSymbol (word); word != "-" && ! (read.has_value() && (chordPitchClasses (*read) & ~cAndF) == 0))
                ADD_FAILURE() << what << ", frame " << i << " named " << word << ": " << text;
    };

    // 48 frames are three eighths, 0.768 s: C, E and G have each sounded once and the upper C is
    // struck in the first frame that counts.
    expectAll (c, 3 * 16, "C", "the C arpeggio");
    // 32 frames are 0.512 s, about one beat. Only F and A have sounded by then, and C is just
    // being struck.
    expectAll (f, 2 * 16, "F", "the F arpeggio");

    // No notes and the silence flag set. Empty sets alone do not clear the name, as the gaps
    // between the eighths show, so the flag has to do it within this one tick.
    live.tick (frame, beat, {}, {}, {}, true);
    EXPECT_FALSE (live.shown().has_value()) << "silenced, the name stays";
}
