#pragma once

#include <juce_graphics/juce_graphics.h>

/** The note view's heaviest fills, drawn straight into the pixels of JUCE's software renderer.

    Each fill does what the renderer itself does for the juce::Graphics calls it stands for: the
    same edge table, clip, gradient lookup table, row colour and blend arithmetic, so the picture
    is the same to the byte. What it saves is the renderer's overhead: edge tables sized to the
    whole clip, and blending of fully covered runs one pixel at a time. Any other context
    (Direct2D, CoreGraphics, a scaled or rotated software renderer, a target that is not ARGB)
    gets false back, having drawn nothing, and the caller draws through juce::Graphics instead.
*/
namespace DirectFills
{
/** As g.setGradientFill (gradient); g.fillRect (area). */
bool fillRect (juce::Graphics& g, const juce::ColourGradient& gradient, juce::Rectangle<float> area);

/** As g.setGradientFill (gradient); g.fillPath (path). */
bool fillPath (juce::Graphics& g, const juce::ColourGradient& gradient, const juce::Path& path);

/** As g.setColour (colour); g.fillPath (path). */
bool fillPath (juce::Graphics& g, juce::Colour colour, const juce::Path& path);

/** As g.setColour (colour); g.strokePath (path, juce::PathStrokeType (thickness)). */
bool strokePath (juce::Graphics& g, juce::Colour colour, const juce::Path& path, float thickness);

/** Blends colour over width pixels, each exactly as juce::PixelARGB::blend (colour) would. */
void blendRun (juce::PixelARGB* dest, juce::PixelARGB colour, int width) noexcept;

/** The one-pixel-at-a-time loop that blendRun stands in for. */
void blendRunScalar (juce::PixelARGB* dest, juce::PixelARGB colour, int width) noexcept;

/** The bounds of juce::EdgeTable (area). */
inline juce::Rectangle<int> edgeTableBounds (juce::Rectangle<float> area) noexcept
{
    return { (int) std::floor (area.getX()), juce::roundToInt (area.getY() * 256.0f) / 256,
             2 + (int) area.getWidth(), 2 + (int) area.getHeight() };
}

/** Makes the same calls on callback as juce::EdgeTable (area).iterate (callback), without
    building the table: one line of two edges per pixel row, as the table's constructor writes them. */
template <typename Callback>
void iterateRectangle (juce::Rectangle<float> area, Callback& callback)
{
    constexpr int scale = 256;
    const auto boundsY = juce::roundToInt (area.getY() * 256.0f) / scale;
    const auto x1 = juce::roundToInt ((float) scale * area.getX());
    const auto x2 = juce::roundToInt ((float) scale * area.getRight());
    const auto y1 = juce::roundToInt ((float) scale * area.getY()) - boundsY * scale;
    const auto y2 = juce::roundToInt ((float) scale * area.getBottom()) - boundsY * scale;

    if (x2 <= x1 || y2 <= y1)
        return;

    // EdgeTable::iterate for a line holding the points (x1, level) and (x2, 0).
    auto line = [&] (int y, int level)
    {
        callback.setEdgeTableYPos (y);
        auto x = x1;
        int levelAccumulator = 0;
        const auto endOfRun = x2 / scale;

        if (endOfRun == x / scale)
        {
            levelAccumulator += (x2 - x) * level;
        }
        else
        {
            levelAccumulator += (0x100 - (x & 0xff)) * level;
            levelAccumulator /= scale;
            x /= scale;

            if (levelAccumulator > 0)
            {
                if (levelAccumulator >= 255)
                    callback.handleEdgeTablePixelFull (x);
                else
                    callback.handleEdgeTablePixel (x, levelAccumulator);
            }

            if (level > 0)
            {
                const auto numPix = endOfRun - ++x;

                if (numPix > 0)
                    callback.handleEdgeTableLine (x, numPix, level);
            }

            levelAccumulator = (x2 & 0xff) * level;
        }

        levelAccumulator /= scale;

        if (levelAccumulator > 0)
        {
            const auto lastX = x2 / scale;

            if (levelAccumulator >= 255)
                callback.handleEdgeTablePixelFull (lastX);
            else
                callback.handleEdgeTablePixel (lastX, levelAccumulator);
        }
    };

    if ((y1 / scale) == (y2 / scale))
    {
        line (boundsY, y2 - y1);
        return;
    }

    line (boundsY, 255 - (y1 & 255));
    int lineY = 1;

    for (; lineY < (y2 / scale); ++lineY)
        line (boundsY + lineY, 255);

    line (boundsY + lineY, y2 & 255);
}
} // namespace DirectFills
