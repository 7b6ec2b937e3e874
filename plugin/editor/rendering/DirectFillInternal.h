#pragma once

#include "editor/rendering/DirectFill.h"
#include "editor/rendering/DirectFillLayer.h"

/** What the direct fills are built from, declared here for the tests that check each piece
    against JUCE's own: the rows of a rectangle's edge table, and the blends. */
namespace DirectFill
{
/** Blends colour over width pixels, each exactly as juce::PixelARGB::blend (colour) would. */
void blendRun (juce::PixelARGB* dest, juce::PixelARGB colour, int width) noexcept;

/** The one-pixel-at-a-time loop that blendRun stands in for. */
void blendRunScalar (juce::PixelARGB* dest, juce::PixelARGB colour, int width) noexcept;

/** What one pixel row of juce::EdgeTable (area) covers: the pixels from left to right, with the
    coverage (0 to 255) of the first, of those between and of the last. With right == left the row
    is a single pixel at the first coverage. */
struct RowSpan
{
    int left, right, first, middle, last;
};

/** The pixel rows of juce::EdgeTable (area), as the table's constructor writes them: two edges
    a row, the top and bottom rows at their partial coverage. */
class RectangleRows
{
public:
    explicit RectangleRows (juce::Rectangle<float> area) noexcept
        : boundsY (juce::roundToInt (area.getY() * 256.0f) / scale)
        , x1 (juce::roundToInt ((float) scale * area.getX()))
        , x2 (juce::roundToInt ((float) scale * area.getRight()))
        , y1 (juce::roundToInt ((float) scale * area.getY()) - boundsY * scale)
        , y2 (juce::roundToInt ((float) scale * area.getBottom()) - boundsY * scale)
    {
    }

    bool isEmpty() const noexcept { return x2 <= x1 || y2 <= y1; }

    /** The first and last rows, both included; with isEmpty() there are none. */
    int top() const noexcept { return boundsY; }
    int bottom() const noexcept { return isEmpty() ? boundsY - 1 : boundsY + y2 / scale; }

    /** Row y's coverage: EdgeTable::iterate's accumulation for a line holding the points
        (x1, level) and (x2, 0). */
    RowSpan span (int y) const noexcept
    {
        const auto level = (y1 / scale) == (y2 / scale) ? y2 - y1
                           : y == boundsY               ? 255 - (y1 & 255)
                           : y == bottom()              ? (y2 & 255)
                                                        : 255;

        if (x2 / scale == x1 / scale)
            return { x1 / scale, x1 / scale, ((x2 - x1) * level) / scale, 0, 0 };

        return { x1 / scale, x2 / scale, ((0x100 - (x1 & 0xff)) * level) / scale, level, ((x2 & 0xff) * level) / scale };
    }

private:
    static constexpr int scale = 256;
    int boundsY, x1, x2, y1, y2;
};

/** Calls row (y, span) for every pixel row of juce::EdgeTable (area), top to bottom. */
template <typename RowCallback>
void iterateRectangleRows (juce::Rectangle<float> area, RowCallback&& row)
{
    const RectangleRows rows (area);

    for (int y = rows.top(); y <= rows.bottom(); ++y)
        row (y, rows.span (y));
}

/** Makes the same calls on callback as juce::EdgeTable (area).iterate (callback), without
    building the table. */
template <typename Callback>
void iterateRectangle (juce::Rectangle<float> area, Callback& callback)
{
    auto pixel = [&callback] (int x, int level)
    {
        if (level >= 255)
            callback.handleEdgeTablePixelFull (x);
        else if (level > 0)
            callback.handleEdgeTablePixel (x, level);
    };

    iterateRectangleRows (area, [&] (int y, RowSpan span)
                          {
        callback.setEdgeTableYPos (y);
        pixel (span.left, span.first);

        if (span.right > span.left)
        {
            if (span.middle > 0 && span.right - span.left > 1)
                callback.handleEdgeTableLine (span.left + 1, span.right - span.left - 1, span.middle);

            pixel (span.right, span.last);
        } });
}

/** juce::EdgeTable (area, path, transform), built the same way step for step, but into storage
    of its own for the small shapes of sparks: no heap block, and each row's edge points kept
    together as they are added, so that sorting them needs no pass over the others. iterate makes
    the same calls as the table's. build fails, and the caller takes JUCE's table, for a shape
    with more rows, or more edge points in a row, than the storage holds. */
class SmallEdgeTable
{
public:
    static constexpr int maxRows = 64;
    static constexpr int rowCapacity = 64;

    bool build (juce::Rectangle<int> area, const juce::Path& path, const juce::AffineTransform& transform) noexcept;

