#include "editor/rendering/NoteViewCache.h"
#include "editor/rendering/DirectFillInternal.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <utility>

namespace
{
/** The pixels an edge table's iteration blends into, as a bounding rectangle. */
struct Extent
{
    void setEdgeTableYPos (int y) noexcept { row = y; }
    void handleEdgeTablePixel (int x, int) noexcept { add (x, 1); }
    void handleEdgeTablePixelFull (int x) noexcept { add (x, 1); }
    void handleEdgeTableLine (int x, int width, int) noexcept { add (x, width); }
    void handleEdgeTableLineFull (int x, int width) noexcept { add (x, width); }

    void add (int x, int width) noexcept
    {
        bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, row, width, 1) : bounds.getUnion ({ x, row, width, 1 });
    }

    int row = 0;
    juce::Rectangle<int> bounds;
};

juce::Rectangle<int> touchedPixels (const std::optional<juce::EdgeTable>& table)
{
    Extent extent;

    if (table)
        table->iterate (extent);

    return extent.bounds;
}
} // namespace

bool NoteViewCache::drawBackgroundAndKeyboard (juce::Graphics& g, const NoteViewFrame& frame)
{
    const auto target = DirectFill::target (g);
    heldBarsLeftOut = false;

    if (! target)
        return false;

    // The bars and their 3-pixel caps end at the note area's bottom, ten pixels above the keys;
    // at sizes where they could share a row, the keyboard has to be drawn after them.
    if (frame.width < 64 || ! (KeyboardGeometry::noteArea (frame.width, frame.height).getBottom() + 5.0f < KeyboardGeometry::keyboardArea (frame.width, frame.height).getY() - 1.0f))
        return false;

    const Target now { frame.width, frame.height, *target };
    const auto visible = (juce::Rectangle<int> (frame.width, frame.height) + target->origin).getIntersection (target->image);
    const auto shapes = NoteViewKeys::keys (frame);

    if (! builtFor || ! (*builtFor == now))
    {
        // Only a repaint of the whole visible editor builds it; a part of one is drawn as usual.
        if (! target->clip.contains (visible))
            return false;

        builtFor.reset();

        if (visible.isEmpty())
            return true;

        build (g, frame, shapes);
        builtFor = now;
        DirectFill::countPath (DirectFill::Path::backgroundBuilt);
    }
    else if (! area.isEmpty())
    {
        DirectFill::countPath (DirectFill::Path::backgroundCopied);

        // Where the held notes' bars were kept, the copy of them will most likely do, so the
        // background is left out there until copyHeldBars knows.
        heldBarsLeftOut = heldBars.pixels.isValid();

        if (! heldBarsLeftOut)
        {
            DirectFill::copyToTarget (g, keyboard, keyboard.getBounds(), area.getPosition());
        }
        else
        {
            // The band lies inside area: the rows above and below it, then its rows' two sides.
            const auto band = heldBars.band;

            for (const auto& part : { area.withBottom (band.getY()), area.withTop (band.getBottom()),
                                      band.withLeft (area.getX()).withRight (band.getX()), band.withLeft (band.getRight()).withRight (area.getRight()) })
                if (! part.isEmpty())
                    DirectFill::copyToTarget (g, keyboard, part - area.getPosition(), part.getPosition());
        }
    }

    std::vector<bool> lit (groupColumns.size(), false);
    std::vector<juce::ColourGradient> fills;

    for (size_t i = 0; i < shapes.size(); ++i)
        if (shapes[i].lit)
            lit[(size_t) keys[i].group] = true;

    for (size_t group = 0; group < groupColumns.size(); ++group)
    {
        if (! lit[group])
            continue;

        const auto columns = groupColumns[group];
        const auto band = keyRows.getIntersection ({ columns.getStart(), keyRows.getY(), columns.getLength(), keyRows.getHeight() });

        if (band.isEmpty())
            continue;

        auto& drawn = litGroups[group];
        fills.clear();

        for (size_t i = 0; i < shapes.size(); ++i)
            if (keys[i].group == (int) group)
                fills.push_back (shapes[i].fill);

        if (drawn.pixels.isValid() && std::equal (fills.begin(), fills.end(), drawn.fills.begin(), drawn.fills.end(), DirectFill::fillsTheSame))
        {
            DirectFill::copyToTarget (g, drawn.pixels, drawn.pixels.getBounds(), band.getPosition());
            DirectFill::countPath (DirectFill::Path::litGroupCopied);
            continue;
        }

        DirectFill::copyToTarget (g, background, band - keyRows.getPosition(), band.getPosition());

        for (size_t i = 0; i < shapes.size(); ++i)
            if (keys[i].group == (int) group)
                drawKey (g, keys[i], shapes[i]);

        if (! drawn.pixels.isValid())
            drawn.pixels = juce::Image (juce::Image::ARGB, band.getWidth(), band.getHeight(), false, juce::SoftwareImageType());

        DirectFill::copyFromTarget (g, band, drawn.pixels);
        drawn.fills.swap (fills);
        DirectFill::countPath (DirectFill::Path::litGroupDrawn);
    }

    return true;
}

