#pragma once

#include "editor/rendering/SpanLayer.h"

#include <cstdint>
#include <cstring>

/** The row blend behind DirectFills::blendLayers, written once over a vector width.

    It is included by a file built for the baseline instruction set and by one built for AVX2.
    All code here sits in an unnamed namespace so that each file keeps its own copy: a shared
    inline definition could otherwise be merged by the linker into the AVX2 one and run on a
    processor without it. For the same reason this header includes nothing but the C headers it
    needs, and what the two files share is plain data.
*/
namespace
{
namespace spans
{
using SpanBlend::Layer;

// clampPixelComponents and PixelARGB::blend, on the packed value.
inline uint32_t clampComponents (uint32_t x) noexcept
{
    return (x | (0x01000100u - ((x >> 8) & 0x00ff00ffu))) & 0x00ff00ffu;
}

inline uint32_t blendPixel (uint32_t dest, uint32_t source) noexcept
{
    const auto alpha = 0x100u - (source >> 24);
    const auto rb = (source & 0x00ff00ffu) + ((((dest & 0x00ff00ffu) * alpha) >> 8) & 0x00ff00ffu);
    const auto ag = ((source >> 8) & 0x00ff00ffu) + (((((dest >> 8) & 0x00ff00ffu) * alpha) >> 8) & 0x00ff00ffu);
    return clampComponents (rb) | (clampComponents (ag) << 8);
}

/** Blends source into the pixel at p. Pixels are four bytes with no promise of alignment. */
inline void blendAt (unsigned char* p, uint32_t source) noexcept
{
    uint32_t dest;
    std::memcpy (&dest, p, sizeof (dest));
    dest = blendPixel (dest, source);
    std::memcpy (p, &dest, sizeof (dest));
}

/** Blends layers[0], then layers[1] and so on into one row, as if each were blended over the
    whole row before the next.

    The row is loaded once, in blocks of Ops::lanes pixels widened to 16 bits, and every layer is
    blended into those blocks, clamped after each as PixelARGB::blend clamps, before they are
    packed and stored once. A block that holds an end of a layer gets a source per lane, with the
    transparent source 0 (which leaves a pixel as it was) in lanes before the layer's first pixel
    or after its last; blocks wholly inside a layer use its middle for every lane. Blocks never
    reach past lineWidth: a last pass that would is moved back, and the lanes it shares with the
    pass before count as outside every layer. */
template <typename Ops>
void blendLayers (unsigned char* line, int lineWidth, const Layer* layers, int count) noexcept
{
    constexpr int lanes = Ops::lanes;
    constexpr int maxBlocks = 64;

    if (count <= 0)
        return;

    auto left = layers[0].left;
    auto right = layers[0].right;

    for (int i = 1; i < count; ++i)
    {
        left = layers[i].left < left ? layers[i].left : left;
        right = layers[i].right > right ? layers[i].right : right;
    }

    typename Ops::Pixels blocks[maxBlocks];

    for (int from = left; from <= right; from += maxBlocks * lanes)
    {
        const auto to = right - from < maxBlocks * lanes ? right : from + maxBlocks * lanes - 1;
        const auto numBlocks = (to - from) / lanes + 1;
        const auto start = from + numBlocks * lanes > lineWidth ? lineWidth - numBlocks * lanes : from;

        if (start < 0)
        {
            // A row narrower than the blocks: one pixel at a time.
            for (int i = 0; i < count; ++i)
            {
                const auto& layer = layers[i];

                for (int x = layer.left > from ? layer.left : from; x <= layer.right && x <= to; ++x)
                    blendAt (line + 4 * x, x == layer.left ? layer.first : x == layer.right ? layer.last : layer.middle);
            }

            continue;
        }

        for (int k = 0; k < numBlocks; ++k)
            blocks[k] = Ops::load (line + 4 * (start + k * lanes));

        for (int i = 0; i < count; ++i)
        {
            const auto& layer = layers[i];
            const auto first = layer.left > from ? layer.left : from;
            const auto last = layer.right < to ? layer.right : to;

            if (first > last)
                continue;

            const auto ends = Ops::prepareEnds (layer.left, layer.right, layer.first, layer.middle, layer.last);
            const auto firstBlock = (first - start) / lanes;
            const auto lastBlock = (last - start) / lanes;

            Ops::blend (blocks[firstBlock], Ops::sources (ends, start + firstBlock * lanes, first));

            if (lastBlock > firstBlock + 1)
            {
                const auto whole = Ops::prepare (layer.middle);

                for (int k = firstBlock + 1; k < lastBlock; ++k)
                    Ops::blend (blocks[k], whole);
            }

            if (lastBlock > firstBlock)
                Ops::blend (blocks[lastBlock], Ops::sources (ends, start + lastBlock * lanes, first));
        }

        for (int k = 0; k < numBlocks; ++k)
            Ops::store (line + 4 * (start + k * lanes), blocks[k]);
    }
}
} // namespace spans
} // namespace
