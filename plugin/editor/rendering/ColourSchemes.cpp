/*
 * Turns a note number or its stored hue into the colour of the selected scheme; the glow reuses
 * the note colour, made paler.
 */
#include "editor/rendering/ColourSchemes.h"

namespace
{
const juce::Colour blueAnchor { 0xff2036e0 };
const juce::Colour purpleAnchor { 0xff9a2ee6 };
const juce::Colour redAnchor { 0xffff2b2b };
} // namespace

const std::array<const char*, SavedStateNames::numColourModes> ColourSchemes::names { "Kid's Xylophone", "Purple Neon", "Green", "Blue2Red" };

juce::Colour ColourSchemes::noteColour (ColourMode mode, int note, float hue, float alpha)
{
    const auto pc = note % 12;
    // Multiplying by 5 or 7 modulo 12 reorders the pitch classes without collisions, so notes a
    // fourth apart get neighbouring hues: 60 gives 0, 65 gives 1/11.
    const auto fourths = (float) ((5 * pc) % 12) / 11.0f;
    const auto fifths = (float) ((7 * pc) % 12) / 11.0f;
    const auto t = juce::jlimit (0.0f, 1.0f, (float) (note - 21) / 87.0f);

    switch (mode)
    {
        case 1:
            return juce::Colour::fromHSV (0.74f + 0.18f * fourths, 0.62f + 0.33f * fifths, 1.0f, alpha);
        case 2:
            return juce::Colour::fromHSV (0.22f + 0.18f * fourths, 0.6f + 0.35f * fifths, 0.72f + 0.28f * t, alpha);
        case 3:
        {
            // Both halves meet at purple when t is 0.5, so the ramp has no jump; note 43 (t about
            // 0.25) lies midway between blue and purple.
            const auto blend = t < 0.5f ? blueAnchor.interpolatedWith (purpleAnchor, 2.0f * t)
                                        : purpleAnchor.interpolatedWith (redAnchor, 2.0f * (t - 0.5f));
            return blend.withAlpha (juce::jlimit (0.0f, 1.0f, alpha));
        }
        // Mode 0 and any unknown index land here, the only case that uses hue.
        default:
            return juce::Colour::fromHSV (hue, 0.85f, 1.0f, alpha);
    }
}

juce::Colour ColourSchemes::glowColour (ColourMode mode, const NoteSlot& note)
{
    if (mode == 0)
        return juce::Colour::fromHSV (note.hue, 0.5f, 1.0f, 1.0f);

    return noteColour (mode, note.noteNumber, note.hue, 1.0f).withMultipliedSaturation (0.6f);
}
