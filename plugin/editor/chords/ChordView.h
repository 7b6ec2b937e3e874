#pragma once

#include "processor/KeyprismProcessor.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** Everything one frame of the chord view is drawn from. */
struct ChordViewFrame
{
    const std::vector<ChordEntry>& chords; // the frame's snapshot, in bar order
    double bar = 1.0;                      // the host's position, read once for the whole picture
    int barsSpanned = 7;                   // the bars right of the playhead
    int width = 0;
    int height = 0; // the view's: the window's, less the chord list's panel while it is open
    // The plain juce::Graphics calls, which the direct fills must match byte for byte.
    bool reference = false;
};

/** The chord view's painter: the chords scrolling past a fixed playhead as the host's bar moves. */
namespace ChordViewPainter
{
void paint (juce::Graphics& g, const ChordViewFrame& frame);

/** The lowest pixel row the view can touch in a view this high: a glow near the playhead
    reaches below the view's height. */
int lowestPixel (int viewHeight);

/** A symbol's box, worked out in float and clamped so that no symbol length overflows. */
int chordTextBoxWidth (int numCharacters, float textHeight);

/** A chord symbol's text height and box width. */
struct ChordSymbolFit
{
    float height = 0.0f;
    int boxWidth = 0;
};

/** The height the view gives a symbol at x (taller near the playhead), capped so that its box
    keeps to its share of the room to the neighbouring chords' symbols (their x and length;
    a gap of infinity for none), down to a floor of minChordTextHeight, below which the box
    is cut to its share and the text to what fits in it. */
ChordSymbolFit fitChordSymbol (float x, int length, float leftX, int leftLength, float rightX, int rightLength,
                               float playheadX, float viewWidth);

constexpr float minChordTextHeight = 11.0f;
} // namespace ChordViewPainter
