// The row blends and run blends for any x86-64 processor (SSE2), or one pixel at a time where no
// vector instructions are known; DirectFillAvx2.cpp holds the row blend for processors with AVX2.
#include "editor/rendering/DirectFillInternal.h"
#include "editor/rendering/DirectFillKernel.h"

#include <algorithm>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define KEYPRISM_DIRECT_FILL_SSE2 1
#include <emmintrin.h>
#else
#define KEYPRISM_DIRECT_FILL_SSE2 0
#endif

namespace
{
#if KEYPRISM_DIRECT_FILL_SSE2
/** Four pixels at a time, as the AVX2 file does eight. */
struct BaselineOps
{
    static constexpr int lanes = 4;

    struct Pixels
    {
        __m128i low, high;
    };

    struct Uniform
    {
        __m128i source, inverse;
    };

    struct Masks
    {
        __m128i first, middle, last;
    };

    static Uniform prepare (uint32_t source) noexcept
    {
        return { _mm_unpacklo_epi8 (_mm_set1_epi32 ((int) source), _mm_setzero_si128()),
                 _mm_set1_epi16 ((short) (0x100 - (source >> 24))) };
    }

    // Which lanes of the block at start hold a layer's first pixel, its middle and its last;
    // lanes before lower or after right hold none.
    static Masks masks (int start, int lower, int left, int right) noexcept
    {
        const auto index = _mm_add_epi32 (_mm_set1_epi32 (start), _mm_setr_epi32 (0, 1, 2, 3));
        const auto outside = _mm_or_si128 (_mm_cmplt_epi32 (index, _mm_set1_epi32 (lower)), _mm_cmpgt_epi32 (index, _mm_set1_epi32 (right)));
        const auto isFirst = _mm_andnot_si128 (outside, _mm_cmpeq_epi32 (index, _mm_set1_epi32 (left)));
        const auto isLast = _mm_andnot_si128 (_mm_or_si128 (outside, isFirst), _mm_cmpeq_epi32 (index, _mm_set1_epi32 (right)));
        const auto isMiddle = _mm_andnot_si128 (_mm_or_si128 (outside, _mm_or_si128 (isFirst, isLast)), _mm_set1_epi32 (-1));
        return { isFirst, isMiddle, isLast };
    }

    static __m128i sources (const Masks& m, uint32_t first, uint32_t middle, uint32_t last) noexcept
    {
        return _mm_or_si128 (_mm_or_si128 (_mm_and_si128 (m.first, _mm_set1_epi32 ((int) first)),
                                           _mm_and_si128 (m.middle, _mm_set1_epi32 ((int) middle))),
                             _mm_and_si128 (m.last, _mm_set1_epi32 ((int) last)));
    }

    static void prefetch (const unsigned char* p, int bytes) noexcept
    {
        for (int offset = 0; offset < bytes; offset += 64)
            _mm_prefetch (reinterpret_cast<const char*> (p + offset), _MM_HINT_T0);

        _mm_prefetch (reinterpret_cast<const char*> (p + bytes - 1), _MM_HINT_T0);
    }

    static Pixels load (const unsigned char* p) noexcept
    {
        const auto d = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p));
        return { _mm_unpacklo_epi8 (d, _mm_setzero_si128()), _mm_unpackhi_epi8 (d, _mm_setzero_si128()) };
    }

    static void store (unsigned char* p, const Pixels& pixels) noexcept
    {
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (p), _mm_packus_epi16 (pixels.low, pixels.high));
    }

    // s + ((d * (256 - a)) >> 8) for each 16-bit channel. With s no more than a, as in any
    // premultiplied colour, this never passes 255, so PixelARGB's clamp has nothing to do.
    static __m128i blendHalf (__m128i dest, __m128i source, __m128i inverse) noexcept
    {
        return _mm_add_epi16 (_mm_srli_epi16 (_mm_mullo_epi16 (dest, inverse), 8), source);
    }

    static void blend (Pixels& pixels, const Uniform& u) noexcept
    {
        pixels.low = blendHalf (pixels.low, u.source, u.inverse);
        pixels.high = blendHalf (pixels.high, u.source, u.inverse);
    }

    static __m128i inverseAlpha (__m128i source) noexcept
    {
        return _mm_sub_epi16 (_mm_set1_epi16 (0x100), _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (source, 0xff), 0xff));
    }

    static void blend (Pixels& pixels, __m128i source) noexcept
    {
        const auto zero = _mm_setzero_si128();
        const auto sourceLow = _mm_unpacklo_epi8 (source, zero);
        const auto sourceHigh = _mm_unpackhi_epi8 (source, zero);
        pixels.low = blendHalf (pixels.low, sourceLow, inverseAlpha (sourceLow));
        pixels.high = blendHalf (pixels.high, sourceHigh, inverseAlpha (sourceHigh));
    }
};
#else
/** One pixel at a time, where no vector instructions are known. */
struct BaselineOps
{
    static constexpr int lanes = 1;
    using Pixels = uint32_t;
    using Uniform = uint32_t;

