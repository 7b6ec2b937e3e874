#include "EditorTestSupport.h"
#include "ImageTestSupport.h"
#include "SongTimeline.h"

#include <gtest/gtest.h>

#include <array>

// The renderer counts bars as a host's ruler does, across changes of meter: every frame of the
// chord view names the bar it stands in.
namespace
{
/** The chord view's position label, "BAR " and the bar under the playhead, at 1100 x 520. */
const juce::Rectangle<int> barLabel { 168, 404, 60, 16 };

/** Four bars each of 4/4, 3/4 and 6/8 at 120 bpm, a quarter note every 0.5 s; the downbeats of
    bars 1 to 12, and the song's end. */
constexpr std::array<double, 13> downbeats { 0.0, 2.0, 4.0, 6.0, 8.0, 9.5, 11.0, 12.5, 14.0, 15.5, 17.0, 18.5, 20.0 };

struct Meter
{
    double ppq;
    int numerator, denominator;
};

juce::File writeSong (const juce::File& folder, std::initializer_list<Meter> meters = { { 0.0, 4, 4 }, { 16.0, 3, 4 }, { 28.0, 6, 8 } })
{
    constexpr double tick = 480.0; // ticks per quarter
    juce::MidiMessageSequence conductor, notes;
    conductor.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);

    for (const auto& m : meters)
        conductor.addEvent (juce::MidiMessage::timeSignatureMetaEvent (m.numerator, m.denominator), m.ppq * tick);

    notes.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0);
    notes.addEvent (juce::MidiMessage::noteOff (1, 60), 40.0 * tick);

    juce::MidiFile file;
    file.setTicksPerQuarterNote ((int) tick);
    file.addTrack (conductor);
    file.addTrack (notes);

    // FileOutputStream appends to a file that is there.
    const auto midi = folder.getChildFile ("meters.mid");
    midi.deleteFile();
    juce::FileOutputStream out (midi);
    EXPECT_TRUE (out.openedOk() && file.writeTo (out, 1));
    return midi;
}

juce::Image labelOf (const juce::Image& frame) { return frame.getClippedImage (barLabel).convertedToFormat (juce::Image::ARGB); }
} // namespace

TEST (RendererBars, EveryFrameNamesTheBarAHostsRulerShowsThroughChangesOfMeter)
{
    const auto folder = juce::File::createTempFile ("keyprism-render-bars");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto midi = writeSong (folder);
    const auto frames = folder.getChildFile ("frames");

    // Two frames a second from 0 to 19.5 s: every downbeat is a frame.
    juce::ChildProcess renderer;
    ASSERT_TRUE (renderer.start (juce::StringArray { KEYPRISM_TEST_RENDER, "--midi", midi.getFullPathName(), "--view", "chord",
                                                     "--start", "0", "--end", "19.5", "--fps", "2", "--out",
                                                     frames.getFullPathName() }));
    const auto output = renderer.readAllProcessOutput();
    ASSERT_TRUE (renderer.waitForProcessToFinish (120000)) << output;
    ASSERT_EQ (renderer.getExitCode(), 0u) << output;

    // Each bar's label as the chord view draws it with the playhead anywhere in that bar.
    editortest::EditorHarness h;
    h.editor->stopTimer();
    editortest::click (h.editor->viewButton);
    std::array<juce::Image, 13> labels;

    for (int bar = 1; bar <= 12; ++bar)
    {
        h.processor.currentBar.store (bar + 0.25);
        labels[(size_t) bar] = labelOf (imagetest::paintComponent (*h.editor));
    }

    ASSERT_GT (imagetest::countDifferentPixels (labels[4], labels[5]), 5) << "the labels of bars 4 and 5 look alike";

    for (int frame = 0; frame < 40; ++frame)
    {
        const auto seconds = frame / 2.0;
        int bar = 1;

        while (downbeats[(size_t) bar] <= seconds)
            ++bar;

        const auto image = juce::ImageFileFormat::loadFrom (frames.getChildFile ("frame-" + juce::String (frame).paddedLeft ('0', 5) + ".png"));
        ASSERT_TRUE (image.isValid()) << "frame " << frame;
        EXPECT_EQ (imagetest::countDifferentPixels (labelOf (image), labels[(size_t) bar]), 0) << "at " << seconds << " s, bar " << bar;
    }

    folder.deleteRecursively();
}

// The play head of the tools counts bars through the file's time signatures, a change in the
// middle of a bar starting a new one, as a host's ruler does.
TEST (RendererBars, TheSongsPlayHeadCountsBarsThroughChangesOfMeter)
{
    const auto folder = juce::File::createTempFile ("keyprism-song-bars");
    ASSERT_TRUE (folder.createDirectory().wasOk());

    struct Case
    {
        double ppq;
        juce::int64 barCount;
        double lastBarStart;
    };

    const auto check = [&] (std::initializer_list<Meter> meters, std::initializer_list<Case> cases)
    {
        SongTimeline song;
        ASSERT_EQ (song.load (writeSong (folder, meters)), juce::String());

        for (const auto& c : cases)
        {
            const auto position = song.positionAt (song.secondsAt (c.ppq), 48000.0);
            EXPECT_EQ (position.getBarCount().orFallback (-1), c.barCount) << "ppq " << c.ppq;
            EXPECT_DOUBLE_EQ (position.getPpqPositionOfLastBarStart().orFallback (-1.0), c.lastBarStart) << "ppq " << c.ppq;
        }
    };

    // 4/4, then 3/4 from ppq 16, then 6/8 (bars of 3 quarters) from ppq 28.
    check ({ { 0.0, 4, 4 }, { 16.0, 3, 4 }, { 28.0, 6, 8 } },
           { { 0.0, 0, 0.0 }, { 15.5, 3, 12.0 }, { 16.0, 4, 16.0 }, { 18.9, 4, 16.0 }, { 19.0, 5, 19.0 }, { 28.0, 8, 28.0 }, { 32.5, 9, 31.0 } });

    // 3/4 from ppq 18, half-way through the fifth bar of 4/4: that bar is cut short.
    check ({ { 0.0, 4, 4 }, { 18.0, 3, 4 } }, { { 17.0, 4, 16.0 }, { 18.0, 5, 18.0 }, { 20.5, 5, 18.0 }, { 21.0, 6, 21.0 } });

    // No time signature: 4/4.
    check ({}, { { 9.0, 2, 8.0 } });

    folder.deleteRecursively();
}
