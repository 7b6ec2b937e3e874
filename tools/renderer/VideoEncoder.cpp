#include "VideoEncoder.h"

namespace
{
/** A number as ffmpeg reads it: plain decimals, no exponent, no trailing zeros. */
std::string decimal (double value)
{
    auto text = juce::String (value, 6);

    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");

    return text.toStdString();
}

std::string fileUrl (const juce::File& file) { return "file:" + file.getFullPathName().toStdString(); }

/** The last lines ffmpeg wrote: where it says what went wrong. */
juce::String tailOf (const juce::File& file, int maxLines)
{
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());
    lines.removeEmptyStrings();
    lines.removeRange (0, lines.size() - maxLines);
    return lines.joinIntoString ("\n  ");
}
} // namespace

VideoEncoder::~VideoEncoder() { encoder.kill(); }

juce::String VideoEncoder::rawPixelFormat (juce::Image::PixelFormat format)
{
    juce::Image probe (format, 1, 1, true, juce::SoftwareImageType());
    probe.setPixelAt (0, 0, juce::Colour ((juce::uint8) 1, (juce::uint8) 2, (juce::uint8) 3, (juce::uint8) 255));
    const juce::Image::BitmapData data (probe, juce::Image::BitmapData::readOnly);
    const auto* bytes = data.getPixelPointer (0, 0);

    juce::String order;

    for (int i = 0; i < data.pixelStride; ++i)
        order << (bytes[i] == 1 ? "r" : bytes[i] == 2 ? "g"
                                    : bytes[i] == 3   ? "b"
                                                      : "a");

    if (order == "rgb" || order == "bgr")
        return order + "24";

    return order; // bgra, rgba, argb or abgr
}

std::vector<std::string> VideoEncoder::commandLine (const Settings& settings, const juce::String& pixelFormat, const juce::File& output)
{
    const auto hasAudio = settings.audio != juce::File();
    std::vector<std::string> args { program, "-hide_banner", "-nostats", "-loglevel", "warning", "-y" };
    const auto add = [&args] (std::initializer_list<std::string> more)
    { args.insert (args.end(), more); };

    add ({ "-f", "rawvideo", "-pix_fmt", pixelFormat.toStdString(),
           "-video_size", std::to_string (settings.width) + "x" + std::to_string (settings.height),
           "-framerate", decimal (settings.fps), "-i", "pipe:0" });

    // Seeking the input keeps time 0 of the audio at time 0 of the song; the video is as long
    // as its frames, and the audio is cut to that.
    if (hasAudio)
        add ({ "-ss", decimal (settings.startSeconds), "-t", decimal (settings.numFrames / settings.fps),
               "-i", fileUrl (settings.audio) });

    add ({ "-map", "0:v:0" });

    if (hasAudio)
        add ({ "-map", "1:a:0" });

    // Every frame in, every frame out, none dropped or repeated; BT.709 as HD players expect,
    // and tagged so that they know.
    add ({ "-fps_mode", "passthrough",
           "-vf", "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p",
           "-c:v", "libx264", "-preset", "medium", "-crf", "20", "-pix_fmt", "yuv420p",
           "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv" });

    if (hasAudio)
        add ({ "-c:a", "aac", "-b:a", "192k" });

    // The index up front, so that a browser starts playing before the whole file has arrived.
    add ({ "-movflags", "+faststart", "-f", "mp4", fileUrl (output) });
    return args;
}

juce::String VideoEncoder::start (const Settings& settings)
{
    current = settings;
    partial = std::make_unique<juce::TemporaryFile> (settings.file, juce::TemporaryFile::useHiddenFile);
    log = std::make_unique<juce::TemporaryFile> (".log");

    // Proves that the folder takes a file before any frame is rendered; ffmpeg would only find
    // out once it has the first frame.
    if (! partial->getFile().replaceWithText ({}))
        return "cannot write into " + settings.file.getParentDirectory().getFullPathName();

    const auto error = encoder.start (commandLine (settings, rawPixelFormat (settings.pixelFormat), partial->getFile()),
                                      log->getFile().getFullPathName().toStdString());

    if (encoder.wasNotFound())
        return "cannot start the video encoder: " + juce::String (program) + " is not on the PATH; install it (on Debian: apt-get install ffmpeg)";

    if (! error.empty())
        return "cannot start the video encoder " + juce::String (program) + ": " + juce::String (error);

    running = true;
    return {};
}

juce::String VideoEncoder::addFrame (const juce::Image& frame)
{
    jassert (running && frame.getFormat() == current.pixelFormat && frame.getWidth() == current.width && frame.getHeight() == current.height);

    const juce::Image::BitmapData data (frame, juce::Image::BitmapData::readOnly);
    const auto rowBytes = (size_t) (data.width * data.pixelStride);
    auto ok = true;

    if ((size_t) data.lineStride == rowBytes)
        ok = encoder.write (data.getLinePointer (0), rowBytes * (size_t) data.height);
    else
        for (int y = 0; y < data.height && ok; ++y)
            ok = encoder.write (data.getLinePointer (y), rowBytes);

    if (ok)
        return {};

    running = false;
    return describeFailure (encoder.finish());
}

juce::String VideoEncoder::finish()
{
    running = false;

    if (const auto exit = encoder.finish(); ! exit.normal || exit.code != 0)
        return describeFailure (exit);

    if (! partial->overwriteTargetFileWithTemporary())
        return "cannot move the video into place at " + current.file.getFullPathName();

    return {};
}

juce::String VideoEncoder::describeFailure (const PipedProcess::Exit& exit) const
{
    const auto how = ! exit.normal    ? "was killed by signal " + juce::String (exit.code)
                     : exit.code == 0 ? juce::String ("stopped before the last frame (exit code 0)")
                                      : "failed (exit code " + juce::String (exit.code) + ")";
    const auto said = tailOf (log->getFile(), 8);
    return "the video encoder " + juce::String (program) + " " + how + (said.isEmpty() ? juce::String() : ":\n  " + said);
}
