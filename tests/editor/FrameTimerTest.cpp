/*
 * Checks what one editor frame tick does to the note and chord snapshots, the processor's fading
 * records, the sparks and the random generator. The tests stop the editor's own timer and call its
 * callback by hand, so a tick count can be turned into an exact brightness. A tick copies the
 * notes into the snapshot first and fades the processor's records afterwards, which is why a
 * snapshot shows the brightness from before that tick's step of 0.012. The records live in the
 * processor and outlast an editor, so the last tests play audio blocks with the window closed and
 * compare what a newly opened one shows.
 */
#include "EditorTestSupport.h"
#include "SparkChecks.h"

#include <gtest/gtest.h>

using editortest::pressNote;
using editortest::releaseNote;

namespace
{
/** Counts the repaints that reach the component (JUCE hands every repaint to a cached image first). */
struct RepaintCounter final : juce::CachedComponentImage
{
    // Points at a counter in the test body, so this object must be gone before that counter is.
    int* count;
    explicit RepaintCounter (int* c)
        : count (c)
    {
    }
    void paint (juce::Graphics&) override {}
    // Returning true lets JUCE carry the repaint on to the parent as usual; the counter only
    // listens.
    bool invalidateAll() override
    {
        ++*count;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>&) override
    {
        ++*count;
        return true;
    }
    void releaseResources() override {}
};

class FrameTimer : public ::testing::Test
{
protected:
    editortest::EditorHarness h;

    // Looks the editor up on each call, so it stays right after a test replaces the editor, but it
    // must not be called between a reset and the new editor.
    KeyprismEditor& editor() { return *h.editor; }

    // Ticks come only from the test, so every count below is exact.
    void SetUp() override { h.editor->stopTimer(); }

    void tick (int n = 1)
    {
        for (int i = 0; i < n; ++i)
            h.editor->timerCallback();
    }

    // Writes the snapshot in its own order, "h" for held and "f" for fading, so "60h 72f" means
    // note 60 held, then note 72 fading.
    juce::String snapshotText()
    {
        juce::StringArray items;

        for (const auto& s : editor().noteSnapshot)
            items.add (juce::String (s.noteNumber) + (s.isActive ? "h" : "f"));

        return items.joinIntoString (" ");
    }

    // Counts held and fading entries alike, so a note struck again while it fades gives 2.
    int countInSnapshot (int note)
    {
        int count = 0;

        for (const auto& s : editor().noteSnapshot)
            if (s.noteNumber == note)
                ++count;

        return count;
    }

    // Returns a copy made while the lock is held, so the caller can look through it without the
    // lock.
    std::vector<NoteSlot> fading()
    {
        const juce::ScopedLock lock (h.processor.noteLock);
        return h.processor.fadingNotes;
    }
};
} // namespace

TEST_F (FrameTimer, AnEmptyTickGivesNothingAndRepaintsOnlyWhatChanged)
{
    int repaints = 0;
    // JUCE drops the repaints of an invisible component before they reach the cached image, so
    // without this the count would stay at 0.
    editor().setVisible (true);
    editor().setCachedComponentImage (new RepaintCounter (&repaints));
    editor().random.setSeed (5);

    tick();
    EXPECT_TRUE (editor().noteSnapshot.empty());
    EXPECT_TRUE (editor().chordSnapshot.empty());
    EXPECT_TRUE (editor().particles.empty());
    EXPECT_GE (repaints, 1);

    // A second generator with the same seed gives the same first number only if the tick took none
    // from the editor's.
    juce::Random reference (5);
    EXPECT_FLOAT_EQ (editor().random.nextFloat(), reference.nextFloat()) << "an empty tick drew from random";

    const auto before = repaints;
    editor().showChordView = true;
    tick();
    EXPECT_GT (repaints, before) << "the chord view shown is repainted";

    // Nothing changed since: nothing is repainted, unless repaints are forced for a measurement.
    const auto shown = repaints;
    tick();
    EXPECT_EQ (repaints, shown);
    editor().repaintEveryTick = true;
    tick();
    EXPECT_GT (repaints, shown);
    // The editor owns the counter and outlives this test body, so the counter is removed while the
    // local it points at still exists.
    editor().setCachedComponentImage (nullptr);
}

