#include "editor/rendering/DirectFillInternal.h"

#include <algorithm>
#include <optional>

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

/** The colour that PixelARGB::blend (colour, coverage) blends, on the packed value: full at 255
    and above, transparent at 0. */
inline uint32_t colourWithCoverage (uint32_t colour, int coverage) noexcept
{
    if (coverage >= 255)
        return colour;

    if (coverage <= 0)
        return 0;

    // PixelARGB::blend (src, extraAlpha) scales each byte of src to (extraAlpha * byte) >> 8 and
    // then blends it as any other source.
    const auto level = (uint32_t) coverage;
    return (((colour & 0x00ff00ffu) * level) >> 8 & 0x00ff00ffu) | ((((colour >> 8) & 0x00ff00ffu) * level) & 0xff00ff00u);
}

/** No channel above alpha, as in every colour JUCE fills with; the row blend relies on it.
    Only debug builds assert it. */
[[maybe_unused]] constexpr bool isPremultiplied (uint32_t argb) noexcept
{
    const auto alpha = argb >> 24;
    return ((argb >> 16) & 0xffu) <= alpha && ((argb >> 8) & 0xffu) <= alpha && (argb & 0xffu) <= alpha;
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

    DirectFill::Layer layer (int y) const noexcept
    {
        const auto c = colourAt (y);
        jassert (isPremultiplied (c));

        if (y == rows.top() || y == rows.bottom())
        {
            const auto span = rows.span (y);
            return { span.left, span.right, colourWithCoverage (c, span.first), colourWithCoverage (c, span.middle), colourWithCoverage (c, span.last) };
        }

        return { inner.left, inner.right, colourWithCoverage (c, inner.first), c, colourWithCoverage (c, inner.last) };
    }

    DirectFill::RectangleRows rows;
    DirectFill::RowSpan inner;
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
    DirectFill::Layer layers[rowsPerPass];

    for (int y0 = rows.rows.top(); y0 <= rows.rows.bottom(); y0 += rowsPerPass)
    {
        const auto numRows = std::min (rowsPerPass, rows.rows.bottom() + 1 - y0);

        for (int r = 0; r < numRows; ++r)
            layers[r] = rows.layer (y0 + r);

        DirectFill::blendLayerRows (linePixels (dest, y0), dest.lineStride, numRows, dest.width, layers, 1);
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
            DirectFill::blendRun (line + x, linear.linePix, width);
        }
    }

    void handleEdgeTableLineFull (int x, int width) const noexcept { DirectFill::blendRun (line + x, linear.linePix, width); }

    const juce::Image::BitmapData& data;
    Linear& linear;
    juce::PixelARGB* line = nullptr;
};

struct RectangleShape
{
    template <typename Callback>
    void iterate (Callback& callback) const { DirectFill::iterateRectangle (area, callback); }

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
    PreparedGradient (const SavedState& state, const juce::ColourGradient& gradient, DirectFill::GradientTables* tables)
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
void fillWithGradient (SavedState& state, const Shape& shape, const juce::ColourGradient& gradient, DirectFill::GradientTables* tables)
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
bool fillRectWith (juce::Graphics& g, const juce::ColourGradient& gradient, juce::Rectangle<float> area, DirectFill::GradientTables* tables)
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
    if (const auto single = singleClipRectangle (*state); single && single->contains (DirectFill::edgeTableBounds (clipped)))
    {
        fillWithGradient (*state, RectangleShape { clipped }, gradient, tables);
        return true;
    }

    if (const auto region = state->clip->applyClipTo (*new EdgeTableRegion (clipped)))
        fillWithGradient (*state, asEdgeTable (region)->edgeTable, gradient, tables);

    return true;
}
} // namespace

bool DirectFill::fillRect (juce::Graphics& g, const juce::ColourGradient& gradient, juce::Rectangle<float> area)
{
    return fillRectWith (g, gradient, area, nullptr);
}

bool DirectFill::fillRects (juce::Graphics& g, const GradientRect* rects, int count, GradientTables& tables)
{
    auto* state = writableState (g);

    if (state == nullptr)
        return false;

    // Together only when every rectangle that draws anything would take fillRectWith's rows
    // path over the very same rows; otherwise each is drawn on its own, in order.
    std::optional<PreparedGradient> gradients[maxLayers];
    std::optional<LayerRows> rows[maxLayers];
    const auto single = singleClipRectangle (*state);
    auto together = single.has_value() && count <= maxLayers;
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
    Layer layers[rowsPerPass * maxLayers];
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

const juce::PixelARGB* DirectFill::GradientTables::get (const juce::ColourGradient& gradient, int numEntries)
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

bool DirectFill::fillPath (juce::Graphics& g, const juce::ColourGradient& gradient, const juce::Path& path)
{
    auto* state = writableState (g);

    if (state == nullptr)
        return false;

    if (const auto region = clippedPathRegion (*state, path, state->transform.getTransformWith ({})))
        fillWithGradient (*state, asEdgeTable (region)->edgeTable, gradient, nullptr);

    return true;
}

bool DirectFill::fillPath (juce::Graphics& g, juce::Colour colour, const juce::Path& path)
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

bool DirectFill::strokePath (juce::Graphics& g, juce::Colour colour, const juce::Path& path, float thickness)
{
    if (writableState (g) == nullptr)
        return false;

    // LowLevelGraphicsContext::strokePath, at the pixel scale of 1 that a translation gives.
    juce::Path stroke;
    juce::PathStrokeType (thickness).createStrokedPath (stroke, path, {}, 1.0f);
    return fillPath (g, colour, stroke);
}

juce::PixelARGB DirectFill::withCoverage (juce::PixelARGB colour, int coverage) noexcept
{
    struct Packed
    {
        juce::uint32 getNativeARGB() const noexcept { return value; }
        juce::uint32 value;
    };

    juce::PixelARGB result;
    result.set (Packed { colourWithCoverage (colour.getNativeARGB(), coverage) });
    return result;
}

void DirectFill::blendLayerRows (juce::PixelARGB* line, int lineStride, int numRows, int lineWidth,
                                 const Layer* layers, int count) noexcept
{
#if KEYPRISM_DIRECT_FILL_AVX2
    // Eight pixels a step instead of four; the bars' glows are most of a full picture's pixels.
    static const bool hasAvx2 = __builtin_cpu_supports ("avx2");

    if (hasAvx2)
    {
        blendLayerRowsAvx2 (reinterpret_cast<unsigned char*> (line), lineStride, numRows, lineWidth, layers, count);
        return;
    }
#endif

    blendLayerRowsBaseline (line, lineStride, numRows, lineWidth, layers, count);
}
