/*
 * Drives a hosted plug-in through repeated loops of playback, editor openings and state changes,
 * and judges whether its memory stays flat. The run opens the plug-in, checks its starting state,
 * then lets each loop play, save, restore and leave a new state for the loop after it. Waiting is
 * done by pumping the message loop, which also samples the resident size, so the editor can paint
 * while memory is watched. A failed functional check ends the run at once; memory is judged after
 * the last loop, by comparing its peak with that of loop 2.
 */
#include "SoakRun.h"
#include "processor/SavedStateNames.h"

#include "BundleHost.h"
#include "EditorWindow.h"
#include "HostedState.h"
#include "ResidentMemory.h"
#include "WindowGrab.h"

#include <fstream>
#include <iostream>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// Each editor opening shows the window this long, then leaves it closed for a while.
constexpr double editorOpenSeconds = 1.6;
// With the open time this makes about 2 s per opening, so a loop of 10 s holds about five.
constexpr double editorClosedSeconds = 0.4;
// An opening that has not painted by then is a failure; under load the first paint can lag.
constexpr double paintDeadlineSeconds = 10.0;
// Also the interval between memory samples; the text that runSoak prints names the 20 ms itself
// and has to change with it.
constexpr int pumpStepMs = 20;

// Returns false so that a caller can report and give up in one return statement.
bool fail (const juce::String& message)
{
    std::cerr << "keyprism-soak: error: " << message << "\n";
    return false;
}

/** The note view's keyboard: most of a row across the white keys near their bottom edge is light
    grey. A window that the plug-in has not painted yet is black there. */
bool showsKeyboard (const juce::Image& image)
{
    // An image 1100 pixels wide is sampled at x = 20, 40 and so on to 1060, which makes 53
    // samples, and 27 light ones are needed. An image of 40 pixels or less in width gives no
    // samples and counts as unpainted.
    const auto y = image.getHeight() - 15;
    int light = 0, samples = 0;

    for (int x = 20; x < image.getWidth() - 20; x += 20, ++samples)
        light += image.getPixelAt (x, y).getBrightness() > 0.6f ? 1 : 0;

    return light * 2 > samples;
}

// Images of different sizes count as different. Rows are compared one at a time over their visible
// width, so padding at a row's end has no say. The first image's pixel stride serves for both, so
// the two must share a pixel format.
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

// What one loop did and measured. An opening is counted as painted before it can count as
// animated, so animatedOpens <= paintedOpens <= editorOpens. The same type also collects the
// totals of a run, where the two memory fields stay at 0.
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

    // Forgets the peak of the loop before, which would otherwise hide a lower one in this loop.
    // The immediate sample makes the level at the start count, even before the first pump step.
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
            // Dispatching in short steps keeps the editor's timers and painting alive on this
            // thread and gives a memory sample after each step. A wait may overrun its end by part
            // of a step.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (pumpStepMs);
            sample();
        }
    }

    /** The loop's peak: the kernel's, which sees between samples too, when it could be reset. */
    double loopPeakMb() const
    {
        // Taking the larger of the two keeps a sample that lies above the kernel's figure. If the
        // status cannot be read now, the samples taken so far still give a peak.
        const auto memory = soak::readResidentMemory();
        return useKernelPeak && memory ? std::max (memory->peakMb, sampledPeakMb) : sampledPeakMb;
    }

private:
    // A failed read is skipped and leaves the peak as it was.
    void sample()
    {
        if (const auto memory = soak::readResidentMemory())
            sampledPeakMb = std::max (sampledPeakMb, memory->currentMb);
    }

    const bool useKernelPeak;
    double sampledPeakMb = 0.0;
};

// Carries one plug-in instance through the loops. Its central rule is that expected describes the
// state the plug-in was last given, so a check at any moment can compare the two. It keeps
// references to the options, the instance and the song, which must stay alive while it is used.
class Soak
{
public:
    Soak (const SoakOptions& o, juce::AudioPluginInstance& p, const SongTimeline& s, bool kernelPeak)
        : options (o)
        , plugin (p)
        , song (s)
        , pump (kernelPeak)
    {
    }

    /** Loads the starting state and checks that the plug-in took it. */
    bool start (LoopFigures& figures)
    {
        // Without a state file, expected is still default-constructed, so a new instance has to
        // report exactly that state.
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

            // Both branches leave expected filled from the file and data in the host's wrapping,
            // ready for the plug-in.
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
            // The inner block ends the player before the state is changed below; its block count
            // is read while it still exists.
            hosting::RealtimePlayer player (plugin, song, sampleRate, blockSize);
            player.start();
            const auto startMs = juce::Time::getMillisecondCounterHiRes();

            // The time is looked at between openings, so one that begins just before the end still
            // runs in full and the loop lasts a little longer than asked.
            while (juce::Time::getMillisecondCounterHiRes() - startMs < options.loopSeconds * 1000.0)
                if (! openAndCloseEditor (figures))
                    return false;

            player.stop();
            figures.blocks = player.getBlocksPlayed();
        }

