#pragma once

#include <juce_core/juce_core.h>

#include <filesystem>
#include <optional>

/** Option values shared by the live host and the soak. */
namespace hosting
{
/** A path from the command line, made absolute and normalised, so that a bundle path with ".."
    in it is recognised by the scanner. */
inline juce::File fileFromArgument (const juce::String& path)
{
    const auto absolute = juce::File::getCurrentWorkingDirectory().getChildFile (path).getFullPathName();
    return juce::File (juce::String (std::filesystem::path (absolute.toStdString()).lexically_normal().string()));
}

/** A plain positive decimal number such as 2 or 0.5; nothing for anything else. */
inline std::optional<double> positiveNumber (const juce::String& text)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.") || trimmed.getDoubleValue() <= 0.0)
        return std::nullopt;

    return trimmed.getDoubleValue();
}
} // namespace hosting