std::optional<juce::Rectangle<int>> NoteViewCache::heldBarsBand (juce::Graphics& g, const DirectFill::FilledRect* rects, int count) const
{
    const auto target = DirectFill::target (g);

    if (count <= 0 || ! target || ! builtFor || ! (builtFor->target == *target))
        return {};

    // The pixels the bars can touch. They must lie where every frame starts as the background
    // (the editor's pixels, above the keys' rows), or a copy would bring back something else.
    const auto clip = target->clip.toFloat();
    const auto origin = target->origin.toFloat();
    juce::Rectangle<int> band;

    for (int i = 0; i < count; ++i)
    {
        const auto pixels = (rects[i].area + origin).getIntersection (clip);

        if (! pixels.isEmpty())
            band = band.isEmpty() ? pixels.getSmallestIntegerContainer() : band.getUnion (pixels.getSmallestIntegerContainer());
    }

    if (band.isEmpty() || ! area.contains (band) || (! keyRows.isEmpty() && band.getBottom() > keyRows.getY()))
        return {};

    return band;
}

bool NoteViewCache::copyHeldBars (juce::Graphics& g, const DirectFill::FilledRect* rects, int count)
{
    if (heldBarsMatch (g, rects, count) && DirectFill::copyToTarget (g, heldBars.pixels, heldBars.pixels.getBounds(), heldBars.band.getPosition()))
    {
        heldBarsLeftOut = false;
        DirectFill::countPath (DirectFill::Path::heldBarsCopied);
        return true;
    }

    // The bars are drawn afresh, over the background where it was left out.
    if (std::exchange (heldBarsLeftOut, false))
        DirectFill::copyToTarget (g, keyboard, heldBars.band - area.getPosition(), heldBars.band.getPosition());

    return false;
}

bool NoteViewCache::heldBarsMatch (juce::Graphics& g, const DirectFill::FilledRect* rects, int count) const
{
    const auto band = heldBarsBand (g, rects, count);

    if (! band || ! heldBars.pixels.isValid() || heldBars.band != *band || heldBars.rects.size() != (size_t) count)
        return false;

    for (int i = 0; i < count; ++i)
        if (! rects[i].fillsTheSameAs (heldBars.rects[(size_t) i]))
            return false;

    return true;
}

void NoteViewCache::keepHeldBars (juce::Graphics& g, const DirectFill::FilledRect* rects, int count)
{
    const auto band = heldBarsBand (g, rects, count);

    if (! band)
    {
        heldBars = {};
        return;
    }

    if (! heldBars.pixels.isValid() || heldBars.pixels.getBounds() != band->withZeroOrigin())
        heldBars.pixels = juce::Image (juce::Image::ARGB, band->getWidth(), band->getHeight(), false, juce::SoftwareImageType());

    if (! DirectFill::copyFromTarget (g, *band, heldBars.pixels))
    {
        heldBars = {};
        return;
    }

    heldBars.band = *band;
    heldBars.rects.assign (rects, rects + count);
    DirectFill::countPath (DirectFill::Path::heldBarsDrawn);
}

