#include "editor/rendering/DirectFills.h"
#include "editor/rendering/SpanBlendKernel.h"

#include <algorithm>
#include <optional>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define KEYPRISM_BLEND_SSE2 1
#include <emmintrin.h>
#else
#define KEYPRISM_BLEND_SSE2 0
#endif

namespace
{
using SavedState = juce::RenderingHelpers::SoftwareRendererSavedState;
using EdgeTableRegion = juce::RenderingHelpers::ClipRegions::EdgeTableRegion<SavedState>;
using RectangleListRegion = juce::RenderingHelpers::ClipRegions::RectangleListRegion<SavedState>;
using Linear = juce::RenderingHelpers::GradientPixelIterators::Linear;
using GradientFiller = juce::RenderingHelpers::EdgeTableFillers::Gradient<juce::PixelARGB, Linear>;

// The renderer keeps its state stack protected. A pointer to that member, formed in a derived
// class as the language allows, reads the current state without touching the renderer otherwise.
struct StateAccess final : juce::LowLevelGraphicsSoftwareRenderer
{
    static auto stackMember() { return &StateAccess::stack; }
};

/** The renderer's current state when its target can be written directly, else nullptr. */
SavedState* writableState (juce::Graphics& g)
{
    auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());

    if (renderer == nullptr)
        return nullptr;

    auto& state = *(renderer->*StateAccess::stackMember());

    if (state.clip == nullptr || ! state.transform.isOnlyTranslated || state.image.getFormat() != juce::Image::ARGB)
        return nullptr;

    return &state;
}

/** The clip's rectangle when it is a single one, which is what a repaint of one area gives. */
std::optional<juce::Rectangle<int>> singleClipRectangle (const SavedState& state)
{
    if (auto* list = dynamic_cast<RectangleListRegion*> (state.clip.get()); list != nullptr && list->clip.getNumRectangles() == 1)
        return list->clip.getRectangle (0);

    return {};
}

#if KEYPRISM_BLEND_SSE2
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
    static void blend (Pixels& pixel, uint32_t source) noexcept { pixel = spans::blendPixel (pixel, source); }
};
#endif

/** DirectFills::withCoverage on the packed value, for the rows of the layers below. */
inline uint32_t colourWithCoverage (uint32_t colour, int coverage) noexcept
{
    if (coverage >= 255)
        return colour;

    if (coverage <= 0)
        return 0;

    const auto level = (uint32_t) coverage;
    return (((colour & 0x00ff00ffu) * level) >> 8 & 0x00ff00ffu) | ((((colour >> 8) & 0x00ff00ffu) * level) & 0xff00ff00u);
}

/** The rows of a rectangle as juce::EdgeTable (area) has them, each one layer in the colour of
    a vertical gradient's row. Every row but the first and the last has the same span, worked out
    once, and takes its colour whole in the middle. */
struct LayerRows
{
    LayerRows (juce::Rectangle<float> area, const Linear& linear) noexcept
        : rows (area)
        , inner (rows.span (rows.top() + 1))
        , table (linear.lookupTable)
        , maxIndex (linear.numEntries)
        , scale (linear.scale)
        , start (linear.start)
    {
    }

    /** The colour Linear::setY (y) picks, when the gradient is vertical. */
    uint32_t colourAt (int y) const noexcept
    {
        return table[juce::jlimit (0, maxIndex, (y * scale - start) >> (int) Linear::numScaleBits)].getNativeARGB();
    }

    SpanBlend::Layer layer (int y) const noexcept
    {
        const auto c = colourAt (y);

        if (y == rows.top() || y == rows.bottom())
        {
            const auto span = rows.span (y);
            return { span.left, span.right, colourWithCoverage (c, span.first), colourWithCoverage (c, span.middle), colourWithCoverage (c, span.last) };
        }

        return { inner.left, inner.right, colourWithCoverage (c, inner.first), c, colourWithCoverage (c, inner.last) };
    }

