/*
 * Paints one frame of the note view: background, bars, keys, note names, then particles. Each
 * frame goes one of two ways. A reference frame draws everything through juce::Graphics and leaves
 * the cache alone; any other frame needs a cache, tries the direct fills first and falls back to
 * juce::Graphics whenever one returns false. Shapes are translucent and overlap, so the order of
 * drawing is part of the picture on both ways. Bars and keys are first gathered into lists whose
 * order is the blending order, and then drawn.
 */
#include "editor/rendering/NoteView.h"
#include "editor/rendering/DirectFill.h"
#include "editor/rendering/NoteViewCache.h"
#include "editor/rendering/NoteViewKeys.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

const std::array<const char*, 12> NoteViewPainter::noteNames { "C", "C#", "D", "D#", "E", "F",
                                                               "F#", "G", "G#", "A", "A#", "B" };

namespace
{
using Geometry = KeyboardGeometry;

// Rounds towards zero, not down: -0.5 becomes 0, so a label box half a pixel above the window
// counts as inside it.
float trunc (float value)
{
    return (float) (int) value;
}

juce::ColourGradient verticalGradient (juce::Colour top, juce::Colour bottom, float x, float y0, float y1)
{
    return juce::ColourGradient (top, x, y0, bottom, x, y1, false);
}

// The glow layers, bars, trails, keys and sparks are most of the note view's cost. On the
// software renderer they are drawn straight into its target with the same result to the byte
// (see DirectFill.h); anywhere else, and for the reference painter, through juce::Graphics.
void fillGradientRect (juce::Graphics& g, bool direct, const juce::ColourGradient& gradient, juce::Rectangle<float> area)
{
    // The fallback below draws the whole rectangle, so a false result has to mean that nothing was
    // drawn; a partial fill would be blended twice. The other helpers here rely on the same rule.
    if (direct && DirectFill::fillRect (g, gradient, area))
        return;

    g.setGradientFill (gradient);
    g.fillRect (area);
}

// The bars' glows, bodies and caps overlap their neighbours' on every row, so the direct path
// blends them all in one pass over the rows instead of one pass per rectangle.
void fillRects (juce::Graphics& g, DirectFill::GradientTables* tables, const DirectFill::FilledRect* rects, int count)
{
    // The batch is accepted or refused as a whole, since the loop below starts again from the
    // first rectangle. Null tables select juce::Graphics outright.
    if (tables != nullptr && DirectFill::fillRects (g, rects, count, *tables))
        return;

    // Array order is blending order: later rectangles lie over earlier ones.
    for (int i = 0; i < count; ++i)
    {
        const auto& rect = rects[i];

        if (rect.isSolid)
            g.setColour (rect.colour);
        else
            g.setGradientFill (rect.gradient);

        g.fillRect (rect.area);
    }
}

void fillGradientRoundedRect (juce::Graphics& g, bool direct, const NoteViewKeys::Key& key)
{
    if (direct && DirectFill::fillPath (g, key.fill, NoteViewKeys::outlinePath (key)))
        return;

    g.setGradientFill (key.fill);
    g.fillRoundedRectangle (key.area, key.cornerSize);
}

void strokeRoundedRect (juce::Graphics& g, bool direct, const NoteViewKeys::Key& key)
{
    if (direct && DirectFill::strokePath (g, key.outline, NoteViewKeys::outlinePath (key), NoteViewKeys::outlineThickness))
        return;

    g.setColour (key.outline);
    g.drawRoundedRectangle (key.area, key.cornerSize, NoteViewKeys::outlineThickness);
}

// The canvas is empty for reference frames, which therefore go straight to the juce::Graphics
// calls.
void fillEllipse (juce::Graphics& g, std::optional<DirectFill::Canvas>& canvas, juce::Colour colour, juce::Rectangle<float> area)
{
    if (canvas && canvas->fillEllipse (colour, area))
        return;

    g.setColour (colour);
    g.fillEllipse (area);
}
} // namespace