// The keys are pressed out of order, and 72 is released before 48, so neither press order nor
// plain pitch order would give the expected text.
TEST_F (FrameTimer, SnapshotHasHeldNotesAscendingThenFadingNotesInReleaseOrder)
{
    pressNote (h.processor, 67, 100);
    pressNote (h.processor, 60, 64);
    pressNote (h.processor, 64, 127);
    pressNote (h.processor, 72);
    pressNote (h.processor, 48);
    releaseNote (h.processor, 72);
    releaseNote (h.processor, 48);

    tick();
    EXPECT_EQ (snapshotText(), "60h 64h 67h 72f 48f");

    const auto& s = editor().noteSnapshot;
    ASSERT_EQ (s.size(), 5u);
    EXPECT_FLOAT_EQ (s[0].velocity, 64.0f / 127.0f);
    EXPECT_FLOAT_EQ (s[0].brightness, 1.0f);
    // Notes 60 and 48 both have hue 0 and note 67 has 0.58: octaves of a note share their colour.
    EXPECT_FLOAT_EQ (s[0].hue, 0.0f);
    EXPECT_FLOAT_EQ (s[2].velocity, 100.0f / 127.0f);
    EXPECT_FLOAT_EQ (s[2].hue, 0.58f);
    EXPECT_FLOAT_EQ (s[3].brightness, 1.0f) << "copied before this tick's fading step";
    EXPECT_FLOAT_EQ (s[4].hue, 0.0f);

    // The processor's copies have faded once.
    const auto records = fading();
    ASSERT_EQ (records.size(), 2u);
    EXPECT_NEAR (records[0].brightness, 0.988f, 1.0e-6f);
}

// With a step of 0.012 the snapshots run from 1.0 at t = 0 to 1 - 83 x 0.012 = 0.004 at t = 83.
// The step of that 84th tick goes below zero, so the record leaves and t = 84 finds nothing.
TEST_F (FrameTimer, AReleasedNoteIsInExactly84Snapshots)
{
    pressNote (h.processor, 60);
    tick();
    releaseNote (h.processor, 60);

    int snapshots = 0;
    float last = -1.0f;

    // The bound of 200 only ends the loop if the note never leaves; the normal way out is the
    // break.
    for (int t = 0; t < 200; ++t)
    {
        tick();

        if (countInSnapshot (60) == 0)
            break;

        ++snapshots;
        ASSERT_EQ (editor().noteSnapshot.size(), 1u);
        EXPECT_FALSE (editor().noteSnapshot[0].isActive);
        last = editor().noteSnapshot[0].brightness;
        EXPECT_NEAR (last, 1.0f - 0.012f * (float) t, 1.0e-4f) << "tick " << t + 1;
    }

    EXPECT_EQ (snapshots, 84);
    EXPECT_NEAR (last, 0.004f, 1.0e-4f);
    EXPECT_TRUE (fading().empty());
}

