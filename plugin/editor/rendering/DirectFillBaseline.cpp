// The row blends and run blends for any x86-64 processor (SSE2), or one pixel at a time where no
// vector instructions are known; DirectFillAvx2.cpp holds the row blend for processors with AVX2.
#include "editor/rendering/DirectFillInternal.h"
#include "editor/rendering/DirectFillKernel.h"

#include <algorithm>
#include <atomic>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define KEYPRISM_DIRECT_FILL_SSE2 1
#include <emmintrin.h>
#else
#define KEYPRISM_DIRECT_FILL_SSE2 0
#endif

namespace
{
std::atomic<DirectFill::Kernel> kernelInUse { DirectFill::Kernel::avx2 };
std::atomic<int> pathCounts[(int) DirectFill::Path::count] {};

#if KEYPRISM_DIRECT_FILL_SSE2
/** Four pixels at a time, as the AVX2 file does eight: the low half of a block holds pixels 0
    and 1, the high half 2 and 3. */
struct BaselineOps
{
    static constexpr int lanes = 4;

    struct Pixels
    {
        __m128i low, high;
    };

    using Colour = __m128i;

    struct Uniform
    {
        __m128i source, inverse;
    };

    struct Masks
    {
        __m128i first[2], middle[2], last[2];
    };

    struct Scales
    {
        __m128i half[2];
    };

    static Colour widen (uint32_t colour) noexcept
    {
        const auto wide = _mm_unpacklo_epi8 (_mm_cvtsi32_si128 ((int) colour), _mm_setzero_si128());
        return _mm_unpacklo_epi64 (wide, wide);
    }

    static Colour scaled (Colour colour, uint16_t scale) noexcept
    {
        return scale >= DirectFill::fullScale ? colour : _mm_srli_epi16 (_mm_mullo_epi16 (colour, _mm_set1_epi16 ((short) scale)), 8);
    }

    static Uniform uniform (Colour colour, uint32_t alpha) noexcept
    {
        return { colour, _mm_set1_epi16 ((short) ((0x100 - alpha) << 8)) };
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

        return { { _mm_unpacklo_epi32 (isFirst, isFirst), _mm_unpackhi_epi32 (isFirst, isFirst) },
                 { _mm_unpacklo_epi32 (isMiddle, isMiddle), _mm_unpackhi_epi32 (isMiddle, isMiddle) },
                 { _mm_unpacklo_epi32 (isLast, isLast), _mm_unpackhi_epi32 (isLast, isLast) } };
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

    // s + ((d * (256 - a)) >> 8) for each 16-bit channel, with s's own alpha in each pixel. With
    // s no more than a, as in any premultiplied colour, this never passes 255, so PixelARGB's
    // clamp has nothing to do.
    static __m128i blendHalf (__m128i dest, __m128i source) noexcept
    {
        const auto alpha = _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (source, 0xff), 0xff);
        return _mm_add_epi16 (_mm_srli_epi16 (_mm_mullo_epi16 (dest, _mm_sub_epi16 (_mm_set1_epi16 (0x100), alpha)), 8), source);
    }

    static Scales scales (const Masks& m, DirectFill::Coverage coverage) noexcept
    {
        const auto f = _mm_set1_epi16 ((short) coverage.first), c = _mm_set1_epi16 ((short) coverage.middle), l = _mm_set1_epi16 ((short) coverage.last);
        auto pick = [&] (int half)
        {
            return _mm_or_si128 (_mm_or_si128 (_mm_and_si128 (m.first[half], f), _mm_and_si128 (m.middle[half], c)),
                                 _mm_and_si128 (m.last[half], l));
        };
        return { { pick (0), pick (1) } };
    }

    static void blend (Pixels& pixels, Colour colour, const Scales& s) noexcept
    {
        pixels.low = blendHalf (pixels.low, _mm_srli_epi16 (_mm_mullo_epi16 (colour, s.half[0]), 8));
        pixels.high = blendHalf (pixels.high, _mm_srli_epi16 (_mm_mullo_epi16 (colour, s.half[1]), 8));
    }

    // The high half of d * ((256 - a) << 8) is (d * (256 - a)) >> 8, for any alpha above 0.
    static void blend (Pixels& pixels, const Uniform& u) noexcept
    {
        pixels.low = _mm_add_epi16 (_mm_mulhi_epu16 (pixels.low, u.inverse), u.source);
        pixels.high = _mm_add_epi16 (_mm_mulhi_epu16 (pixels.high, u.inverse), u.source);
    }
};
#else
/** One pixel at a time, where no vector instructions are known. */
struct BaselineOps
{
    static constexpr int lanes = 1;
    using Pixels = uint32_t;
    using Colour = uint32_t;
    using Uniform = uint32_t;