void NoteViewPainter::paint (juce::Graphics& g, const NoteViewFrame& frame)
{
    // The background and the unlit keyboard are the same in every frame of a window's repaints;
    // the cache copies them in (see NoteViewCache.h), and the bars, above the keys, follow.
    if (! frame.reference && frame.cache->drawBackgroundAndKeyboard (g, frame))
    {
        // Bars normally end at height - 128 and the keys begin at height - 118 (272 and 282 in a
        // window 400 high), so drawing the bars after the keyboard here, but before it in the
        // other branch, gives the same picture.
        drawNoteBars (g, frame, true);
    }
    else
    {
        drawBackground (g, frame);
        drawNoteBars (g, frame);
        drawKeyboard (g, frame);
    }

    drawNoteLabels (g, frame);
    drawParticles (g, frame);
}

void NoteViewPainter::drawBackground (juce::Graphics& g, const NoteViewFrame& frame)
{
    const auto w = (float) frame.width;
    const auto h = (float) frame.height;

    fillGradientRect (g, ! frame.reference, verticalGradient (juce::Colour (0xff0a0a14), juce::Colour (0xff050508), w / 2.0f, 0.0f, h),
                      juce::Rectangle<float> (0.0f, 0.0f, w, h));

    g.setColour (juce::Colours::white.withAlpha (0.015f));

    for (float y = 0.0f; y < h; y += 6.0f)
        g.drawHorizontalLine ((int) y, 0.0f, w);

    const auto noteArea = Geometry::noteArea (frame.width, frame.height);
    const auto keyboardTop = Geometry::keyboardArea (frame.width, frame.height).getY();

    // False in windows up to 126 pixels high, where no room is left between the top of the note
    // area and the keys for the vertical lines.
    if (keyboardTop > noteArea.getY())
    {
        g.setColour (juce::Colours::white.withAlpha (0.04f));

        // Marks the centre of each C key, from note 24 to note 108.
        for (int n = Geometry::lowestNote; n <= Geometry::highestNote; ++n)
            if (n % 12 == 0)
                g.drawVerticalLine ((int) Geometry::keyCentreX (n, Geometry::keyboardMargin, w - 2.0f * Geometry::keyboardMargin), noteArea.getY(), keyboardTop);
    }
}

