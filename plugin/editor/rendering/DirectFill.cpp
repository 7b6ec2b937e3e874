#include "editor/rendering/DirectFillInternal.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <vector>

#if KEYPRISM_DIRECT_FILL
// Everything below reads the internals of the pinned JUCE release's software renderer (its saved
// state, clip regions, edge table fillers and gradient iterators) and does what they do, to the byte.
static_assert (JUCE_MAJOR_VERSION == KEYPRISM_JUCE_RELEASE_MAJOR && JUCE_MINOR_VERSION == KEYPRISM_JUCE_RELEASE_MINOR && JUCE_BUILDNUMBER == KEYPRISM_JUCE_RELEASE_BUILD,
               "The direct fills are proven against the JUCE release in cmake/JuceRelease.txt only. Before allowing "
               "another release here, compare its juce_RenderingHelpers.h, juce_EdgeTable and juce_ColourGradient "
               "with that one's, then run the painter tests against it (keyprism_painter_tests: bash scripts/test.sh "
               "runs them in Debug, under the sanitizers and in the Release stage, with the AVX2 and baseline kernels).");

namespace
{
using SavedState = juce::RenderingHelpers::SoftwareRendererSavedState;
using EdgeTableRegion = juce::RenderingHelpers::ClipRegions::EdgeTableRegion<SavedState>;
using RectangleListRegion = juce::RenderingHelpers::ClipRegions::RectangleListRegion<SavedState>;
using Linear = juce::RenderingHelpers::GradientPixelIterators::Linear;
using GradientFiller = juce::RenderingHelpers::EdgeTableFillers::Gradient<juce::PixelARGB, Linear>;
using Radial = juce::RenderingHelpers::GradientPixelIterators::Radial;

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

/** The scale that blends as PixelARGB::blend (colour, coverage) does: full at 255 and above,
    transparent at 0. */
constexpr uint16_t coverageScale (int coverage) noexcept
{
    return coverage >= 255 ? DirectFill::fullScale : (uint16_t) (coverage > 0 ? coverage : 0);
}

DirectFill::Coverage coverageOf (DirectFill::RowSpan span) noexcept
{
    return { coverageScale (span.first), coverageScale (span.middle), coverageScale (span.last) };
}

/** Where a vertical gradient's rows take their colours from. */
struct RowColours
{
    const uint32_t* table;
    int maxIndex, scale, start;
};

RowColours rowColours (const Linear& linear) noexcept
{
    // A PixelARGB is its packed value, which is what the blend reads.
    static_assert (sizeof (juce::PixelARGB) == sizeof (uint32_t));
    return { reinterpret_cast<const uint32_t*> (linear.lookupTable), linear.numEntries, linear.scale, linear.start };
}

/** The layer that juce::EdgeTable (area), clipped to the rectangle clip, fills: the table's
    pixels and rows inside clip at their coverage. area lies within clip, so the table can reach
    past clip's right and bottom edges only by a pixel or a row of no coverage, which is left out. */
std::optional<DirectFill::ColumnLayer> rectangleLayer (juce::Rectangle<float> area, juce::Rectangle<int> clip, RowColours colours) noexcept
{
    const DirectFill::RectangleRows rows (area);

    if (rows.isEmpty())
        return {};

    auto topSpan = rows.span (rows.top());
    DirectFill::ColumnLayer layer { topSpan.left, topSpan.right, rows.top(), rows.bottom(), colours.table, colours.maxIndex, colours.scale, colours.start,
                                    coverageOf (topSpan), coverageOf (rows.span (rows.top() + 1)), coverageOf (rows.span (rows.bottom())) };
    jassert (layer.left >= clip.getX() && layer.top >= clip.getY());

    if (layer.right >= clip.getRight())
    {
        layer.right = clip.getRight() - 1;

        for (auto* coverage : { &layer.topRow, &layer.innerRows, &layer.bottomRow })
            coverage->last = layer.right == layer.left ? coverage->first : coverage->middle;
    }

    if (layer.bottom >= clip.getBottom())
    {
        layer.bottom = clip.getBottom() - 1;
        layer.bottomRow = layer.bottom == layer.top ? layer.topRow : layer.innerRows;
    }

    if (layer.right < layer.left || layer.bottom < layer.top)
        return {};

    return layer;
}

/** What SubRectangleIteratorFloat has a solid colour fill make of area, when area and its edges
    lie wholly inside the clip: partial rows above and below, partial pixels left and right, and
    the scales each is blended at. The renderer blends a lone partial pixel at its coverage but a
    run, or a column of them, at the coverage plus one (PixelARGB::multiplyAlpha), so a cap's
    side pixels take one scale in a row between two partial ones and the other in taller columns.
    Other shapes (a single pixel column, a rectangle partly outside the clip) have no layer. */
std::optional<DirectFill::ColumnLayer> solidLayer (juce::Rectangle<float> area, juce::Rectangle<int> clip, const uint32_t* colour) noexcept
{
    const juce::RenderingHelpers::FloatRectangleRasterisingInfo f (area);

    if (f.right - f.left < 1 || f.isOnePixelWide() || f.totalLeft < clip.getX() || f.totalRight > clip.getRight() || f.totalTop < clip.getY() || f.totalBottom > clip.getBottom())
        return {};

    const auto runScale = [] (int alpha)
    { return (uint16_t) (alpha + 1); };
    const auto pixelScale = [] (int alpha)
    { return (uint16_t) alpha; };
    const auto innerRows = f.bottom - f.top;

    // A row's scales: the partial pixels' (or the run's, where a side has none) and the run's.
    const auto row = [&] (uint16_t leftScale, uint16_t middle, uint16_t rightScale)
    { return DirectFill::Coverage { f.leftAlpha != 0 ? leftScale : middle, middle, f.rightAlpha != 0 ? rightScale : middle }; };

    const auto inner = innerRows == 1 ? row (pixelScale (f.leftAlpha), DirectFill::fullScale, pixelScale (f.rightAlpha))
                                      : row (runScale (f.leftAlpha), DirectFill::fullScale, runScale (f.rightAlpha));
    const auto topRow = row (pixelScale (f.getTopLeftCornerAlpha()), runScale (f.topAlpha), pixelScale (f.getTopRightCornerAlpha()));
    const auto bottomRow = row (pixelScale (f.getBottomLeftCornerAlpha()), runScale (f.bottomAlpha), pixelScale (f.getBottomRightCornerAlpha()));

    DirectFill::ColumnLayer layer { f.leftAlpha != 0 ? f.totalLeft : f.left, f.rightAlpha != 0 ? f.right : f.right - 1,
                                    f.topAlpha != 0 ? f.totalTop : f.top, f.bottomAlpha != 0 ? f.bottom : f.bottom - 1,
                                    colour, 0, 0, 0,
                                    f.topAlpha != 0 ? topRow : inner, inner, f.bottomAlpha != 0 ? bottomRow : inner };

    // Only the top row of a rectangle within one pixel row; its bottom row is then the same.
    if (layer.bottom == layer.top)
        layer.bottomRow = layer.topRow;

    if (layer.bottom < layer.top)
        return {};

    return layer;
}

juce::PixelARGB* linePixels (const juce::Image::BitmapData& dest, int y) noexcept
{
    return reinterpret_cast<juce::PixelARGB*> (dest.getLinePointer (y));
}

/** Asks for the pixels of a small area's rows before they are blended: a spark's rows lie far
    apart in a picture larger than the cache, and asked for one at a time they wait one at a time. */
void prefetchRows (const juce::Image::BitmapData& dest, juce::Rectangle<int> area) noexcept
{
#if defined(__GNUC__)
    for (int y = area.getY(); y < area.getBottom(); ++y)
        __builtin_prefetch (linePixels (dest, y) + area.getX(), 1);
#else
    juce::ignoreUnused (dest, area);
#endif
}

/** A vertical gradient's rows over a rectangle within the clip rectangle, each row one colour. */
void fillRectangleRows (const juce::Image::BitmapData& dest, const Linear& linear, juce::Rectangle<float> area, juce::Rectangle<int> clip)
{
    if (const auto layer = rectangleLayer (area, clip, rowColours (linear)))
        DirectFill::blendColumnLayers (linePixels (dest, 0), dest.lineStride, dest.width, &*layer, 1);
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

/** EdgeTableFillers::Gradient for a circular radial gradient on ARGB pixels, with runs of
    pixels blended four at a time where AVX2 is there: each pixel's square root is most of the
    cost of a glow. */
struct RadialRenderer : Radial
{
    RadialRenderer (const juce::Image::BitmapData& d, const juce::ColourGradient& gradient, const juce::PixelARGB* table, int tableSize)
        : Radial (gradient, {}, table, tableSize - 1)
        , data (d)
    {
    }

    void setEdgeTableYPos (int y) noexcept
    {
        line = linePixels (data, y);
        setY (y);
    }

    void handleEdgeTablePixel (int x, int alphaLevel) const noexcept { line[x].blend (getPixel (x), (juce::uint32) alphaLevel); }
    void handleEdgeTablePixelFull (int x) const noexcept { line[x].blend (getPixel (x)); }
    void handleEdgeTableLine (int x, int width, int alphaLevel) const noexcept { run (x, width, alphaLevel < 0xff ? (uint16_t) alphaLevel : DirectFill::fullScale); }
    void handleEdgeTableLineFull (int x, int width) const noexcept { run (x, width, DirectFill::fullScale); }

    void run (int x, int width, uint16_t scale) const noexcept
    {
        const DirectFill::RadialRow row { gx1, dy, maxDist, invScale, reinterpret_cast<const uint32_t*> (lookupTable), numEntries };

        if (DirectFill::blendRadialRun (line + x, x, width, row, scale))
            return;

        for (int i = 0; i < width; ++i, ++x)
        {
            if (scale < DirectFill::fullScale)
                line[x].blend (getPixel (x), scale);
            else
                line[x].blend (getPixel (x));
        }
    }

    const juce::Image::BitmapData& data;
    juce::PixelARGB* line = nullptr;
};

/** A rectangle inside a single clip rectangle. */
struct RectangleShape
{
    template <typename Callback>
    void iterate (Callback& callback) const { DirectFill::iterateRectangle (area, callback); }

    juce::Rectangle<float> area;
    juce::Rectangle<int> clip;
};

void fillVertical (const juce::Image::BitmapData& dest, Linear& linear, const RectangleShape& shape)
{
    fillRectangleRows (dest, linear, shape.area, shape.clip);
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

    if (prepared.device.isRadial)
    {
        RadialRenderer renderer (dest, prepared.device, prepared.lookupTable, prepared.numEntries);
        shape.iterate (renderer);
    }
    else if (prepared.linear->vertical)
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
/** Entry index of the table ColourGradient::createLookupTable (table, numEntries) writes for
    a gradient of two colours at 0 and 1, which are first and last as the fill's device gradient
    holds them. */
juce::PixelARGB lookupTableEntry (juce::Colour first, juce::Colour last, int numEntries, int index) noexcept
{
    const auto numToDo = numEntries - 1;

    if (index >= numToDo)
        return last.getPixelARGB();

    auto blended = first.getNonPremultipliedPixelARGB();
    blended.tween (last.getNonPremultipliedPixelARGB(), (juce::uint32) ((index << 8) / numToDo));
    blended.premultiply();
    return blended;
}

/** A vertical gradient of two colours, from top at y0 to bottom at y1 on the vertical line at
    x, over a rectangle a few pixels wide inside the single clip rectangle of a target whose
    origin is at offset, as fillWithGradient would fill it, but with only the lookup table
    entries its rows take worked out, one pixel at a time: a spark's trail uses a handful of a
    table's entries. False, having drawn nothing, for anything else. */
bool fillNarrowRectangle (const juce::Image::BitmapData& dest, juce::Point<int> offset, juce::Rectangle<int> clip, juce::Colour top, juce::Colour bottom,
                          juce::Point<float> point1, juce::Point<float> point2, juce::Rectangle<float> area)
{
    constexpr int maxWidth = 6;

    if (area.getWidth() > (float) maxWidth)
        return false;

    // PreparedGradient's device gradient and table size, and what Linear's constructor works out
    // for a vertical gradient, without the table.
    const auto t = juce::AffineTransform::translation (offset.toFloat()).translated (-0.5f, -0.5f);
    const auto p1 = point1.transformedBy (t), p2 = point2.transformedBy (t);

    if (! (std::abs (p1.x - p2.x) < 0.001f))
        return false;

    const auto first = top.withMultipliedAlpha (1.0f), last = bottom.withMultipliedAlpha (1.0f);
    const auto numEntries = juce::jlimit (1, 256, 3 * (int) p1.transformedBy ({}).getDistanceFrom (p2.transformedBy ({})));
    const auto scale = juce::roundToInt ((double) ((int64_t) (numEntries - 1) << (int) Linear::numScaleBits) / (double) (p2.y - p1.y));
    const auto start = juce::roundToInt (p1.y * (float) scale);

    const uint32_t none = 0;
    const auto layer = rectangleLayer (area, clip, { &none, 0, 0, 0 });

    if (! layer)
        return true;

    auto lastIndex = -1;
    juce::PixelARGB colour;
    prefetchRows (dest, { layer->left, layer->top, layer->right + 1 - layer->left, layer->bottom + 1 - layer->top });

    for (int y = layer->top; y <= layer->bottom; ++y)
    {
        const auto index = juce::jlimit (0, numEntries - 1, (y * scale - start) >> (int) Linear::numScaleBits);

        if (index != lastIndex)
        {
            colour = lookupTableEntry (first, last, numEntries, index);
            lastIndex = index;
        }

        const auto& coverage = y == layer->top ? layer->topRow : y == layer->bottom ? layer->bottomRow
                                                                                    : layer->innerRows;
        auto* line = linePixels (dest, y);

        for (int x = layer->left; x <= layer->right; ++x)
        {
            const auto s = x == layer->left ? coverage.first : x == layer->right ? coverage.last
                                                                                 : coverage.middle;

            if (s >= DirectFill::fullScale)
                line[x].blend (colour);
            else if (s > 0)
                line[x].blend (colour, s);
        }
    }

    return true;
}

/** EdgeTableFillers::SolidColour for ARGB pixels, with runs blended by blendRun four pixels a
    step: a spark's halo is a few rows of runs. */
struct SolidRenderer
{
    SolidRenderer (const juce::Image::BitmapData& d, juce::PixelARGB c) noexcept
        : data (d)
        , colour (c)
    {
    }

    void setEdgeTableYPos (int y) noexcept { line = linePixels (data, y); }
    void handleEdgeTablePixel (int x, int alphaLevel) const noexcept { line[x].blend (colour, (juce::uint32) alphaLevel); }
    void handleEdgeTablePixelFull (int x) const noexcept { line[x].blend (colour); }

    void handleEdgeTableLine (int x, int width, int alphaLevel) const noexcept
    {
        auto p = colour;
        p.multiplyAlpha (alphaLevel);
        DirectFill::blendRun (line + x, p, width);
    }

    void handleEdgeTableLineFull (int x, int width) const noexcept { DirectFill::blendRun (line + x, colour, width); }

    const juce::Image::BitmapData& data;
    juce::PixelARGB colour;
    juce::PixelARGB* line = nullptr;
};

/** What fillWithSolidColour does with a small table on an ARGB image. */
void fillSmallTable (SavedState& state, const juce::Image::BitmapData* pixels, juce::Rectangle<int> area, juce::Colour colour, const DirectFill::SmallEdgeTable& small)
{
    std::optional<juce::Image::BitmapData> own;

    if (pixels == nullptr)
        pixels = &own.emplace (state.image, juce::Image::BitmapData::readWrite);

    prefetchRows (*pixels, area);

    SolidRenderer filler (*pixels, colour.getPixelARGB());
    small.iterate (filler);
}

/** The table's area for a path of these bounds inside a single clip rectangle, or nullopt where
    the path misses the clip. */
std::optional<juce::Rectangle<int>> pathArea (juce::Rectangle<float> pathBounds, const juce::AffineTransform& transform, juce::Rectangle<int> clip)
{
    const auto bounds = pathBounds.transformedBy (transform).getSmallestIntegerContainer();

    if (! bounds.intersects (clip))
        return {};

    return bounds.expanded (1).getIntersection (clip);
}

/** A solid colour shape of these bounds inside a single clip rectangle, as fillPath fills its
    path there: through the small table where buildSmall (table, area) holds the shape, else
    through JUCE's edge table of the path that shapePath() gives. */
template <typename BuildSmall, typename ShapePath>
void fillShapeInside (SavedState& state, const juce::Image::BitmapData* pixels, juce::Rectangle<int> clip, juce::Colour colour, juce::Rectangle<float> shapeBounds,
                      const juce::AffineTransform& transform, BuildSmall&& buildSmall, ShapePath&& shapePath)
{
    const auto area = pathArea (shapeBounds, transform, clip);

    if (! area)
        return;

    DirectFill::SmallEdgeTable small;

    if (buildSmall (small, *area))
    {
        fillSmallTable (state, pixels, *area, colour, small);
    }
    else
    {
        const juce::EdgeTable table (*area, shapePath(), transform);
        state.fillWithSolidColour (table, colour.getPixelARGB(), false);
    }
}

/** A solid colour path inside a single clip rectangle, as fillPath fills it there. */
void fillPathInside (SavedState& state, const juce::Image::BitmapData* pixels, juce::Rectangle<int> clip, juce::Colour colour, const juce::Path& path,
                     const juce::AffineTransform& transform)
{
    fillShapeInside (
        state, pixels, clip, colour, path.getBounds(), transform, [&] (DirectFill::SmallEdgeTable& small, juce::Rectangle<int> area)
        { return small.build (area, path, transform); },
        [&]() -> const juce::Path&
        { return path; });
}

/** fillPathInside for the path of an ellipse, without building the path where the small table
    holds the ellipse. */
void fillEllipseInside (SavedState& state, const juce::Image::BitmapData* pixels, juce::Rectangle<int> clip, juce::Colour colour, juce::Rectangle<float> ellipse,
                        const juce::AffineTransform& transform)
{
    // Built only when the ellipse is too tall or too crowded for the small table, which build
    // would find again for the path.
    juce::Path path;

    fillShapeInside (
        state, pixels, clip, colour, DirectFill::SmallEdgeTable::ellipseBounds (ellipse), transform, [&] (DirectFill::SmallEdgeTable& small, juce::Rectangle<int> area)
        { return small.buildEllipse (area, ellipse, transform); },
        [&]() -> const juce::Path&
        {
            path.addEllipse (ellipse);
            return path;
        });
}

bool fillRectWith (juce::Graphics& g, const juce::ColourGradient& gradient, juce::Rectangle<float> area, DirectFill::GradientTables* tables)
{
    auto* state = writableState (g);

    if (state == nullptr)
        return false;

    DirectFill::countPath (DirectFill::Path::directFill);

    // SavedStateBase::fillRect and fillTargetRect, for a translation-only transform.
    if (area.isEmpty())
        return true;

    const auto clipped = state->clip->getClipBounds().toFloat().getIntersection (state->transform.translated (area));

    if (clipped.isEmpty())
        return true;

    // Inside a single clip rectangle the clip step leaves the rectangle's table as it is but for
    // what lies outside, so the table need not be built at all.
    if (const auto single = singleClipRectangle (*state))
    {
        if (gradient.getNumColours() != 2 || ! juce::exactlyEqual (gradient.getColourPosition (1), 1.0) || ! fillNarrowRectangle (juce::Image::BitmapData (state->image, juce::Image::BitmapData::readWrite), state->transform.offset, *single, gradient.getColour (0), gradient.getColour (1), gradient.point1, gradient.point2, clipped))
            fillWithGradient (*state, RectangleShape { clipped, *single }, gradient, tables);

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

bool DirectFill::fillRects (juce::Graphics& g, const FilledRect* rects, int count, GradientTables& tables)
{
    auto* state = writableState (g);

    if (state == nullptr)
        return false;

    countPath (Path::directFill);

    // Together, in one pass over the rows, when every rectangle becomes a layer inside a single
    // clip rectangle; otherwise each is drawn on its own, in order.
    const auto single = singleClipRectangle (*state);
    std::vector<ColumnLayer> layers;
    std::vector<juce::HeapBlock<juce::PixelARGB>> ownTables;
    std::vector<uint32_t> solidColours ((size_t) count);
    auto together = single.has_value();

    for (int i = 0; together && i < count; ++i)
    {
        const auto& rect = rects[i];

        if (rect.area.isEmpty())
            continue;

        const auto device = state->transform.translated (rect.area);

        if (rect.isSolid)
        {
            // A colour with nothing to blend (RectangleListRegion draws it all the same) changes nothing.
            solidColours[(size_t) i] = rect.colour.getPixelARGB().getNativeARGB();
            const auto layer = solidLayer (device, *single, &solidColours[(size_t) i]);
            together = layer.has_value();

            if (layer)
                layers.push_back (*layer);

            continue;
        }

        const auto clipped = single->toFloat().getIntersection (device);

        if (clipped.isEmpty())
            continue;

        PreparedGradient prepared (*state, rect.gradient, &tables);
        together = prepared.linear->vertical;

        if (const auto layer = rectangleLayer (clipped, *single, rowColours (*prepared.linear)); layer && together)
            layers.push_back (*layer);

        if (prepared.ownTable != nullptr)
            ownTables.push_back (std::move (prepared.ownTable));
    }

    if (! together)
    {
        for (int i = 0; i < count; ++i)
        {
            if (rects[i].isSolid)
            {
                g.setColour (rects[i].colour);
                g.fillRect (rects[i].area);
            }
            else
            {
                fillRectWith (g, rects[i].gradient, rects[i].area, &tables);
            }
        }

        return true;
    }

    const juce::Image::BitmapData dest (state->image, juce::Image::BitmapData::readWrite);
    blendColumnLayers (linePixels (dest, 0), dest.lineStride, dest.width, layers.data(), (int) layers.size());
    return true;
}

const juce::PixelARGB* DirectFill::GradientTables::get (const juce::ColourGradient& gradient, int numEntries)
{
    // The table depends on nothing but the colours and their positions; a gradient of two colours
    // at 0 and 1 is keyed by its colours, anything else is left to the caller.
    if (gradient.getNumColours() != 2 || ! juce::exactlyEqual (gradient.getColourPosition (1), 1.0))
        return nullptr;

    const Key key { gradient.getColour (0).getARGB(), gradient.getColour (1).getARGB(), numEntries };
    auto found = tables.find (key);

    if (found == tables.end())
    {
        // Moved across whole, so the table's storage (and any pointer into it) stays where it is.
        if (auto kept = previous.extract (key))
            return tables.insert (std::move (kept)).position->second.data();

        found = tables.emplace (key, std::vector<juce::PixelARGB> ((size_t) numEntries)).first;
        gradient.createLookupTable (found->second.data(), numEntries);
    }

    return found->second.data();
}

void DirectFill::GradientTables::startPaint()
{
    previous.swap (tables);
    tables.clear();
}

bool DirectFill::fillPath (juce::Graphics& g, const juce::ColourGradient& gradient, const juce::Path& path)
{
    auto* state = writableState (g);

    if (state == nullptr)
        return false;

    countPath (Path::directFill);

    if (const auto region = clippedPathRegion (*state, path, state->transform.getTransformWith ({})))
        fillWithGradient (*state, asEdgeTable (region)->edgeTable, gradient, nullptr);

    return true;
}

bool DirectFill::fillPath (juce::Graphics& g, juce::Colour colour, const juce::Path& path)
{
    auto* state = writableState (g);

    if (state == nullptr)
        return false;

    countPath (Path::directFill);

    // A single clip rectangle around the table removes nothing from it (see clippedPathRegion),
    // so the table can live on the stack and skip the clip step; sparks draw thousands of these.
    if (const auto single = singleClipRectangle (*state))
    {
        fillPathInside (*state, nullptr, *single, colour, path, state->transform.getTransformWith ({}));
        return true;
    }

    if (const auto region = clippedPathRegion (*state, path, state->transform.getTransformWith ({})))
        state->fillWithSolidColour (asEdgeTable (region)->edgeTable, colour.getPixelARGB(), false);

    return true;
}

std::optional<DirectFill::Target> DirectFill::target (juce::Graphics& g)
{
    auto* state = writableState (g);

    if (state == nullptr)
        return {};

    if (const auto single = singleClipRectangle (*state))
        return Target { state->transform.offset, *single, state->image.getBounds() };

    return {};
}

std::optional<juce::EdgeTable> DirectFill::pathTable (juce::Graphics& g, const juce::Path& path)
{
    auto* state = writableState (g);

    if (state == nullptr)
        return {};

    if (const auto region = clippedPathRegion (*state, path, state->transform.getTransformWith ({})))
        return asEdgeTable (region)->edgeTable;

    return {};
}

std::optional<juce::EdgeTable> DirectFill::strokeTable (juce::Graphics& g, const juce::Path& path, float thickness)
{
    auto* state = writableState (g);

    if (state == nullptr)
        return {};

    juce::Path stroke;
    juce::PathStrokeType (thickness).createStrokedPath (stroke, path, {}, 1.0f);
    const auto transform = state->transform.getTransformWith ({});

    // fillPath's table for a colour: over the path's bounds within a single clip rectangle.
    if (const auto single = singleClipRectangle (*state))
    {
        const auto pathBounds = stroke.getBoundsTransformed (transform).getSmallestIntegerContainer();

        if (! pathBounds.intersects (*single))
            return {};

        return juce::EdgeTable (pathBounds.expanded (1).getIntersection (*single), stroke, transform);
    }

    if (const auto region = clippedPathRegion (*state, stroke, transform))
        return asEdgeTable (region)->edgeTable;

    return {};
}

bool DirectFill::fillTable (juce::Graphics& g, const juce::EdgeTable& table, const juce::ColourGradient& gradient)
{
    auto* state = writableState (g);

    if (state == nullptr)
        return false;

    countPath (Path::directFill);
    fillWithGradient (*state, table, gradient, nullptr);
    return true;
}

bool DirectFill::fillTable (juce::Graphics& g, const juce::EdgeTable& table, juce::Colour colour)
{
    auto* state = writableState (g);

    if (state == nullptr)
        return false;

    countPath (Path::directFill);
    state->fillWithSolidColour (table, colour.getPixelARGB(), false);
    return true;
}

bool DirectFill::copyFromTarget (juce::Graphics& g, juce::Rectangle<int> area, juce::Image& into)
{
    auto* state = writableState (g);

    if (state == nullptr || ! state->image.getBounds().contains (area) || into.getFormat() != juce::Image::ARGB || into.getWidth() != area.getWidth() || into.getHeight() != area.getHeight())
        return false;

    const juce::Image::BitmapData source (state->image, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData dest (into, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < area.getHeight(); ++y)
        std::memcpy (dest.getLinePointer (y), source.getPixelPointer (area.getX(), area.getY() + y), (size_t) area.getWidth() * sizeof (juce::PixelARGB));

    return true;
}

bool DirectFill::copyToTarget (juce::Graphics& g, const juce::Image& from, juce::Rectangle<int> fromArea, juce::Point<int> to)
{
    auto* state = writableState (g);

    if (state == nullptr || ! state->image.getBounds().contains (fromArea.withPosition (to)) || from.getFormat() != juce::Image::ARGB || ! from.getBounds().contains (fromArea))
        return false;

    const juce::Image::BitmapData source (from, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData dest (state->image, juce::Image::BitmapData::readWrite);

    for (int y = 0; y < fromArea.getHeight(); ++y)
        std::memcpy (dest.getPixelPointer (to.x, to.y + y), source.getPixelPointer (fromArea.getX(), fromArea.getY() + y),
                     (size_t) fromArea.getWidth() * sizeof (juce::PixelARGB));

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

DirectFill::Canvas::Canvas (juce::Graphics& g)
    : graphics (g)
{
    if (auto* state = writableState (g))
    {
        if (const auto single = singleClipRectangle (*state))
        {
            direct = true;
            origin = state->transform.offset;
            clip = *single;
            pixels.emplace (state->image, juce::Image::BitmapData::readWrite);
        }
    }
}

DirectFill::Canvas::~Canvas() = default;

bool DirectFill::Canvas::fillVerticalGradient (juce::Colour top, juce::Colour bottom, float x, float y0, float y1, juce::Rectangle<float> area)
{
    if (! direct)
        return false;

    countPath (Path::directFill);

    // SavedStateBase::fillRect and fillTargetRect, for a translation-only transform.
    if (area.isEmpty())
        return true;

    const auto clipped = clip.toFloat().getIntersection (area.translated ((float) origin.x, (float) origin.y));

    if (clipped.isEmpty() || fillNarrowRectangle (*pixels, origin, clip, top, bottom, { x, y0 }, { x, y1 }, clipped))
        return true;

    return DirectFill::fillRect (graphics, juce::ColourGradient (top, x, y0, bottom, x, y1, false), area);
}

bool DirectFill::Canvas::fillEllipse (juce::Colour colour, juce::Rectangle<float> area)
{
    if (! direct)
        return false;

    countPath (Path::directFill);
    fillEllipseInside (*writableState (graphics), &*pixels, clip, colour, area, juce::AffineTransform::translation (origin.toFloat()));
    return true;
}

#else
// Another JUCE release: nothing is drawn directly, so every caller draws through juce::Graphics.
DirectFill::Canvas::Canvas (juce::Graphics& g)
    : graphics (g)
{
}
DirectFill::Canvas::~Canvas() = default;
bool DirectFill::Canvas::fillVerticalGradient (juce::Colour, juce::Colour, float, float, float, juce::Rectangle<float>) { return false; }
bool DirectFill::Canvas::fillEllipse (juce::Colour, juce::Rectangle<float>) { return false; }
bool DirectFill::fillRect (juce::Graphics&, const juce::ColourGradient&, juce::Rectangle<float>) { return false; }
bool DirectFill::fillRects (juce::Graphics&, const FilledRect*, int, GradientTables&) { return false; }
bool DirectFill::fillPath (juce::Graphics&, const juce::ColourGradient&, const juce::Path&) { return false; }
bool DirectFill::fillPath (juce::Graphics&, juce::Colour, const juce::Path&) { return false; }
bool DirectFill::strokePath (juce::Graphics&, juce::Colour, const juce::Path&, float) { return false; }
const juce::PixelARGB* DirectFill::GradientTables::get (const juce::ColourGradient&, int) { return nullptr; }
void DirectFill::GradientTables::startPaint() {}
std::optional<DirectFill::Target> DirectFill::target (juce::Graphics&) { return {}; }
std::optional<juce::EdgeTable> DirectFill::pathTable (juce::Graphics&, const juce::Path&) { return {}; }
std::optional<juce::EdgeTable> DirectFill::strokeTable (juce::Graphics&, const juce::Path&, float) { return {}; }
bool DirectFill::fillTable (juce::Graphics&, const juce::EdgeTable&, const juce::ColourGradient&) { return false; }
bool DirectFill::fillTable (juce::Graphics&, const juce::EdgeTable&, juce::Colour) { return false; }
bool DirectFill::copyFromTarget (juce::Graphics&, juce::Rectangle<int>, juce::Image&) { return false; }
bool DirectFill::copyToTarget (juce::Graphics&, const juce::Image&, juce::Rectangle<int>, juce::Point<int>) { return false; }
#endif