// The keyboard runs from 21 to 108, so 20 and 109 are the nearest notes outside it. They are
// filtered from the snapshot only; their records must still fade, or they would pile up in the
// processor.
TEST_F (FrameTimer, NotesOffTheKeyboardNeverReachTheSnapshotButStillFadeOut)
{
    for (const auto note : { 0, 20, 21, 108, 109, 127 })
        pressNote (h.processor, note);

    tick();
    EXPECT_EQ (snapshotText(), "21h 108h");

    // The two notes outside the keyboard are released first, which puts them at records 0 and 1
    // for the checks below.
    for (const auto note : { 20, 109, 21, 108 })
        releaseNote (h.processor, note);

    for (int t = 1; t <= 84; ++t)
    {
        // In the 84th tick the snapshot still shows both notes while the records are already gone,
        // because the copy comes before the fading step.
        tick();
        EXPECT_EQ (snapshotText(), "21f 108f") << "tick " << t;

        const auto records = fading();

        if (t < 84)
        {
            ASSERT_EQ (records.size(), 4u) << "tick " << t;
            EXPECT_EQ (records[0].noteNumber, 20);
            EXPECT_EQ (records[1].noteNumber, 109);
            EXPECT_NEAR (records[0].brightness, 1.0f - 0.012f * (float) t, 1.0e-4f) << "tick " << t;
            EXPECT_NEAR (records[1].brightness, 1.0f - 0.012f * (float) t, 1.0e-4f) << "tick " << t;
        }
        else
        {
            EXPECT_TRUE (records.empty()) << "all four records leave in the 84th tick";
        }
    }

    tick();
    EXPECT_EQ (snapshotText(), "") << "held notes 0 and 127 are still off the keyboard";
}

// Striking a key again starts a new held entry and leaves the old fading record alone, with its
// own velocity and brightness.
TEST_F (FrameTimer, ANoteHeldAgainWhileItFadesIsInTheSnapshotTwiceHeldFirst)
{
    pressNote (h.processor, 60, 100);
    releaseNote (h.processor, 60);
    pressNote (h.processor, 62);
    releaseNote (h.processor, 62);
    // Ten steps bring both records to 0.88, which the eleventh tick copies before it fades them
    // further.
    tick (10);
    pressNote (h.processor, 60, 50);
    tick();

    EXPECT_EQ (snapshotText(), "60h 60f 62f");
    const auto& s = editor().noteSnapshot;
    ASSERT_EQ (s.size(), 3u);
    EXPECT_FLOAT_EQ (s[0].velocity, 50.0f / 127.0f);
    EXPECT_FLOAT_EQ (s[0].brightness, 1.0f);
    // The fading entry keeps the velocity of 100 from the first strike, not the 50 of the second.
    EXPECT_FLOAT_EQ (s[1].velocity, 100.0f / 127.0f);
    EXPECT_NEAR (s[1].brightness, 1.0f - 0.012f * 10.0f, 1.0e-4f);
}

// Covers both sides of the limit: a record stays only while its brightness is above zero after the
// step.
TEST_F (FrameTimer, ARecordThatReachesZeroLeavesInThatTick)
{
    {
        const juce::ScopedLock lock (h.processor.noteLock);
        // One step takes 0.012 to zero and 0.005 below it, so 60 and 62 leave. 0.0125 keeps about
        // 0.0005 and 0.5 keeps 0.488, so 64 and 65 stay, in their old order.
        h.processor.fadingNotes = { editortest::makeSlot (60, 1.0f, 0.012f, false, 0.0f),
                                    editortest::makeSlot (62, 1.0f, 0.005f, false, 0.16f),
                                    editortest::makeSlot (64, 1.0f, 0.0125f, false, 0.33f),
                                    editortest::makeSlot (65, 1.0f, 0.5f, false, 0.41f) };
    }

    tick();
    EXPECT_EQ (snapshotText(), "60f 62f 64f 65f") << "copied before they fade";

    const auto records = fading();
    ASSERT_EQ (records.size(), 2u);
    EXPECT_EQ (records[0].noteNumber, 64);
    EXPECT_GT (records[0].brightness, 0.0f);
    EXPECT_EQ (records[1].noteNumber, 65);
    EXPECT_NEAR (records[1].brightness, 0.488f, 1.0e-6f);
}