// Gathers the rectangles of all visible bars first and draws them afterwards, so that they can be
// blended in one pass and the leading ones copied from an earlier frame. overCachedBackground says
// that the cache has just drawn what lies beneath; only then is such a copy used.
void NoteViewPainter::drawNoteBars (juce::Graphics& g, const NoteViewFrame& frame, bool overCachedBackground)
{
    const auto keyboardWidth = Geometry::keyboardWidth (frame.width);
    const auto barW = Geometry::whiteKeyWidth (keyboardWidth) * 0.72f;
    const auto noteArea = Geometry::noteArea (frame.width, frame.height);
    const auto bottom = noteArea.getBottom();

    // A reference frame works on its own vector and gets no gradient tables, which keeps it
    // independent of the cache's state.
    auto* cache = frame.reference ? nullptr : frame.cache;

    // Hundreds of rectangles a frame, each gradient's colours a list of its own: the cache's are
    // kept from frame to frame and set in place.
    std::vector<DirectFill::FilledRect> ownRects;
    // The cached vector never shrinks here. Only the first numRects entries belong to this frame;
    // what follows is left over from earlier ones, so rects.size() must not be used as the count.
    auto& rects = cache != nullptr ? cache->barRects() : ownRects;
    size_t numRects = 0;

    // Hands out the next slot, growing the vector when all are used. Growth can move the elements,
    // so a returned reference is good only until the next call; addGradient and addSolid each
    // finish with theirs before returning.
    auto next = [&rects, &numRects]() -> DirectFill::FilledRect&
    {
        if (numRects == rects.size())
            rects.emplace_back();

        return rects[numRects++];
    };

    auto addGradient = [&next] (juce::Rectangle<float> area, juce::Colour top, juce::Colour bottomColour, float x, float y0, float y1)
    {
        auto& rect = next();
        auto& gradient = rect.gradient;
        rect.area = area;
        rect.isSolid = false;

        // A reused slot may be updated in place only if it holds a linear gradient with exactly
        // two colours, at positions 0 and 1. Otherwise the setters would leave extra stops or a
        // radial shape behind, so the gradient is built anew.
        if (gradient.getNumColours() == 2 && ! gradient.isRadial && juce::exactlyEqual (gradient.getColourPosition (0), 0.0) && juce::exactlyEqual (gradient.getColourPosition (1), 1.0))
        {
            gradient.setColour (0, top);
            gradient.setColour (1, bottomColour);
            gradient.point1 = { x, y0 };
            gradient.point2 = { x, y1 };
        }
        else
        {
            gradient = verticalGradient (top, bottomColour, x, y0, y1);
        }
    };

    auto addSolid = [&next] (juce::Rectangle<float> area, juce::Colour colour)
    {
        // The slot's old gradient is left untouched and ignored while isSolid is set, so a later
        // frame can still reuse its colour list.
        auto& rect = next();
        rect.area = area;
        rect.colour = colour;
        rect.isSolid = true;
    };

    // The held notes come first, and their bars stay the same while they are held.
    size_t numHeld = 0;
    auto inHeldNotes = true;

    for (const auto& record : frame.notes)
    {
        inHeldNotes = inHeldNotes && record.isActive;

        if (inHeldNotes)
            numHeld = numRects;

        const auto b = record.brightness;

        // Written as a negation so that a NaN brightness is skipped along with zero and negative
        // ones.
        if (! (b > 0.0f))
            continue;

        const auto cx = Geometry::keyCentreX (record.noteNumber, Geometry::keyboardMargin, keyboardWidth);
        const auto barTop = Geometry::noteBarTop (record, frame.width, frame.height);
        // The same product that noteBarTop subtracts from the area's bottom, so barTop + barH
        // lands on that bottom. Change the two together.
        const auto barH = noteArea.getHeight() * record.velocity * b;
        const auto barLeft = cx - barW / 2.0f;

        const auto glow = ColourSchemes::glowColour (frame.mode, record);

        // Widest and faintest first.
        for (int n = 4; n >= 1; --n)
        {
            // With n = 4 the glow is 5.4 bar widths wide at alpha 0.03 * b; with n = 1 it is 2.1
            // wide at 0.12 * b. Stacked, they grow stronger towards the bar.
            const auto spread = (float) n * barW * 0.55f;
            addGradient (juce::Rectangle<float> (barLeft - spread, barTop, barW + 2.0f * spread, barH), glow.withAlpha (b * 0.12f / (float) n), juce::Colours::transparentBlack, cx, barTop, bottom);
        }

        const auto body = ColourSchemes::noteColour (frame.mode, record.noteNumber, record.hue, b);
        // Added after the glows so that it covers their centre. It fades from alpha b at the top
        // to 0.6 * b at the bottom of the note area.
        addGradient (juce::Rectangle<float> (barLeft, barTop, barW, barH), body.withAlpha (b), body.withAlpha (b * 0.6f), cx, barTop, bottom);

        // The white cap comes last, on top of the body. Dim notes go without it, so a visible note
        // adds five or six rectangles and the count cannot be worked out from the number of notes.
        if (b > 0.3f)
            addSolid (juce::Rectangle<float> (barLeft, barTop, barW, 3.0f), juce::Colours::white.withAlpha (b * 0.9f));
    }

    if (inHeldNotes)
        numHeld = numRects;

    auto* tables = cache != nullptr ? &cache->gradientTables() : nullptr;

    if (tables != nullptr)
        tables->startPaint();

    // Taken only now that all rectangles have been added, because growing the vector could have
    // moved them.
    auto* const bars = rects.data();

    // Without the cached background there is no copy to reuse, so all bars go out in one call.
    if (! overCachedBackground || cache == nullptr)
    {
        fillRects (g, tables, bars, (int) numRects);
        return;
    }

    // Drawn in two calls, the bars take the same blends in the same order as in one.
    if (! cache->copyHeldBars (g, bars, (int) numHeld))
    {
        fillRects (g, tables, bars, (int) numHeld);
        // This has to stand between the two fills: the target then shows the first numHeld
        // rectangles but none of the later ones, which change from frame to frame.
        cache->keepHeldBars (g, bars, (int) numHeld);
    }

    // Starts where the first part stopped, so wherever the split falls, each rectangle is drawn
    // once and in array order.
    fillRects (g, tables, bars + numHeld, (int) (numRects - numHeld));
}

