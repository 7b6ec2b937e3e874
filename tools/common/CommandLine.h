#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <limits>
#include <optional>
#include <vector>

// Header-only for the same reason as SongTimeline.h: the renderer builds it against the
// plug-in's JUCE, the live host and the soak against the hosting one.

/** The command line of every Keyprism tool, read one way: "--name value" or "--name=value",
    --help (or -h) anywhere prints the usage on stdout and ends with 0, and every usage error
    prints the usage and one error line on stderr and ends with exitUsage. */
namespace commandline
{
constexpr int exitUsage = 2;

/** A count with its noun: "1 frame", "2 frames". */
inline juce::String count (juce::int64 n, const char* one, const char* many) { return juce::String (n) + " " + (n == 1 ? one : many); }

/** A path from the command line, made absolute and normalised, so that a bundle path with ".."
    in it is recognised by the scanner. */
inline juce::File fileFromArgument (const juce::String& path)
{
    const auto absolute = juce::File::getCurrentWorkingDirectory().getChildFile (path).getFullPathName();
    return juce::File (juce::String (std::filesystem::path (absolute.toStdString()).lexically_normal().string()));
}

/** True for a plain decimal such as 2, -1, 0.5 or .5: no spaces, exponents, hex or words. */
inline bool isPlainDecimal (const juce::String& text, bool allowFraction)
{
    auto digits = text.startsWithChar ('-') || text.startsWithChar ('+') ? text.substring (1) : text;

    if (allowFraction && digits.containsChar ('.'))
        digits = digits.upToFirstOccurrenceOf (".", false, false) + digits.fromFirstOccurrenceOf (".", false, false);

    return digits.isNotEmpty() && digits.containsOnly ("0123456789");
}

/** A whole number in [low, high]; nothing for anything else. */
inline std::optional<juce::int64> integer (const juce::String& text, juce::int64 low, juce::int64 high)
{
    if (! isPlainDecimal (text, false))
        return std::nullopt;

    errno = 0;
    const auto value = std::strtoll (text.toRawUTF8(), nullptr, 10);

    if (errno == ERANGE || value < low || value > high)
        return std::nullopt;

    return (juce::int64) value;
}

/** A decimal number in [low, high]; nothing for anything else. */
inline std::optional<double> number (const juce::String& text, double low, double high)
{
    if (! isPlainDecimal (text, true))
        return std::nullopt;

    const auto value = std::strtod (text.toRawUTF8(), nullptr);

    if (! std::isfinite (value) || value < low || value > high)
        return std::nullopt;

    return value;
}

/** A decimal number above 0; nothing for anything else. */
inline std::optional<double> positiveNumber (const juce::String& text)
{
    const auto value = number (text, 0.0, std::numeric_limits<double>::max());

    if (! value || *value <= 0.0)
        return std::nullopt;

    return value;
}

/** The options of one tool, each with its help text, and the reading of its arguments. */
class Parser
{
public:
    /** Takes an option's value; returns an empty string when it was taken, else what was
        expected instead ("a number from 0.1 to 240"). */
    using Take = std::function<juce::String (const juce::String& value)>;

    Parser (juce::String toolName, juce::String synopsis)
        : tool (std::move (toolName))
        , synopsisText (std::move (synopsis))
    {
    }

    /** An option with a value. A help text may hold several lines. */
    void option (const juce::String& name, const juce::String& valueName, const juce::String& help, Take take, bool required = false)
    {
        options.push_back ({ name, valueName, help, std::move (take), {}, required });
    }

    /** An option without a value. */
    void flag (const juce::String& name, const juce::String& help, std::function<void()> set)
    {
        options.push_back ({ name, {}, help, {}, std::move (set), false });
    }

    juce::String usage() const
    {
        const auto heading = [] (const Entry& e)
        { return e.name + (e.valueName.isEmpty() ? juce::String() : " " + e.valueName); };

        int width = juce::String ("--help").length();

        for (const auto& e : options)
            width = juce::jmax (width, heading (e).length());

        juce::String text = "usage: " + tool + " " + synopsisText + "\n";
        const auto addLine = [&] (const juce::String& left, const juce::String& help)
        {
            auto lines = juce::StringArray::fromLines (help);
            text << "  " << left.paddedRight (' ', width) << "  " << lines[0] << "\n";

            for (int i = 1; i < lines.size(); ++i)
                text << juce::String::repeatedString (" ", width + 4) << lines[i] << "\n";
        };

        for (const auto& e : options)
            addLine (heading (e), e.help);

        addLine ("--help", "this text");
        return text;
    }

