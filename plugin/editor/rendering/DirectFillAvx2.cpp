// Built with AVX2 enabled and called only after the processor has been asked for it (see
// DirectFill::blendColumnLayers in DirectFillBaseline.cpp), so it includes nothing that another
// file could share with it.
#include "editor/rendering/DirectFillKernel.h"

#include <immintrin.h>

namespace
{
/** Four pixels at a time, each byte widened to 16 bits in one register, in their order. Blocks
    of four rather than eight make the blocks that hold a layer's ends, which take a scale per
    lane, half as costly; in the bars' narrow layers they are most of the work. */
struct Avx2Ops
{
    static constexpr int lanes = 4;

    using Pixels = __m256i;

    /** One colour widened to 16 bits in the place of each of the four pixels. */
    using Colour = __m256i;

    /** A colour for whole blocks, with (256 - alpha) << 8 in every lane. */
    struct Uniform
    {
        __m256i source, inverse;
    };

    /** Which lanes of a block take a layer's first colour, its middle and its last. */
    struct Masks
    {
        __m256i first, middle, last;
    };

    /** A scale for each 16-bit lane of a block; 0 outside the layer. */
    using Scales = __m256i;

    static Colour widen (uint32_t colour) noexcept
    {
        return _mm256_broadcastq_epi64 (_mm_unpacklo_epi8 (_mm_cvtsi32_si128 ((int) colour), _mm_setzero_si128()));
    }

    static Colour scaled (Colour colour, uint16_t scale) noexcept
    {
        return scale >= DirectFill::fullScale ? colour : _mm256_srli_epi16 (_mm256_mullo_epi16 (colour, _mm256_set1_epi16 ((short) scale)), 8);
    }

    static Uniform uniform (Colour colour, uint32_t alpha) noexcept
    {
        return { colour, _mm256_set1_epi16 ((short) ((0x100 - alpha) << 8)) };
    }

    // Which lanes of the block at start hold a layer's first pixel, its middle and its last;
    // lanes before lower or after right hold none. A pixel's mask covers its four channels.
    static Masks masks (int start, int lower, int left, int right) noexcept
    {
        const auto index = _mm_add_epi32 (_mm_set1_epi32 (start), _mm_setr_epi32 (0, 1, 2, 3));
        const auto outside = _mm_or_si128 (_mm_cmplt_epi32 (index, _mm_set1_epi32 (lower)), _mm_cmpgt_epi32 (index, _mm_set1_epi32 (right)));
        const auto isFirst = _mm_andnot_si128 (outside, _mm_cmpeq_epi32 (index, _mm_set1_epi32 (left)));
        const auto isLast = _mm_andnot_si128 (_mm_or_si128 (outside, isFirst), _mm_cmpeq_epi32 (index, _mm_set1_epi32 (right)));
        const auto isMiddle = _mm_andnot_si128 (_mm_or_si128 (outside, _mm_or_si128 (isFirst, isLast)), _mm_set1_epi32 (-1));
        return { _mm256_cvtepi32_epi64 (isFirst), _mm256_cvtepi32_epi64 (isMiddle), _mm256_cvtepi32_epi64 (isLast) };
    }

    static Scales scales (const Masks& m, DirectFill::Coverage coverage) noexcept
    {
        return _mm256_or_si256 (_mm256_or_si256 (_mm256_and_si256 (m.first, _mm256_set1_epi16 ((short) coverage.first)),
                                                 _mm256_and_si256 (m.middle, _mm256_set1_epi16 ((short) coverage.middle))),
                                _mm256_and_si256 (m.last, _mm256_set1_epi16 ((short) coverage.last)));
    }

    static void prefetch (const unsigned char* p, int bytes) noexcept
    {
        for (int offset = 0; offset < bytes; offset += 64)
            _mm_prefetch (reinterpret_cast<const char*> (p + offset), _MM_HINT_T0);

        _mm_prefetch (reinterpret_cast<const char*> (p + bytes - 1), _MM_HINT_T0);
    }