// Lists the white keys first and the black ones after them, each group in rising note order.
// Callers draw in list order, which puts the black keys over the white ones they overlap.
std::vector<NoteViewKeys::Key> NoteViewKeys::keys (const NoteViewFrame& frame, bool lightKeys)
{
    const auto keyboardWidth = Geometry::keyboardWidth (frame.width);
    const auto ww = Geometry::whiteKeyWidth (keyboardWidth);
    const auto top = (float) frame.height - Geometry::keyboardTopFromBottom;
    const auto mode = frame.mode;

    // Finds the slot that lights a key, or null. If several slots hold the same note, the first
    // one bright enough wins. The pointer leads into frame.notes and is used only while the key is
    // being built.
    auto litRecord = [&frame, lightKeys] (int note) -> const NoteSlot*
    {
        if (! lightKeys)
            return nullptr;

        for (const auto& record : frame.notes)
            if (record.noteNumber == note && record.brightness > 0.01f)
                return &record;

        return nullptr;
    };

    std::vector<Key> result;
    result.reserve (Geometry::highestNote + 1 - Geometry::lowestNote);

    for (int n = Geometry::lowestNote; n <= Geometry::highestNote; ++n)
    {
        if (Geometry::isBlackKey (n))
            continue;

        // One pixel is taken off each side, leaving two between neighbours. In a window 1064 wide
        // ww is 20, so note 24 (index 2) runs from 53 to 71 and the next white key starts at 73.
        const juce::Rectangle<float> key (Geometry::keyboardMargin + (float) Geometry::whiteKeyIndex (n) * ww + 1.0f, top, ww - 2.0f, Geometry::keyHeight);
        const auto* lit = litRecord (n);

        const auto keyTop = lit != nullptr ? ColourSchemes::noteColour (mode, n, lit->hue, lit->brightness * 0.9f)
                                           : juce::Colour (0xffe8e8e8);
        const auto keyBottom = juce::Colour (lit != nullptr ? 0xffdddddd : 0xffbbbbbb);

        result.push_back ({ n, key, 3.0f, verticalGradient (keyTop, keyBottom, key.getCentreX(), top, top + Geometry::keyHeight), juce::Colour (0xff222222), lit != nullptr });
    }

    const auto bw = ww * 0.62f;
    // This is 0.62 of keyHeight (116 * 0.62), but written out, so it does not follow when
    // keyHeight changes.
    const auto blackHeight = 71.92f;

    for (int n = Geometry::lowestNote; n <= Geometry::highestNote; ++n)
    {
        if (! Geometry::isBlackKey (n))
            continue;

        const auto cx = Geometry::keyCentreX (n, Geometry::keyboardMargin, keyboardWidth);
        const juce::Rectangle<float> key (cx - bw / 2.0f, top, bw, blackHeight);
        const auto* lit = litRecord (n);

        auto keyTop = juce::Colour (0xff2a2a2a);
        auto keyBottom = juce::Colour (0xff111111);

        if (lit != nullptr)
        {
            // The colour is taken at full brightness and the slot's brightness becomes its alpha
            // instead, so the white keys beneath show through a black key as its note fades.
            const auto c = ColourSchemes::noteColour (mode, n, lit->hue, 1.0f);
            const auto a = lit->brightness;
            // Takes two thirds of a channel and drops the fraction: 200 becomes 133.
            auto darker = [] (juce::uint8 channel)
            { return (juce::uint8) (int) ((float) channel * 0.6666667f); };
            keyTop = juce::Colour (c.getRed(), c.getGreen(), c.getBlue(), a);
            keyBottom = juce::Colour (darker (c.getRed()), darker (c.getGreen()), darker (c.getBlue()), a);
        }

        result.push_back ({ n, key, 2.0f, verticalGradient (keyTop, keyBottom, cx, top, top + blackHeight), juce::Colours::black, lit != nullptr });
    }

    return result;
}

// Fill and outline share this path, so the stroke runs exactly along the edge of the fill.
juce::Path NoteViewKeys::outlinePath (const Key& key)
{
    // What the renderer's fillRoundedRectangle and drawRoundedRectangle build before they draw.
    juce::Path path;
    path.addRoundedRectangle (key.area, key.cornerSize);
    return path;
}

void NoteViewPainter::drawKeyboard (juce::Graphics& g, const NoteViewFrame& frame)
{
    // Each key is filled and outlined before the next one starts; outlining in a second pass would
    // draw the white keys' edges across the black keys.
    for (const auto& key : NoteViewKeys::keys (frame))
    {
        fillGradientRoundedRect (g, ! frame.reference, key);
        strokeRoundedRect (g, ! frame.reference, key);
    }
}