// The chords are added out of order and expected sorted by bar: C at 1.0, F#m at 2.5, G at 3.0.
TEST_F (FrameTimer, ChordSnapshotFollowsTheProcessorsList)
{
    h.processor.addChord (3.0, "G");
    h.processor.addChord (1.0, "C");
    h.processor.addChord (2.5, "F#m");
    tick();

    ASSERT_EQ (editor().chordSnapshot.size(), 3u);
    EXPECT_EQ (editor().chordSnapshot[0].symbol, "C");
    EXPECT_DOUBLE_EQ (editor().chordSnapshot[1].bar, 2.5);
    EXPECT_EQ (editor().chordSnapshot[1].symbol, "F#m");
    EXPECT_EQ (editor().chordSnapshot[2].symbol, "G");

    // The index counts in bar order, so 0 removes C and F#m moves to the front.
    h.processor.removeChord (0);
    editor().showChordView = true;
    tick();
    ASSERT_EQ (editor().chordSnapshot.size(), 2u);
    EXPECT_EQ (editor().chordSnapshot[0].symbol, "F#m");
}

// A snapshot vector rebuilt on each tick would allocate in every frame. An unchanged data pointer
// and capacity show that the old storage is filled again.
TEST_F (FrameTimer, SnapshotsReuseTheirStorage)
{
    for (const auto note : { 48, 60, 64, 67 })
        pressNote (h.processor, note);

    pressNote (h.processor, 72);
    releaseNote (h.processor, 72);

    for (int i = 1; i <= 6; ++i)
        h.processor.addChord (i, "Am");

    // Two ticks let both vectors reach their full size, five notes and six chords, before the
    // pointers are noted.
    tick (2);
    const auto* notes = editor().noteSnapshot.data();
    const auto noteCapacity = editor().noteSnapshot.capacity();
    const auto* chords = editor().chordSnapshot.data();
    const auto chordCapacity = editor().chordSnapshot.capacity();

    // 120 ticks outlast the 84 snapshots of note 72, so the note vector also shrinks from five
    // entries to four under the same check.
    for (int i = 0; i < 120; ++i)
    {
        tick();
        ASSERT_EQ (editor().noteSnapshot.data(), notes) << "tick " << i;
        ASSERT_EQ (editor().noteSnapshot.capacity(), noteCapacity) << "tick " << i;
        ASSERT_EQ (editor().chordSnapshot.data(), chords) << "tick " << i;
        ASSERT_EQ (editor().chordSnapshot.capacity(), chordCapacity) << "tick " << i;
    }

    // The fading note has left by now; a cleared snapshot keeps its storage.
    EXPECT_EQ (editor().noteSnapshot.size(), 4u);
}

TEST_F (FrameTimer, TheChordViewFadesNotesButFreezesSparksAndRandom)
{
    // Quiet notes throw their sparks low, so none leaves the window while this test watches.
    pressNote (h.processor, 60, 40);
    pressNote (h.processor, 64, 40);
    tick (5);
    ASSERT_FALSE (editor().particles.empty());

    editortest::click (editor().viewButton);
    ASSERT_TRUE (editor().showChordView);
    // This is a copy, since the editor's own list changes once the note view is back.
    const auto frozen = editor().particles;
    editor().random.setSeed (4242);

    releaseNote (h.processor, 64);
    tick (30);

    EXPECT_EQ (snapshotText(), "60h 64f") << "snapshots are still taken in the chord view";
    // The 30th snapshot is taken before that tick's step, so only 29 steps show: 1 - 0.348 =
    // 0.652.
    EXPECT_NEAR (editor().noteSnapshot[1].brightness, 1.0f - 0.012f * 29.0f, 1.0e-4f);
    EXPECT_TRUE (sparkchecks::identical (editor().particles, frozen)) << "sparks moved in the chord view";

    juce::Random reference (4242);
    EXPECT_TRUE (sparkchecks::sameState (editor().random, reference)) << "the chord view drew from random";

    // Back in the note view they continue from where they stood, and note 60 throws new ones.
    editortest::click (editor().viewButton);
    ASSERT_FALSE (editor().showChordView);
    tick();
    ASSERT_GT (editor().particles.size(), frozen.size());

    const auto moved = sparkchecks::movedOnce (frozen);
    // New sparks are added at the end, so the first frozen.size() entries are the old ones,
    // provided none has left the list.
    const std::vector<Particle> continued (editor().particles.begin(), editor().particles.begin() + (std::ptrdiff_t) frozen.size());
    EXPECT_TRUE (sparkchecks::identical (continued, moved)) << "the sparks did not go on from where they stood";
}