    static Pixels load (const unsigned char* p) noexcept
    {
        return _mm256_cvtepu8_epi16 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (p)));
    }

    static void store (unsigned char* p, Pixels pixels) noexcept
    {
        // The pack works within 128-bit halves; the permute brings the two halves' pixels together.
        const auto packed = _mm256_permute4x64_epi64 (_mm256_packus_epi16 (pixels, pixels), 0x08);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (p), _mm256_castsi256_si128 (packed));
    }

    // The colour scaled lane by lane, (c * s) >> 8, then s + ((d * (256 - a)) >> 8) for each
    // 16-bit channel, with s's own alpha a in each pixel. With s no more than a, as in any
    // premultiplied colour, this never passes 255, so PixelARGB's clamp has nothing to do.
    static void blend (Pixels& pixels, Colour colour, Scales s) noexcept
    {
        const auto source = _mm256_srli_epi16 (_mm256_mullo_epi16 (colour, s), 8);
        const auto alpha = _mm256_shufflehi_epi16 (_mm256_shufflelo_epi16 (source, 0xff), 0xff);
        pixels = _mm256_add_epi16 (_mm256_srli_epi16 (_mm256_mullo_epi16 (pixels, _mm256_sub_epi16 (_mm256_set1_epi16 (0x100), alpha)), 8), source);
    }

    // The high half of d * ((256 - a) << 8) is (d * (256 - a)) >> 8: one multiply instead of a
    // multiply and a shift, for any alpha above 0.
    static void blend (Pixels& pixels, const Uniform& u) noexcept
    {
        pixels = _mm256_add_epi16 (_mm256_mulhi_epu16 (pixels, u.inverse), u.source);
    }
};
} // namespace

void DirectFill::blendColumnLayersAvx2 (unsigned char* image, intptr_t lineStride, int lineWidth, const ColumnLayer* layers, int count) noexcept
{
    blendColumnLayersWith<Avx2Ops> (image, lineStride, lineWidth, layers, count);
}

void DirectFill::blendRadialRunAvx2 (unsigned char* pixels, int x, int width, const RadialRow& row, uint16_t scale) noexcept
{
    // Four pixels a step: their distances and the square roots in double precision, each step
    // the same IEEE operation as Radial::getPixel's (no fused multiply-add is built here), and
    // its rounding the same addition of 1.5 * 2^52 whose low word roundToInt takes.
    const auto centreX = _mm256_set1_pd (row.centreX), dy = _mm256_set1_pd (row.dy);
    const auto maxDist = _mm256_set1_pd (row.maxDist), invScale = _mm256_set1_pd (row.invScale);
    const auto magic = _mm256_set1_pd (6755399441055744.0);
    const auto lowWords = _mm256_setr_epi32 (0, 2, 4, 6, 0, 2, 4, 6);
    const auto maxIndex = _mm_set1_epi32 (row.maxIndex);
    const auto scales = _mm256_set1_epi16 ((short) scale);
    const auto table = reinterpret_cast<const int*> (row.table);
    int i = 0;

    for (; i + 4 <= width; i += 4)
    {
        auto d = _mm256_sub_pd (_mm256_cvtepi32_pd (_mm_add_epi32 (_mm_set1_epi32 (x + i), _mm_setr_epi32 (0, 1, 2, 3))), centreX);
        d = _mm256_add_pd (_mm256_mul_pd (d, d), dy);
        const auto outside = _mm256_cmp_pd (d, maxDist, _CMP_GE_OQ);
        const auto rounded = _mm256_add_pd (_mm256_mul_pd (_mm256_sqrt_pd (d), invScale), magic);
        const auto index = _mm256_castsi256_si128 (_mm256_permutevar8x32_epi32 (_mm256_castpd_si256 (rounded), lowWords));
        const auto isOutside = _mm256_castsi256_si128 (_mm256_permutevar8x32_epi32 (_mm256_castpd_si256 (outside), lowWords));
        const auto colours = _mm_i32gather_epi32 (table, _mm_blendv_epi8 (index, maxIndex, isOutside), 4);

        auto source = _mm256_cvtepu8_epi16 (colours);

        if (scale < DirectFill::fullScale)
            source = _mm256_srli_epi16 (_mm256_mullo_epi16 (source, scales), 8);

        auto* p = reinterpret_cast<__m128i*> (pixels + 4 * i);
        const auto dest = _mm256_cvtepu8_epi16 (_mm_loadu_si128 (p));
        const auto alpha = _mm256_shufflehi_epi16 (_mm256_shufflelo_epi16 (source, 0xff), 0xff);
        const auto blended = _mm256_add_epi16 (_mm256_srli_epi16 (_mm256_mullo_epi16 (dest, _mm256_sub_epi16 (_mm256_set1_epi16 (0x100), alpha)), 8), source);
        _mm_storeu_si128 (p, _mm256_castsi256_si128 (_mm256_permute4x64_epi64 (_mm256_packus_epi16 (blended, blended), 0x08)));
    }

    for (; i < width; ++i)
    {
        auto d = (double) (x + i) - row.centreX;
        d *= d;
        d += row.dy;
        const auto root = _mm_sqrt_sd (_mm_setzero_pd(), _mm_set_sd (d));
        const auto index = d >= row.maxDist ? row.maxIndex : _mm_cvtsi128_si32 (_mm_castpd_si128 (_mm_add_sd (_mm_mul_sd (root, _mm_set_sd (row.invScale)), _mm_set_sd (6755399441055744.0))));
        blendAt (pixels + 4 * i, scaleColour (row.table[index], scale));
    }
}