        // One moving opening in the loop is enough, so a single opening that stood still does not
        // fail the run.
        if (figures.animatedOpens == 0)
            return fail ("loop " + juce::String (loop) + ": no editor opening showed a moving picture, so the editor did not tick");

        // A host that stops its transport clears the notes that are still sounding.
        sendAllNotesOff();
        // Counts the extra block that sendAllNotesOff has just put through the plug-in.
        ++figures.blocks;

        if (! saveAndRestore (loop, figures))
            return false;

        // Lets messages left over from the state changes run, and samples their memory, before the
        // loop's figures are taken.
        pump.run (0.1);
        figures.endRssMb = soak::readResidentMemory().value_or (soak::ResidentMemory {}).currentMb;
        figures.peakMb = pump.loopPeakMb();
        return true;
    }

private:
    // Shows the editor until it has painted, keeps it open to see whether the picture moves, then
    // closes it and checks that the plug-in let it go. The opening is counted in stages, so the
    // figures tell how far it got.
    bool openAndCloseEditor (LoopFigures& figures)
    {
        // The caller owns the editor. It is declared before the window, so on an early return the
        // window is destroyed first and does not outlive what it shows.
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());

        if (editor == nullptr)
            return fail ("the plug-in opened no editor");

        ++figures.editorOpens;

        auto window = std::make_unique<hosting::EditorWindow> ("Keyprism soak", *editor);

        const auto openedMs = juce::Time::getMillisecondCounterHiRes();
        const auto openFor = [openedMs]
        { return (juce::Time::getMillisecondCounterHiRes() - openedMs) / 1000.0; };

        juce::Image firstPicture;
        juce::String error;

        // Tries again about every 0.2 s until the keyboard is visible; the deadline is tested
        // after a failed try, so a late but good picture is still accepted.
        while (! firstPicture.isValid())
        {
            pump.run (0.2);

            if (auto image = hosting::grabOnScreenPixels (*editor, error); image.isValid() && showsKeyboard (image))
                firstPicture = image;
            else if (openFor() > paintDeadlineSeconds)
                return fail ("editor opening " + juce::String (figures.editorOpens) + " showed no keyboard within " + juce::String (paintDeadlineSeconds) + " s" + (error.isNotEmpty() ? ": " + error : juce::String()));
        }

        ++figures.paintedOpens;
        // Fills up the open time: a first picture after 0.2 s leaves about 1.4 s, while one after
        // 4 s still gets 0.1 s, so that the second picture is taken later than the first.
        pump.run (std::max (0.1, editorOpenSeconds - openFor()));

        // The demo keeps notes and sparks moving, so a ticking editor never shows the same frame twice.
        if (const auto lastPicture = hosting::grabOnScreenPixels (*editor, error); lastPicture.isValid() && ! samePixels (firstPicture, lastPicture))
            ++figures.animatedOpens;

        // The window lets go of the editor, then is destroyed, and the editor goes last. The pump
        // afterwards handles what the closing left in the message queue.
        window->clearContentComponent();
        window.reset();
        editor.reset();
        pump.run (editorClosedSeconds);

        // A JUCE processor forgets its active editor when that editor is destroyed, so one still
        // set here means the closing did not complete.
        if (plugin.getActiveEditor() != nullptr)
            return fail ("the closed editor is still the plug-in's active editor");

        return true;
    }

    // Puts one silent stereo block through the plug-in with a note-off message for each of the 16
    // MIDI channels, which JUCE numbers from 1. It is called once the player is gone, so this
    // block does not overlap with the player's.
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

        // The two outputs are optional and are written only after the check has passed; parsed is
        // moved from last, when nothing here needs it any more.
        if (saved != nullptr)
            *saved = data;

        if (hosted != nullptr)
            *hosted = std::move (parsed);

        return true;
    }

    // expected changes together with the plug-in's state, before the check, which would otherwise
    // compare with the state before.
    bool setAndCheck (const juce::MemoryBlock& data, const hosting::KeyprismState& state, const juce::String& when, LoopFigures& figures)
    {
        plugin.setStateInformation (data.getData(), (int) data.getSize());
        expected = state;
        return checkState (when, figures);
    }

    // Takes the plug-in from its present state to another one, back to the saved one, and on to
    // that of the next loop. Each stop is read back, so a loop that passes adds four round trips,
    // and six loops add 24. The first check also proves that the state set at the end of the loop
    // before survived the playing.
    bool saveAndRestore (int loop, LoopFigures& figures)
    {
        const auto name = "loop " + juce::String (loop);
        juce::MemoryBlock saved;
        hosting::HostedState hosted;

        // Playing and opening the editor never change the state.
        if (! checkState (name + ", after playing", figures, &saved, &hosted))
            return false;

        // A copy, because the next call to setAndCheck overwrites expected.
        const auto savedState = expected;

        // Something else in between, so that restoring has to change the state back.
        const hosting::KeyprismState other { (savedState.colourMode + 2) % SavedStateNames::numColourModes, { { 99.5, "Ebm9" } } };

        if (! setAndCheck (hosted.withState (other), other, name + ", another state", figures))
            return false;

        // Sends back the very bytes the plug-in saved, whereas the other two states are built with
        // withState.
        if (! setAndCheck (saved, savedState, name + ", the saved state restored", figures))
            return false;

        // The next loop plays with a different scheme and chord list, sent out of order every other loop.
        const auto next = hosting::variantForLoop (loop);
        return setAndCheck (hosted.withState (next, loop % 2 == 1), next, name + ", the next loop's state", figures);
    }

    const SoakOptions& options;
    juce::AudioPluginInstance& plugin;
    const SongTimeline& song;
    Pump pump;
    hosting::KeyprismState expected;
    // Grows by one block per loop and is not emptied before the object goes. With 3 MB held per
    // loop, loop 2 has 6 MB and loop 6 has 18 MB, a growth of 12 MB that exceeds the plain build's
    // default tolerance of 8.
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
    // For Keyprism.vst3 this looks for "Keyprism.so" anywhere in a line of the memory map.
    const auto name = bundle.getFileNameWithoutExtension().toStdString() + ".so";

    for (std::string line; std::getline (maps, line);)
        if (line.find (name) != std::string::npos)
            return true;

    return false;
}

} // namespace