    struct Masks
    {
        bool first, middle, last;
    };

    static Uniform prepare (uint32_t source) noexcept { return source; }

    static Masks masks (int x, int lower, int left, int right) noexcept
    {
        const auto inside = x >= lower && x <= right;
        return { inside && x == left, inside && x != left && x != right, inside && x != left && x == right };
    }

    static uint32_t sources (const Masks& m, uint32_t first, uint32_t middle, uint32_t last) noexcept
    {
        return m.first ? first : m.middle ? middle
                             : m.last     ? last
                                          : 0;
    }

    static void prefetch (const unsigned char*, int) noexcept {}

    static Pixels load (const unsigned char* p) noexcept
    {
        uint32_t value;
        std::memcpy (&value, p, sizeof (value));
        return value;
    }

    static void store (unsigned char* p, Pixels value) noexcept { std::memcpy (p, &value, sizeof (value)); }
    static void blend (Pixels& pixel, uint32_t source) noexcept { pixel = DirectFill::blendPixel (pixel, source); }
};
#endif
} // namespace

void DirectFill::blendLayerRowsBaseline (juce::PixelARGB* line, int lineStride, int numRows, int lineWidth,
                                         const Layer* layers, int count) noexcept
{
    static_assert (sizeof (juce::PixelARGB) == sizeof (uint32_t));
    blendLayerRowsWith<BaselineOps> (reinterpret_cast<unsigned char*> (line), lineStride, numRows, lineWidth, layers, count);
}

void DirectFill::blendRunScalar (juce::PixelARGB* dest, juce::PixelARGB colour, int width) noexcept
{
    for (int i = 0; i < width; ++i)
        dest[i].blend (colour);
}

void DirectFill::blendRun (juce::PixelARGB* dest, juce::PixelARGB colour, int width) noexcept
{
    // PixelARGB::blend gives each byte s + ((d * (256 - a)) >> 8), clamped to 255. With a = 255
    // the second term is 0 for every d, so an opaque colour is simply stored.
    if (colour.getAlpha() == 0xff)
    {
        std::fill (dest, dest + std::max (0, width), colour);
        return;
    }

    int i = 0;

#if KEYPRISM_DIRECT_FILL_SSE2
    // Each byte d is widened to the 16-bit d << 8, so that the high half of its product with
    // (256 - a) is (d * (256 - a)) >> 8. Adding s cannot pass 510, and the saturating pack then
    // clamps exactly as clampPixelComponents does.
    const auto zero = _mm_setzero_si128();
    const auto inverseAlpha = _mm_set1_epi16 ((short) (256 - colour.getAlpha()));
    const auto source = _mm_unpacklo_epi8 (_mm_set1_epi32 ((int) colour.getNativeARGB()), zero);

    for (; i + 4 <= width; i += 4)
    {
        auto* p = reinterpret_cast<__m128i*> (dest + i);
        const auto d = _mm_loadu_si128 (p);
        const auto low = _mm_add_epi16 (_mm_mulhi_epu16 (_mm_unpacklo_epi8 (zero, d), inverseAlpha), source);
        const auto high = _mm_add_epi16 (_mm_mulhi_epu16 (_mm_unpackhi_epi8 (zero, d), inverseAlpha), source);
        _mm_storeu_si128 (p, _mm_packus_epi16 (low, high));
    }
#endif

    blendRunScalar (dest + i, colour, width - i);
}
