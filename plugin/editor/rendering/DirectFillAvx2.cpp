// Built with AVX2 enabled and called only after the processor has been asked for it (see
// DirectFill::blendLayerRows), so it includes nothing that another file could share with it.
#include "editor/rendering/DirectFillKernel.h"

#include <immintrin.h>

namespace
{
/** Eight pixels at a time, each byte widened to 16 bits. Unpack and pack both work within
    128-bit halves, so the pixels come back in their order. */
struct Avx2Ops
{
    static constexpr int lanes = 8;

    struct Pixels
    {
        __m256i low, high;
    };

    struct Uniform
    {
        __m256i source, inverse;
    };

    struct Masks
    {
        __m256i first, middle, last;
    };

    static Uniform prepare (uint32_t source) noexcept
    {
        return { _mm256_unpacklo_epi8 (_mm256_set1_epi32 ((int) source), _mm256_setzero_si256()),
                 _mm256_set1_epi16 ((short) (0x100 - (source >> 24))) };
    }

    // Which lanes of the block at start hold a layer's first pixel, its middle and its last;
    // lanes before lower or after right hold none.
    static Masks masks (int start, int lower, int left, int right) noexcept
    {
        const auto index = _mm256_add_epi32 (_mm256_set1_epi32 (start), _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7));
        const auto outside = _mm256_or_si256 (_mm256_cmpgt_epi32 (_mm256_set1_epi32 (lower), index),
                                              _mm256_cmpgt_epi32 (index, _mm256_set1_epi32 (right)));
        const auto isFirst = _mm256_andnot_si256 (outside, _mm256_cmpeq_epi32 (index, _mm256_set1_epi32 (left)));
        const auto isLast = _mm256_andnot_si256 (_mm256_or_si256 (outside, isFirst), _mm256_cmpeq_epi32 (index, _mm256_set1_epi32 (right)));
        const auto isMiddle = _mm256_andnot_si256 (_mm256_or_si256 (outside, _mm256_or_si256 (isFirst, isLast)), _mm256_set1_epi32 (-1));
        return { isFirst, isMiddle, isLast };
    }

    static __m256i sources (const Masks& m, uint32_t first, uint32_t middle, uint32_t last) noexcept
    {
        return _mm256_or_si256 (_mm256_or_si256 (_mm256_and_si256 (m.first, _mm256_set1_epi32 ((int) first)),
                                                 _mm256_and_si256 (m.middle, _mm256_set1_epi32 ((int) middle))),
                                _mm256_and_si256 (m.last, _mm256_set1_epi32 ((int) last)));
    }

    static void prefetch (const unsigned char* p, int bytes) noexcept
    {
        for (int offset = 0; offset < bytes; offset += 64)
            _mm_prefetch (reinterpret_cast<const char*> (p + offset), _MM_HINT_T0);

        _mm_prefetch (reinterpret_cast<const char*> (p + bytes - 1), _MM_HINT_T0);
    }

    static Pixels load (const unsigned char* p) noexcept
    {
        const auto d = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (p));
        return { _mm256_unpacklo_epi8 (d, _mm256_setzero_si256()), _mm256_unpackhi_epi8 (d, _mm256_setzero_si256()) };
    }

    static void store (unsigned char* p, const Pixels& pixels) noexcept
    {
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (p), _mm256_packus_epi16 (pixels.low, pixels.high));
    }

    // s + ((d * (256 - a)) >> 8) for each 16-bit channel. With s no more than a, as in any
    // premultiplied colour, this never passes 255, so PixelARGB's clamp has nothing to do.
    static __m256i blendHalf (__m256i dest, __m256i source, __m256i inverse) noexcept
    {
        return _mm256_add_epi16 (_mm256_srli_epi16 (_mm256_mullo_epi16 (dest, inverse), 8), source);
    }

    static void blend (Pixels& pixels, const Uniform& u) noexcept
    {
        pixels.low = blendHalf (pixels.low, u.source, u.inverse);
        pixels.high = blendHalf (pixels.high, u.source, u.inverse);
    }

    static __m256i inverseAlpha (__m256i source) noexcept
    {
        return _mm256_sub_epi16 (_mm256_set1_epi16 (0x100), _mm256_shufflehi_epi16 (_mm256_shufflelo_epi16 (source, 0xff), 0xff));
    }

    static void blend (Pixels& pixels, __m256i source) noexcept
    {
        const auto zero = _mm256_setzero_si256();
        const auto sourceLow = _mm256_unpacklo_epi8 (source, zero);
        const auto sourceHigh = _mm256_unpackhi_epi8 (source, zero);
        pixels.low = blendHalf (pixels.low, sourceLow, inverseAlpha (sourceLow));
        pixels.high = blendHalf (pixels.high, sourceHigh, inverseAlpha (sourceHigh));
    }
};
} // namespace

void DirectFill::blendLayerRowsAvx2 (unsigned char* line, intptr_t lineStride, int numRows, int lineWidth, const Layer* layers, int count) noexcept
{
    blendLayerRowsWith<Avx2Ops> (line, lineStride, numRows, lineWidth, layers, count);
}
