#pragma once

#include "editor/rendering/DirectFillLayer.h"

#include <cstdint>
#include <cstring>

/** The column blend behind DirectFill::blendColumnLayers, written once over a vector width.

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

/** Each byte of colour as (byte * scale) >> 8, for a scale up to fullScale. */
inline uint32_t scaleColour (uint32_t colour, uint32_t scale) noexcept
{
    return ((((colour & 0x00ff00ffu) * scale) >> 8) & 0x00ff00ffu) | ((((colour >> 8) & 0x00ff00ffu) * scale) & 0xff00ff00u);
}

/** Blends source into the pixel at p. Pixels are four bytes with no promise of alignment. */
inline void blendAt (unsigned char* p, uint32_t source) noexcept
{
    uint32_t dest;
    std::memcpy (&dest, p, sizeof (dest));
    dest = blendPixel (dest, source);
    std::memcpy (p, &dest, sizeof (dest));
}

/** The colour a ColumnLayer gives row y. */
inline uint32_t rowColour (const ColumnLayer& layer, int y) noexcept
{
    const auto index = (y * layer.scale - layer.start) >> 12;
    return layer.table[index < 0 ? 0 : index > layer.maxIndex ? layer.maxIndex
                                                              : index];
}

inline const Coverage& rowCoverage (const ColumnLayer& layer, int y) noexcept
{
    return y == layer.top ? layer.topRow : y == layer.bottom ? layer.bottomRow
                                                             : layer.innerRows;
}

/** Rows are blended in columns of this many pixels at most, a block of Ops::lanes at a time. */
constexpr int maxColumnPixels = 1024;

template <typename Ops>
constexpr int maxColumnBlocks = maxColumnPixels / Ops::lanes;

/** Layers are blended this many at a time, each group over all its rows before the next. */
constexpr int maxGroupLayers = 64;

/** Where a layer lies among the blocks of a column, with the lane scales of its end blocks in
    its inner rows worked out once. */
template <typename Ops>
struct ColumnPlan
{
    typename Ops::Scales firstScales, lastScales;
    const uint32_t* table;
    int maxIndex, scale, start, top, bottom;
    int firstBlock, lastBlock, lower;
    uint16_t innerMiddle;
};

/** The colour of a plan's row y, as rowColour has it. */
template <typename Ops>
inline uint32_t planColour (const ColumnPlan<Ops>& plan, int y) noexcept
{
    const auto index = (y * plan.scale - plan.start) >> 12;
    return plan.table[index < 0 ? 0 : index > plan.maxIndex ? plan.maxIndex
                                                            : index];
}

/** Blends the blocks strictly between a layer's end blocks with whole, a uniform colour. */
template <typename Ops>
inline void blendMiddle (typename Ops::Pixels* block, typename Ops::Pixels* const end, const typename Ops::Uniform& whole) noexcept
{
    for (; block + 3 < end; block += 4)
    {
        Ops::blend (block[0], whole);
        Ops::blend (block[1], whole);
        Ops::blend (block[2], whole);
        Ops::blend (block[3], whole);
    }

    for (; block < end; ++block)
        Ops::blend (*block, whole);
}

/** Blends one layer's row y, of colour c (not 0), into that row's blocks, the block at start first. */
template <typename Ops>
inline void blendLayerRow (typename Ops::Pixels* blocks, const ColumnPlan<Ops>& plan, const ColumnLayer& layer, int y, int start, uint32_t c) noexcept
{
    constexpr int lanes = Ops::lanes;
    const auto colour = Ops::widen (c);
    auto middle = plan.innerMiddle;

    if (y != plan.top && y != plan.bottom)
    {
        Ops::blend (blocks[plan.firstBlock], colour, plan.firstScales);

        if (plan.lastBlock > plan.firstBlock)
            Ops::blend (blocks[plan.lastBlock], colour, plan.lastScales);
    }
    else
    {
        const auto& coverage = rowCoverage (layer, y);
        middle = coverage.middle;
        Ops::blend (blocks[plan.firstBlock], colour, Ops::scales (Ops::masks (start + plan.firstBlock * lanes, plan.lower, layer.left, layer.right), coverage));

        if (plan.lastBlock > plan.firstBlock)
            Ops::blend (blocks[plan.lastBlock], colour, Ops::scales (Ops::masks (start + plan.lastBlock * lanes, plan.lower, layer.left, layer.right), coverage));
    }

    const auto middleAlpha = ((c >> 24) * middle) >> 8;

    if (plan.lastBlock > plan.firstBlock + 1 && middleAlpha > 0)
        blendMiddle<Ops> (blocks + plan.firstBlock + 1, blocks + plan.lastBlock, Ops::uniform (Ops::scaled (colour, middle), middleAlpha));
}