    DirectFills::RectangleRows rows;
    DirectFills::RowSpan inner;
    const juce::PixelARGB* table;
    int maxIndex, scale, start;
};

juce::PixelARGB* linePixels (const juce::Image::BitmapData& dest, int y) noexcept
{
    return reinterpret_cast<juce::PixelARGB*> (dest.getLinePointer (y));
}

/** Rows are handed to the blend this many at a time, their layers worked out beforehand. */
constexpr int rowsPerPass = 32;

/** A vertical gradient's rows over a rectangle, each row one colour. */
void fillRectangleRows (const juce::Image::BitmapData& dest, const Linear& linear, juce::Rectangle<float> area)
{
    const LayerRows rows (area, linear);
    SpanBlend::Layer layers[rowsPerPass];

    for (int y0 = rows.rows.top(); y0 <= rows.rows.bottom(); y0 += rowsPerPass)
    {
        const auto numRows = std::min (rowsPerPass, rows.rows.bottom() + 1 - y0);

        for (int r = 0; r < numRows; ++r)
            layers[r] = rows.layer (y0 + r);

        DirectFills::blendLayerRows (linePixels (dest, y0), dest.lineStride, numRows, dest.width, layers, 1);
    }
}

/** EdgeTableFillers::Gradient for a vertical gradient on ARGB pixels, with whole runs blended by blendRun. */
struct VerticalGradientRenderer
{
    VerticalGradientRenderer (const juce::Image::BitmapData& d, Linear& l)
        : data (d)
        , linear (l)
    {
    }

    void setEdgeTableYPos (int y) noexcept
    {
        line = reinterpret_cast<juce::PixelARGB*> (data.getLinePointer (y));
        linear.setY (y);
    }

    void handleEdgeTablePixel (int x, int alphaLevel) const noexcept { line[x].blend (linear.linePix, (juce::uint32) alphaLevel); }
    void handleEdgeTablePixelFull (int x) const noexcept { line[x].blend (linear.linePix); }

    void handleEdgeTableLine (int x, int width, int alphaLevel) const noexcept
    {
        if (alphaLevel < 0xff)
        {
            for (int i = 0; i < width; ++i)
                line[x + i].blend (linear.linePix, (juce::uint32) alphaLevel);
        }
        else
        {
            DirectFills::blendRun (line + x, linear.linePix, width);
        }
    }

    void handleEdgeTableLineFull (int x, int width) const noexcept { DirectFills::blendRun (line + x, linear.linePix, width); }

    const juce::Image::BitmapData& data;
    Linear& linear;
    juce::PixelARGB* line = nullptr;
};

struct RectangleShape
{
    template <typename Callback>
    void iterate (Callback& callback) const { DirectFills::iterateRectangle (area, callback); }

    juce::Rectangle<float> area;
};

void fillVertical (const juce::Image::BitmapData& dest, Linear& linear, const RectangleShape& shape)
{
    fillRectangleRows (dest, linear, shape.area);
}

void fillVertical (const juce::Image::BitmapData& dest, Linear& linear, const juce::EdgeTable& table)
{
    VerticalGradientRenderer renderer (dest, linear);
    table.iterate (renderer);
}

/** What SoftwareRendererSavedState::fillWithGradient makes of a fresh gradient fill before it
    draws: the gradient in device space, its lookup table and the pixel iterator over it. */
struct PreparedGradient
{
    PreparedGradient (const SavedState& state, const juce::ColourGradient& gradient, DirectFills::GradientTables* tables)
        : device (gradient)
    {
        // A gradient FillType starts with full opacity and no transform of its own.
        device.multiplyOpacity (1.0f);
        const auto t = state.transform.getTransformWith ({}).translated (-0.5f, -0.5f);
        device.point1.applyTransform (t);
        device.point2.applyTransform (t);

        // ColourGradient::createLookupTable's size, for the identity transform it is given.
        numEntries = juce::jlimit (1, juce::jmax (1, (device.getNumColours() - 1) << 8),
                                   3 * (int) device.point1.transformedBy ({}).getDistanceFrom (device.point2.transformedBy ({})));
        lookupTable = tables != nullptr ? tables->get (device, numEntries) : nullptr;

        if (lookupTable == nullptr)
        {
            ownTable.malloc (numEntries);
            device.createLookupTable (ownTable, numEntries);
            lookupTable = ownTable;
        }

        linear.emplace (device, juce::AffineTransform(), lookupTable, numEntries - 1);
    }

