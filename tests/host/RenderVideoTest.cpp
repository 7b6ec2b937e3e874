#include "KeyboardPixels.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

// The renderer's video as a user gets it: the real keyprism-render on the demo song, the video
// read back by Debian's ffprobe and ffmpeg, compared with the PNG frames of the same run.
namespace
{
const juce::File renderer { KEYPRISM_TEST_RENDER };
const juce::File demoMidi { KEYPRISM_TEST_DEMO_MIDI };
const juce::File demoState { KEYPRISM_TEST_DEMO_STATE };

// 0.5 s to 3.5 s at 10 fps: 31 frames, 3.1 s of video; frame 7 shows 1.2 s.
const juce::StringArray demoRange { "--start", "0.5", "--end", "3.5", "--fps", "10" };
constexpr int demoFrames = 31;
constexpr double demoVideoSeconds = 3.1;
constexpr int chordFrame = 7;

struct Finished
{
    int exitCode = -1;
    juce::String output; // stdout and stderr together
};

Finished run (const juce::StringArray& command, int streams = juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr)
{
    juce::ChildProcess process;

    if (! process.start (command, streams))
        return { -1, "cannot start " + command[0] };

    const auto output = process.readAllProcessOutput();

    if (! process.waitForProcessToFinish (300000))
        return { -1, command[0] + " did not finish: " + output };

    return { (int) process.getExitCode(), output };
}

Finished render (const juce::StringArray& options)
{
    juce::StringArray command { renderer.getFullPathName(), "--midi", demoMidi.getFullPathName(), "--state", demoState.getFullPathName() };
    command.addArray (demoRange);
    command.addArray (options);
    return run (command);
}

/** What ffprobe reports of one stream ("v:0", "a:0"), every frame counted by decoding it. */
juce::StringPairArray probe (const juce::File& video, const juce::String& stream)
{
    const auto result = run ({ "ffprobe", "-v", "error", "-select_streams", stream, "-count_frames", "-show_entries",
                               "stream=codec_name,pix_fmt,width,height,nb_read_frames,duration", "-of",
                               "default=noprint_wrappers=1", video.getFullPathName() },
                             juce::ChildProcess::wantStdOut);
    juce::StringPairArray fields;

    for (const auto& line : juce::StringArray::fromLines (result.output))
        if (line.containsChar ('='))
            fields.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));

    return fields;
}

juce::Image decodeFrame (const juce::File& video, int index, const juce::File& folder)
{
    const auto png = folder.getChildFile ("decoded-" + juce::String (index) + ".png");
    const auto result = run ({ "ffmpeg", "-v", "error", "-y", "-i", video.getFullPathName(), "-vf",
                               "select=eq(n\\," + juce::String (index) + ")", "-fps_mode", "passthrough", "-frames:v", "1",
                               png.getFullPathName() });
    EXPECT_EQ (result.exitCode, 0) << result.output;
    return juce::ImageFileFormat::loadFrom (png);
}

/** The audio track decoded to 8 kHz mono 16-bit samples. */
std::vector<juce::int16> decodeAudio (const juce::File& video, const juce::File& folder)
{
    const auto raw = folder.getChildFile ("decoded.s16");
    const auto result = run ({ "ffmpeg", "-v", "error", "-y", "-i", video.getFullPathName(), "-map", "0:a:0", "-ac", "1",
                               "-ar", "8000", "-f", "s16le", raw.getFullPathName() });
    EXPECT_EQ (result.exitCode, 0) << result.output;

    juce::MemoryBlock data;
    raw.loadFileAsData (data);
    std::vector<juce::int16> samples (data.getSize() / 2);
    std::memcpy (samples.data(), data.getData(), samples.size() * 2);
    return samples;
}

/** Colour channel differences between two pictures of one size: their mean, and the value that
    99 % of them stay within. Lossy coding moves most values by a few steps and smears the
    colour of sharp edges, so the mean alone would hide a frame shifted by one. */
struct Difference
{
    double mean = 1000.0;
    int percentile99 = 1000;
};

Difference compare (const juce::Image& a, const juce::Image& b)
{
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
        return {};

    std::vector<int> counts (256, 0);
    double sum = 0.0;
    int total = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);

            for (const auto d : { std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()), std::abs (p.getBlue() - q.getBlue()) })
            {
                ++counts[(size_t) d];
                sum += d;
                ++total;
            }
        }

    Difference result { sum / total, 255 };

    for (int value = 0, seen = 0; value < 256; ++value)
    {
        seen += counts[(size_t) value];

        if (seen * 100 >= total * 99)
        {
            result.percentile99 = value;
            break;
        }
    }

    return result;
}

// Measured on the demo: a frame against its own PNG, mean 2.5 and 99 % within 12 to 14; against
// the PNG of the frame before or after it, 99 % within 45 and 62.
constexpr double sameFrameMean = 4.0;
constexpr int sameFramePercentile99 = 24;