    /** Reads the arguments. Nothing when the tool should go on; otherwise the exit code to end
        with, the usage (and the error) already printed. */
    std::optional<int> parse (const juce::StringArray& args) const
    {
        if (args.contains ("--help") || args.contains ("-h"))
        {
            std::cout << usage();
            return 0;
        }

        std::vector<bool> seen (options.size(), false);

        for (int i = 0; i < args.size(); ++i)
        {
            auto name = args[i];

            if (! name.startsWith ("--"))
                return usageError ("unexpected argument '" + name + "'");

            std::optional<juce::String> value;

            if (name.containsChar ('='))
            {
                value = name.fromFirstOccurrenceOf ("=", false, false);
                name = name.upToFirstOccurrenceOf ("=", false, false);
            }

            const auto found = std::find_if (options.begin(), options.end(), [&] (const Entry& e)
                                             { return e.name == name; });

            if (name == "--help")
                return usageError ("--help takes no value");

            if (found == options.end())
                return usageError ("unknown option '" + name + "'");

            seen[(size_t) std::distance (options.begin(), found)] = true;

            if (found->set)
            {
                if (value)
                    return usageError (name + " takes no value");

                found->set();
                continue;
            }

            // An option name after an option is never taken as its value: "--midi --out x"
            // means a forgotten file name; a value that starts with "--" can use "=".
            if (! value)
            {
                if (i + 1 >= args.size() || args[i + 1].startsWith ("--"))
                    return usageError (name + " needs a value");

                value = args[++i];
            }

            if (const auto expected = found->take (*value); expected.isNotEmpty())
                return usageError ("bad value '" + *value + "' for " + name + ": expected " + expected);
        }

        for (size_t i = 0; i < options.size(); ++i)
            if (options[i].required && ! seen[i])
                return usageError (options[i].name + " is required");

        return std::nullopt;
    }

    /** A usage error found after reading, in how the options fit together; printed as parse
        prints its own. Returns exitUsage. */
    int usageError (const juce::String& message) const
    {
        std::cerr << usage() << tool << ": error: " << message << "\n";
        return exitUsage;
    }

    // Takers for the common kinds of value; each writes its target only when the value is good.

    static Take file (juce::File& target, const juce::String& expected = "a file name")
    {
        return [&target, expected] (const juce::String& value)
        {
            if (value.isEmpty())
                return expected;

            target = fileFromArgument (value);
            return juce::String();
        };
    }

    template <typename Target> // a number, or an optional one
    static Take numberIn (Target& target, double low, double high, const juce::String& expected)
    {
        return [&target, low, high, expected] (const juce::String& value)
        {
            const auto v = number (value, low, high);

            if (! v)
                return expected;

            target = *v;
            return juce::String();
        };
    }

    template <typename Target>
    static Take positive (Target& target, const juce::String& expected)
    {
        return [&target, expected] (const juce::String& value)
        {
            const auto v = positiveNumber (value);

            if (! v)
                return expected;

            target = *v;
            return juce::String();
        };
    }

    template <typename Target>
    static Take integerIn (Target& target, juce::int64 low, juce::int64 high, const juce::String& expected)
    {
        return [&target, low, high, expected] (const juce::String& value)
        {
            const auto v = integer (value, low, high);

            if (! v)
                return expected;

            target = (typename ValueOf<Target>::type) * v;
            return juce::String();
        };
    }

private:
    template <typename T>
    struct ValueOf
    {
        using type = T;
    };

    template <typename T>
    struct ValueOf<std::optional<T>>
    {
        using type = T;
    };

    struct Entry
    {
        juce::String name, valueName, help;
        Take take;
        std::function<void()> set; // flags only
        bool required = false;
    };

    juce::String tool, synopsisText;
    std::vector<Entry> options;
};
} // namespace commandline
