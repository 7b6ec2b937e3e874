// A host soak: loads the built Keyprism.vst3 the way the live host does, plays a MIDI file into
// it in real time, loop after loop, while the plug-in's editor is opened on screen and closed
// again and again; between loops the host saves the plug-in's state and restores it. Memory must
// stay flat: the peak resident size of the last loop may exceed that of the first loop after
// the warm-up by no more than a tolerance. At the end the instance is destroyed and the module
// released; the plug-in's leak detector reports when the module is unloaded, or at exit when
// the loader keeps it (a g++ build with unique symbols cannot be unloaded), and the test fails
// on its report.
//
// Exit codes: 0 passed, 1 failed, 2 bad arguments, 77 no X display (a skip for CTest).

#include "BundleHost.h"
#include "CommandLine.h"
#include "HostedState.h"
#include "ResidentMemory.h"
#include "WindowGrab.h"

#include <fstream>
#include <iostream>

#ifndef KEYPRISM_DEFAULT_BUNDLE
#define KEYPRISM_DEFAULT_BUNDLE ""
#endif

#if defined(__SANITIZE_ADDRESS__)
#define KEYPRISM_SOAK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEYPRISM_SOAK_ASAN 1
#endif
#endif

#if KEYPRISM_SOAK_ASAN
// AddressSanitizer keeps freed blocks in a quarantine of 256 MB by default, so the resident
// size climbs for as long as that fills. A small quarantine fills within the warm-up loop and
// leaves the loops after it comparable; ASAN_OPTIONS still overrides this.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }
#endif

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int exitFailed = 1;
constexpr int exitUsage = 2;
constexpr int exitSkipped = 77;

// Each editor opening shows the window this long, then leaves it closed for a while.
constexpr double editorOpenSeconds = 1.6;
constexpr double editorClosedSeconds = 0.4;
// An opening that has not painted by then is a failure; under load the first paint can lag.
constexpr double paintDeadlineSeconds = 10.0;
constexpr int pumpStepMs = 20;

// Tolerance for the peak resident size. The peak falls while the editor is open, with its
// 1100 x 520 x 4 byte (2.2 MB) images and Xlib's buffers allocated, and where the heaps of the
// two JUCE copies place them varies from loop to loop (under 1 MB in 60 s runs). An editor kept
// alive at each opening, 2.2 MB or more each and five openings a loop, exceeds it within a loop.
constexpr double defaultToleranceMb = 8.0;

struct Options
{
    juce::File bundle;
    juce::File midiFile;
    juce::File stateFile;
    double totalSeconds = 60.0;
    double loopSeconds = 10.0;
    double toleranceMb = defaultToleranceMb;
    double holdMbPerLoop = 0.0;
};

juce::String usage()
{
    return "usage: keyprism-soak --midi <file.mid> [options]\n"
           "  --bundle PATH          the Keyprism.vst3 to load (default: the one this build made)\n"
           "  --midi FILE            Standard MIDI File played in every loop (required)\n"
           "  --state FILE           a saved state (the plug-in's blob or a host's) to start from\n"
           "  --seconds SECONDS      total playing time (default: $KEYPRISM_SOAK_SECONDS, else 60)\n"
           "  --loop-seconds SECONDS one loop's playing time (default 10); at least 3 loops run\n"
           "  --tolerance-mb MB      allowed growth of the peak resident size (default 8)\n"
           "  --hold-mb-per-loop MB  self-check: keep this much more memory each loop, so that\n"
           "                         the soak has a growth to find\n";
}

juce::String parse (const juce::StringArray& args, Options& options)
{
    options.bundle = hosting::fileFromArgument (KEYPRISM_DEFAULT_BUNDLE);

    if (const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("KEYPRISM_SOAK_SECONDS", {}); fromEnvironment.isNotEmpty())
    {
        const auto seconds = hosting::positiveNumber (fromEnvironment);

        if (! seconds)
            return "bad value '" + fromEnvironment + "' in KEYPRISM_SOAK_SECONDS: expected seconds above 0";

        options.totalSeconds = *seconds;
    }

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
        else if (name == "--seconds" || name == "--loop-seconds" || name == "--tolerance-mb" || name == "--hold-mb-per-loop")
        {
            const auto number = hosting::positiveNumber (value);

            if (! number)
                return "bad value '" + value + "' for " + name + ": expected a number above 0";

            auto& target = name == "--seconds"        ? options.totalSeconds
                           : name == "--loop-seconds" ? options.loopSeconds
                           : name == "--tolerance-mb" ? options.toleranceMb
                                                      : options.holdMbPerLoop;
            target = *number;
        }
        else
            return "unknown option '" + name + "'";
    }

    if (options.midiFile == juce::File())
        return "--midi is required";

    return {};
}