// Note 60 gives C4 and note 21 gives A0. The note must not be negative: unlike in isBlackKey, the
// remainder is not wrapped before it indexes the array.
juce::String NoteViewPainter::labelText (int noteNumber)
{
    return juce::String (noteNames[(size_t) (noteNumber % 12)]) + juce::String (noteNumber / 12 - 1);
}

// Places the names in the order of frame.notes, so where two compete for the same spot the earlier
// note keeps it and the later one moves or is dropped.
void NoteViewPainter::drawNoteLabels (juce::Graphics& g, const NoteViewFrame& frame)
{
    g.setFont (juce::Font (juce::FontOptions().withHeight (11.0f).withStyle ("Bold")));

    const auto keyboardWidth = Geometry::keyboardWidth (frame.width);
    const auto ww = Geometry::whiteKeyWidth (keyboardWidth);

    std::array<juce::Rectangle<float>, 128> placed; // the names drawn so far, as letters' boxes
    size_t numPlaced = 0;

    for (const auto& record : frame.notes)
    {
        if (! record.isActive || record.brightness < 0.5f)
            continue;

        const auto cx = Geometry::keyCentreX (record.noteNumber, Geometry::keyboardMargin, keyboardWidth);
        const auto barTop = Geometry::noteBarTop (record, frame.width, frame.height);
        auto box = juce::Rectangle<float> (trunc (cx - ww), trunc (barTop - 22.0f), trunc (2.0f * ww), 16.0f);

        // Where the bar reaches the label's place (the window's top, or a button), the label goes
        // inside the bar's top, below its white edge and any button, on a dark plate of its own.
        const auto underAButton = [&frame] (juce::Rectangle<float> area)
        {
            // Ends as the lowest bottom edge among the buttons the area touches, or 0 when it
            // touches none; callers read any value above 0 as a hit.
            auto bottom = 0.0f;

            for (const auto& button : frame.buttons)
                if (area.intersects (button))
                    bottom = std::max (bottom, button.getBottom());

            return bottom;
        };
        // The label normally stands just above its bar: with barTop at 100 the box runs from 78 to
        // 94. With barTop at 10 it would start at -12, so it moves inside the bar.
        const auto insideTheBar = box.getY() < 0.0f || underAButton (box) > 0.0f;

        if (insideTheBar)
        {
            // Four pixels down clears the three-pixel white cap, with one to spare.
            box.setY (trunc (barTop) + 4.0f);

            if (const auto bottom = underAButton (box); bottom > 0.0f)
                box.setY (bottom + 2.0f);
        }

        // A name that would run into one drawn before it (held neighbours a semitone apart) takes
        // a second row, above (or, inside the bar, below) its place; where that is taken too, or
        // out of the window or under a button, it is left out.
        const auto lettersOf = [&] (juce::Rectangle<float> b)
        { return juce::Rectangle<float> (8.0f * (float) labelText (record.noteNumber).length(), 12.0f).withCentre (b.getCentre()); };
        // Compares estimated letter boxes, eight pixels per character, not the full label boxes,
        // which are two keys wide and would clash with every neighbour. With keys 20 wide and bars
        // equally high, C4 and D4 (16 wide, centres 20 apart) both fit, while C4 and C#4 (16 and
        // 24 wide, 10 apart) collide.
        const auto isTaken = [&] (juce::Rectangle<float> b)
        { return std::any_of (placed.begin(), placed.begin() + numPlaced, [&] (const auto& p)
                              { return p.intersects (lettersOf (b)); }); };

        if (isTaken (box))
        {
            // Letter boxes are 12 high, so a shift of 13 clears a name in the first row by one
            // pixel.
            box.translate (0.0f, insideTheBar ? 13.0f : -13.0f);

            if (isTaken (box) || box.getY() < 0.0f || underAButton (box) > 0.0f)
                continue;
        }

        // Only names that are really drawn are recorded, since dropped ones have left the loop
        // above. Once the array is full, further names are still drawn but no longer keep others
        // away.
        if (numPlaced < placed.size())
            placed[numPlaced++] = lettersOf (box);

        if (insideTheBar)
        {
            // The plate is sized by the measured text, two pixels wider on each side, rather than
            // by the estimate used for collisions. It has to be painted before the text.
            const auto textWidth = juce::GlyphArrangement::getStringWidth (g.getCurrentFont(), labelText (record.noteNumber));
            g.setColour (juce::Colours::black.withAlpha (0.6f * record.brightness));
            g.fillRoundedRectangle (juce::Rectangle<float> (textWidth + 4.0f, 13.0f).withCentre (box.getCentre()), 3.0f);
        }

        // Inside the bar the plate does the shadow's work, so the shadow gets alpha 0 and both
        // branches below leave it out.
        const auto shadow = juce::Colours::black.withAlpha (insideTheBar ? 0.0f : 0.7f);

        if (frame.reference)
        {
            const auto text = labelText (record.noteNumber);
            if (! insideTheBar)
            {
                g.setColour (shadow);
                g.drawText (text, box.translated (0.0f, 1.0f), juce::Justification::centred, true);
            }

            g.setColour (juce::Colours::white.withAlpha (record.brightness));
            g.drawText (text, box, juce::Justification::centred, true);
            continue;
        }

        // drawText's own steps with the label's arrangement kept from frame to frame: looking it
        // up in JUCE's shared cache costs more than drawing its glyphs.
        const auto& arrangement = frame.cache->labelArrangement (record.noteNumber, g.getCurrentFont(), box.getWidth(), box.getHeight());

        // Draws the same arrangement twice, the shadow one pixel lower and first, so that the
        // white text lies over it. The translation moves the glyphs to the box's corner, so the
        // kept arrangement does not depend on where the label stands.
        for (const auto& [area, colour] : { std::pair (box.translated (0.0f, 1.0f), shadow), std::pair (box, juce::Colours::white.withAlpha (record.brightness)) })
        {
            if (colour.isTransparent())
                continue;

            g.setColour (colour);

            if (g.getInternalContext().clipRegionIntersects (area.getSmallestIntegerContainer()))
                arrangement.draw (g, juce::AffineTransform::translation (area.getX(), area.getY()));
        }
    }
}

