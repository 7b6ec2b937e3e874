// A minimal live host: loads the built Keyprism.vst3 through JUCE's VST3 hosting, plays a MIDI
// file into it in real time and shows the plug-in's own editor in a window. With --capture it
// grabs the window's real pixels from the X server after a while, writes them as a PNG and quits.

#include "BundleHost.h"
#include "CommandLine.h"
#include "EditorWindow.h"
#include "HostedState.h"
#include "WindowGrab.h"

#include <iostream>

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
};

juce::String usage()
{
    return "usage: keyprism-livehost --midi <file.mid> [options]\n"
           "  --bundle PATH        the Keyprism.vst3 to load (default: the one this build made)\n"
           "  --midi FILE          Standard MIDI File to play in real time (required)\n"
           "  --state FILE         a saved plug-in state to restore before playing\n"
           "  --duration SECONDS   quit after this long (default: the song plus 2 s)\n"
           "  --capture SECONDS    after this long, write the editor's on-screen pixels and quit\n"
           "  --capture-out FILE   where the capture goes (default keyprism-capture.png)\n";
}

juce::String parse (const juce::StringArray& args, Options& options)
{
    options.bundle = hosting::fileFromArgument (KEYPRISM_DEFAULT_BUNDLE);
    options.captureFile = hosting::fileFromArgument ("keyprism-capture.png");

    for (int i = 0; i < args.size(); i += 2)
    {
        const auto& name = args[i];

        if (i + 1 >= args.size())
            return name.startsWith ("--") ? name + " needs a value" : "unexpected argument '" + name + "'";

        const auto& value = args[i + 1];

        if (name == "--bundle")
            options.bundle = hosting::fileFromArgument (value);
        else if (name == "--midi")
            options.midiFile = hosting::fileFromArgument (value);
        else if (name == "--state")
            options.stateFile = hosting::fileFromArgument (value);
        else if (name == "--capture-out")
            options.captureFile = hosting::fileFromArgument (value);
        else if (name == "--duration" || name == "--capture")
        {
            const auto seconds = hosting::positiveNumber (value);

            if (! seconds)
                return "bad value '" + value + "' for " + name + ": expected seconds above 0";

            (name == "--duration" ? options.durationSeconds : options.captureSeconds) = seconds;
        }
        else
            return "unknown option '" + name + "'";
    }

    if (options.midiFile == juce::File())
        return "--midi is required";

    return {};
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

    juce::String error;
    auto plugin = host.open (options.bundle, sampleRate, blockSize, error);

    if (plugin == nullptr)
        return fail (error);

    if (options.stateFile != juce::File())
    {
        juce::MemoryBlock state;

        if (! options.stateFile.loadFileAsData (state))
            return fail ("cannot read state file " + options.stateFile.getFullPathName());

        // JUCE's VST3 host takes a state in its own wrapping, as it saved it; a saved-state file
        // holds the plug-in's bare blob.
        const auto hosted = hosting::HostedState::wrapPluginBlob (state);
        plugin->setStateInformation (hosted.getData(), (int) hosted.getSize());
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());

    if (editor == nullptr)
        return fail ("the plug-in opened no editor");

    hosting::EditorWindow window ("Keyprism live host", *editor);

    std::cerr << "keyprism-livehost: playing " << options.midiFile.getFileName() << " into "
              << host.getDescription().name << " " << host.getDescription().version << ", editor "
              << editor->getWidth() << "x" << editor->getHeight() << "\n";

    hosting::RealtimePlayer player (*plugin, song, sampleRate, blockSize);
    player.start();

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

    player.stop();
    window.clearContentComponent();
    editor.reset();
    plugin->releaseResources();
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

    if (const auto error = parse (args, options); error.isNotEmpty())
    {
        std::cerr << usage();
        return fail (error);
    }

#if JUCE_LINUX
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        return fail ("no X display (DISPLAY is not set); run it under xvfb-run -a");
#endif

    const juce::ScopedJuceInitialiser_GUI juce;
    return run (options);
}
