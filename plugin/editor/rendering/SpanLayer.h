#pragma once

#include <cstdint>

namespace SpanBlend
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
    DirectFills::fillRects blends together (more are drawn one by one). */
constexpr int maxLayers = 8;
} // namespace SpanBlend

namespace DirectFillsAvx2
{
/** The row blend built for AVX2, for processors that have it; see DirectFills::blendLayerRows. */
void blendLayerRows (unsigned char* line, intptr_t lineStride, int numRows, int lineWidth, const SpanBlend::Layer* layers, int count) noexcept;
} // namespace DirectFillsAvx2
