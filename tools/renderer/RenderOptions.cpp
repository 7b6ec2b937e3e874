/*
 * Turns the command-line arguments into the fields of a RenderOptions, or into an exit code that
 * ends the program before any song is loaded. Each option is registered with a target field or a
 * small handler, then one parse call fills them in. Rules that tie several options together are
 * checked after that, so the order of the arguments does not matter to them. An option that is not
 * given leaves its field at the default from the header.
 */
#include "RenderOptions.h"

#include "CommandLine.h"
#include "processor/SavedStateNames.h"

#include <limits>

// main tests whether the result holds a value, not what the value is, so an exit code of 0 ends
// the run as well. Only nullopt lets the render start.
std::optional<int> RenderOptions::parse (const juce::StringArray& args)
{
    using commandline::Parser;
    Parser parser ("keyprism-render", "--midi <file.mid> (--out <folder> | --video <file.mp4> | --write-state <file>) [options]");

    parser.option ("--midi", "FILE", "Standard MIDI File to play (required)", Parser::file (midiFile), true);
    parser.option ("--out", "FOLDER", "where frame-NNNNN.png and contact-sheet.png go (earlier\n"
                                      "frames of that name in it are replaced)",
                   Parser::file (outputFolder, "a folder name"));
    parser.option ("--video", "FILE", "an H.264 MP4 (yuv420p) of the same frames at the same rate,\n"
                                      "with or without --out; made by the ffmpeg program",
                   Parser::file (videoFile));
    parser.option ("--audio", "FILE", "your mix (WAV, FLAC or anything ffmpeg reads) for the video;\n"
                                      "its time 0 is the MIDI file's, so --start skips into it too",
                   Parser::file (audioFile));
    // The handler returns its complaint, or an empty string when it took the value. Odd sides pass
    // here, since PNG frames allow them: 1101x520 is refused further down, and only together with
    // --video.
    parser.option ("--size", "WxH", "picture size in pixels (default 1100x520)", [this] (const juce::String& value)
                   {
                       const auto w = commandline::integer (value.upToFirstOccurrenceOf ("x", false, true), 200, 8192);
                       const auto h = commandline::integer (value.fromFirstOccurrenceOf ("x", false, true), 200, 8192);

                       // Without an x, the text before it is the whole value, so 800 alone would
                       // still give a width; the test for the character turns it down.
                       if (! value.containsChar ('x') || ! w || ! h)
                           return juce::String ("WxH, each from 200 to 8192, for example 1100x520");

                       // Both sides are stored only once both are valid, so a refused value never
                       // leaves a new width beside an old height.
                       width = (int) *w;
                       height = (int) *h;
                       return juce::String(); });
    // The lower limit keeps the rate above zero, because the renderer divides by it to get each
    // frame's time.
    parser.option ("--fps", "N", "frames per second of song time (default 30)",
                   Parser::numberIn (fps, 0.1, 240.0, "a number from 0.1 to 240"));
    parser.option ("--start", "SECONDS", "first frame (default 0)",
                   Parser::numberIn (startSeconds, 0.0, 36000.0, "seconds from 0 to 36000"));
    // Stays unset when not given, as the song's length is not known until the MIDI file is loaded;
    // render() then works out the end.
    parser.option ("--end", "SECONDS", "last frame (default: end of the song plus 1.5 s of fade-out)",
                   Parser::numberIn (endSeconds, 0.0, 36000.0, "seconds from 0 to 36000"));
    // An unset value differs from 0: --colour 0 overrides the scheme in the state file, while no
    // option keeps it. The upper limit follows numColourModes, but the help and error texts spell
    // the numbers out and must be changed with it.
    parser.option ("--colour", "0..3", "colour scheme: 0 Kid's Xylophone, 1 Purple Neon, 2 Green,\n"
                                       "3 Blue2Red (default: the state's, else 0)",
                   Parser::integerIn (colourMode, 0, SavedStateNames::numColourModes - 1, "0, 1, 2 or 3"));
    parser.option ("--view", "note|chord", "which view to show (default note)", [this] (const juce::String& value)
                   {
                       if (value != "note" && value != "chord")
                           return juce::String ("note or chord");

                       chordView = value == "chord";
                       return juce::String(); });
    parser.flag ("--chord-panel", "open the chord-list panel (chord view only)", [this]
                 { chordPanel = true; });
    // Learning begins from the state given by --state, if any, and its result is also what
    // --write-state saves.
    parser.flag ("--detect-chords", "play the song through Learn first, as a host playing it would,\n"
                                    "and use the chord list it writes",
                 [this]
                 { detectChords = true; });
    parser.flag ("--chord-names", "show the names of the chords played in the note view", [this]
                 { chordNames = true; });
    parser.option ("--write-state", "FILE", "write the plug-in's state (scheme, chord list, settings) as a\n"
                                            "host saves it; alone, without --out or --video, nothing else",
                   Parser::file (writeStateFile));
    parser.option ("--state", "FILE", "a saved plug-in state holding the chord list", Parser::file (stateFile));
    parser.option ("--seed", "N", "seed of the sparks; equal seeds give identical frames (default 1)",
                   Parser::integerIn (seed, std::numeric_limits<juce::int64>::min() / 2, std::numeric_limits<juce::int64>::max() / 2,
                                      "a whole number"));
    parser.option ("--sheet-frames", "N", "frames on the contact sheet (default 24)",
                   Parser::integerIn (sheetFrames, 1, 400, "a number of frames from 1 to 400"));
    parser.option ("--sheet-width", "PX", "width of the contact sheet (default 1280)",
                   Parser::integerIn (sheetWidth, 200, 8192, "pixels from 200 to 8192"));

    // Must come after every registration and before the checks below, which read the parsed
    // fields.
    if (const auto exit = parser.parse (args))
        return exit;

    if (outputFolder == juce::File() && videoFile == juce::File() && writeStateFile == juce::File())
        return parser.usageError ("--out, --video or --write-state is required");

    if (audioFile != juce::File() && videoFile == juce::File())
        return parser.usageError ("--audio needs --video: the audio goes into the video");

    // The finished video replaces the file of its name, which must not be the user's mix.
    if (audioFile != juce::File() && videoFile == audioFile)
        return parser.usageError ("--video and --audio name the same file: " + videoFile.getFullPathName());

    // 4:2:0 keeps one colour sample for each 2 x 2 pixels, so H.264 in yuv420p has even sides.
    if (videoFile != juce::File() && (width % 2 != 0 || height % 2 != 0))
        return parser.usageError ("--video needs an even width and height, not " + juce::String (width) + "x" + juce::String (height));

    if (chordPanel && ! chordView)
        return parser.usageError ("--chord-panel needs --view chord: the panel only opens in the chord view");

    // Equal times are allowed and give a single frame: --start 10 --end 10 renders the one at 10
    // s.
    if (endSeconds && *endSeconds < startSeconds)
        return parser.usageError ("--end (" + juce::String (*endSeconds) + ") lies before --start (" + juce::String (startSeconds) + ")");

    return std::nullopt;
}
