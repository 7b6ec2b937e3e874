#include "EditorTestSupport.h"
#include "ImageTestSupport.h"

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

juce::File writeSong (const juce::File& folder)
{
    constexpr double tick = 480.0; // ticks per quarter
    juce::MidiMessageSequence conductor, notes;
    conductor.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
    conductor.addEvent (juce::MidiMessage::timeSignatureMetaEvent (4, 4), 0.0);
    conductor.addEvent (juce::MidiMessage::timeSignatureMetaEvent (3, 4), 16.0 * tick);
    conductor.addEvent (juce::MidiMessage::timeSignatureMetaEvent (6, 8), 28.0 * tick);
    notes.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0);
    notes.addEvent (juce::MidiMessage::noteOff (1, 60), 40.0 * tick);

    juce::MidiFile file;
    file.setTicksPerQuarterNote ((int) tick);
    file.addTrack (conductor);
    file.addTrack (notes);

    const auto midi = folder.getChildFile ("meters.mid");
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