    struct Masks
    {
        bool first, middle, last;
    };

    static Colour widen (uint32_t colour) noexcept { return colour; }
    static Colour scaled (Colour colour, uint16_t scale) noexcept { return DirectFill::scaleColour (colour, scale); }
    static Uniform uniform (Colour colour, uint32_t) noexcept { return colour; }

    static Masks masks (int x, int lower, int left, int right) noexcept
    {
        const auto inside = x >= lower && x <= right;
        return { inside && x == left, inside && x != left && x != right, inside && x != left && x == right };
    }

    static void prefetch (const unsigned char*, int) noexcept {}

    static Pixels load (const unsigned char* p) noexcept
    {
        uint32_t value;
        std::memcpy (&value, p, sizeof (value));
        return value;
    }

    static void store (unsigned char* p, Pixels value) noexcept { std::memcpy (p, &value, sizeof (value)); }

    using Scales = uint16_t;

    static Scales scales (const Masks& m, DirectFill::Coverage coverage) noexcept
    {
        return m.first ? coverage.first : m.middle ? coverage.middle
                                      : m.last     ? coverage.last
                                                   : 0;
    }

    static void blend (Pixels& pixel, Colour colour, Scales scale) noexcept { pixel = DirectFill::blendPixel (pixel, DirectFill::scaleColour (colour, scale)); }

    static void blend (Pixels& pixel, const Uniform& source) noexcept { pixel = DirectFill::blendPixel (pixel, source); }
};
#endif
} // namespace

void DirectFill::blendColumnLayersBaseline (unsigned char* image, intptr_t lineStride, int lineWidth, const ColumnLayer* layers, int count) noexcept
{
    blendColumnLayersWith<BaselineOps> (image, lineStride, lineWidth, layers, count);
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

bool DirectFill::hasAvx2Kernel() noexcept
{
#if KEYPRISM_DIRECT_FILL_AVX2
    static const bool hasAvx2 = __builtin_cpu_supports ("avx2");
    return hasAvx2;
#else
    return false;
#endif
}

void DirectFill::useKernel (Kernel kernel) noexcept
{
    kernelInUse = kernel;
}

bool DirectFill::useAvx2Kernel() noexcept
{
    return hasAvx2Kernel() && kernelInUse.load (std::memory_order_relaxed) != Kernel::baseline;
}

void DirectFill::blendColumnLayers (juce::PixelARGB* image, int lineStride, int lineWidth, const ColumnLayer* layers, int count) noexcept
{
#if KEYPRISM_DIRECT_FILL_AVX2
    // A register holds four pixels instead of two; the bars' glows are most of a full picture's
    // pixels.
    if (useAvx2Kernel())
    {
        countPath (Path::avx2Blend);
        blendColumnLayersAvx2 (reinterpret_cast<unsigned char*> (image), lineStride, lineWidth, layers, count);
        return;
    }
#endif

    countPath (Path::baselineBlend);
    blendColumnLayersBaseline (reinterpret_cast<unsigned char*> (image), lineStride, lineWidth, layers, count);
}

bool DirectFill::blendRadialRun (juce::PixelARGB* pixels, int x, int width, const RadialRow& row, uint16_t scale) noexcept
{
#if KEYPRISM_DIRECT_FILL_AVX2
    // Four square roots at a time; they are most of the cost of a glow.
    if (useAvx2Kernel())
    {
        countPath (Path::avx2Blend);
        blendRadialRunAvx2 (reinterpret_cast<unsigned char*> (pixels), x, width, row, scale);
        return true;
    }
#endif

    // The caller blends the run one pixel at a time.
    countPath (Path::baselineBlend);
    juce::ignoreUnused (pixels, x, width, row, scale);
    return false;
}

void DirectFill::countPath (Path path) noexcept
{
    pathCounts[(int) path].fetch_add (1, std::memory_order_relaxed);
}

DirectFill::PathCounts DirectFill::takePathCounts() noexcept
{
    PathCounts taken;

    for (int i = 0; i < (int) Path::count; ++i)
        taken.counts[i] = pathCounts[i].exchange (0, std::memory_order_relaxed);

    return taken;
}
