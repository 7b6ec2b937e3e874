#include "EditorTestSupport.h"
#include "SparkFormula.h"

#include <gtest/gtest.h>

using editortest::pressNote;
using editortest::releaseNote;

namespace
{
/** Counts the repaints that reach the component (JUCE hands every repaint to a cached image first). */
struct RepaintCounter final : juce::CachedComponentImage
{
    int* count;
    explicit RepaintCounter (int* c)
        : count (c)
    {
    }
    void paint (juce::Graphics&) override {}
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

    KeyprismEditor& editor() { return *h.editor; }

    // Ticks come only from the test, so every count below is exact.
    void SetUp() override { h.editor->stopTimer(); }

    void tick (int n = 1)
    {
        for (int i = 0; i < n; ++i)
            h.editor->timerCallback();
    }

    juce::String snapshotText()
    {
        juce::StringArray items;

        for (const auto& s : editor().noteSnapshot)
            items.add (juce::String (s.noteNumber) + (s.isActive ? "h" : "f"));

        return items.joinIntoString (" ");
    }

    int countInSnapshot (int note)
    {
        int count = 0;

        for (const auto& s : editor().noteSnapshot)
            if (s.noteNumber == note)
                ++count;

        return count;
    }

    std::vector<NoteSlot> fading()
    {
        const juce::ScopedLock lock (h.processor.noteLock);
        return h.processor.fadingNotes;
    }
};
} // namespace

TEST_F (FrameTimer, AnEmptyTickGivesNothingButStillRepaints)
{
    int repaints = 0;
    editor().setVisible (true);
    editor().setCachedComponentImage (new RepaintCounter (&repaints));
    editor().random.setSeed (5);

    tick();
    EXPECT_TRUE (editor().noteSnapshot.empty());
    EXPECT_TRUE (editor().chordSnapshot.empty());
    EXPECT_TRUE (editor().particles.empty());
    EXPECT_GE (repaints, 1);

    juce::Random reference (5);
    EXPECT_FLOAT_EQ (editor().random.nextFloat(), reference.nextFloat()) << "an empty tick drew from random";

    const auto before = repaints;
    editor().showChordView = true;
    tick();
    EXPECT_GT (repaints, before) << "the chord view is repainted every tick too";
    editor().setCachedComponentImage (nullptr);
}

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