    /** As build for a path that holds nothing but path.addEllipse (ellipse), without the path:
        its outline is flattened as juce::PathFlatteningIterator flattens the path's curves, to
        the same floats. */
    bool buildEllipse (juce::Rectangle<int> area, juce::Rectangle<float> ellipse, const juce::AffineTransform& transform) noexcept;

    /** path.getBounds() of a path that holds nothing but path.addEllipse (ellipse). */
    static juce::Rectangle<float> ellipseBounds (juce::Rectangle<float> ellipse) noexcept;

    template <typename Callback>
    void iterate (Callback& callback) const noexcept
    {
        // EdgeTable::iterate, over each row's sorted points.
        for (int y = 0; y < height; ++y)
        {
            const auto* item = points + y * rowCapacity;
            auto numPoints = rowLength[y];

            if (--numPoints <= 0)
                continue;

            auto x = item->x;
            int levelAccumulator = 0;
            callback.setEdgeTableYPos (top + y);

            while (--numPoints >= 0)
            {
                const auto level = item->level;
                const auto endX = (++item)->x;
                const auto endOfRun = endX / 256;

                if (endOfRun == x / 256)
                {
                    levelAccumulator += (endX - x) * level;
                }
                else
                {
                    levelAccumulator += (0x100 - (x & 0xff)) * level;
                    levelAccumulator /= 256;
                    x /= 256;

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

                    levelAccumulator = (endX & 0xff) * level;
                }

                x = endX;
            }

            levelAccumulator /= 256;

            if (levelAccumulator > 0)
            {
                x /= 256;

                if (levelAccumulator >= 255)
                    callback.handleEdgeTablePixelFull (x);
                else
                    callback.handleEdgeTablePixel (x, levelAccumulator);
            }
        }
    }

private:
    struct Point
    {
        int x, level;
    };

    void start (juce::Rectangle<int> area) noexcept;
    bool addLine (float x1, float y1, float x2, float y2) noexcept;
    void sanitiseLevels (bool nonZero) noexcept;

    int top = 0, height = 0;
    int64_t leftLimit = 0, topLimit = 0, rightLimit = 0, heightLimit = 0;
    int rowLength[maxRows];
    Point points[maxRows * rowCapacity];
};

/** Blends count layers into the rows of lineWidth pixels, lineStride bytes apart, of the image
    whose row 0 is at image, each pixel exactly as blending with juce::PixelARGB::blend each layer
    that covers it in turn, at its scale (see ColumnLayer), would for premultiplied colours (no
    channel above alpha). Blocks of pixels are loaded and stored whole, but no pixel outside the
    layers changes. */
void blendColumnLayers (juce::PixelARGB* image, int lineStride, int lineWidth, const ColumnLayer* layers, int count) noexcept;

/** blendColumnLayers as it runs on a processor without AVX2. */
void blendColumnLayersBaseline (unsigned char* image, intptr_t lineStride, int lineWidth, const ColumnLayer* layers, int count) noexcept;

/** Which vector code the blends run: AVX2 where the processor has it, or the baseline (SSE2)
    one even there. The tests run every picture through each the processor has. */
enum class Kernel
{
    avx2,
    baseline
};

void useKernel (Kernel kernel) noexcept;

/** Whether this build and processor have the AVX2 blends, and whether they are in use. */
bool hasAvx2Kernel() noexcept;
bool useAvx2Kernel() noexcept;

/** blendRadialRunAvx2 where the AVX2 blends are in use; false, having drawn nothing, elsewhere. */
bool blendRadialRun (juce::PixelARGB* pixels, int x, int width, const RadialRow& row, uint16_t scale) noexcept;

/** The paths a paint can take, counted so that the tests see which ones ran: a fast path that
    silently stopped being taken would still draw the right picture. One relaxed atomic increment
    per fill, per cached part or per blend call is small beside the pixels it counts. */
enum class Path
{
    directFill,       // a fill drawn straight into the renderer's pixels
    backgroundBuilt,  // the note view's cached background and keyboard drawn and kept
    backgroundCopied, // a frame started as a copy of them
    heldBarsCopied,
    heldBarsDrawn, // and kept for the next frame
    litGroupCopied,
    litGroupDrawn, // and kept for the next frame
    baselineBlend, // a row or run blend done by the baseline kernel
    avx2Blend,     // by the AVX2 kernel
    count
};

struct PathCounts
{
    int counts[(int) Path::count] {};

    int operator[] (Path path) const noexcept { return counts[(int) path]; }
};

void countPath (Path path) noexcept;

/** What was counted since the last call, and starts again from nothing. */
PathCounts takePathCounts() noexcept;

} // namespace DirectFill
