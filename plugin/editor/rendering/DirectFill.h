#pragma once

#include <juce_graphics/juce_graphics.h>

#include <unordered_map>
#include <vector>

/** The note view's heaviest fills, drawn straight into the pixels of JUCE's software renderer.

    Each fill does what the renderer itself does for the juce::Graphics calls it stands for: the
    same edge table, clip, gradient lookup table, row colour and blend arithmetic, so the picture
    is the same to the byte. What it saves is the renderer's overhead: edge tables sized to the
    whole clip, blending one pixel at a time, a lookup table per gradient, and for the layers of
    a bar, a pass over the same pixels for each layer. Any other context
    (Direct2D, CoreGraphics, a scaled or rotated software renderer, a target that is not ARGB)
    gets false back, having drawn nothing, and the caller draws through juce::Graphics instead.
*/
namespace DirectFill
{
/** As g.setGradientFill (gradient); g.fillRect (area). */
bool fillRect (juce::Graphics& g, const juce::ColourGradient& gradient, juce::Rectangle<float> area);

/** As g.setGradientFill (gradient); g.fillPath (path). */
bool fillPath (juce::Graphics& g, const juce::ColourGradient& gradient, const juce::Path& path);

/** As g.setColour (colour); g.fillPath (path). */
bool fillPath (juce::Graphics& g, juce::Colour colour, const juce::Path& path);

/** As g.setColour (colour); g.strokePath (path, juce::PathStrokeType (thickness)). */
bool strokePath (juce::Graphics& g, juce::Colour colour, const juce::Path& path, float thickness);

/** Gradient lookup tables kept for the length of a paint. The bars of one pitch class repeat the
    same glow and body gradients, and a table costs more to build than the rows it colours. */
class GradientTables
{
public:
    /** The table gradient.createLookupTable (numEntries) writes, built on first use; nullptr for
        a gradient that is not two colours at 0 and 1. */
    const juce::PixelARGB* get (const juce::ColourGradient& gradient, int numEntries);

private:
    struct Key
    {
        juce::uint32 top, bottom;
        int numEntries;

        bool operator== (const Key& other) const noexcept
        {
            return top == other.top && bottom == other.bottom && numEntries == other.numEntries;
        }
    };

    struct KeyHash
    {
        size_t operator() (const Key& k) const noexcept
        {
            return std::hash<juce::uint64>() (((juce::uint64) k.top << 32 | k.bottom) ^ ((juce::uint64) k.numEntries << 20));
        }
    };

    std::unordered_map<Key, std::vector<juce::PixelARGB>, KeyHash> tables;
};

struct GradientRect
{
    juce::ColourGradient gradient;
    juce::Rectangle<float> area;
};

/** As fillRect for each of rects in turn. Rectangles over the same rows with vertical gradients
    are blended row by row, all of them at once. */
bool fillRects (juce::Graphics& g, const GradientRect* rects, int count, GradientTables& tables);
} // namespace DirectFill