    juce::ColourGradient device;
    juce::HeapBlock<juce::PixelARGB> ownTable;
    const juce::PixelARGB* lookupTable = nullptr;
    int numEntries = 0;
    std::optional<Linear> linear;
};

/** What SavedStateBase::fillShape and SoftwareRendererSavedState::fillWithGradient do with a
    fresh gradient fill, for any shape that can be iterated like an edge table. */
template <typename Shape>
void fillWithGradient (SavedState& state, const Shape& shape, const juce::ColourGradient& gradient, DirectFills::GradientTables* tables)
{
    PreparedGradient prepared (state, gradient, tables);
    const juce::Image::BitmapData dest (state.image, juce::Image::BitmapData::readWrite);

    // Only ARGB targets get here, whose pixels are packed four bytes apart.
    jassert (dest.pixelStride == (int) sizeof (juce::PixelARGB));

    if (prepared.linear->vertical)
    {
        fillVertical (dest, *prepared.linear, shape);
    }
    else
    {
        GradientFiller renderer (dest, prepared.device, {}, prepared.lookupTable, prepared.numEntries);
        shape.iterate (renderer);
    }
}

/** The edge table of a path clipped as the renderer clips it, or nullptr when nothing is left.

    The renderer sizes a path's table to the whole clip, so a small shape costs as much as a tall
    window: every line is cleared, walked and clipped. A table over the path's own bounds, widened
    by a pixel so that no edge is clamped that the full table would not clamp, has the same
    entries in every line the path touches; with a single clip rectangle around it the clip step
    has nothing to remove in either. */
EdgeTableRegion::Ptr clippedPathRegion (SavedState& state, const juce::Path& path, const juce::AffineTransform& transform)
{
    const auto clipRect = state.clip->getClipBounds();
    const auto pathBounds = path.getBoundsTransformed (transform).getSmallestIntegerContainer();

    if (! pathBounds.intersects (clipRect))
        return {};

    auto area = clipRect;

    if (const auto single = singleClipRectangle (state))
        area = pathBounds.expanded (1).getIntersection (*single);

    return state.clip->applyClipTo (*new EdgeTableRegion (area, path, transform));
}

EdgeTableRegion* asEdgeTable (const EdgeTableRegion::Ptr& region)
{
    // applyClipTo hands back the region it was given (or nothing), and that was an edge table.
    return static_cast<EdgeTableRegion*> (region.get());
}
} // namespace

namespace
{
bool fillRectWith (juce::Graphics& g, const juce::ColourGradient& gradient, juce::Rectangle<float> area, DirectFills::GradientTables* tables)
{
    auto* state = writableState (g);

    if (state == nullptr)
        return false;

    // SavedStateBase::fillRect and fillTargetRect, for a translation-only transform.
    if (area.isEmpty())
        return true;

    const auto clipped = state->clip->getClipBounds().toFloat().getIntersection (state->transform.translated (area));

    if (clipped.isEmpty())
        return true;

    // Inside a single clip rectangle the clip step leaves the rectangle's table as it is, so the
    // table need not be built at all.
    if (const auto single = singleClipRectangle (*state); single && single->contains (DirectFills::edgeTableBounds (clipped)))
    {
        fillWithGradient (*state, RectangleShape { clipped }, gradient, tables);
        return true;
    }

    if (const auto region = state->clip->applyClipTo (*new EdgeTableRegion (clipped)))
        fillWithGradient (*state, asEdgeTable (region)->edgeTable, gradient, tables);

    return true;
}
} // namespace