/** Rows are blended this many at a time where the layers over them stay the same: a layer's
    plan, colour lookups and loop are then paid once for all of them rather than once a row,
    and the rows' blocks are independent work for the processor to overlap. */
constexpr int rowsPerStep = 4;

/** Blends one layer into rowsPerStep rows from y, each row's blocks maxColumnBlocks after the
    one before. */
template <typename Ops>
inline void blendLayerRows (typename Ops::Pixels* blocks, const ColumnPlan<Ops>& plan, const ColumnLayer& layer, int y, int start) noexcept
{
    uint32_t c[rowsPerStep];
    auto allInner = y != plan.top && y + rowsPerStep - 1 < plan.bottom;

    for (int r = 0; r < rowsPerStep; ++r)
    {
        c[r] = planColour (plan, y + r);
        allInner = allInner && c[r] != 0 && ((c[r] >> 24) * plan.innerMiddle) >> 8 > 0;
    }

    if (! allInner || plan.lastBlock <= plan.firstBlock + 1)
    {
        // The transparent colour leaves every pixel as it was.
        for (int r = 0; r < rowsPerStep; ++r)
            if (c[r] != 0)
                blendLayerRow (blocks + r * maxColumnBlocks<Ops>, plan, layer, y + r, start, c[r]);

        return;
    }

    typename Ops::Uniform whole[rowsPerStep];

    for (int r = 0; r < rowsPerStep; ++r)
    {
        auto* row = blocks + r * maxColumnBlocks<Ops>;
        const auto colour = Ops::widen (c[r]);
        Ops::blend (row[plan.firstBlock], colour, plan.firstScales);
        Ops::blend (row[plan.lastBlock], colour, plan.lastScales);
        whole[r] = Ops::uniform (Ops::scaled (colour, plan.innerMiddle), ((c[r] >> 24) * plan.innerMiddle) >> 8);
    }

    for (int k = plan.firstBlock + 1; k < plan.lastBlock; ++k)
        for (int r = 0; r < rowsPerStep; ++r)
            Ops::blend (blocks[r * maxColumnBlocks<Ops> + k], whole[r]);
}

/** The colours and whole-block colours of a layer's rowsPerStep rows from y, where all of them
    are inner rows with a middle of some colour; false, with nothing worked out, elsewhere. */
template <typename Ops>
inline bool innerStep (const ColumnPlan<Ops>& plan, int y, typename Ops::Colour (&colours)[rowsPerStep], typename Ops::Uniform (&whole)[rowsPerStep]) noexcept
{
    if (y == plan.top || y + rowsPerStep - 1 >= plan.bottom || plan.lastBlock <= plan.firstBlock + 1)
        return false;

    uint32_t c[rowsPerStep];

    for (int r = 0; r < rowsPerStep; ++r)
    {
        c[r] = planColour (plan, y + r);

        if (c[r] == 0 || ((c[r] >> 24) * plan.innerMiddle) >> 8 == 0)
            return false;
    }

    for (int r = 0; r < rowsPerStep; ++r)
    {
        colours[r] = Ops::widen (c[r]);
        whole[r] = Ops::uniform (Ops::scaled (colours[r], plan.innerMiddle), ((c[r] >> 24) * plan.innerMiddle) >> 8);
    }

    return true;
}

/** Blends whole[r] into row r of each block from first to last. */
template <typename Ops>
inline void blendWholeBlocks (typename Ops::Pixels* blocks, int first, int last, const typename Ops::Uniform (&whole)[rowsPerStep]) noexcept
{
    for (int k = first; k <= last; ++k)
        for (int r = 0; r < rowsPerStep; ++r)
            Ops::blend (blocks[r * maxColumnBlocks<Ops> + k], whole[r]);
}

/** Blends a layer and the one after it into rowsPerStep rows from y, as blendLayerRows would one
    after the other, where both lie wholly over the rows and their middles share blocks: those
    blocks take both layers while they are in registers. Everywhere else each pixel still takes
    the first layer before the second. False, having blended nothing, for any other pair. */