TEST_F (FrameTimer, AReleasedNoteIsInExactly84Snapshots)
{
    pressNote (h.processor, 60);
    tick();
    releaseNote (h.processor, 60);

    int snapshots = 0;
    float last = -1.0f;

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

TEST_F (FrameTimer, NotesOffTheKeyboardNeverReachTheSnapshotButStillFadeOut)
{
    for (const auto note : { 0, 20, 21, 108, 109, 127 })
        pressNote (h.processor, note);

    tick();
    EXPECT_EQ (snapshotText(), "21h 108h");

    for (const auto note : { 20, 109, 21, 108 })
        releaseNote (h.processor, note);

    for (int t = 1; t <= 84; ++t)
    {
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

TEST_F (FrameTimer, ANoteHeldAgainWhileItFadesIsInTheSnapshotTwiceHeldFirst)
{
    pressNote (h.processor, 60, 100);
    releaseNote (h.processor, 60);
    pressNote (h.processor, 62);
    releaseNote (h.processor, 62);
    tick (10);
    pressNote (h.processor, 60, 50);
    tick();

    EXPECT_EQ (snapshotText(), "60h 60f 62f");
    const auto& s = editor().noteSnapshot;
    ASSERT_EQ (s.size(), 3u);
    EXPECT_FLOAT_EQ (s[0].velocity, 50.0f / 127.0f);
    EXPECT_FLOAT_EQ (s[0].brightness, 1.0f);
    EXPECT_FLOAT_EQ (s[1].velocity, 100.0f / 127.0f);
    EXPECT_NEAR (s[1].brightness, 1.0f - 0.012f * 10.0f, 1.0e-4f);
}

TEST_F (FrameTimer, ARecordThatReachesZeroLeavesInThatTick)
{
    {
        const juce::ScopedLock lock (h.processor.noteLock);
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

    h.processor.removeChord (0);
    editor().showChordView = true;
    tick();
    ASSERT_EQ (editor().chordSnapshot.size(), 2u);
    EXPECT_EQ (editor().chordSnapshot[0].symbol, "F#m");
}

TEST_F (FrameTimer, SnapshotsReuseTheirStorage)
{
    for (const auto note : { 48, 60, 64, 67 })
        pressNote (h.processor, note);

    pressNote (h.processor, 72);
    releaseNote (h.processor, 72);

    for (int i = 1; i <= 6; ++i)
        h.processor.addChord (i, "Am");

    tick (2);
    const auto* notes = editor().noteSnapshot.data();
    const auto noteCapacity = editor().noteSnapshot.capacity();
    const auto* chords = editor().chordSnapshot.data();
    const auto chordCapacity = editor().chordSnapshot.capacity();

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
    const auto frozen = editor().particles;
    editor().random.setSeed (4242);

    releaseNote (h.processor, 64);
    tick (30);

    EXPECT_EQ (snapshotText(), "60h 64f") << "snapshots are still taken in the chord view";
    EXPECT_NEAR (editor().noteSnapshot[1].brightness, 1.0f - 0.012f * 29.0f, 1.0e-4f);
    EXPECT_TRUE (sparkformula::identical (editor().particles, frozen)) << "sparks moved in the chord view";

    juce::Random reference (4242);
    EXPECT_TRUE (sparkformula::sameState (editor().random, reference)) << "the chord view drew from random";

    // Back in the note view they continue from where they stood, and note 60 throws new ones.
    editortest::click (editor().viewButton);
    ASSERT_FALSE (editor().showChordView);
    tick();
    ASSERT_GT (editor().particles.size(), frozen.size());

    for (size_t i = 0; i < frozen.size(); ++i)
        EXPECT_TRUE (sparkformula::sameSpark (editor().particles[i], sparkformula::step (frozen[i]))) << "spark " << i;
}

TEST_F (FrameTimer, EachHeldNoteDrawsItsCountThenSevenPerSparkInSnapshotOrder)
{
    h.processor.colourMode = 1;
    pressNote (h.processor, 67, 90);
    pressNote (h.processor, 61, 127);
    pressNote (h.processor, 70);
    releaseNote (h.processor, 70); // fading: throws nothing

    for (const auto seed : { 1, 77, 31337, 9 })
    {
        editor().particles.clear();
        editor().random.setSeed (seed);
        tick();

        juce::Random reference (seed);
        std::vector<Particle> expected;
        const auto keyboardWidth = 1100.0f - 24.0f;

        for (const auto& [note, velocity] : { std::pair { 61, 127 }, std::pair { 67, 90 } })
        {
            const auto v = (float) velocity / 127.0f;
            const auto count = v * 0.8f > reference.nextFloat() ? 2 : 1;
            const auto colour = KeyprismEditor::noteColour (1, note, KeyprismProcessor::pitchClassHues[(size_t) (note % 12)], 1.0f);
            const auto x = KeyprismEditor::keyCentreX (note, 12.0f, keyboardWidth);
            const auto y = 392.0f - 384.0f * v;

            for (int i = 0; i < count; ++i)
                expected.push_back (sparkformula::step (sparkformula::spawn (reference, x, y, v, colour)));
        }

        ASSERT_EQ (editor().particles.size(), expected.size()) << "seed " << seed;

        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_TRUE (sparkformula::sameSpark (editor().particles[i], expected[i])) << "seed " << seed << " spark " << i;

        EXPECT_TRUE (sparkformula::sameState (editor().random, reference)) << "seed " << seed;
    }
}

TEST_F (FrameTimer, TheCapIsTestedOncePerNoteAndEveryNoteStillDrawsItsCount)
{
    pressNote (h.processor, 60);
    pressNote (h.processor, 72);

    Particle still;
    still.y = 300.0f;
    still.life = 1.0f;
    editor().particles.assign (1500, still);
    editor().random.setSeed (2024);
    tick();

    juce::Random reference (2024);
    const auto firstCount = 0.8f > reference.nextFloat() ? 2 : 1;

    for (int i = 0; i < 7 * firstCount; ++i)
        reference.nextFloat();

    reference.nextFloat(); // note 72's count, drawn although the cap stops its sparks

    EXPECT_EQ (editor().particles.size(), 1500u + (size_t) firstCount);
    EXPECT_TRUE (sparkformula::sameState (editor().random, reference));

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

    h.editor.reset();
    pressNote (h.processor, 62);
    releaseNote (h.processor, 62);
    pressNote (h.processor, 64); // nothing fades while no editor is open

    h.editor = std::make_unique<KeyprismEditor> (h.processor);
    h.editor->stopTimer();
    tick();

    EXPECT_EQ (snapshotText(), "64h 60f 62f");
    const auto& s = editor().noteSnapshot;
    ASSERT_EQ (s.size(), 3u);
    EXPECT_NEAR (s[1].brightness, 1.0f - 0.36f, 1.0e-4f);
    EXPECT_FLOAT_EQ (s[2].brightness, 1.0f);

    int ticks = 1;

    while (countInSnapshot (60) > 0 && ticks < 200)
    {
        tick();
        ++ticks;
    }

    EXPECT_EQ (ticks, 55) << "0.64 lasts 54 snapshots";
    tick (84 - ticks);
    EXPECT_EQ (countInSnapshot (62), 1);
    tick();
    EXPECT_EQ (countInSnapshot (62), 0);
    EXPECT_TRUE (fading().empty());
}