bool DirectFills::fillRect (juce::Graphics& g, const juce::ColourGradient& gradient, juce::Rectangle<float> area)
{
    return fillRectWith (g, gradient, area, nullptr);
}

bool DirectFills::fillRects (juce::Graphics& g, const GradientRect* rects, int count, GradientTables& tables)
{
    auto* state = writableState (g);

    if (state == nullptr)
        return false;

    // Together only when every rectangle that draws anything would take fillRectWith's rows
    // path over the very same rows; otherwise each is drawn on its own, in order.
    std::optional<PreparedGradient> gradients[SpanBlend::maxLayers];
    std::optional<LayerRows> rows[SpanBlend::maxLayers];
    const auto single = singleClipRectangle (*state);
    auto together = single.has_value() && count <= SpanBlend::maxLayers;
    int used = 0;

    for (int i = 0; together && i < count; ++i)
    {
        if (rects[i].area.isEmpty())
            continue;

        const auto clipped = state->clip->getClipBounds().toFloat().getIntersection (state->transform.translated (rects[i].area));

        if (clipped.isEmpty())
            continue;

        gradients[used].emplace (*state, rects[i].gradient, &tables);
        rows[used].emplace (clipped, *gradients[used]->linear);
        together = single->contains (edgeTableBounds (clipped)) && gradients[used]->linear->vertical && rows[used]->rows.hasRowsOf (rows[0]->rows);
        ++used;
    }

    if (! together)
    {
        for (int i = 0; i < count; ++i)
            fillRectWith (g, rects[i].gradient, rects[i].area, &tables);

        return true;
    }

    if (used == 0)
        return true;

    const juce::Image::BitmapData dest (state->image, juce::Image::BitmapData::readWrite);
    SpanBlend::Layer layers[rowsPerPass * SpanBlend::maxLayers];
    const auto top = rows[0]->rows.top();
    const auto bottom = rows[0]->rows.bottom();

    for (int y0 = top; y0 <= bottom; y0 += rowsPerPass)
    {
        const auto numRows = std::min (rowsPerPass, bottom + 1 - y0);

        for (int r = 0; r < numRows; ++r)
        {
            for (int i = 0; i < used; ++i)
                layers[r * used + i] = rows[i]->layer (y0 + r);
        }

        blendLayerRows (linePixels (dest, y0), dest.lineStride, numRows, dest.width, layers, used);
    }

    return true;
}

const juce::PixelARGB* DirectFills::GradientTables::get (const juce::ColourGradient& gradient, int numEntries)
{
    // The table depends on nothing but the colours and their positions; a gradient of two colours
    // at 0 and 1 is keyed by its colours, anything else is left to the caller.
    if (gradient.getNumColours() != 2 || ! juce::exactlyEqual (gradient.getColourPosition (1), 1.0))
        return nullptr;

    auto& table = tables[{ gradient.getColour (0).getARGB(), gradient.getColour (1).getARGB(), numEntries }];

    if (table.empty())
    {
        table.resize ((size_t) numEntries);
        gradient.createLookupTable (table.data(), numEntries);
    }

    return table.data();
}

bool DirectFills::fillPath (juce::Graphics& g, const juce::ColourGradient& gradient, const juce::Path& path)
{
    auto* state = writableState (g);

    if (state == nullptr)
        return false;

    if (const auto region = clippedPathRegion (*state, path, state->transform.getTransformWith ({})))
        fillWithGradient (*state, asEdgeTable (region)->edgeTable, gradient, nullptr);

    return true;
}