struct EditorWindow final : juce::DocumentWindow
{
    EditorWindow()
        : juce::DocumentWindow ("Keyprism soak", juce::Colours::black, juce::DocumentWindow::closeButton)
    {
        // Xvfb has no window manager to draw a native title bar.
        setUsingNativeTitleBar (false);
    }

    void closeButtonPressed() override {}
};

/** The note view's keyboard: most of a row across the white keys near their bottom edge is light
    grey. A window that the plug-in has not painted yet is black there. */
bool showsKeyboard (const juce::Image& image)
{
    const auto y = image.getHeight() - 15;
    int light = 0, samples = 0;

    for (int x = 20; x < image.getWidth() - 20; x += 20, ++samples)
        light += image.getPixelAt (x, y).getBrightness() > 0.6f ? 1 : 0;

    return light * 2 > samples;
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (a.getWidth() * da.pixelStride)) != 0)
            return false;

    return true;
}

struct LoopFigures
{
    int blocks = 0;
    int editorOpens = 0;
    int paintedOpens = 0;
    int animatedOpens = 0;
    int stateRoundTrips = 0;
    double endRssMb = 0.0;
    double peakMb = 0.0;
};

/** Runs the message loop for a while and keeps the largest resident size seen. */
class Pump
{
public:
    explicit Pump (bool kernelPeak)
        : useKernelPeak (kernelPeak)
    {
    }

    void startLoop()
    {
        sampledPeakMb = 0.0;

        if (useKernelPeak)
            soak::resetPeak();

        sample();
    }

    void run (double seconds)
    {
        const auto endMs = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;

        while (juce::Time::getMillisecondCounterHiRes() < endMs)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (pumpStepMs);
            sample();
        }
    }

    /** The loop's peak: the kernel's, which sees between samples too, when it could be reset. */
    double loopPeakMb() const
    {
        const auto memory = soak::readResidentMemory();
        return useKernelPeak && memory ? std::max (memory->peakMb, sampledPeakMb) : sampledPeakMb;
    }

private:
    void sample()
    {
        if (const auto memory = soak::readResidentMemory())
            sampledPeakMb = std::max (sampledPeakMb, memory->currentMb);
    }

    const bool useKernelPeak;
    double sampledPeakMb = 0.0;
};

class Soak
{
public:
    Soak (const Options& o, juce::AudioPluginInstance& p, const SongTimeline& s, bool kernelPeak)
        : options (o)
        , plugin (p)
        , song (s)
        , pump (kernelPeak)
    {
    }

    bool fail (const juce::String& message)
    {
        std::cerr << "keyprism-soak: error: " << message << "\n";
        return false;
    }

    /** Loads the starting state and checks that the plug-in took it. */
    bool start (LoopFigures& figures)
    {
        if (options.stateFile == juce::File())
            return checkState ("the new instance", figures);

        juce::MemoryBlock data;

        if (! options.stateFile.loadFileAsData (data))
            return fail ("cannot read state file " + options.stateFile.getFullPathName());

        // A bare plug-in blob, as the demo writes it, goes into the host's wrapping first.
        if (hosting::decodePluginBlob (data.getData(), data.getSize(), expected))
            data = hosting::HostedState::wrapPluginBlob (data);
        else
        {
            hosting::HostedState hosted;
            juce::String error;

            if (! hosted.parse (data, error))
                return fail ("not a saved Keyprism state: " + options.stateFile.getFullPathName() + " (" + error + ")");

            expected = hosted.getState();
        }

        plugin.setStateInformation (data.getData(), (int) data.getSize());
        return checkState ("after loading " + options.stateFile.getFileName(), figures);
    }

