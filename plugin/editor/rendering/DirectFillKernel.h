#pragma once

#include "editor/rendering/DirectFillLayer.h"

#include <cstdint>
#include <cstring>

/** The row blend behind DirectFill::blendLayerRows, written once over a vector width.

    It is included by a file built for the baseline instruction set and by one built for AVX2.
    All code here sits in an unnamed namespace so that each file keeps its own copy: a shared
    inline definition could otherwise be merged by the linker into the AVX2 one and run on a
    processor without it. For the same reason this header includes nothing but the C headers it
    needs, and what the two files share is plain data.
*/
namespace DirectFill
{
namespace
{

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

/** Blends count layers into each of numRows rows, lineStride bytes apart: layers[r * count + i]
    is layer i of row r, and every row's layer i covers the same pixels (its left and right are
    taken from row 0). In each row the layers go one after the other, as if each were blended
    over the whole row before the next.

    A row is loaded once, in blocks of Ops::lanes pixels widened to 16 bits, and every layer is
    blended into those blocks before they are packed and stored once. Sources must be
    premultiplied, no channel above alpha, as every colour JUCE fills with is: then no blend
    passes 255, and PixelARGB::blend's clamp between layers can be left out. Blocks that hold
    an end of a layer take a source per lane, picked by lane masks worked out once for all the
    rows, with the transparent source 0 (which leaves a pixel as it was) outside the layer;
    blocks wholly inside a layer take its middle. Blocks never reach past lineWidth: a last pass
    that would is moved back, and the lanes it shares with the pass before count as outside
    every layer. */
template <typename Ops>
void blendLayerRowsWith (unsigned char* line, intptr_t lineStride, int numRows, int lineWidth, const Layer* layers, int count) noexcept
{
    constexpr int lanes = Ops::lanes;
    constexpr int maxBlocks = 64;
    constexpr int maxPlans = maxLayers;
    constexpr int rowsAhead = 3;

    if (count > maxPlans)
    {
        // Rows are independent, so the layers can be taken a group at a time over all of them.
        for (int group = 0; group < count; group += maxPlans)
        {
            const auto groupSize = count - group < maxPlans ? count - group : maxPlans;

            for (int r = 0; r < numRows; ++r)
                blendLayerRowsWith<Ops> (line + r * lineStride, 0, 1, lineWidth, layers + r * count + group, groupSize);
        }

        return;
    }

    if (count <= 0 || numRows <= 0)
        return;

    auto left = layers[0].left;
    auto right = layers[0].right;

    for (int i = 1; i < count; ++i)
    {
        left = layers[i].left < left ? layers[i].left : left;
        right = layers[i].right > right ? layers[i].right : right;
    }

    struct Plan
    {
        int firstBlock, lastBlock;
        typename Ops::Masks firstMasks, lastMasks;
    };

    Plan plans[maxPlans];
    typename Ops::Pixels blocks[maxBlocks];

    for (int from = left; from <= right; from += maxBlocks * lanes)
    {
        const auto to = right - from < maxBlocks * lanes ? right : from + maxBlocks * lanes - 1;
        const auto numBlocks = (to - from) / lanes + 1;
        const auto start = from + numBlocks * lanes > lineWidth ? lineWidth - numBlocks * lanes : from;

        if (start < 0)
        {
            // A row narrower than the blocks: one pixel at a time.
            for (int r = 0; r < numRows; ++r)
            {
                for (int i = 0; i < count; ++i)
                {
                    const auto& layer = layers[r * count + i];

                    for (int x = layer.left > from ? layer.left : from; x <= layer.right && x <= to; ++x)
                        blendAt (line + r * lineStride + 4 * x, x == layer.left ? layer.first : x == layer.right ? layer.last
                                                                                                                 : layer.middle);
                }
            }

            continue;
        }

        for (int i = 0; i < count; ++i)
        {
            const auto& layer = layers[i];
            const auto first = layer.left > from ? layer.left : from;
            const auto last = layer.right < to ? layer.right : to;
            auto& plan = plans[i];

            if (first > last)
            {
                plan.firstBlock = -1;
                continue;
            }

            plan.firstBlock = (first - start) / lanes;
            plan.lastBlock = (last - start) / lanes;
            plan.firstMasks = Ops::masks (start + plan.firstBlock * lanes, first, layer.left, layer.right);
            plan.lastMasks = Ops::masks (start + plan.lastBlock * lanes, first, layer.left, layer.right);
        }

        for (int r = 0; r < numRows; ++r)
        {
            auto* row = line + r * lineStride + 4 * start;

            // A column of rows has left the first-level cache since the layers above were drawn;
            // asked for a few rows early, the pixels are there when the blend needs them.
            if (r + rowsAhead < numRows)
                Ops::prefetch (row + rowsAhead * lineStride, 4 * numBlocks * lanes);

            for (int k = 0; k < numBlocks; ++k)
                blocks[k] = Ops::load (row + 4 * k * lanes);

            for (int i = 0; i < count; ++i)
            {
                const auto& plan = plans[i];

                if (plan.firstBlock < 0)
                    continue;

                const auto& layer = layers[r * count + i];
                Ops::blend (blocks[plan.firstBlock], Ops::sources (plan.firstMasks, layer.first, layer.middle, layer.last));

                if (plan.lastBlock > plan.firstBlock + 1)
                {
                    const auto whole = Ops::prepare (layer.middle);

                    for (int k = plan.firstBlock + 1; k < plan.lastBlock; ++k)
                        Ops::blend (blocks[k], whole);
                }

                if (plan.lastBlock > plan.firstBlock)
                    Ops::blend (blocks[plan.lastBlock], Ops::sources (plan.lastMasks, layer.first, layer.middle, layer.last));
            }

            for (int k = 0; k < numBlocks; ++k)
                Ops::store (row + 4 * k * lanes, blocks[k]);
        }
    }
}
} // namespace
} // namespace DirectFill
