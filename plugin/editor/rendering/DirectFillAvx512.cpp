// Built with AVX-512 (F and BW) enabled and called only after the processor has been asked for
// both (see DirectFill::blendColumnLayers), so it includes nothing that another file could share
// with it.
#include "editor/rendering/DirectFillKernel.h"

#include <immintrin.h>

namespace
{
/** Eight pixels at a time, each byte widened to 16 bits in one register, in their order: the
    AVX2 kernel's blocks at twice the width. A layer's end blocks take a mask and a scale per
    lane, as there, so they cost no more than AVX2's, and its middle takes half the steps. */
struct Avx512Ops
{
    static constexpr int lanes = 8;

    using Pixels = __m512i;

    /** One colour widened to 16 bits in the place of each of the eight pixels. */
    using Colour = __m512i;

    /** A colour for whole blocks, with (256 - alpha) << 8 in every lane. */
    struct Uniform
    {
        __m512i source, inverse;
    };

    /** Which lanes of a block take a layer's first colour, its middle and its last. */
    struct Masks
    {
        __m512i first, middle, last;
    };

    /** A scale for each 16-bit lane of a block; 0 outside the layer. */
    using Scales = __m512i;

    static Colour widen (uint32_t colour) noexcept
    {
        return _mm512_broadcastq_epi64 (_mm_unpacklo_epi8 (_mm_cvtsi32_si128 ((int) colour), _mm_setzero_si128()));
    }

    static Colour scaled (Colour colour, uint16_t scale) noexcept
    {
        return scale >= DirectFill::fullScale ? colour : _mm512_srli_epi16 (_mm512_mullo_epi16 (colour, _mm512_set1_epi16 ((short) scale)), 8);
    }

    static Uniform uniform (Colour colour, uint32_t alpha) noexcept
    {
        return { colour, _mm512_set1_epi16 ((short) ((0x100 - alpha) << 8)) };
    }

    // Which lanes of the block at start hold a layer's first pixel, its middle and its last;
    // lanes before lower or after right hold none. A pixel's mask covers its four channels.
    static Masks masks (int start, int lower, int left, int right) noexcept
    {
        const auto index = _mm256_add_epi32 (_mm256_set1_epi32 (start), _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7));
        const auto outside = _mm256_or_si256 (_mm256_cmpgt_epi32 (_mm256_set1_epi32 (lower), index), _mm256_cmpgt_epi32 (index, _mm256_set1_epi32 (right)));
        const auto isFirst = _mm256_andnot_si256 (outside, _mm256_cmpeq_epi32 (index, _mm256_set1_epi32 (left)));
        const auto isLast = _mm256_andnot_si256 (_mm256_or_si256 (outside, isFirst), _mm256_cmpeq_epi32 (index, _mm256_set1_epi32 (right)));
        const auto isMiddle = _mm256_andnot_si256 (_mm256_or_si256 (outside, _mm256_or_si256 (isFirst, isLast)), _mm256_set1_epi32 (-1));
        return { _mm512_cvtepi32_epi64 (isFirst), _mm512_cvtepi32_epi64 (isMiddle), _mm512_cvtepi32_epi64 (isLast) };
    }

    static Scales scales (const Masks& m, DirectFill::Coverage coverage) noexcept
    {
        return _mm512_or_si512 (_mm512_or_si512 (_mm512_and_si512 (m.first, _mm512_set1_epi16 ((short) coverage.first)),
                                                 _mm512_and_si512 (m.middle, _mm512_set1_epi16 ((short) coverage.middle))),
                                _mm512_and_si512 (m.last, _mm512_set1_epi16 ((short) coverage.last)));
    }

    static void prefetch (const unsigned char* p, int bytes) noexcept
    {
        for (int offset = 0; offset < bytes; offset += 64)
            _mm_prefetch (reinterpret_cast<const char*> (p + offset), _MM_HINT_T0);

        _mm_prefetch (reinterpret_cast<const char*> (p + bytes - 1), _MM_HINT_T0);
    }

    static Pixels load (const unsigned char* p) noexcept
    {
        return _mm512_cvtepu8_epi16 (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (p)));
    }

    static void store (unsigned char* p, Pixels pixels) noexcept
    {
        // Saturated to a byte, as the AVX2 kernel's pack is; no blend here passes 255.
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (p), _mm512_cvtusepi16_epi8 (pixels));
    }

    // As the AVX2 kernel: the colour scaled lane by lane, (c * s) >> 8, then
    // s + ((d * (256 - a)) >> 8) for each 16-bit channel, with s's own alpha a in each pixel.
    static void blend (Pixels& pixels, Colour colour, Scales s) noexcept
    {
        const auto source = _mm512_srli_epi16 (_mm512_mullo_epi16 (colour, s), 8);
        const auto alpha = _mm512_shufflehi_epi16 (_mm512_shufflelo_epi16 (source, 0xff), 0xff);
        pixels = _mm512_add_epi16 (_mm512_srli_epi16 (_mm512_mullo_epi16 (pixels, _mm512_sub_epi16 (_mm512_set1_epi16 (0x100), alpha)), 8), source);
    }

    static void blend (Pixels& pixels, const Uniform& u) noexcept
    {
        pixels = _mm512_add_epi16 (_mm512_mulhi_epu16 (pixels, u.inverse), u.source);
    }
};
} // namespace

void DirectFill::blendColumnLayersAvx512 (unsigned char* image, intptr_t lineStride, int lineWidth, const ColumnLayer* layers, int count) noexcept
{
    blendColumnLayersWith<Avx512Ops> (image, lineStride, lineWidth, layers, count);
}