// Fixes the order in which random numbers are used. An extra draw, or a change in the order of the
// notes, would shift every later spark and so change the pictures.
TEST_F (FrameTimer, EachHeldNoteDrawsItsCountThenSevenPerSparkInSnapshotOrder)
{
    h.processor.colourMode = 1;
    pressNote (h.processor, 67, 90);
    pressNote (h.processor, 61, 127);
    pressNote (h.processor, 70);
    releaseNote (h.processor, 70); // fading: throws nothing

    // The sparks after one tick, printed by a run of the code that the pictures were approved
    // with: note 61 first (ascending), from the top of its bar, then note 67, each in its colour
    // of the Purple Neon scheme, and all moved once.
    const struct
    {
        int seed;
        // Nine significant digits are enough to name one float exactly, so the printed values lose
        // nothing.
        std::vector<Particle> sparks;
    } cases[] = {
        { 1,
          { { 510.900421f, 5.31279802f, -4.17554808f, 0.493862301f, 3.09243727f, 2.03789806f, 0.480874807f, juce::Colour (0xfff02bff) },
            { 505.948212f, 3.74063396f, -4.36028004f, 0.53085959f, 3.05964756f, 0.225197285f, 0.360374659f, juce::Colour (0xfff02bff) },
            { 582.496399f, 114.982628f, -3.41558194f, 0.545913398f, 4.26128149f, 5.93669224f, 0.395574033f, juce::Colour (0xffff59a9) },
            { 582.796753f, 116.84227f, -3.68364763f, 0.388228625f, 4.12261295f, 3.2790134f, 0.249833673f, juce::Colour (0xffff59a9) } } },
        { 77,
          { { 506.597107f, 5.65448952f, -4.29236031f, 0.40135923f, 2.2942996f, 5.47302294f, 0.417382032f, juce::Colour (0xfff02bff) },
            { 504.781006f, 5.40262175f, -4.21997213f, 0.423679799f, 3.15808535f, 3.13296318f, 0.156740099f, juce::Colour (0xfff02bff) },
            { 581.458496f, 116.753868f, -3.73227692f, 0.3719244f, 3.3950386f, 1.67641258f, 0.180258349f, juce::Colour (0xffff59a9) },
            { 581.832397f, 116.466751f, -3.23273492f, 0.462031096f, 2.34121346f, 1.63735878f, 0.150907844f, juce::Colour (0xffff59a9) } } },
    };

    for (const auto& c : cases)
    {
        // Without this, sparks of the previous seed would still be in the list and the sizes and
        // indices would not match.
        editor().particles.clear();
        editor().random.setSeed (c.seed);
        tick();

        ASSERT_EQ (editor().particles.size(), c.sparks.size()) << "seed " << c.seed;

        for (size_t i = 0; i < c.sparks.size(); ++i)
            EXPECT_TRUE (sparkchecks::sameSpark (editor().particles[i], c.sparks[i])) << "seed " << c.seed << " spark " << i;

        // One draw for each held note's count, then seven for each of its sparks.
        juce::Random reference (c.seed);
        // Both seeds give two sparks for each of the two held notes, so this is 2 + 7 x 4 = 30.
        // The fading note 70 takes no draw.
        const auto draws = 2 + 7 * (int) c.sparks.size();

        for (int i = 0; i < draws; ++i)
            reference.nextFloat();

        EXPECT_TRUE (sparkchecks::sameState (editor().random, reference)) << "seed " << c.seed;
    }
}

