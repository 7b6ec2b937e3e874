#pragma once

#include "PipedProcess.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <string>
#include <vector>

/** Encodes the rendered frames as an H.264 MP4 (yuv420p, BT.709) through the ffmpeg program,
    which reads them as raw pixels from a pipe; with an audio file it muxes that in as AAC. The
    video is written under a hidden name beside the requested file and moved there only when
    ffmpeg has finished without an error, so a failed or interrupted encode never leaves a
    partial file under the requested name. */
class VideoEncoder
{
public:
    struct Settings
    {
        juce::File file;
        juce::File audio; // none: a video without sound
        int width = 0;
        int height = 0;
        double fps = 30.0;
        double startSeconds = 0.0; // the moment of the audio that the first frame shows
        int numFrames = 0;         // the audio is cut to their length
        juce::Image::PixelFormat pixelFormat = juce::Image::RGB;
    };

    static constexpr const char* program = "ffmpeg";

    VideoEncoder() = default;
    ~VideoEncoder(); // an encoder still running is killed, and its partial file removed

    /** Starts the encoder; returns an error message, or an empty string. */
    juce::String start (const Settings& settings);

    /** Sends the next frame, of the size and format given to start; returns an error message,
        or an empty string. */
    juce::String addFrame (const juce::Image& frame);

    /** Waits for the encoder to finish, then moves the video into place; returns an error
        message, or an empty string. */
    juce::String finish();

    /** ffmpeg's name for the byte order of a JUCE software image's pixels, read off one
        pixel: JUCE's order differs between platforms. */
    static juce::String rawPixelFormat (juce::Image::PixelFormat format);

    /** The whole command line; every path is given with the file: protocol, so that nothing
        a user names is read as another of ffmpeg's protocols. */
    static std::vector<std::string> commandLine (const Settings& settings, const juce::String& pixelFormat, const juce::File& output);

private:
    juce::String describeFailure (const PipedProcess::Exit& exit) const;

    Settings current;
    std::unique_ptr<juce::TemporaryFile> partial, log;
    PipedProcess encoder; // declared last, so it ends before its files are removed
    bool running = false;
};
