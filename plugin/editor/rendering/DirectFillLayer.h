#pragma once

#include <cstddef>
#include <cstdint>

// Plain data shared by the baseline and the AVX2 row blends; see DirectFillKernel.h for why it
// includes nothing else.
namespace DirectFill
{
/** The scale that leaves a colour as it is; see Coverage. */
constexpr uint16_t fullScale = 256;

/** How a layer covers one pixel row: the scale of its first pixel, of the pixels strictly
    between, and of its last. A scale turns each byte of a colour into (byte * scale) >> 8, so 0
    gives the transparent colour that leaves a pixel as it was, and fullScale the colour itself. */
struct Coverage
{
    uint16_t first, middle, last;
};

/** A layer over the pixels left to right of the rows top to bottom (all four included; with
    right == left a row's pixel takes the first scale). The colour of row y is what a vertical
    gradient's pixel iterator picks, table[limit ((y * scale - start) >> 12, 0, maxIndex)], a
    premultiplied ARGB value as juce::PixelARGB holds it; a solid colour is a table of one with
    scale 0. The top row takes the topRow coverage, the bottom row bottomRow (a single row takes
    topRow), and the rows between innerRows. */
struct ColumnLayer
{
    int left, right, top, bottom;
    const uint32_t* table;
    int maxIndex, scale, start;
    Coverage topRow, innerRows, bottomRow;
};

/** One row of a circular radial gradient as its pixel iterator has it: the colour of pixel x is
    table[d >= maxDist ? maxIndex : roundToInt (sqrt (d) * invScale)] with d = (x - centreX)^2
    + dy, all in double precision. */
struct RadialRow
{
    double centreX, dy, maxDist, invScale;
    const uint32_t* table;
    int maxIndex;
};

/** Blends width pixels from x on, the row's colour of each at scale (see Coverage), into the
    pixels at pixels, which is pixel x; built for AVX2. */
void blendRadialRunAvx2 (unsigned char* pixels, int x, int width, const RadialRow& row, uint16_t scale) noexcept;

/** The column blend built for AVX2, for processors that have it; see blendColumnLayers. */
void blendColumnLayersAvx2 (unsigned char* image, intptr_t lineStride, int lineWidth, const ColumnLayer* layers, int count) noexcept;
} // namespace DirectFill