// A held note throws one or two sparks in a tick, so counting the ticks with two measures the
// chance.
TEST_F (FrameTimer, AHeldNoteThrowsTwoSparksWithAChanceOf0Point8TimesItsVelocity)
{
    // Four frames in five at full velocity; a note struck at 64 about two in five.
    const struct
    {
        int velocity;
        // The shares come to 0.8, about 0.403 and about 0.101.
        double share;
    } cases[] = { { 127, 0.8 }, { 64, 0.8 * 64.0 / 127.0 }, { 16, 0.8 * 16.0 / 127.0 } };

    // The fixed seed makes the measured shares the same in each run, so the tolerance cannot fail
    // by chance now and then.
    editor().random.setSeed (2024);

    for (const auto& c : cases)
    {
        pressNote (h.processor, 62, c.velocity);
        constexpr int frames = 4000;
        int twos = 0;

        for (int f = 0; f < frames; ++f)
        {
            // The size below must be this tick's sparks alone, so those of earlier ticks go first.
            editor().particles.clear();
            tick();
            twos += editor().particles.size() == 2 ? 1 : 0;
        }

        // The note must be let go before the next case, or its velocity would not be the only one
        // at work. The record it leaves fades and throws nothing.
        releaseNote (h.processor, 62);
        // With 4000 frames the standard deviation of a share is at most about 0.008, so 0.025
        // leaves room for roughly three of them.
        EXPECT_NEAR ((double) twos / frames, c.share, 0.025) << "velocity " << c.velocity;
    }
}

// A list of exactly 1500 still lets a note throw, and its sparks are not cut short, so the list
// can end at 1501 or 1502. The next note then finds it over the cap.
TEST_F (FrameTimer, TheCapIsTestedOncePerNoteAndEveryNoteStillDrawsItsCount)
{
    pressNote (h.processor, 60);
    pressNote (h.processor, 72);

    // Placed inside the window and with life left, the filler sparks survive both ticks, so the
    // size changes only by new sparks.
    Particle still;
    still.y = 300.0f;
    still.life = 1.0f;
    editor().particles.assign (1500, still);
    editor().random.setSeed (2024);
    tick();

    juce::Random reference (2024);
    // The same comparison as for a note at full velocity: a draw below 0.8 means two sparks. The
    // test works out the count instead of fixing it, so the seed can be changed.
    const auto firstCount = 0.8f > reference.nextFloat() ? 2 : 1;

    // With two sparks the whole tick takes 1 + 14 + 1 = 16 draws, with one spark 1 + 7 + 1 = 9.
    for (int i = 0; i < 7 * firstCount; ++i)
        reference.nextFloat();

    reference.nextFloat(); // note 72's count, drawn although the cap stops its sparks

    EXPECT_EQ (editor().particles.size(), 1500u + (size_t) firstCount);
    EXPECT_TRUE (sparkchecks::sameState (editor().random, reference));

    // Above the cap a tick only moves the sparks.
    editor().random.setSeed (7);
    tick();
    EXPECT_EQ (editor().particles.size(), 1500u + (size_t) firstCount);
}

