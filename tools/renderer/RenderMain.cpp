// Plays a MIDI file through Keyprism without a host and writes what the editor shows as PNG
// frames plus a contact sheet, as an H.264 video, or both. Song time drives everything (audio
// blocks, the editor's 16 ms frame timer and the frames), and the sparks draw from a seeded
// generator, so equal options give identical frames.

#include "CommandLine.h"
#include "ContactSheet.h"
#include "RenderOptions.h"
#include "SongTimeline.h"
#include "VideoEncoder.h"

#include "editor/KeyprismEditor.h"

#include <cstdio>
#include <iostream>
#include <set>

#if JUCE_WINDOWS
#include <io.h>
#else
#include <unistd.h>
#endif

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double frameTimerSeconds = KeyprismEditor::frameTickMs / 1000.0;
constexpr double fadeOutSeconds = 1.5; // a released note needs 84 ticks, about 1.34 s

/** Reports the song's position at the start of the block being processed. */
struct SongPlayHead final : juce::AudioPlayHead
{
    explicit SongPlayHead (const SongTimeline& s)
        : song (s)
    {
    }

    juce::Optional<PositionInfo> getPosition() const override
    {
        auto position = song.positionAt (seconds, sampleRate);
        position.setIsPlaying (playing);
        return position;
    }

    const SongTimeline& song;
    double seconds = 0.0;
    bool playing = true;
};

/** Ready to play the song from its start as a host would, with this state loaded. */
void prepare (KeyprismProcessor& processor, SongPlayHead& playHead, const juce::MemoryBlock& state)
{
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    processor.setPlayHead (&playHead);

    if (state.getSize() > 0)
        processor.setStateInformation (state.getData(), (int) state.getSize());
}

/** Plays the whole song through a processor with Learn on, as a host would, and gives back the
    state it ends with: the chord list written from the playing. */
juce::MemoryBlock learnChords (const SongTimeline& song, const juce::MemoryBlock& state)
{
    KeyprismProcessor processor;
    SongPlayHead playHead (song);
    prepare (processor, playHead, state);

    processor.learner->setEnabled (true);

    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;

    // A little past the last event, so the last chord's last beat is complete when the
    // transport stops; the FIFO is drained often enough never to fill.
    const auto endSample = (juce::int64) std::llround ((song.getLengthSeconds() + 0.25) * sampleRate);
    int blocks = 0;

    for (juce::int64 start = 0; start < endSample; start += blockSize)
    {
        audio.clear();
        midi.clear();
        song.addEventsInBlock (midi, start, blockSize, sampleRate);
        playHead.seconds = (double) start / sampleRate;
        processor.processBlock (audio, midi);

        if (++blocks % 64 == 0)
            processor.learner->drain();
    }

    playHead.playing = false;
    midi.clear();
    processor.processBlock (audio, midi);
    processor.learner->drain();
    processor.learner->setEnabled (false);
    processor.learner->drain();
    processor.setPlayHead (nullptr);

    juce::MemoryBlock learned;
    processor.getStateInformation (learned);
    return learned;
}

/** A bar on a terminal, redrawn in place; a plain line per tenth when stderr is a file or pipe. */
class ProgressBar
{
public:
    explicit ProgressBar (int totalFrames)
        : total (std::max (1, totalFrames))
    {
#if JUCE_WINDOWS
        terminal = _isatty (_fileno (stderr)) != 0;
#else
        terminal = isatty (fileno (stderr)) != 0;
#endif
    }

    void update (int done)
    {
        const auto percent = done * 100 / total;

        if (terminal)
        {
            constexpr int width = 40;
            const auto filled = done * width / total;
            std::cerr << "\r[" << std::string ((size_t) filled, '#') << std::string ((size_t) (width - filled), '.') << "] "
                      << percent << "% frame " << done << "/" << total << std::flush;
        }
        else if (percent / 10 != lastTenth)
        {
            lastTenth = percent / 10;
            std::cerr << "rendered " << done << "/" << total << (total == 1 ? " frame (" : " frames (") << percent << "%)\n";
        }
    }

    void finish()
    {
        if (terminal)
            std::cerr << "\n";
    }

private:
    int total;
    bool terminal = false;
    int lastTenth = -1;
};

bool writePng (const juce::Image& image, const juce::File& file)
{
    // FileOutputStream appends to an existing file, so an old frame is removed first.
    if (file.exists() && ! file.deleteFile())
        return false;

    juce::FileOutputStream out (file);

    if (! out.openedOk())
        return false;

    juce::PNGImageFormat png;

    if (! png.writeImageToStream (image, out))
        return false;

    out.flush();
    return out.getStatus().wasOk();
}