    bool runLoop (int loop, LoopFigures& figures)
    {
        pump.startLoop();

        // Written to, so that every page counts in the resident size.
        if (options.holdMbPerLoop > 0.0)
            held.emplace_back ((size_t) (options.holdMbPerLoop * 1024.0 * 1024.0), (char) 1);

        {
            hosting::RealtimePlayer player (plugin, song, sampleRate, blockSize);
            player.start();
            const auto startMs = juce::Time::getMillisecondCounterHiRes();

            while (juce::Time::getMillisecondCounterHiRes() - startMs < options.loopSeconds * 1000.0)
                if (! openAndCloseEditor (figures))
                    return false;

            player.stop();
            figures.blocks = player.getBlocksPlayed();
        }

        if (figures.animatedOpens == 0)
            return fail ("loop " + juce::String (loop) + ": no editor opening showed a moving picture, so the editor did not tick");

        // A host that stops its transport clears the notes that are still sounding.
        sendAllNotesOff();
        ++figures.blocks;

        if (! saveAndRestore (loop, figures))
            return false;

        pump.run (0.1);
        figures.endRssMb = soak::readResidentMemory().value_or (soak::ResidentMemory {}).currentMb;
        figures.peakMb = pump.loopPeakMb();
        return true;
    }

private:
    bool openAndCloseEditor (LoopFigures& figures)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());

        if (editor == nullptr)
            return fail ("the plug-in opened no editor");

        ++figures.editorOpens;

        auto window = std::make_unique<EditorWindow>();
        window->setContentNonOwned (editor.get(), true);
        window->setTopLeftPosition (0, 0); // fully on screen, or the X server hands out no pixels
        window->setVisible (true);

        const auto openedMs = juce::Time::getMillisecondCounterHiRes();
        const auto openFor = [openedMs]
        { return (juce::Time::getMillisecondCounterHiRes() - openedMs) / 1000.0; };

        juce::Image firstPicture;
        juce::String error;

        while (! firstPicture.isValid())
        {
            pump.run (0.2);

            if (auto image = hosting::grabOnScreenPixels (*editor, error); image.isValid() && showsKeyboard (image))
                firstPicture = image;
            else if (openFor() > paintDeadlineSeconds)
                return fail ("editor opening " + juce::String (figures.editorOpens) + " showed no keyboard within " + juce::String (paintDeadlineSeconds) + " s" + (error.isNotEmpty() ? ": " + error : juce::String()));
        }

        ++figures.paintedOpens;
        pump.run (std::max (0.1, editorOpenSeconds - openFor()));

        // The demo keeps notes and sparks moving, so a ticking editor never shows the same frame twice.
        if (const auto lastPicture = hosting::grabOnScreenPixels (*editor, error); lastPicture.isValid() && ! samePixels (firstPicture, lastPicture))
            ++figures.animatedOpens;

        window->clearContentComponent();
        window.reset();
        editor.reset();
        pump.run (editorClosedSeconds);

        if (plugin.getActiveEditor() != nullptr)
            return fail ("the closed editor is still the plug-in's active editor");

        return true;
    }

    void sendAllNotesOff()
    {
        juce::AudioBuffer<float> audio (2, blockSize);
        audio.clear();
        juce::MidiBuffer midi;

        for (int channel = 1; channel <= 16; ++channel)
            midi.addEvent (juce::MidiMessage::allNotesOff (channel), 0);

        plugin.processBlock (audio, midi);
    }

    /** Reads the plug-in's state through the host and compares it with what it should hold. */
    bool checkState (const juce::String& when, LoopFigures& figures, juce::MemoryBlock* saved = nullptr, hosting::HostedState* hosted = nullptr)
    {
        juce::MemoryBlock data;
        plugin.getStateInformation (data);
        hosting::HostedState parsed;
        juce::String error;

        if (! parsed.parse (data, error))
            return fail (when + ": " + error);

        if (parsed.getState() != expected)
            return fail (when + ": the plug-in holds " + parsed.getState().describe() + ", expected " + expected.describe());

        ++figures.stateRoundTrips;

        if (saved != nullptr)
            *saved = data;

        if (hosted != nullptr)
            *hosted = std::move (parsed);

        return true;
    }

    bool setAndCheck (const juce::MemoryBlock& data, const hosting::KeyprismState& state, const juce::String& when, LoopFigures& figures)
    {
        plugin.setStateInformation (data.getData(), (int) data.getSize());
        expected = state;
        return checkState (when, figures);
    }

    bool saveAndRestore (int loop, LoopFigures& figures)
    {
        const auto name = "loop " + juce::String (loop);
        juce::MemoryBlock saved;
        hosting::HostedState hosted;

        // Playing and opening the editor never change the state.
        if (! checkState (name + ", after playing", figures, &saved, &hosted))
            return false;

        const auto savedState = expected;

        // Something else in between, so that restoring has to change the state back.
        const hosting::KeyprismState other { (savedState.colourMode + 2) % 4, { { 99.5, "Ebm9" } } };

        if (! setAndCheck (hosted.withState (other), other, name + ", another state", figures))
            return false;

        if (! setAndCheck (saved, savedState, name + ", the saved state restored", figures))
            return false;

        // The next loop plays with a different scheme and chord list, sent out of order every other loop.
        const auto next = hosting::variantForLoop (loop);
        return setAndCheck (hosted.withState (next, loop % 2 == 1), next, name + ", the next loop's state", figures);
    }

    const Options& options;
    juce::AudioPluginInstance& plugin;
    const SongTimeline& song;
    Pump pump;
    hosting::KeyprismState expected;
    std::vector<std::vector<char>> held;
};

juce::String megabytes (double mb) { return juce::String (mb, 1) + " MB"; }