template <typename Ops>
inline bool blendLayerPairRows (typename Ops::Pixels* blocks, const ColumnPlan<Ops>& a, const ColumnPlan<Ops>& b, int y) noexcept
{
    constexpr int rowBlocks = maxColumnBlocks<Ops>;

    // The blocks both middles cover.
    const auto low = (a.firstBlock > b.firstBlock ? a.firstBlock : b.firstBlock) + 1;
    const auto high = (a.lastBlock < b.lastBlock ? a.lastBlock : b.lastBlock) - 1;
    typename Ops::Colour colourA[rowsPerStep], colourB[rowsPerStep];
    typename Ops::Uniform wholeA[rowsPerStep], wholeB[rowsPerStep];

    if (high < low || ! innerStep (a, y, colourA, wholeA) || ! innerStep (b, y, colourB, wholeB))
        return false;

    // The first layer's ends and the part of its middle the second's leaves out...
    for (int r = 0; r < rowsPerStep; ++r)
    {
        Ops::blend (blocks[r * rowBlocks + a.firstBlock], colourA[r], a.firstScales);
        Ops::blend (blocks[r * rowBlocks + a.lastBlock], colourA[r], a.lastScales);
    }

    blendWholeBlocks<Ops> (blocks, a.firstBlock + 1, low - 1, wholeA);
    blendWholeBlocks<Ops> (blocks, high + 1, a.lastBlock - 1, wholeA);

    // ...the shared middle, both layers at once...
    for (int k = low; k <= high; ++k)
    {
        for (int r = 0; r < rowsPerStep; ++r)
        {
            auto& block = blocks[r * rowBlocks + k];
            Ops::blend (block, wholeA[r]);
            Ops::blend (block, wholeB[r]);
        }
    }

    // ...then the second layer's ends and the rest of its middle, none of it in the shared part.
    for (int r = 0; r < rowsPerStep; ++r)
    {
        Ops::blend (blocks[r * rowBlocks + b.firstBlock], colourB[r], b.firstScales);
        Ops::blend (blocks[r * rowBlocks + b.lastBlock], colourB[r], b.lastScales);
    }

    blendWholeBlocks<Ops> (blocks, b.firstBlock + 1, low - 1, wholeB);
    blendWholeBlocks<Ops> (blocks, high + 1, b.lastBlock - 1, wholeB);
    return true;
}

/** Blends count layers into the image's rows, lineStride bytes apart and lineWidth pixels wide,
    each pixel taking the layers that cover it in their order, as if each layer were blended
    over its whole area before the next.

    The layers are taken a group at a time. A row is loaded once for a group, in blocks of
    Ops::lanes pixels widened to 16 bits, and every layer of the group over it is blended into
    those blocks before they are packed and stored once; neighbouring layers that overlap, as a
    bar's glows do its neighbours', thus cost one pass over their pixels, not one each, while
    what the group needs stays in the first-level cache. Colours must be premultiplied, no
    channel above alpha, as every colour JUCE fills with is: then no blend passes 255, and
    PixelARGB::blend's clamp between layers can be left out. Blocks that hold an end of a layer
    scale its colour lane by lane, with 0 (the transparent colour, which leaves a pixel as it
    was) outside the layer; blocks wholly inside a layer take its colour at the middle scale.
    Blocks never reach past lineWidth: a last column that would is moved back, and the lanes it
    shares with the column before count as outside every layer. */
