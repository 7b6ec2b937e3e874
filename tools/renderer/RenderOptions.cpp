#include "RenderOptions.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace
{
// strtoll and strtod read a prefix; a value is only accepted if it was the whole text.
std::optional<juce::int64> parseInteger (const juce::String& text, juce::int64 low, juce::int64 high)
{
    const auto s = text.toStdString();
    char* end = nullptr;
    errno = 0;
    const auto value = std::strtoll (s.c_str(), &end, 10);

    if (s.empty() || std::isspace ((unsigned char) s.front()) || *end != 0 || errno == ERANGE || value < low || value > high)
        return std::nullopt;

    return (juce::int64) value;
}

std::optional<double> parseNumber (const juce::String& text, double low, double high)
{
    const auto s = text.toStdString();
    char* end = nullptr;
    const auto value = std::strtod (s.c_str(), &end);

    if (s.empty() || std::isspace ((unsigned char) s.front()) || *end != 0 || ! std::isfinite (value) || value < low || value > high)
        return std::nullopt;

    return value;
}
} // namespace

juce::String RenderOptions::usage()
{
    return "usage: keyprism-render --midi <file.mid> --out <folder> [options]\n"
           "  --midi FILE         Standard MIDI File to play (required)\n"
           "  --out FOLDER        where frame-NNNNN.png and contact-sheet.png go (required;\n"
           "                      earlier frames of that name in it are replaced)\n"
           "  --size WxH          picture size in pixels (default 1100x520)\n"
           "  --fps N             frames per second of song time (default 30)\n"
           "  --start SECONDS     first frame (default 0)\n"
           "  --end SECONDS       last frame (default: end of the song plus 1.5 s of fade-out)\n"
           "  --colour 0..3       colour scheme (default: the state's, else 0)\n"
           "  --view note|chord   which view to show (default note)\n"
           "  --chord-panel       open the chord-list panel (chord view only)\n"
           "  --state FILE        a saved plug-in state holding the chord list\n"
           "  --seed N            seed of the sparks; equal seeds give identical frames (default 1)\n"
           "  --sheet-frames N    frames on the contact sheet (default 24)\n"
           "  --sheet-width PX    width of the contact sheet (default 1280)\n"
           "  --help              this text\n";
}

juce::String RenderOptions::parse (const juce::StringArray& args)
{
    bool haveMidi = false, haveOut = false;
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    for (int i = 0; i < args.size(); ++i)
    {
        auto name = args[i];
        juce::String value;
        bool hasInlineValue = false;

        if (! name.startsWith ("--"))
            return "unexpected argument '" + name + "'";

        if (name.containsChar ('='))
        {
            value = name.fromFirstOccurrenceOf ("=", false, false);
            name = name.upToFirstOccurrenceOf ("=", false, false);
            hasInlineValue = true;
        }

        if (name == "--help")
        {
            showHelp = true;
            continue;
        }

        if (name == "--chord-panel")
        {
            if (hasInlineValue)
                return "--chord-panel takes no value";

            chordPanel = true;
            continue;
        }

        static const juce::StringArray withValue { "--midi", "--out", "--size", "--fps", "--start", "--end", "--colour",
                                                   "--view", "--state", "--seed", "--sheet-frames", "--sheet-width" };

        if (! withValue.contains (name))
            return "unknown option '" + name + "'";

        if (! hasInlineValue)
        {
            if (i + 1 >= args.size())
                return name + " needs a value";

            value = args[++i];
        }

        const auto bad = [&] (const juce::String& expected)
        { return "bad value '" + value + "' for " + name + ": expected " + expected; };

        if (name == "--midi")
        {
            if (value.isEmpty())
                return bad ("a file name");

            midiFile = cwd.getChildFile (value);
            haveMidi = true;
        }
        else if (name == "--out")
        {
            if (value.isEmpty())
                return bad ("a folder name");

            outputFolder = cwd.getChildFile (value);
            haveOut = true;
        }
        else if (name == "--state")
        {
            if (value.isEmpty())
                return bad ("a file name");

            stateFile = cwd.getChildFile (value);
        }
        else if (name == "--size")
        {
            const auto w = parseInteger (value.upToFirstOccurrenceOf ("x", false, true), 200, 8192);
            const auto h = parseInteger (value.fromFirstOccurrenceOf ("x", false, true), 200, 8192);

            if (! value.containsChar ('x') || ! w || ! h)
                return bad ("WxH, each from 200 to 8192, for example 1100x520");

            width = (int) *w;
            height = (int) *h;
        }
        else if (name == "--fps")
        {
            const auto v = parseNumber (value, 0.1, 240.0);

            if (! v)
                return bad ("a number from 0.1 to 240");

            fps = *v;
        }
        else if (name == "--start" || name == "--end")
        {
            const auto v = parseNumber (value, 0.0, 36000.0);

            if (! v)
                return bad ("seconds from 0 to 36000");

            (name == "--start" ? startSeconds : endSeconds.emplace()) = *v;
        }
        else if (name == "--colour")
        {
            const auto v = parseInteger (value, 0, 3);

            if (! v)
                return bad ("0, 1, 2 or 3");

            colourMode = (int) *v;
        }
        else if (name == "--view")
        {
            if (value != "note" && value != "chord")
                return bad ("note or chord");

            chordView = value == "chord";
        }
        else if (name == "--seed")
        {
            const auto v = parseInteger (value, std::numeric_limits<juce::int64>::min() / 2, std::numeric_limits<juce::int64>::max() / 2);

            if (! v)
                return bad ("a whole number");

            seed = *v;
        }
        else if (name == "--sheet-frames")
        {
            const auto v = parseInteger (value, 1, 400);

            if (! v)
                return bad ("a number of frames from 1 to 400");

            sheetFrames = (int) *v;
        }
        else if (name == "--sheet-width")
        {
            const auto v = parseInteger (value, 200, 8192);

            if (! v)
                return bad ("pixels from 200 to 8192");

            sheetWidth = (int) *v;
        }
    }

    if (showHelp)
        return {};

    if (! haveMidi)
        return "--midi is required";

    if (! haveOut)
        return "--out is required";

    if (chordPanel && ! chordView)
        return "--chord-panel needs --view chord: the panel only opens in the chord view";

    if (endSeconds && *endSeconds < startSeconds)
        return "--end (" + juce::String (*endSeconds) + ") lies before --start (" + juce::String (startSeconds) + ")";

    return {};
}