TEST_F (FrameTimer, ANewEditorFadesLeftoverRecordsFromTheirBrightness)
{
    pressNote (h.processor, 60);
    tick();
    releaseNote (h.processor, 60);
    tick (30); // 60 is now at 1 - 30 x 0.012

    // Only the editor goes; the processor keeps the record of note 60 at 0.64 for the next one.
    h.editor.reset();
    pressNote (h.processor, 62);
    releaseNote (h.processor, 62);
    pressNote (h.processor, 64); // nothing fades while no editor is open

    h.editor = std::make_unique<KeyprismEditor> (h.processor);
    // SetUp stopped only the first editor's timer, so the new one needs the same or it could tick
    // by itself.
    h.editor->stopTimer();
    tick();

    EXPECT_EQ (snapshotText(), "64h 60f 62f");
    const auto& s = editor().noteSnapshot;
    ASSERT_EQ (s.size(), 3u);
    EXPECT_NEAR (s[1].brightness, 1.0f - 0.36f, 1.0e-4f);
    EXPECT_FLOAT_EQ (s[2].brightness, 1.0f);

    // Starts at 1 for the tick already made after opening.
    int ticks = 1;

    while (countInSnapshot (60) > 0 && ticks < 200)
    {
        tick();
        ++ticks;
    }

    // 0.64 - 53 x 0.012 = 0.004 is the 54th and last snapshot of note 60, so the 55th tick is the
    // first without it.
    EXPECT_EQ (ticks, 55) << "0.64 lasts 54 snapshots";
    // Brings the total to 84 ticks since opening, the last snapshot that still has note 62, which
    // began at full brightness.
    tick (84 - ticks);
    EXPECT_EQ (countInSnapshot (62), 1);
    tick();
    EXPECT_EQ (countInSnapshot (62), 0);
    EXPECT_TRUE (fading().empty());
}

namespace
{
/** A processor played in 16 ms blocks, as a host does, with an editor open or not. */
struct PlayedProcessor
{
    KeyprismProcessor processor;
    // Declared after the processor so that it is destroyed first, since the editor is built on
    // that processor.
    std::unique_ptr<KeyprismEditor> editor;

    // 768 samples at 48000 Hz last 16 ms, so each block stands for one frame.
    PlayedProcessor()
    {
        // As a host prepares it: the rate first, then prepareToPlay.
        processor.setRateAndBufferSizeDetails (48000.0, 768);
        processor.prepareToPlay (48000.0, 768);
    }

    // The messages all sit at sample 0 and keep the order of the list, so a note-on and its
    // note-off can share one block.
    void block (std::initializer_list<juce::MidiMessage> messages = {})
    {
        juce::AudioBuffer<float> audio (2, 768);
        audio.clear();
        juce::MidiBuffer midi;

        for (const auto& m : messages)
            midi.addEvent (m, 0);

        processor.processBlock (audio, midi);
    }

    void open()
    {
        // The new editor is built before the assignment drops an old one, so reset the pointer
        // first if a window is open.
        editor = std::make_unique<KeyprismEditor> (processor);
        editor->stopTimer();
    }

    /** A block of audio, then a frame tick if the window is open. */
    void frame (std::initializer_list<juce::MidiMessage> messages = {})
    {
        // The audio comes first so that the tick already sees this block's notes.
        block (messages);

        if (editor != nullptr)
            editor->timerCallback();
    }
};

// Pairs each note with its brightness for comparing two editors. The floats are compared exactly,
// so catching up after a closed spell must give the very values that fading tick by tick gives.
// Held or fading is not part of the pair.
std::vector<std::pair<int, float>> notesShown (const KeyprismEditor& editor)
{
    std::vector<std::pair<int, float>> shown;

    for (const auto& n : editor.noteSnapshot)
        shown.emplace_back (n.noteNumber, n.brightness);

    return shown;
}
} // namespace