void printLoop (int loop, bool warmUp, const LoopFigures& f)
{
    std::cout << "soak: loop " << loop << (warmUp ? " (warm-up)" : "") << ": " << f.blocks << " blocks, "
              << f.editorOpens << " editor opens (" << f.paintedOpens << " painted, " << f.animatedOpens << " animated), "
              << f.stateRoundTrips << " state round trips, VmRSS " << megabytes (f.endRssMb) << ", peak "
              << megabytes (f.peakMb) << std::endl;
}

/** Whether the plug-in's shared object is still mapped into this process. */
bool moduleMapped (const juce::File& bundle)
{
    std::ifstream maps ("/proc/self/maps");
    const auto name = bundle.getFileNameWithoutExtension().toStdString() + ".so";

    for (std::string line; std::getline (maps, line);)
        if (line.find (name) != std::string::npos)
            return true;

    return false;
}

int run (const Options& options)
{
    const auto fail = [] (const juce::String& message)
    {
        std::cerr << "keyprism-soak: error: " << message << "\n";
        return exitFailed;
    };

    SongTimeline song;

    if (const auto error = song.load (options.midiFile); error.isNotEmpty())
        return fail (error);

    const auto kernelPeak = soak::resetPeak() && soak::readResidentMemory().has_value();

    if (! soak::readResidentMemory())
        return fail ("cannot read the resident size from /proc/self/status");

    const auto loops = std::max (3, (int) std::lround (options.totalSeconds / options.loopSeconds));
    const auto startMs = juce::Time::getMillisecondCounterHiRes();
    std::vector<LoopFigures> figures;
    bool moduleUnloaded = false;

    {
        hosting::BundleHost host;

        if (const auto error = host.scan (options.bundle); error.isNotEmpty())
            return fail (error);

        juce::String error;
        auto plugin = host.createInstance (sampleRate, blockSize, error);

        if (plugin == nullptr)
            return fail ("cannot create the plug-in: " + error);

        std::cout << "soak: " << loops << " loops of " << options.loopSeconds << " s playing "
                  << options.midiFile.getFileName() << " (" << juce::String (song.getLengthSeconds(), 1) << " s) into "
                  << host.getDescription().name << " " << host.getDescription().version << "; peak from "
                  << (kernelPeak ? "VmHWM, reset each loop" : "VmRSS sampled every 20 ms") << std::endl;

        Soak soak (options, *plugin, song, kernelPeak);
        LoopFigures setup;

        if (! soak.start (setup))
            return exitFailed;

        for (int loop = 1; loop <= loops; ++loop)
        {
            LoopFigures f;

            if (! soak.runLoop (loop, f))
                return exitFailed;

            printLoop (loop, loop == 1, f);
            figures.push_back (f);
        }

        // The last instance gone, the host releases the module.
        plugin->releaseResources();
        plugin.reset();
        moduleUnloaded = ! moduleMapped (options.bundle);
    }

    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0;
    const auto& first = figures[1];
    const auto& last = figures.back();
    const auto growth = last.peakMb - first.peakMb;

    LoopFigures total;

    for (const auto& f : figures)
    {
        total.blocks += f.blocks;
        total.editorOpens += f.editorOpens;
        total.paintedOpens += f.paintedOpens;
        total.animatedOpens += f.animatedOpens;
        total.stateRoundTrips += f.stateRoundTrips;
    }

    const auto flat = growth <= options.toleranceMb;

    std::cout << "soak: " << (flat ? "PASSED" : "FAILED") << ": " << loops << " loops in " << juce::String (seconds, 1) << " s, "
              << total.blocks << " blocks, " << total.editorOpens << " editor opens (" << total.paintedOpens << " painted, "
              << total.animatedOpens << " animated), " << total.stateRoundTrips << " state round trips; peak resident "
              << megabytes (first.peakMb) << " in loop 2, " << megabytes (last.peakMb) << " in loop " << loops
              << " (" << (growth >= 0.0 ? "+" : "") << megabytes (growth) << ", tolerance " << megabytes (options.toleranceMb) << "); "
              << "module " << (moduleUnloaded ? "unloaded" : "still mapped, so its leak check runs at exit") << std::endl;

    if (! flat)
        return fail ("memory grew by " + megabytes (growth) + " from loop 2 to loop " + juce::String (loops));

    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    Options options;

    if (const auto error = parse (args, options); error.isNotEmpty())
    {
        std::cerr << usage() << "keyprism-soak: error: " << error << "\n";
        return exitUsage;
    }

    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        std::cout << "keyprism-soak: skipped: no X display (DISPLAY is not set); run it under xvfb-run -a\n";
        return exitSkipped;
    }

    hosting::prepareXlibForHosting();
    int result = 0;

    {
        const juce::ScopedJuceInitialiser_GUI juce;
        result = run (options);
    }

    return result;
}
