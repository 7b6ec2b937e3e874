// A minimal live host: loads the built Keyprism.vst3 through JUCE's VST3 hosting, plays a MIDI
// file into it in real time and shows the plug-in's own editor in a window. With --capture it
// grabs the window's real pixels from the X server after a while, writes them as a PNG and quits.
// With --instances N it runs N instances at once, each with its window and player, as N tracks would.
// With --no-window it plays with no editor open, which is what a session costs without the picture.
//
// Exit codes: 0 done, 1 failed, 2 bad arguments.

#include "BundleHost.h"
#include "CommandLine.h"
#include "EditorWindow.h"
#include "HostedState.h"
#include "WindowGrab.h"

#include "processor/KeyprismProcessor.h"

#include <cmath>
#include <functional>
#include <iostream>
#include <vector>

#ifndef KEYPRISM_DEFAULT_BUNDLE
#define KEYPRISM_DEFAULT_BUNDLE ""
#endif

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

struct Options
{
    juce::File bundle;
    juce::File midiFile;
    juce::File stateFile;
    std::optional<double> durationSeconds;
    std::optional<double> captureSeconds;
    juce::File captureFile;
    std::optional<double> instances;
    bool window = true;
};

/** Reads the command line. Nothing when the host should go on; otherwise the exit code to end
    with, the usage or the error already printed. */
std::optional<int> parse (const juce::StringArray& args, Options& options)
{
    using commandline::Parser;
    options.bundle = commandline::fileFromArgument (KEYPRISM_DEFAULT_BUNDLE);
    options.captureFile = commandline::fileFromArgument ("keyprism-capture.png");

    Parser parser ("keyprism-livehost", "--midi <file.mid> [options]");
    parser.option ("--bundle", "PATH", "the Keyprism.vst3 to load (default: the one this build made)", Parser::file (options.bundle, "a path"));
    parser.option ("--midi", "FILE", "Standard MIDI File to play in real time (required)", Parser::file (options.midiFile), true);
    parser.option ("--state", "FILE", "a saved plug-in state to restore before playing", Parser::file (options.stateFile));
    parser.option ("--duration", "SECONDS", "quit after this long (default: the song plus 2 s)",
                   Parser::positive (options.durationSeconds, "seconds above 0"));
    parser.option ("--capture", "SECONDS", "after this long, write the editor's on-screen pixels and quit",
                   Parser::positive (options.captureSeconds, "seconds above 0"));
    parser.option ("--capture-out", "FILE", "where the capture goes (default keyprism-capture.png)", Parser::file (options.captureFile));
    parser.option ("--instances", "N", "run N instances side by side, each with its window and its player (default 1); the capture is of the first",
                   Parser::positive (options.instances, "a count above 0"));
    parser.flag ("--no-window", "play with no editor open (not with --capture)", [&options]
                 { options.window = false; });
    auto result = parser.parse (args);

    if (! result && options.instances && (! juce::exactlyEqual (*options.instances, std::floor (*options.instances)) || *options.instances > 16.0))
    {
        std::cerr << "keyprism-livehost: error: --instances takes a whole number from 1 to 16\n";
        return 2;
    }

    if (! result && ! options.window && options.captureSeconds)
    {
        std::cerr << "keyprism-livehost: error: --capture and --no-window do not go together\n";
        return 2;
    }

    return result;
}

int fail (const juce::String& message)
{
    std::cerr << "keyprism-livehost: error: " << message << "\n";
    return 1;
}

/** Writes the editor's on-screen pixels as a PNG; the exit code. */
int capture (juce::AudioProcessorEditor& editor, const juce::File& file, double seconds, int blocks)
{
    juce::String error;
    const auto image = hosting::grabOnScreenPixels (editor, error);

    if (! image.isValid())
        return fail ("capture failed: " + error);

    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;

    if (! out.openedOk() || ! png.writeImageToStream (image, out))
        return fail ("cannot write " + file.getFullPathName());

    std::cout << "captured " << image.getWidth() << "x" << image.getHeight() << " pixels after "
              << juce::String (seconds, 2) << " s (" << commandline::count (blocks, "block", "blocks") << ") to " << file.getFullPathName() << "\n";
    return 0;
}

/** The song and the state a run plays, read and checked before anything opens. */
struct Inputs
{
    SongTimeline song;
    juce::MemoryBlock state; // empty without --state
};

/** Reads the files the options name; an error message, or an empty string. */
juce::String readInputs (const Options& options, Inputs& inputs)
{
    if (const auto error = inputs.song.load (options.midiFile); error.isNotEmpty())
        return error;

    if (options.stateFile == juce::File())
        return {};

    if (options.stateFile.isDirectory())
        return options.stateFile.getFullPathName() + " is a folder, not a saved state";

    if (! options.stateFile.loadFileAsData (inputs.state))
        return "cannot read state file " + options.stateFile.getFullPathName();

    // The plug-in would ignore a blob it cannot read and play with an empty list; the same
    // reader as the plug-in's, as the renderer asks, says so first.
    if (! KeyprismProcessor::readStateBlob (inputs.state.getData(), (int) inputs.state.getSize()).has_value())
        return "not a saved Keyprism state: " + options.stateFile.getFullPathName();

    return {};
}