bool runSoak (const SoakOptions& options)
{
    SongTimeline song;

    if (const auto error = song.load (options.midiFile); error.isNotEmpty())
        return fail (error);

    // Tries the reset once to choose how peaks are measured for the whole run. A refused reset
    // falls back to sampling; an unreadable status, tested next, ends the run because nothing
    // could be measured.
    const auto kernelPeak = soak::resetPeak() && soak::readResidentMemory().has_value();

    if (! soak::readResidentMemory())
        return fail ("cannot read the resident size from /proc/self/status");

    // 60 s in loops of 10 s gives 6 loops; 15 s gives 2 after rounding, raised to 3. Three is the
    // least that leaves a loop to compare with loop 2 after the warm-up.
    const auto loops = std::max (3, (int) std::lround (options.totalSeconds / options.loopSeconds));
    const auto startMs = juce::Time::getMillisecondCounterHiRes();
    std::vector<LoopFigures> figures;
    bool moduleUnloaded = false;

    {
        // Declared before the instance it opens, so it outlives it on every way out of this block.
        hosting::BundleHost host;

        juce::String error;
        auto plugin = host.open (options.bundle, sampleRate, blockSize, error);

        if (plugin == nullptr)
            return fail (error);

        std::cout << "soak: " << loops << " loops of " << options.loopSeconds << " s playing "
                  << options.midiFile.getFileName() << " (" << juce::String (song.getLengthSeconds(), 1) << " s) into "
                  << host.getDescription().name << " " << host.getDescription().version << "; peak from "
                  << (kernelPeak ? "VmHWM, reset each loop" : "VmRSS sampled every 20 ms") << std::endl;

        // setup takes the count of the starting check, which is therefore not part of the totals
        // printed at the end.
        Soak soak (options, *plugin, song, kernelPeak);
        LoopFigures setup;

        if (! soak.start (setup))
            return false;

        for (int loop = 1; loop <= loops; ++loop)
        {
            LoopFigures f;

            if (! soak.runLoop (loop, f))
                return false;

            printLoop (loop, loop == 1, f);
            figures.push_back (f);
        }

        // The last instance gone, the host releases the module.
        plugin->releaseResources();
        // soak still refers to the instance, so nothing may call it from here on. The map is read
        // after the instance has gone, to see whether the module went with it.
        plugin.reset();
        moduleUnloaded = ! moduleMapped (options.bundle);
    }

    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0;
    // Index 1 is loop 2, the first after the warm-up; it exists because at least three loops have
    // run.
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

    // A peak that shrank gives a negative growth and passes. With a tolerance of 8 MB, going from
    // 100 to 107.5 MB passes and to 108.5 MB fails.
    const auto flat = growth <= options.toleranceMb;

    std::cout << "soak: " << (flat ? "PASSED" : "FAILED") << ": " << loops << " loops in " << juce::String (seconds, 1) << " s, "
              << total.blocks << " blocks, " << total.editorOpens << " editor opens (" << total.paintedOpens << " painted, "
              << total.animatedOpens << " animated), " << total.stateRoundTrips << " state round trips; peak resident "
              << megabytes (first.peakMb) << " in loop 2, " << megabytes (last.peakMb) << " in loop " << loops
              << " (" << (growth >= 0.0 ? "+" : "") << megabytes (growth) << ", tolerance " << megabytes (options.toleranceMb) << "); "
              << "module " << (moduleUnloaded ? "unloaded" : "still mapped, so its leak check runs at exit") << std::endl;

    if (! flat)
        return fail ("memory grew by " + megabytes (growth) + " from loop 2 to loop " + juce::String (loops));

    return true;
}