void NoteViewCache::build (juce::Graphics& g, const NoteViewFrame& frame, const std::vector<NoteViewKeys::Key>& shapes)
{
    heldBars = {};
    const auto target = *DirectFill::target (g);
    area = (juce::Rectangle<int> (frame.width, frame.height) + target.origin).getIntersection (target.image);

    NoteViewPainter::drawBackground (g, frame);

    keys.assign (shapes.size(), {});
    std::vector<juce::Range<int>> columns (shapes.size());
    juce::Rectangle<int> touched;

    for (size_t i = 0; i < shapes.size(); ++i)
    {
        const auto path = NoteViewKeys::outlinePath (shapes[i]);
        auto& key = keys[i];
        key.fill = DirectFill::pathTable (g, path);
        key.stroke = DirectFill::strokeTable (g, path, NoteViewKeys::outlineThickness);

#if ! (JUCE_ASSERTIONS_ENABLED_OR_LOGGED)
        // Trimmed to their longest line, the tables are a tenth of their size and quicker to copy
        // on every stroke. JUCE 8.0.6's optimiseTable asserts that a table only grows, though its
        // copy is exact at any size, so where assertions are compiled in they keep their size.
        for (auto* table : { &key.fill, &key.stroke })
            if (*table)
                (*table)->optimiseTable();
#endif

        const auto pixels = touchedPixels (key.fill).getUnion (touchedPixels (key.stroke));
        columns[i] = { pixels.getX(), pixels.getRight() };
        touched = touched.isEmpty() ? pixels : (pixels.isEmpty() ? touched : touched.getUnion (pixels));
    }

    keyRows = area.getIntersection ({ area.getX(), touched.getY(), area.getWidth(), touched.getHeight() });

    if (touched.isEmpty() || keyRows.isEmpty())
        keyRows = {};
    else
    {
        background = juce::Image (juce::Image::ARGB, keyRows.getWidth(), keyRows.getHeight(), false, juce::SoftwareImageType());
        DirectFill::copyFromTarget (g, keyRows, background);
    }

    const auto unlit = NoteViewKeys::keys (frame, false);

    for (size_t i = 0; i < shapes.size(); ++i)
        drawKey (g, keys[i], unlit[i]);

    keyboard = juce::Image (juce::Image::ARGB, area.getWidth(), area.getHeight(), false, juce::SoftwareImageType());
    DirectFill::copyFromTarget (g, area, keyboard);

    // Keys that share a pixel column belong to one group, redrawn together; a key that touches
    // nothing has a group of its own.
    std::vector<size_t> order (shapes.size());
    std::iota (order.begin(), order.end(), (size_t) 0);
    std::sort (order.begin(), order.end(), [&columns] (size_t a, size_t b)
               { return columns[a].getStart() < columns[b].getStart(); });

    groupColumns.clear();

    for (const auto i : order)
    {
        if (! groupColumns.empty() && ! columns[i].isEmpty() && columns[i].getStart() < groupColumns.back().getEnd())
            groupColumns.back() = groupColumns.back().getUnionWith (columns[i]);
        else
            groupColumns.push_back (columns[i]);

        keys[i].group = (int) groupColumns.size() - 1;
    }

    litGroups.assign (groupColumns.size(), {});
}

void NoteViewCache::drawKey (juce::Graphics& g, const Key& key, const NoteViewKeys::Key& shape) const
{
    if (key.fill)
        DirectFill::fillTable (g, *key.fill, shape.fill);

    if (key.stroke)
        DirectFill::fillTable (g, *key.stroke, shape.outline);
}

const juce::GlyphArrangement& NoteViewCache::labelArrangement (int noteNumber, const juce::Font& font, float width, float height)
{
    auto& entry = labels[(size_t) juce::jlimit (0, 127, noteNumber)];

    if (! entry || entry->glyphs.getNumGlyphs() == 0 || ! (entry->font == font) || ! juce::exactlyEqual (entry->width, width) || ! juce::exactlyEqual (entry->height, height))
    {
        // Graphics::drawText's arrangement, for a box at the origin.
        entry = Arrangement { font, width, height, {} };
        entry->glyphs.addCurtailedLineOfText (font, NoteViewPainter::labelText (noteNumber), 0.0f, 0.0f, width, true);
        entry->glyphs.justifyGlyphs (0, entry->glyphs.getNumGlyphs(), 0.0f, 0.0f, width, height, juce::Justification::centred);
    }

    return entry->glyphs;
}