template <typename Ops>
void blendColumnLayersWith (unsigned char* image, intptr_t lineStride, int lineWidth, const ColumnLayer* layers, int count) noexcept
{
    constexpr int lanes = Ops::lanes;
    constexpr int rowsAhead = 1;

    if (count > maxGroupLayers)
    {
        for (int group = 0; group < count; group += maxGroupLayers)
            blendColumnLayersWith<Ops> (image, lineStride, lineWidth, layers + group, count - group < maxGroupLayers ? count - group : maxGroupLayers);

        return;
    }

    if (count <= 0)
        return;

    typename Ops::Pixels blocks[rowsPerStep * maxColumnBlocks<Ops>];
    ColumnPlan<Ops> plans[maxGroupLayers];
    int active[maxGroupLayers];
    auto left = layers[0].left, right = layers[0].right, top = layers[0].top, bottom = layers[0].bottom;

    for (int i = 1; i < count; ++i)
    {
        left = layers[i].left < left ? layers[i].left : left;
        right = layers[i].right > right ? layers[i].right : right;
        top = layers[i].top < top ? layers[i].top : top;
        bottom = layers[i].bottom > bottom ? layers[i].bottom : bottom;
    }

    // Columns of whole blocks that fit in a row, so that one moved back from the row's end still
    // starts inside it.
    const auto blocksPerColumn = lineWidth / lanes < maxColumnBlocks<Ops> ? lineWidth / lanes : maxColumnBlocks<Ops>;
    const auto columnWidth = (blocksPerColumn > 0 ? blocksPerColumn : 1) * lanes;

    for (int from = left; from <= right; from += columnWidth)
    {
        const auto to = right - from < columnWidth ? right : from + columnWidth - 1;
        const auto numBlocks = (to - from) / lanes + 1;
        const auto start = from + numBlocks * lanes > lineWidth ? lineWidth - numBlocks * lanes : from;

        if (start < 0)
        {
            // A row narrower than the blocks: one pixel at a time.
            for (int y = top; y <= bottom; ++y)
            {
                for (int i = 0; i < count; ++i)
                {
                    const auto& layer = layers[i];

                    if (y < layer.top || y > layer.bottom)
                        continue;

                    const auto& coverage = rowCoverage (layer, y);
                    const auto colour = rowColour (layer, y);

                    for (int x = layer.left > from ? layer.left : from; x <= layer.right && x <= to; ++x)
                    {
                        const auto scale = x == layer.left ? coverage.first : x == layer.right ? coverage.last
                                                                                               : coverage.middle;
                        blendAt (image + y * lineStride + 4 * x, scaleColour (colour, scale));
                    }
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

            if (first > last || layer.top > layer.bottom)
            {
                plan.firstBlock = -1;
                continue;
            }

            plan.table = layer.table;
            plan.maxIndex = layer.maxIndex;
            plan.scale = layer.scale;
            plan.start = layer.start;
            plan.top = layer.top;
            plan.bottom = layer.bottom;
            plan.innerMiddle = layer.innerRows.middle;
            plan.firstBlock = (first - start) / lanes;
            plan.lastBlock = (last - start) / lanes;
            plan.lower = first;
            plan.firstScales = Ops::scales (Ops::masks (start + plan.firstBlock * lanes, first, layer.left, layer.right), layer.innerRows);
            plan.lastScales = Ops::scales (Ops::masks (start + plan.lastBlock * lanes, first, layer.left, layer.right), layer.innerRows);
        }

        // The layers over a row, in their order, change only where one starts or ends.
        int numActive = 0, lowBlock = 0, highBlock = -1, nextChange = top;

        for (int y = top; y <= bottom;)
        {
            if (y >= nextChange)
            {
                numActive = 0;
                lowBlock = numBlocks;
                highBlock = -1;
                nextChange = bottom + 1;

                for (int i = 0; i < count; ++i)
                {
                    const auto& layer = layers[i];

                    if (plans[i].firstBlock < 0)
                        continue;

                    if (layer.top > y)
                    {
                        nextChange = layer.top < nextChange ? layer.top : nextChange;
                    }
                    else if (layer.bottom >= y)
                    {
                        active[numActive++] = i;
                        nextChange = layer.bottom + 1 < nextChange ? layer.bottom + 1 : nextChange;
                        lowBlock = plans[i].firstBlock < lowBlock ? plans[i].firstBlock : lowBlock;
                        highBlock = plans[i].lastBlock > highBlock ? plans[i].lastBlock : highBlock;
                    }
                }
            }

            if (numActive == 0)
            {
                y = nextChange;
                continue;
            }

            // A step of several rows only where the same layers lie over all of them.
            const auto numRows = y + rowsPerStep <= nextChange ? rowsPerStep : 1;
            auto* const firstRow = image + y * lineStride + 4 * start;

            // Rows are far apart in memory; asked for a little early, the next ones are in the
            // cache when the blend needs them.
            for (int r = 0; r < numRows; ++r)
                if (y + r + rowsAhead * numRows <= bottom)
                    Ops::prefetch (firstRow + (r + rowsAhead * numRows) * lineStride + 4 * lowBlock * lanes, 4 * (highBlock + 1 - lowBlock) * lanes);

            for (int r = 0; r < numRows; ++r)
                for (int k = lowBlock; k <= highBlock; ++k)
                    blocks[r * maxColumnBlocks<Ops> + k] = Ops::load (firstRow + r * lineStride + 4 * k * lanes);

            if (numRows == rowsPerStep)
            {
                for (int a = 0; a < numActive; ++a)
                {
                    // A bar's glows lie one inside the other, and its body inside them.
                    if (a + 1 < numActive && blendLayerPairRows (blocks, plans[active[a]], plans[active[a + 1]], y))
                        ++a;
                    else
                        blendLayerRows (blocks, plans[active[a]], layers[active[a]], y, start);
                }
            }
            else
            {
                for (int a = 0; a < numActive; ++a)
                {
                    const auto& plan = plans[active[a]];

                    // The transparent colour leaves every pixel as it was.
                    if (const auto c = planColour (plan, y); c != 0)
                        blendLayerRow (blocks, plan, layers[active[a]], y, start, c);
                }
            }

            for (int r = 0; r < numRows; ++r)
                for (int k = lowBlock; k <= highBlock; ++k)
                    Ops::store (firstRow + r * lineStride + 4 * k * lanes, blocks[r * maxColumnBlocks<Ops> + k]);

            y += numRows;
        }
    }
}
} // namespace
} // namespace DirectFill
