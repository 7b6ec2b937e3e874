// Built with AVX2 enabled and called only after the processor has been asked for it (see
// DirectFills::blendLayers), so it includes nothing that another file could share with it.
#include "editor/rendering/SpanBlendKernel.h"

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

    struct Ends
    {
        __m256i left, right, first, middle, last;
    };

    static Uniform prepare (uint32_t source) noexcept
    {
        return { _mm256_unpacklo_epi8 (_mm256_set1_epi32 ((int) source), _mm256_setzero_si256()),
                 _mm256_set1_epi16 ((short) (0x100 - (source >> 24))) };
    }

    static Ends prepareEnds (int left, int right, uint32_t first, uint32_t middle, uint32_t last) noexcept
    {
        return { _mm256_set1_epi32 (left), _mm256_set1_epi32 (right), _mm256_set1_epi32 ((int) first),
                 _mm256_set1_epi32 ((int) middle), _mm256_set1_epi32 ((int) last) };
    }

    // The sources of the block at start, transparent before first and after the layer's right end.
    static __m256i sources (const Ends& ends, int start, int first) noexcept
    {
        const auto index = _mm256_add_epi32 (_mm256_set1_epi32 (start), _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7));
        const auto isFirst = _mm256_cmpeq_epi32 (index, ends.left);
        const auto isLast = _mm256_cmpeq_epi32 (index, ends.right);
        const auto outside = _mm256_or_si256 (_mm256_cmpgt_epi32 (_mm256_set1_epi32 (first), index), _mm256_cmpgt_epi32 (index, ends.right));
        const auto source = _mm256_blendv_epi8 (_mm256_blendv_epi8 (ends.middle, ends.last, isLast), ends.first, isFirst);
        return _mm256_andnot_si256 (outside, source);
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

    // s + ((d * (256 - a)) >> 8) for each 16-bit channel, clamped to 255.
    static __m256i blendHalf (__m256i dest, __m256i source, __m256i inverse) noexcept
    {
        const auto sum = _mm256_add_epi16 (_mm256_srli_epi16 (_mm256_mullo_epi16 (dest, inverse), 8), source);
        return _mm256_min_epi16 (sum, _mm256_set1_epi16 (0xff));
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

namespace DirectFillsAvx2
{
void blendLayers (unsigned char* line, int lineWidth, const SpanBlend::Layer* layers, int count) noexcept
{
    spans::blendLayers<Avx2Ops> (line, lineWidth, layers, count);
}
} // namespace DirectFillsAvx2
