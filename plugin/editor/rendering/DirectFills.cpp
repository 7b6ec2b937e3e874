#include "editor/rendering/DirectFills.h"

#include <algorithm>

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

/** What SavedStateBase::fillShape and SoftwareRendererSavedState::fillWithGradient do with a
    fresh gradient fill, for any shape that can be iterated like an edge table. */
template <typename Shape>
void fillWithGradient (SavedState& state, const Shape& shape, const juce::ColourGradient& gradient)
{
    // A gradient FillType starts with full opacity and no transform of its own.
    auto g2 = gradient;
    g2.multiplyOpacity (1.0f);
    const auto t = state.transform.getTransformWith ({}).translated (-0.5f, -0.5f);
    g2.point1.applyTransform (t);
    g2.point2.applyTransform (t);

    juce::HeapBlock<juce::PixelARGB> lookupTable;
    const auto numEntries = g2.createLookupTable ({}, lookupTable);
    const juce::Image::BitmapData dest (state.image, juce::Image::BitmapData::readWrite);

    // Only ARGB targets get here, whose pixels are packed four bytes apart.
    jassert (dest.pixelStride == (int) sizeof (juce::PixelARGB));

    Linear linear (g2, {}, lookupTable, numEntries - 1);

    if (linear.vertical)
    {
        VerticalGradientRenderer renderer (dest, linear);
        shape.iterate (renderer);
    }
    else
    {
        GradientFiller renderer (dest, g2, {}, lookupTable, numEntries);
        shape.iterate (renderer);
    }
}

struct RectangleShape
{
    template <typename Callback>
    void iterate (Callback& callback) const { DirectFills::iterateRectangle (area, callback); }

    juce::Rectangle<float> area;
};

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

bool DirectFills::fillRect (juce::Graphics& g, const juce::ColourGradient& gradient, juce::Rectangle<float> area)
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
    if (const auto single = singleClipRectangle (*state); single && single->contains (edgeTableBounds (clipped)))
    {
        fillWithGradient (*state, RectangleShape { clipped }, gradient);
        return true;
    }

    if (const auto region = state->clip->applyClipTo (*new EdgeTableRegion (clipped)))
        fillWithGradient (*state, asEdgeTable (region)->edgeTable, gradient);

    return true;
}

bool DirectFills::fillPath (juce::Graphics& g, const juce::ColourGradient& gradient, const juce::Path& path)
{
    auto* state = writableState (g);

    if (state == nullptr)
        return false;

    if (const auto region = clippedPathRegion (*state, path, state->transform.getTransformWith ({})))
        fillWithGradient (*state, asEdgeTable (region)->edgeTable, gradient);

    return true;
}

bool DirectFills::fillPath (juce::Graphics& g, juce::Colour colour, const juce::Path& path)
{
    auto* state = writableState (g);

    if (state == nullptr)
        return false;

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
