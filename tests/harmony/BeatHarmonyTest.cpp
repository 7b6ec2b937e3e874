/*
 * Checks the way from played notes to a chord chart: which notes sound, which of them a beat
 * keeps, and which chords the beats add up to. beatsOf turns a list of played notes into timed
 * changes and feeds them to a BeatRecorder, and chartText writes the chart made from its beats as
 * one line to compare. The recorder is used in a fixed order: the meter, start, the soundings in
 * time order, finish, then beats. SoundingNotes is tested on its own, without the recorder.
 */
#include "harmony/BeatHarmony.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace harmony;

namespace
{
// Builds the set from note numbers; order and repeats in the list make no difference.
NoteSet notes (std::initializer_list<int> list)
{
    NoteSet set;

    for (const auto n : list)
        set.set ((size_t) n);

    return set;
}

/** Notes played at bar positions, [start, end), in 4/4 unless told otherwise. */
struct Played
{
    // The whole part is the bar and the fraction the place in it: in 4/4 a beat is 0.25 long, so
    // 1.25 is the second beat of bar 1. In three, the second beat starts at 1.333, which is why
    // notes there start at 1.34.
    double start, end;
    int note;
};

std::vector<BeatNotes> beatsOf (const std::vector<Played>& played, double from, double to, int beatsPerBar = 4)
{
    // Changes in time order; at equal times releases come first.
    std::vector<std::pair<double, int>> changes;

    for (const auto& p : played)
    {
        // The sign tells a press from a release, and the 1 added keeps note 0 from losing its
        // sign: note 60 becomes 61 and -61.
        changes.push_back ({ p.start, p.note + 1 });
        changes.push_back ({ p.end, -(p.note + 1) });
    }

    // Pairs sort by time, then by change, so the negative releases lead. In the slash bass case
    // note 67 ends and starts again at 2.0; the other way round, the release would wipe out the
    // new press.
    std::sort (changes.begin(), changes.end());

    BeatRecorder recorder;
    recorder.setBeatsInBar (1, beatsPerBar);
    recorder.start (from, {});
    // A set, not a count: if one note number overlapped itself, the first release would silence
    // both.
    NoteSet sounding;

    for (const auto& [time, change] : changes)
    {
        if (change > 0)
            sounding.set ((size_t) (change - 1));
        else
            sounding.reset ((size_t) (-change - 1));

        // Called after each single change, so three notes struck together arrive as three growing
        // sets at the same time.
        recorder.setSounding (time, sounding);
    }

    recorder.finish (to);
    return recorder.beats();
}

std::string chartText (const std::vector<BeatNotes>& beats)
{
    std::string text;

    // to_string gives six decimals and the first four characters are kept, so 1.5 reads "1.50".
    // The two decimals hold for bars below 10 and are cut off, not rounded.
    for (const auto& entry : chartFromBeats (beats))
        text += (text.empty() ? "" : " ") + std::to_string (entry.bar).substr (0, 4) + ":" + std::string (chordSymbol (entry.chord).view());

    return text;
}
} // namespace

TEST (SoundingNotes, ThePedalHoldsReleasedKeysUntilItLifts)
{
    // The calls return whether the sounding set changed, not whether the key or pedal moved:
    // pressing the pedal alone gives false, and lifting it gives true because 64 falls silent.
    SoundingNotes s;
    EXPECT_TRUE (s.press (60));
    EXPECT_FALSE (s.setPedal (true));
    EXPECT_FALSE (s.release (60)) << "a key released under the pedal goes on sounding";
    EXPECT_TRUE (s.sounding().test (60));
    EXPECT_TRUE (s.press (64));
    EXPECT_FALSE (s.press (60)) << "striking a sounding key again adds nothing";
    EXPECT_FALSE (s.release (64));
    EXPECT_TRUE (s.setPedal (false));
    EXPECT_EQ (s.sounding(), notes ({ 60 })) << "60 is held again, 64 is not";
    EXPECT_TRUE (s.release (60));
    EXPECT_TRUE (s.sounding().none());
}

TEST (BeatRecorder, ABeatHoldsTheNotesThatSoundForMoreThanHalfOfIt)
{
    // Beat 1: C E G held, a D passing tone on its second half. Beat 2: an E struck a little
    // late counts (3/4 of the beat). Beat 3: a B on the beat for less than half of it and an F
    // for its last quarter do not.
    const auto beats = beatsOf ({ { 1.0, 1.75, 60 }, { 1.0, 1.75, 64 }, { 1.0, 1.75, 67 }, { 1.125, 1.24, 74 }, { 1.3125, 1.5, 76 }, { 1.5, 1.61, 71 }, { 1.6875, 1.75, 77 } },
                                1.0, 2.0);
    // Half a beat is 0.125 here. The D lasts 0.115 and the B 0.11, so both drop out, while the
    // late E lasts 0.1875 and stays. The silent fourth beat still gets its entry.
    ASSERT_EQ (beats.size(), 4u);
    EXPECT_EQ (beats[0].notes, notes ({ 60, 64, 67 }));
    EXPECT_EQ (beats[1].notes, notes ({ 60, 64, 67, 76 }));
    EXPECT_EQ (beats[2].notes, notes ({ 60, 64, 67 }));
    EXPECT_TRUE (beats[3].notes.none());
    EXPECT_DOUBLE_EQ (beats[1].start, 1.25);
    EXPECT_DOUBLE_EQ (beats[1].end, 1.5);
}

TEST (BeatRecorder, BarsOfThreeAndCompoundBeatsFollowTheMeterOfEachBar)
{
    BeatRecorder recorder;
    recorder.setBeatsInBar (1, 3);
    recorder.setBeatsInBar (2, 2);
    // The note is handed to start and no change follows, so the beats come from the meter alone.
    // Finishing at 3.0 adds no beat that starts there.
    recorder.start (1.0, notes ({ 60 }));
    recorder.finish (3.0);
    const auto& beats = recorder.beats();
    ASSERT_EQ (beats.size(), 5u) << "three beats in bar 1, two in bar 2 and the bars after it";
    EXPECT_NEAR (beats[1].start, 1.0 + 1.0 / 3.0, 1.0e-9);
    EXPECT_DOUBLE_EQ (beats[3].start, 2.0);
    EXPECT_DOUBLE_EQ (beats[4].start, 2.5);
}

TEST (BeatHarmony, ChartsOfPlayedPatterns)
{
    // In the case of the short chord, its notes last 0.1, under the 0.125 a beat asks for, while
    // the C notes from 2.1 fill 0.15 of that beat and count. The chord is then the same as before,
    // so the chart gets no second entry.
    const struct
    {
        const char* name;
        std::vector<Played> played;
        // Where recording stops; each case starts at 1.0.
        double end;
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
    };

    // Each case gets a recorder of its own inside beatsOf, so nothing carries over to the next.
    for (const auto& c : cases)
        EXPECT_EQ (chartText (beatsOf (c.played, 1.0, c.end, c.beatsPerBar)), c.chart) << c.name;
}
