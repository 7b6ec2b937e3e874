#include "HostTestSupport.h"

namespace
{
/** The chord view's position label, "BAR " and the bar under the playhead, at 1100 x 520 with
    the panel closed: nothing else is drawn there when the list is empty. */
juce::Image barLabelOf (const juce::Image& frame) { return frame.getClippedImage ({ 168, 404, 60, 16 }); }

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}
} // namespace

// The demo starts with 4/4 at 96 bpm, a bar every 2.5 s: bar 3 starts at 5.0 s. Frames at 4 fps
// from 3.75 s: frame 0 in the middle of bar 2, frame 4 at 4.75 s near its end, frame 5 exactly
// on bar 3's downbeat and frame 10 in the middle of bar 3.
TEST (Renderer, AFrameOnADownbeatShowsTheBarThatStartsThere)
{
    const auto out = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("keyprism-render-downbeat", "");

    juce::ChildProcess renderer;
    ASSERT_TRUE (renderer.start (juce::StringArray { KEYPRISM_TEST_RENDER, "--midi", hosttest::demoMidiFile().getFullPathName(),
                                                     "--out", out.getFullPathName(), "--view", "chord", "--fps", "4",
                                                     "--start", "3.75", "--end", "6.25" }));
    const auto output = renderer.readAllProcessOutput();
    ASSERT_TRUE (renderer.waitForProcessToFinish (120000)) << output;
    ASSERT_EQ (renderer.getExitCode(), 0u) << output;

    std::vector<juce::Image> labels;

    for (const auto frame : { 0, 4, 5, 10 })
    {
        const auto image = juce::ImageFileFormat::loadFrom (out.getChildFile ("frame-" + juce::String (frame).paddedLeft ('0', 5) + ".png"));
        ASSERT_TRUE (image.isValid()) << "frame " << frame << ": " << output;
        labels.push_back (barLabelOf (image));
    }

    out.deleteRecursively();

    EXPECT_TRUE (samePixels (labels[0], labels[1])) << "4.75 s is still bar 2";
    EXPECT_FALSE (samePixels (labels[1], labels[3])) << "bars 2 and 3 are labelled alike";
    EXPECT_TRUE (samePixels (labels[2], labels[3])) << "the downbeat frame does not name bar 3";
}