juce::String frameName (int index) { return "frame-" + juce::String (index).paddedLeft ('0', 5) + ".png"; }

/** What stands where the folder must go: the nearest of the path and the folders above it that
    exists, when that is a file; nothing when it is a folder. */
juce::File fileInTheWay (const juce::File& folder)
{
    for (auto f = folder;; f = f.getParentDirectory())
    {
        if (f.existsAsFile())
            return f;

        if (f.isDirectory() || f.getParentDirectory() == f)
            return {};
    }
}

/** Why the folder cannot be made, or an empty string. Its parent must exist already: a mistyped
    path is refused rather than made. */
juce::String whyFolderCannotBeMade (const juce::File& folder)
{
    if (const auto file = fileInTheWay (folder); file != juce::File())
        return "a file stands where a folder is needed: " + file.getFullPathName();

    if (const auto parent = folder.getParentDirectory(); ! folder.isDirectory() && ! parent.isDirectory())
        return "the folder " + parent.getFullPathName() + " does not exist";

    return {};
}

/** Makes the folder; returns an error message, or an empty string. */
juce::String makeFolder (const juce::File& folder)
{
    if (const auto error = whyFolderCannotBeMade (folder); error.isNotEmpty())
        return error;

    if (const auto result = folder.createDirectory(); result.failed())
        return "cannot create the folder " + folder.getFullPathName() + ": " + result.getErrorMessage();

    return {};
}

/** A folder that a file is written into: it must be there. */
juce::String needFolder (const juce::File& folder)
{
    if (const auto file = fileInTheWay (folder); file != juce::File())
        return "a file stands where a folder is needed: " + file.getFullPathName();

    if (! folder.isDirectory())
        return "the folder " + folder.getFullPathName() + " does not exist";

    return {};
}

/** Makes the folder and proves that a file can be written into it. */
juce::String prepareOutputFolder (const juce::File& folder)
{
    if (const auto error = makeFolder (folder); error.isNotEmpty())
        return error;

    const auto probe = folder.getChildFile (".keyprism-render-probe");

    if (! probe.replaceWithText ("probe") || ! probe.deleteFile())
        return "output folder " + folder.getFullPathName() + " is not writable";

    // Frames of an earlier, longer render would otherwise look like part of this one.
    for (const auto& old : folder.findChildFiles (juce::File::findFiles, false, "frame-?????.png"))
        if (! old.deleteFile())
            return "cannot remove the old frame " + old.getFullPathName();

    const auto oldSheet = folder.getChildFile ("contact-sheet.png");

    if (oldSheet.exists() && ! oldSheet.deleteFile())
        return "cannot remove the old contact sheet " + oldSheet.getFullPathName();

    return {};
}

int fail (const juce::String& message)
{
    std::cerr << "keyprism-render: error: " << message << "\n";
    return 1;
}

juce::String megabytes (const juce::File& file) { return juce::String ((double) file.getSize() / 1.0e6, 1) + " MB"; }