int run (const Options& options, const Inputs& inputs)
{
    const auto& song = inputs.song;
    hosting::BundleHost host;

    if (const auto error = host.scan (options.bundle); error.isNotEmpty())
        return fail (error);

    // Each instance is what a host's track would hold: its plug-in, its editor in a window of its
    // own, beside the others, and its own realtime player.
    struct Instance
    {
        std::unique_ptr<juce::AudioPluginInstance> plugin;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        std::unique_ptr<hosting::EditorWindow> window;
        std::unique_ptr<hosting::RealtimePlayer> player;
    };

    std::vector<Instance> instances ((size_t) options.instances.value_or (1.0));

    for (size_t i = 0; i < instances.size(); ++i)
    {
        auto& instance = instances[i];
        juce::String error;
        instance.plugin = host.createInstance (sampleRate, blockSize, error);

        if (instance.plugin == nullptr)
            return fail ("cannot create the plug-in: " + error);

        if (inputs.state.getSize() > 0)
        {
            // JUCE's VST3 host takes a state in its own wrapping, as it saved it; a saved-state file
            // holds the plug-in's bare blob.
            const auto hosted = hosting::HostedState::wrapPluginBlob (inputs.state);
            instance.plugin->setStateInformation (hosted.getData(), (int) hosted.getSize());
        }

        if (! options.window)
            continue;

        instance.editor.reset (instance.plugin->createEditorIfNeeded());

        if (instance.editor == nullptr)
            return fail ("the plug-in opened no editor");

        instance.window = std::make_unique<hosting::EditorWindow> ("Keyprism live host", *instance.editor);

        if (i > 0)
            instance.window->setTopLeftPosition ((int) (i % 2) * (instance.window->getWidth() + 8), (int) (i / 2) * (instance.window->getHeight() + 8));
    }

    auto& first = instances.front();
    std::cerr << "keyprism-livehost: playing " << options.midiFile.getFileName() << " into "
              << host.getDescription().name << " " << host.getDescription().version << ", "
              << (first.editor != nullptr ? "editor " + juce::String (first.editor->getWidth()) + "x" + juce::String (first.editor->getHeight())
                                          : juce::String ("no window"))
              << ", " << commandline::count ((juce::int64) instances.size(), "instance", "instances") << "\n";

    for (auto& instance : instances)
    {
        instance.player = std::make_unique<hosting::RealtimePlayer> (*instance.plugin, song, sampleRate, blockSize);
        instance.player->start();
    }

    const auto duration = options.durationSeconds.value_or (song.getLengthSeconds() + 2.0);
    const auto startMs = juce::Time::getMillisecondCounterHiRes();
    const auto elapsed = [startMs]
    { return (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0; };
    int result = 0;

    // The message loop blocks between events, as a host's does; a timer of its own checks for the
    // end. A loop that polls would cost a share of a core of its own and hide the editor's.
    const auto check = [&]
    {
        if (first.window != nullptr && first.window->wasClosed())
            return false;

        if (options.captureSeconds && elapsed() >= *options.captureSeconds)
        {
            result = capture (*first.editor, options.captureFile, elapsed(), first.player->getBlocksPlayed());
            return false;
        }

        return options.captureSeconds || elapsed() < duration;
    };

    struct EndCheck final : juce::Timer
    {
        std::function<bool()> goOn;
        void timerCallback() override
        {
            if (! goOn())
            {
                stopTimer();
                juce::MessageManager::getInstance()->stopDispatchLoop();
            }
        }
    } endCheck;

    endCheck.goOn = check;
    endCheck.startTimer (50);
    juce::MessageManager::getInstance()->runDispatchLoop();
    endCheck.stopTimer();

    for (auto& instance : instances)
    {
        instance.player->stop();

        if (instance.window != nullptr)
            instance.window->clearContentComponent();

        instance.editor.reset();
        instance.plugin->releaseResources();
    }

    return result;
}
} // namespace

int main (int argc, char** argv)
{
    hosting::prepareXlibForHosting();

    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    Options options;

    if (const auto exit = parse (args, options))
        return *exit;

    // Every mistake in the files is named before a missing display.
    Inputs inputs;

    if (const auto error = readInputs (options, inputs); error.isNotEmpty())
        return fail (error);

#if JUCE_LINUX
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        return fail ("no X display (DISPLAY is not set); run it under xvfb-run -a");
#endif

    const juce::ScopedJuceInitialiser_GUI juce;
    return run (options, inputs);
}