testing::AssertionResult isSameFrame (const Difference& d)
{
    if (d.mean <= sameFrameMean && d.percentile99 <= sameFramePercentile99)
        return testing::AssertionSuccess() << "mean " << d.mean << ", 99 % within " << d.percentile99;

    return testing::AssertionFailure() << "mean " << d.mean << ", 99 % within " << d.percentile99;
}

/** A tone of 440 Hz from `from` to `to` seconds, in silence, as a WAV file `length` seconds long. */
juce::File writeTone (const juce::File& folder, double from, double to, double length)
{
    const auto wav = folder.getChildFile ("mix.wav");
    const auto expression = "if(between(t\\," + juce::String (from) + "\\," + juce::String (to) + ")\\,0.5*sin(2*PI*440*t)\\,0)";
    const auto result = run ({ "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                               "aevalsrc=" + expression + ":s=48000:d=" + juce::String (length), wav.getFullPathName() });
    EXPECT_EQ (result.exitCode, 0) << result.output;
    return wav;
}

/** Every file and folder below the folder, sorted, in one line. */
std::string namesIn (const juce::File& folder)
{
    juce::StringArray names;

    // Hidden files too: a partial video is written under a hidden name.
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true))
        names.add (f.getRelativePathFrom (folder));

    names.sort (false);
    return names.joinIntoString (" ").toStdString();
}