// Plays the same messages to two processors, one with its window always open and one whose window
// closes for a while, and expects the same picture as soon as the second opens again.
TEST (FadingWhileClosed, AWindowOpenedLateShowsTheNotesAsAWindowOpenAllAlong)
{
    const struct
    {
        // With 83 frames closed, note 64 is in its 84th and last snapshot when the window opens;
        // with 84 it has just gone. The 300 case is long enough for all notes to have left.
        int framesOpenBefore, framesClosed;
    } cases[] = { { 0, 1 }, { 0, 2 }, { 0, 10 }, { 0, 50 }, { 0, 83 }, { 0, 84 }, { 0, 300 }, { 5, 1 }, { 5, 20 }, { 30, 60 }, { 30, 90 } };

    for (const auto& c : cases)
    {
        PlayedProcessor allAlong, late;
        allAlong.open();

        // Notes released over a stretch of frames: before, while and after the late one is open.
        const auto lateFrame = [&] (std::initializer_list<juce::MidiMessage> messages)
        {
            allAlong.frame (messages);
            late.frame (messages);
        };

        late.open();
        lateFrame ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) });
        lateFrame ({ juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), juce::MidiMessage::noteOff (1, 60) });

        for (int i = 0; i < c.framesOpenBefore; ++i)
            lateFrame ({});

        // Closing before the next frame means that note 64 is released with no window open, while
        // note 60 was released with one.
        late.editor.reset();
        lateFrame ({ juce::MidiMessage::noteOff (1, 64) });

        // Starts at 1 because the release above was already the first closed frame. Halfway
        // through, note 67 is struck and released in one block; with one closed frame the loop
        // does not run and 67 is not played.
        for (int i = 1; i < c.framesClosed; ++i)
            lateFrame (i == c.framesClosed / 2 ? std::initializer_list<juce::MidiMessage> { juce::MidiMessage::noteOn (1, 67, (juce::uint8) 80), juce::MidiMessage::noteOff (1, 67) }
                                               : std::initializer_list<juce::MidiMessage> {});

        late.open();
        lateFrame ({});

        EXPECT_EQ (notesShown (*late.editor), notesShown (*allAlong.editor)) << c.framesOpenBefore << " frames open, " << c.framesClosed << " closed";

        // And from then on frame by frame alike, until all have faded.
        for (int i = 0; i < 90; ++i)
        {
            allAlong.frame();
            late.frame();
            ASSERT_EQ (notesShown (*late.editor), notesShown (*allAlong.editor)) << "frame " << i << " after opening";
        }

        EXPECT_TRUE (late.editor->noteSnapshot.empty());
    }
}

// Leaves far more records than can still be visible and expects the first tick after opening to
// drop the old ones.
TEST (FadingWhileClosed, ThousandsOfOldReleasesLeaveOnlyTheRecentOnes)
{
    PlayedProcessor p;

    // 3,000 releases, one every four 16 ms blocks, the last one 8 frames before the window opens.
    for (int i = 0; i < 3000; ++i)
    {
        // 7 and 88 have no common factor, so 88 releases in a row use 88 different keys, all on
        // the keyboard.
        const auto note = KeyprismEditor::lowestNote + (i * 7) % 88;
        p.block ({ juce::MidiMessage::noteOn (1, note, (juce::uint8) 100) });
        p.block ({ juce::MidiMessage::noteOff (1, note) });
        p.block();
        p.block();
    }

    // The last release is followed by the loop's two empty blocks and these six, which makes it 8
    // frames old.
    for (int i = 0; i < 6; ++i)
        p.block();

    ASSERT_GT (p.processor.fadingNotes.size(), KeyprismProcessor::maxFadingNotes / 2) << "nothing fades while no window is open";

    p.open();
    p.editor->timerCallback();

    // Only the releases of the last 84 frames are left, the newest brightest, in release order.
    const auto shown = notesShown (*p.editor);
    // A release 80 frames old still has 1 - 80 x 0.012 = 0.04, while one of 84 frames would be
    // below zero. From 8 to 80 in steps of 4 gives 19 records.
    ASSERT_EQ (shown.size(), 19u) << "released 8, 12, ..., 80 frames ago";

    // An older release is dimmer, so brightness that rises strictly along the list proves the
    // release order.
    for (size_t i = 1; i < shown.size(); ++i)
        EXPECT_LT (shown[i - 1].second, shown[i].second) << "record " << i;

    EXPECT_FLOAT_EQ (shown.back().second, 1.0f - 8 * 0.012f);
}
