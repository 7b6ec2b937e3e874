#pragma once

#include <cstdint>

// Plain data shared by the baseline and the AVX2 row blends; see DirectFillKernel.h for why it
// includes nothing else.
namespace DirectFill
{
/** One layer of a pixel row: first blended into the pixel at left, middle into every pixel
    strictly between, last into the pixel at right (right >= left; with right == left only first).
    Each is a premultiplied ARGB value as juce::PixelARGB holds it. */
struct Layer
{
    int left, right;
    uint32_t first, middle, last;
};

/** How many layers a blend takes at once (more are taken in groups), and how many rectangles
    fillRects blends together (more are drawn one by one). */
constexpr int maxLayers = 8;

/** The row blend built for AVX2, for processors that have it; see blendLayerRows. */
void blendLayerRowsAvx2 (unsigned char* line, intptr_t lineStride, int numRows, int lineWidth, const Layer* layers, int count) noexcept;
} // namespace DirectFill