int render (const RenderOptions& options)
{
    SongTimeline song;

    if (const auto error = song.load (options.midiFile); error.isNotEmpty())
        return fail (error);

    juce::MemoryBlock state;

    if (options.stateFile != juce::File())
    {
        if (options.stateFile.isDirectory())
            return fail (options.stateFile.getFullPathName() + " is a folder, not a saved state");

        if (! options.stateFile.loadFileAsData (state))
            return fail ("cannot read state file " + options.stateFile.getFullPathName());

        // The plug-in ignores a blob it cannot read; the renderer says so instead of rendering an
        // empty list. It asks the plug-in's own reader, which any file can be handed safely.
        if (! KeyprismProcessor::readStateBlob (state.getData(), (int) state.getSize()).has_value())
            return fail ("not a saved Keyprism state: " + options.stateFile.getFullPathName());
    }

    // Without --end the render would hold no frame, or only the fade-out of the last notes.
    if ((options.outputFolder != juce::File() || options.videoFile != juce::File()) && ! options.endSeconds && options.startSeconds >= song.getLengthSeconds())
    {
        std::cerr << "keyprism-render: error: --start " << juce::String (options.startSeconds, 2) << " lies at or past the end of the song, which is "
                  << juce::String (song.getLengthSeconds(), 2) << " s long (give --end to render past it)\n";
        return commandline::exitUsage;
    }

    if (options.detectChords)
        state = learnChords (song, state);

    if (options.writeStateFile != juce::File())
    {
        juce::MemoryBlock written = state;

        // The state as the processor gives it, with the options that change it applied.
        {
            KeyprismProcessor processor;

            if (state.getSize() > 0)
                processor.setStateInformation (state.getData(), (int) state.getSize());

            if (options.colourMode)
                processor.colourMode.store (*options.colourMode);

            if (options.chordNames)
                processor.showChordNames.store (true);

            processor.getStateInformation (written);
        }

        if (options.writeStateFile.isDirectory())
            return fail (options.writeStateFile.getFullPathName() + " is a folder, not a state file name");

        if (const auto error = needFolder (options.writeStateFile.getParentDirectory()); error.isNotEmpty())
            return fail (error);

        if (! options.writeStateFile.replaceWithData (written.getData(), written.getSize()))
            return fail ("cannot write " + options.writeStateFile.getFullPathName());

        std::cout << "Wrote the state to " << options.writeStateFile.getFullPathName() << "\n";
    }

    const auto writeFrames = options.outputFolder != juce::File();
    const auto writeVideo = options.videoFile != juce::File();

    if (! writeFrames && ! writeVideo)
        return 0;

    if (options.audioFile.isDirectory())
        return fail (options.audioFile.getFullPathName() + " is a folder, not an audio file");

    if (options.audioFile != juce::File() && ! options.audioFile.existsAsFile())
        return fail ("audio file not found: " + options.audioFile.getFullPathName());

    if (writeVideo)
    {
        if (options.videoFile.isDirectory())
            return fail (options.videoFile.getFullPathName() + " is a folder, not a video file name");

        if (const auto error = needFolder (options.videoFile.getParentDirectory()); error.isNotEmpty())
            return fail (error);
    }

    // Before the encoder starts, which would leave a partial video behind.
    if (writeFrames)
        if (const auto error = whyFolderCannotBeMade (options.outputFolder); error.isNotEmpty())
            return fail (error);

    const auto endSeconds = options.endSeconds.value_or (song.getLengthSeconds() + fadeOutSeconds);
    const auto numFrames = (int) std::floor ((endSeconds - options.startSeconds) * options.fps + 1.0e-9) + 1;

    if (options.startSeconds > song.getLengthSeconds())
        std::cerr << "keyprism-render: warning: the render starts at " << juce::String (options.startSeconds, 2)
                  << " s, after the song's last event at " << juce::String (song.getLengthSeconds(), 2)
                  << " s: no notes play in it\n";

    constexpr auto pixelFormat = juce::Image::RGB;
    VideoEncoder video;

    // Before the output folder is cleared: a missing encoder leaves the earlier frames alone.
    if (writeVideo)
        if (const auto error = video.start ({ options.videoFile, options.audioFile, options.width, options.height, options.fps,
                                              options.startSeconds, numFrames, pixelFormat });
            error.isNotEmpty())
            return fail (error);

    if (writeFrames)
        if (const auto error = prepareOutputFolder (options.outputFolder); error.isNotEmpty())
            return fail (error);

    KeyprismProcessor processor;
    SongPlayHead playHead (song);
    prepare (processor, playHead, state);

    // The colour is set before the editor opens, so its button names the scheme shown.
    if (options.colourMode)
        processor.colourMode.store (*options.colourMode);

    if (options.chordNames)
        processor.showChordNames.store (true);

    KeyprismEditor editor (processor);

    // The renderer ticks the frame timer itself, once per 16 ms of song time; a real timer
    // firing as well would make the sparks depend on the wall clock.
    editor.stopTimer();
    editor.setSize (options.width, options.height);
    editor.random.setSeed (options.seed);

    // The same calls a click on the buttons makes.
    if (options.chordView)
        editor.buttonClicked (&editor.viewButton);

    if (options.chordPanel)
        editor.buttonClicked (&editor.editChordsButton);

    const auto picked = ContactSheet::pickFrames (numFrames, options.sheetFrames);
    const std::set<int> onSheet (picked.begin(), picked.end());
    ContactSheet sheet ((int) picked.size(), options.sheetWidth, options.width, options.height);

    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    juce::Array<juce::File> written;

    const auto tickSamples = (juce::int64) std::llround (frameTimerSeconds * sampleRate);
    juce::int64 nextBlock = 0, nextTick = 0;

    // The video's partial file goes with the encoder; the frames written so far go here.
    const auto abandon = [&] (const juce::String& message)
    {
        for (const auto& file : written)
            file.deleteFile();

        return fail (message + "\n(nothing of this run was kept)");
    };

    ProgressBar progress (numFrames);
    juce::Image canvas (juce::Image::ARGB, options.width, options.height, true, juce::SoftwareImageType());
    const auto renderStart = juce::Time::getMillisecondCounterHiRes();

    for (int frame = 0; frame < numFrames; ++frame)
    {
        const auto seconds = options.startSeconds + frame / options.fps;
        const auto frameSample = (juce::int64) std::llround (seconds * sampleRate);

        // Everything up to and including this moment happens first: a block before a tick
        // that falls on the same sample, so the tick sees that block's notes. The block that
        // holds the frame's sample is cut there, and a block of that one sample follows, so the
        // frame shows the transport at its own time and the MIDI up to it, as a host's block
        // boundary would.
        while (nextBlock <= frameSample || nextTick <= frameSample)
        {
            if (nextBlock <= nextTick)
            {
                auto blockEnd = (nextBlock / blockSize + 1) * blockSize;

                if (nextBlock < frameSample && frameSample < blockEnd)
                    blockEnd = frameSample;
                else if (nextBlock == frameSample)
                    blockEnd = frameSample + 1;

                const auto numSamples = (int) (blockEnd - nextBlock);
                juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), numSamples);
                block.clear();
                midi.clear();
                song.addEventsInBlock (midi, nextBlock, numSamples, sampleRate);
                playHead.seconds = (double) nextBlock / sampleRate;
                processor.processBlock (block, midi);
                nextBlock = blockEnd;
            }
            else
            {
                editor.timerCallback();
                nextTick += tickSamples;
            }
        }

        // The editor paints into ARGB, the format its fast fills draw into; the frame is opaque, so
        // its RGB copy holds the same colours that painting into RGB gives, and the files as well.
        canvas.clear (canvas.getBounds());
        {
            juce::Graphics g (canvas);
            editor.paintEntireComponent (g, true);
        }
        const auto image = canvas.convertedToFormat (pixelFormat);

        if (writeFrames)
        {
            const auto file = options.outputFolder.getChildFile (frameName (frame));

            if (! writePng (image, file))
            {
                progress.finish();
                return abandon ("cannot write " + file.getFullPathName());
            }

            written.add (file);
        }

        if (writeVideo)
        {
            if (const auto error = video.addFrame (image); error.isNotEmpty())
            {
                progress.finish();
                return abandon (error);
            }
        }

        if (writeFrames && onSheet.count (frame) > 0)
            sheet.add (image, frame, seconds);

        progress.update (frame + 1);
    }

    progress.finish();
    const auto renderSeconds = (juce::Time::getMillisecondCounterHiRes() - renderStart) / 1000.0;
    processor.setPlayHead (nullptr);

    const auto sheetFile = options.outputFolder.getChildFile ("contact-sheet.png");

    if (writeFrames)
    {
        if (! writePng (sheet.getImage(), sheetFile))
            return abandon ("cannot write " + sheetFile.getFullPathName());

        written.add (sheetFile);
    }

    if (writeVideo)
        if (const auto error = video.finish(); error.isNotEmpty())
            return abandon (error);

    std::cout << "Rendered " << commandline::count (numFrames, "frame", "frames") << " (" << options.width << "x" << options.height << ", "
              << options.fps << " fps, " << juce::String (options.startSeconds, 2) << " s to "
              << juce::String (options.startSeconds + (numFrames - 1) / options.fps, 2) << " s)\n";

    if (writeFrames)
        std::cout << "  frames:        " << options.outputFolder.getChildFile (frameName (0)).getFullPathName()
                  << " ... " << frameName (numFrames - 1) << "\n"
                  << "  contact sheet: " << sheetFile.getFullPathName() << "\n";

    if (writeVideo)
        std::cout << "  video:         " << options.videoFile.getFullPathName() << " (" << megabytes (options.videoFile)
                  << (options.audioFile != juce::File() ? ", with " + options.audioFile.getFileName() : juce::String()) << ")\n";

    std::cout << "  speed:         " << juce::String (numFrames / juce::jmax (renderSeconds, 1.0e-9), 1) << " frames per second ("
              << commandline::count (numFrames, "frame", "frames") << " painted and written in " << juce::String (renderSeconds, 2) << " s)\n";
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    RenderOptions options;

    if (const auto exit = options.parse (args))
        return *exit;

    const juce::ScopedJuceInitialiser_GUI juce;
    return render (options);
}