class RenderVideo : public testing::Test
{
protected:
    void SetUp() override
    {
        // Tests run side by side in processes of their own; each gets a folder of its own.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("keyprism-render-video-" + juce::Uuid().toString());
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File folder;
};

TEST_F (RenderVideo, HoldsEveryFrameAsRenderedWithTheMixInTime)
{
    // The mix sounds from 1.0 s to 1.5 s of song time and lasts longer than the render.
    const auto mix = writeTone (folder, 1.0, 1.5, 10.0);
    const auto frames = folder.getChildFile ("frames");
    const auto video = folder.getChildFile ("out").getChildFile ("demo.mp4");
    ASSERT_TRUE (video.getParentDirectory().createDirectory()); // the renderer makes no folder for a video

    const auto result = render ({ "--out", frames.getFullPathName(), "--video", video.getFullPathName(), "--audio", mix.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE (result.output.contains ("video:         " + video.getFullPathName())) << result.output;

    const auto picture = probe (video, "v:0");
    EXPECT_EQ (picture["codec_name"].toStdString(), "h264");
    EXPECT_EQ (picture["pix_fmt"].toStdString(), "yuv420p");
    EXPECT_EQ (picture["width"].getIntValue(), 1100);
    EXPECT_EQ (picture["height"].getIntValue(), 520);
    EXPECT_EQ (picture["nb_read_frames"].getIntValue(), demoFrames) << "one video frame per rendered frame";

    // The audio is cut to the video's length.
    const auto sound = probe (video, "a:0");
    EXPECT_EQ (sound["codec_name"].toStdString(), "aac");
    EXPECT_NEAR (sound["duration"].getDoubleValue(), demoVideoSeconds, 0.05);

    // Time 0 of the mix is time 0 of the song, so with --start 0.5 its tone sounds from 0.5 s
    // to 1.0 s of the video.
    const auto samples = decodeAudio (video, folder);
    const auto loud = [] (juce::int16 s)
    { return std::abs ((int) s) > 6000; };
    const auto first = std::find_if (samples.begin(), samples.end(), loud);
    const auto last = std::find_if (samples.rbegin(), samples.rend(), loud);
    ASSERT_NE (first, samples.end()) << "the video's audio is silent";
    EXPECT_NEAR ((double) std::distance (samples.begin(), first) / 8000.0, 0.5, 0.03);
    EXPECT_NEAR ((double) std::distance (last, samples.rend()) / 8000.0, 1.0, 0.03);

    // The decoded frame is the PNG of the same frame, within lossy coding, and not its
    // neighbour's: no frame was dropped, repeated or shifted.
    const auto decoded = decodeFrame (video, chordFrame, folder);
    const auto png = [&] (int index)
    { return juce::ImageFileFormat::loadFrom (frames.getChildFile ("frame-" + juce::String (index).paddedLeft ('0', 5) + ".png")); };
    EXPECT_TRUE (isSameFrame (compare (decoded, png (chordFrame))));
    EXPECT_FALSE (isSameFrame (compare (decoded, png (chordFrame - 1))));
    EXPECT_FALSE (isSameFrame (compare (decoded, png (chordFrame + 1))));

    for (const auto note : hosttest::demoChordNotes)
        EXPECT_TRUE (hosttest::keyIsLit (decoded, note)) << "held key " << note << " is not lit in the video";

    for (const auto note : hosttest::demoUnplayedNotes)
        EXPECT_TRUE (hosttest::keyIsUnlit (decoded, note)) << "key " << note << " is lit in the video";
}

TEST_F (RenderVideo, WithoutOutWritesOnlyTheVideoAndAShortMixKeepsItsLength)
{
    // A mix of 2 s, taken from 0.5 s: 1.5 s of sound in a video of 3.1 s.
    const auto mix = writeTone (folder, 0.0, 2.0, 2.0);
    const auto video = folder.getChildFile ("demo.mp4");

    const auto result = render ({ "--video", video.getFullPathName(), "--audio", mix.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    EXPECT_EQ (namesIn (folder), "demo.mp4 mix.wav") << "no PNG file, no partial video";
    EXPECT_EQ (probe (video, "v:0")["nb_read_frames"].getIntValue(), demoFrames);
    EXPECT_NEAR (probe (video, "a:0")["duration"].getDoubleValue(), 1.5, 0.05);
}

/** Runs the renderer with PATH set to the given value for it. */
Finished renderWithPath (const juce::String& path, const juce::StringArray& options)
{
    const auto saved = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    setenv ("PATH", path.toRawUTF8(), 1);
    const auto result = render (options);
    setenv ("PATH", saved.toRawUTF8(), 1);
    return result;
}

TEST_F (RenderVideo, MissingEncoderIsNamedAndLeavesNoFile)
{
    const auto emptyBin = folder.getChildFile ("bin");
    ASSERT_TRUE (emptyBin.createDirectory());
    const auto out = folder.getChildFile ("out");
    ASSERT_TRUE (out.createDirectory()); // the renderer makes no folder for a video

    const auto result = renderWithPath (emptyBin.getFullPathName(), { "--video", out.getChildFile ("demo.mp4").getFullPathName() });

    EXPECT_EQ (result.exitCode, 1) << result.output;
    EXPECT_TRUE (result.output.contains ("keyprism-render: error: cannot start the video encoder: ffmpeg is not on the PATH")) << result.output;
    EXPECT_EQ (namesIn (folder), "bin out") << "nothing is left beside the video's folder";
    EXPECT_EQ (namesIn (out), "") << "the video's folder stays empty";
}

// Encoders that fail in the ways a real one can: at once with a message, after taking some
// frames, or killed, and the last two after writing part of their output. Each run also writes PNG frames; none of them, and no part of the video,
// may stay, and a video already standing under the requested name must be kept as it was.
TEST_F (RenderVideo, FailingEncoderKeepsTheEarlierVideoAndRemovesTheFrames)
{
    struct Case
    {
        const char* script;
        const char* message;
    };

    const Case cases[] = {
        { "echo 'fake encoder: No space left on device' >&2; exit 3",
          "the video encoder ffmpeg failed (exit code 3):\n  fake encoder: No space left on device" },
        { "head -c 4000000 > /dev/null; exit 0", "the video encoder ffmpeg stopped before the last frame (exit code 0)" },
        { "head -c 4000000 > /dev/null; kill -9 $$", "the video encoder ffmpeg was killed by signal 9" },
        // These write part of a video where they were told to, the last argument, first.
        { "eval out=\\${$#}; head -c 4000000 > /dev/null; printf 'part of a video' > \"${out#file:}\"; exit 3",
          "the video encoder ffmpeg failed (exit code 3)" },
        { "eval out=\\${$#}; head -c 4000000 > /dev/null; printf 'part of a video' > \"${out#file:}\"; kill -9 $$",
          "the video encoder ffmpeg was killed by signal 9" },
    };

    const auto bin = folder.getChildFile ("bin");
    const auto frames = folder.getChildFile ("frames");
    const auto video = folder.getChildFile ("demo.mp4");
    ASSERT_TRUE (bin.createDirectory());
    const auto path = bin.getFullPathName() + ":" + juce::SystemStats::getEnvironmentVariable ("PATH", {});

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.script);
        const auto fake = bin.getChildFile ("ffmpeg");
        ASSERT_TRUE (fake.replaceWithText ("#!/bin/sh\n" + juce::String (c.script) + "\n", false, false, "\n"));
        ASSERT_TRUE (fake.setExecutePermission (true));
        ASSERT_TRUE (video.replaceWithText ("the earlier video"));

        const auto result = renderWithPath (path, { "--out", frames.getFullPathName(), "--video", video.getFullPathName() });

        EXPECT_EQ (result.exitCode, 1) << result.output;
        EXPECT_TRUE (result.output.contains ("keyprism-render: error: " + juce::String (c.message))) << result.output;
        EXPECT_EQ (video.loadFileAsString().toStdString(), "the earlier video");
        EXPECT_EQ (namesIn (frames), "") << "frames of the failed run are left";
        EXPECT_EQ (namesIn (folder), "bin bin/ffmpeg demo.mp4 frames");
    }
}
} // namespace