bool DirectFills::fillPath (juce::Graphics& g, juce::Colour colour, const juce::Path& path)
{
    auto* state = writableState (g);

    if (state == nullptr)
        return false;

    // A single clip rectangle around the table removes nothing from it (see clippedPathRegion),
    // so the table can live on the stack and skip the clip step; sparks draw thousands of these.
    if (const auto single = singleClipRectangle (*state))
    {
        const auto transform = state->transform.getTransformWith ({});
        const auto pathBounds = path.getBoundsTransformed (transform).getSmallestIntegerContainer();

        if (pathBounds.intersects (*single))
        {
            const juce::EdgeTable table (pathBounds.expanded (1).getIntersection (*single), path, transform);
            state->fillWithSolidColour (table, colour.getPixelARGB(), false);
        }

        return true;
    }

    if (const auto region = clippedPathRegion (*state, path, state->transform.getTransformWith ({})))
        state->fillWithSolidColour (asEdgeTable (region)->edgeTable, colour.getPixelARGB(), false);

    return true;
}

bool DirectFills::strokePath (juce::Graphics& g, juce::Colour colour, const juce::Path& path, float thickness)
{
    if (writableState (g) == nullptr)
        return false;

    // LowLevelGraphicsContext::strokePath, at the pixel scale of 1 that a translation gives.
    juce::Path stroke;
    juce::PathStrokeType (thickness).createStrokedPath (stroke, path, {}, 1.0f);
    return fillPath (g, colour, stroke);
}

void DirectFills::blendRunScalar (juce::PixelARGB* dest, juce::PixelARGB colour, int width) noexcept
{
    for (int i = 0; i < width; ++i)
        dest[i].blend (colour);
}

void DirectFills::blendRun (juce::PixelARGB* dest, juce::PixelARGB colour, int width) noexcept
{
    // PixelARGB::blend gives each byte s + ((d * (256 - a)) >> 8), clamped to 255. With a = 255
    // the second term is 0 for every d, so an opaque colour is simply stored.
    if (colour.getAlpha() == 0xff)
    {
        std::fill (dest, dest + std::max (0, width), colour);
        return;
    }

    int i = 0;

#if KEYPRISM_BLEND_SSE2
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

juce::PixelARGB DirectFills::withCoverage (juce::PixelARGB colour, int coverage) noexcept
{
    if (coverage >= 255)
        return colour;

    if (coverage <= 0)
        return {};

    // PixelARGB::blend (src, extraAlpha) scales each byte of src to (extraAlpha * byte) >> 8 and
    // then blends it as any other source.
    struct Packed
    {
        juce::uint32 getNativeARGB() const noexcept { return value; }
        juce::uint32 value;
    };

    const auto level = (juce::uint32) coverage;
    const auto rb = ((colour.getEvenBytes() * level) >> 8) & 0x00ff00ffu;
    const auto ag = ((colour.getOddBytes() * level) >> 8) & 0x00ff00ffu;
    juce::PixelARGB result;
    result.set (Packed { rb | (ag << 8) });
    return result;
}

void DirectFills::blendLayerRowsBaseline (juce::PixelARGB* line, int lineStride, int numRows, int lineWidth,
                                          const SpanBlend::Layer* layers, int count) noexcept
{
    static_assert (sizeof (juce::PixelARGB) == sizeof (uint32_t));
    spans::blendLayerRows<BaselineOps> (reinterpret_cast<unsigned char*> (line), lineStride, numRows, lineWidth, layers, count);
}

void DirectFills::blendLayerRows (juce::PixelARGB* line, int lineStride, int numRows, int lineWidth,
                                  const SpanBlend::Layer* layers, int count) noexcept
{
#if KEYPRISM_SPANS_AVX2
    // Eight pixels a step instead of four; the bars' glows are most of a full picture's pixels.
    static const bool hasAvx2 = __builtin_cpu_supports ("avx2");

    if (hasAvx2)
    {
        DirectFillsAvx2::blendLayerRows (reinterpret_cast<unsigned char*> (line), lineStride, numRows, lineWidth, layers, count);
        return;
    }
#endif

    blendLayerRowsBaseline (line, lineStride, numRows, lineWidth, layers, count);
}
