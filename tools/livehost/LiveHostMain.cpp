// A minimal live host: loads the built Keyprism.vst3 through JUCE's VST3 hosting, plays a MIDI
// file into it in real time and shows the plug-in's own editor in a window. With --capture it
// grabs the window's real pixels from the X server after a while, writes them as a PNG and quits.
// With --instances N it runs N instances at once, each with its window and player, as N tracks would.
//
// Exit codes: 0 done, 1 failed, 2 bad arguments.

#include "BundleHost.h"
#include "CommandLine.h"
#include "EditorWindow.h"
#include "HostedState.h"
#include "WindowGrab.h"

#include <cmath>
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
    auto result = parser.parse (args);

    if (! result && options.instances && (! juce::exactlyEqual (*options.instances, std::floor (*options.instances)) || *options.instances > 16.0))
    {
        std::cerr << "keyprism-livehost: error: --instances takes a whole number from 1 to 16\n";
        return 2;
    }

    return result;
}

int fail (const juce::String& message)
{
    std::cerr << "keyprism-livehost: error: " << message << "\n";
    return 1;
}

int run (const Options& options)
{
    SongTimeline song;

    if (const auto error = song.load (options.midiFile); error.isNotEmpty())
        return fail (error);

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

        if (options.stateFile != juce::File())
        {
            juce::MemoryBlock state;

            if (! options.stateFile.loadFileAsData (state))
                return fail ("cannot read state file " + options.stateFile.getFullPathName());

            // JUCE's VST3 host takes a state in its own wrapping, as it saved it; a saved-state file
            // holds the plug-in's bare blob.
            const auto hosted = hosting::HostedState::wrapPluginBlob (state);
            instance.plugin->setStateInformation (hosted.getData(), (int) hosted.getSize());
        }

        instance.editor.reset (instance.plugin->createEditorIfNeeded());

        if (instance.editor == nullptr)
            return fail ("the plug-in opened no editor");

        instance.window = std::make_unique<hosting::EditorWindow> ("Keyprism live host", *instance.editor);

        if (i > 0)
            instance.window->setTopLeftPosition ((int) (i % 2) * (instance.window->getWidth() + 8), (int) (i / 2) * (instance.window->getHeight() + 8));
    }

    auto& editor = instances.front().editor;
    auto& window = *instances.front().window;

    std::cerr << "keyprism-livehost: playing " << options.midiFile.getFileName() << " into "
              << host.getDescription().name << " " << host.getDescription().version << ", editor "
              << editor->getWidth() << "x" << editor->getHeight() << ", " << (int) instances.size() << " instance(s)\n";

    for (auto& instance : instances)
    {
        instance.player = std::make_unique<hosting::RealtimePlayer> (*instance.plugin, song, sampleRate, blockSize);
        instance.player->start();
    }

    auto& player = *instances.front().player;
    juce::String error;

    const auto duration = options.durationSeconds.value_or (song.getLengthSeconds() + 2.0);
    const auto startMs = juce::Time::getMillisecondCounterHiRes();
    const auto elapsed = [startMs]
    { return (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0; };
    int result = 0;

    while (! window.wasClosed())
    {
        if (options.captureSeconds && elapsed() >= *options.captureSeconds)
        {
            const auto image = hosting::grabOnScreenPixels (*editor, error);

            if (! image.isValid())
            {
                result = fail ("capture failed: " + error);
                break;
            }

            options.captureFile.deleteFile();
            juce::FileOutputStream out (options.captureFile);
            juce::PNGImageFormat png;

            if (! out.openedOk() || ! png.writeImageToStream (image, out))
            {
                result = fail ("cannot write " + options.captureFile.getFullPathName());
                break;
            }

            std::cout << "captured " << image.getWidth() << "x" << image.getHeight() << " pixels after "
                      << juce::String (elapsed(), 2) << " s (" << player.getBlocksPlayed() << " blocks) to "
                      << options.captureFile.getFullPathName() << "\n";
            break;
        }

        if (! options.captureSeconds && elapsed() >= duration)
            break;

        if (! juce::MessageManager::getInstance()->runDispatchLoopUntil (10))
            break;
    }

    for (auto& instance : instances)
    {
        instance.player->stop();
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

#if JUCE_LINUX
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        return fail ("no X display (DISPLAY is not set); run it under xvfb-run -a");
#endif

    const juce::ScopedJuceInitialiser_GUI juce;
    return run (options);
}
