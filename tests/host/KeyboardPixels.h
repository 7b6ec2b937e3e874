#pragma once

#include <juce_graphics/juce_graphics.h>

// Reading the note view's keyboard off a picture of the editor: a window grabbed from the X
// server, a rendered frame or a decoded video frame.
namespace hosttest
{
// Where the note view puts a white key: the keyboard spans the width less 12 pixels on each
// side in 52 white keys, and its keys stand 116 pixels tall on a strip 118 pixels above the
// bottom edge.
inline bool isWhiteKey (int note)
{
    const auto pc = note % 12;
    return pc == 0 || pc == 2 || pc == 4 || pc == 5 || pc == 7 || pc == 9 || pc == 11;
}

inline int whiteKeysBelow (int note)
{
    int count = 0;

    for (int n = 21; n < note; ++n)
        count += isWhiteKey (n) ? 1 : 0;

    return count;
}

/** Mean HSV saturation of a small patch near the top of a white key: a lit key is tinted with
    its note's colour, an unlit one is grey (saturation 0). */
inline float whiteKeySaturation (const juce::Image& image, int note)
{
    const auto keyWidth = (float) (image.getWidth() - 24) / 52.0f;
    const auto centreX = (int) (12.0f + ((float) whiteKeysBelow (note) + 0.5f) * keyWidth);
    const auto y = image.getHeight() - 118 + 12;
    float sum = 0.0f;
    int count = 0;

    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -3; dx <= 3; ++dx, ++count)
            sum += image.getPixelAt (centreX + dx, y + dy).getSaturation();

    return sum / (float) count;
}

constexpr float litSaturation = 0.35f;
constexpr float unlitSaturation = 0.1f;

inline bool keyIsLit (const juce::Image& image, int note) { return whiteKeySaturation (image, note) > litSaturation; }
inline bool keyIsUnlit (const juce::Image& image, int note) { return whiteKeySaturation (image, note) < unlitSaturation; }

// 1.2 s into the demo song the C major triad of bar 1 (C3 E3 G3 C4) is held; it lasts 2.4 s.
constexpr double demoChordSeconds = 1.2;
constexpr int demoChordNotes[] = { 48, 52, 55, 60 };

// Keys the demo does not reach before its last bars.
constexpr int demoUnplayedNotes[] = { 91, 93, 95, 96, 98 };
} // namespace hosttest
