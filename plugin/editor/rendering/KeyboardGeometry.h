#pragma once

#include "processor/KeyprismProcessor.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

/** Where the note view's keys, bars and note area lie in a window of a given size: pure
    functions of the note number and the size, so that every caller gets the same numbers. */
struct KeyboardGeometry
{
    // The keyboard along the bottom: its margin on either side, its keys' height, and how far
    // above the window's bottom its top lies (the keys stand 2 pixels clear of the edge).
    static constexpr float keyboardMargin = 12.0f;
    static constexpr float keyHeight = 116.0f;
    static constexpr float keyboardTopFromBottom = keyHeight + 2.0f;
    // The strip along the bottom that the keyboard takes, 2 pixels more than its keys: the note
    // area ends at its top.
    static constexpr int keyboardStripHeight = 120;
    static constexpr int numWhiteKeys = 52;
    static constexpr int lowestNote = 21;
    static constexpr int highestNote = 108;

    static const std::array<bool, 12> blackKeyPattern;

    static bool isBlackKey (int note);
    static int whiteKeyIndex (int note);
    static float whiteKeyWidth (float keyboardWidth);
    static float keyCentreX (int note, float keyboardX, float keyboardWidth);

    /** The width the keys share in a window this wide. */
    static float keyboardWidth (int width) { return (float) width - 2.0f * keyboardMargin; }

    static juce::Rectangle<float> keyboardArea (int width, int height);
    static juce::Rectangle<float> noteArea (int width, int height);
    static float noteBarTop (const NoteSlot& note, int width, int height);
};