void NoteViewPainter::drawParticles (juce::Graphics& g, const NoteViewFrame& frame)
{
    // Thousands of small fills: the direct path finds the renderer's target once for all of them.
    std::optional<DirectFill::Canvas> canvas;

    // Left empty for reference frames, which sends each fill below through juce::Graphics.
    if (! frame.reference)
        canvas.emplace (g);

    for (const auto& p : frame.particles)
    {
        const auto c = p.colour;
        const auto trailTop = c.withAlpha (p.life * 0.45f), trailBottom = c.withAlpha (0.0f);
        // The height is positive for a negative vy: a particle rising at -2 leaves a trail 10
        // pixels long below p.y. The gradient ends at the same p.y - 5 * p.vy, so the trail fades
        // out exactly at its end.
        const juce::Rectangle<float> trail (p.x - p.size * 0.35f, p.y, p.size * 0.7f, -5.0f * p.vy);

        if (! (canvas && canvas->fillVerticalGradient (trailTop, trailBottom, p.x, p.y, p.y - 5.0f * p.vy, trail)))
        {
            g.setGradientFill (verticalGradient (trailTop, trailBottom, p.x, p.y, p.y - 5.0f * p.vy));
            g.fillRect (trail);
        }

        // A faint halo 3.2 times the particle's size, drawn over the trail and under the bright
        // core.
        fillEllipse (g, canvas, c.withAlpha (p.life * 0.18f), { p.x - 1.6f * p.size, p.y - 1.6f * p.size, 3.2f * p.size, 3.2f * p.size });

        // Moves a channel a fifth of the way to 255: 0 becomes 51, 100 becomes 131 and 255 stays.
        auto towardsWhite = [] (juce::uint8 channel)
        { return (juce::uint8) (int) (255.0f - (255.0f - (float) channel) * 0.8f); };
        fillEllipse (g, canvas, juce::Colour (towardsWhite (c.getRed()), towardsWhite (c.getGreen()), towardsWhite (c.getBlue()), p.life),
                     { p.x - p.size / 2.0f, p.y - p.size / 2.0f, p.size, p.size });
    }
}
