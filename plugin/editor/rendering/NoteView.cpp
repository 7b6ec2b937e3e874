#include "editor/KeyprismEditor.h"
#include "editor/rendering/DirectFill.h"

const std::array<const char*, 12> KeyprismEditor::noteNames { "C", "C#", "D", "D#", "E", "F",
                                                              "F#", "G", "G#", "A", "A#", "B" };

namespace
{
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
    if (direct && DirectFill::fillRect (g, gradient, area))
        return;

    g.setGradientFill (gradient);
    g.fillRect (area);
}

// A bar's glows and body cover the same rows, so the direct path blends them row by row together.
void fillGradientRects (juce::Graphics& g, DirectFill::GradientTables* tables, const DirectFill::GradientRect* rects, int count)
{
    if (tables != nullptr && DirectFill::fillRects (g, rects, count, *tables))
        return;

    for (int i = 0; i < count; ++i)
    {
        g.setGradientFill (rects[i].gradient);
        g.fillRect (rects[i].area);
    }
}

void fillGradientRoundedRect (juce::Graphics& g, bool direct, const juce::ColourGradient& gradient, juce::Rectangle<float> area, float cornerSize)
{
    if (direct)
    {
        // What the renderer's fillRoundedRectangle builds before it fills.
        juce::Path path;
        path.addRoundedRectangle (area, cornerSize);

        if (DirectFill::fillPath (g, gradient, path))
            return;
    }

    g.setGradientFill (gradient);
    g.fillRoundedRectangle (area, cornerSize);
}

void strokeRoundedRect (juce::Graphics& g, bool direct, juce::Colour colour, juce::Rectangle<float> area, float cornerSize, float thickness)
{
    if (direct)
    {
        // What the renderer's drawRoundedRectangle builds before it strokes.
        juce::Path path;
        path.addRoundedRectangle (area, cornerSize);

        if (DirectFill::strokePath (g, colour, path, thickness))
            return;
    }

    g.setColour (colour);
    g.drawRoundedRectangle (area, cornerSize, thickness);
}

void fillEllipse (juce::Graphics& g, bool direct, juce::Colour colour, juce::Rectangle<float> area, juce::Path& path)
{
    if (direct)
    {
        // What the renderer's fillEllipse builds before it fills, in a path whose storage is reused.
        path.clear();
        path.addEllipse (area);

        if (DirectFill::fillPath (g, colour, path))
            return;
    }

    g.setColour (colour);
    g.fillEllipse (area);
}
} // namespace

void KeyprismEditor::paint (juce::Graphics& g)
{
    if (showChordView)
    {
        drawChordView (g);

        if (showChordEditor)
            drawChordList (g);

        return;
    }

    drawBackground (g);
    drawNoteBars (g);
    drawKeyboard (g);
    drawNoteLabels (g);
    drawParticles (g);
}

void KeyprismEditor::drawBackground (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    fillGradientRect (g, ! useReferencePainter, verticalGradient (juce::Colour (0xff0a0a14), juce::Colour (0xff050508), w / 2.0f, 0.0f, h),
                      juce::Rectangle<float> (0.0f, 0.0f, w, h));

    g.setColour (juce::Colours::white.withAlpha (0.015f));

    for (float y = 0.0f; y < h; y += 6.0f)
        g.drawHorizontalLine ((int) y, 0.0f, w);

    const auto noteArea = getNoteArea();
    const auto keyboardTop = getKeyboardArea().getY();

    if (keyboardTop > noteArea.getY())
    {
        g.setColour (juce::Colours::white.withAlpha (0.04f));

        for (int n = lowestNote; n <= highestNote; ++n)
            if (n % 12 == 0)
                g.drawVerticalLine ((int) keyCentreX (n, 12.0f, w - 24.0f), noteArea.getY(), keyboardTop);
    }
}

void KeyprismEditor::drawNoteBars (juce::Graphics& g)
{
    const auto keyboardWidth = (float) getWidth() - 24.0f;
    const auto barW = whiteKeyWidth (keyboardWidth) * 0.72f;
    const auto noteArea = getNoteArea();
    const auto bottom = noteArea.getBottom();

    DirectFill::GradientTables tables;
    auto* const direct = useReferencePainter ? nullptr : &tables;

    for (const auto& record : noteSnapshot)
    {
        const auto b = record.brightness;

        if (! (b > 0.0f))
            continue;

        const auto cx = keyCentreX (record.noteNumber, 12.0f, keyboardWidth);
        const auto barTop = noteBarTop (record);
        const auto barH = noteArea.getHeight() * record.velocity * b;
        const auto barLeft = cx - barW / 2.0f;

        const auto glow = glowColour (record);
        std::array<DirectFill::GradientRect, 5> layers;

        // Widest and faintest first.
        for (int n = 4; n >= 1; --n)
        {
            const auto spread = (float) n * barW * 0.55f;
            layers[(size_t) (4 - n)] = { verticalGradient (glow.withAlpha (b * 0.12f / (float) n), juce::Colours::transparentBlack, cx, barTop, bottom),
                                         juce::Rectangle<float> (barLeft - spread, barTop, barW + 2.0f * spread, barH) };
        }

        const auto body = noteColour (processorRef.colourMode.load(), record.noteNumber, record.hue, b);
        layers[4] = { verticalGradient (body.withAlpha (b), body.withAlpha (b * 0.6f), cx, barTop, bottom),
                      juce::Rectangle<float> (barLeft, barTop, barW, barH) };
        fillGradientRects (g, direct, layers.data(), (int) layers.size());

        if (b > 0.3f)
        {
            g.setColour (juce::Colours::white.withAlpha (b * 0.9f));
            g.fillRect (juce::Rectangle<float> (barLeft, barTop, barW, 3.0f));
        }
    }
}

void KeyprismEditor::drawKeyboard (juce::Graphics& g)
{
    const auto keyboardWidth = (float) getWidth() - 24.0f;
    const auto ww = whiteKeyWidth (keyboardWidth);
    const auto top = (float) getHeight() - 118.0f;

    auto litRecord = [this] (int note) -> const NoteSlot*
    {
        for (const auto& record : noteSnapshot)
            if (record.noteNumber == note && record.brightness > 0.01f)
                return &record;

        return nullptr;
    };

    for (int n = lowestNote; n <= highestNote; ++n)
    {
        if (isBlackKey (n))
            continue;

        const juce::Rectangle<float> key (12.0f + (float) whiteKeyIndex (n) * ww + 1.0f, top, ww - 2.0f, 116.0f);
        const auto* lit = litRecord (n);

        const auto keyTop = lit != nullptr ? noteColour (processorRef.colourMode.load(), n, lit->hue, lit->brightness * 0.9f)
                                           : juce::Colour (0xffe8e8e8);
        const auto keyBottom = juce::Colour (lit != nullptr ? 0xffdddddd : 0xffbbbbbb);

        fillGradientRoundedRect (g, ! useReferencePainter, verticalGradient (keyTop, keyBottom, key.getCentreX(), top, top + 116.0f), key, 3.0f);
        strokeRoundedRect (g, ! useReferencePainter, juce::Colour (0xff222222), key, 3.0f, 1.0f);
    }

    const auto bw = ww * 0.62f;
    const auto blackHeight = 71.92f;

    for (int n = lowestNote; n <= highestNote; ++n)
    {
        if (! isBlackKey (n))
            continue;

        const auto cx = keyCentreX (n, 12.0f, keyboardWidth);
        const juce::Rectangle<float> key (cx - bw / 2.0f, top, bw, blackHeight);
        const auto* lit = litRecord (n);

        auto keyTop = juce::Colour (0xff2a2a2a);
        auto keyBottom = juce::Colour (0xff111111);

        if (lit != nullptr)
        {
            const auto c = noteColour (processorRef.colourMode.load(), n, lit->hue, 1.0f);
            const auto a = lit->brightness;
            auto darker = [] (juce::uint8 channel)
            { return (juce::uint8) (int) ((float) channel * 0.6666667f); };
            keyTop = juce::Colour (c.getRed(), c.getGreen(), c.getBlue(), a);
            keyBottom = juce::Colour (darker (c.getRed()), darker (c.getGreen()), darker (c.getBlue()), a);
        }

        fillGradientRoundedRect (g, ! useReferencePainter, verticalGradient (keyTop, keyBottom, cx, top, top + blackHeight), key, 2.0f);
        strokeRoundedRect (g, ! useReferencePainter, juce::Colours::black, key, 2.0f, 1.0f);
    }
}

void KeyprismEditor::drawNoteLabels (juce::Graphics& g)
{
    g.setFont (juce::Font (juce::FontOptions().withHeight (11.0f).withStyle ("Bold")));

    const auto keyboardWidth = (float) getWidth() - 24.0f;
    const auto ww = whiteKeyWidth (keyboardWidth);

    for (const auto& record : noteSnapshot)
    {
        if (! record.isActive || record.brightness < 0.5f)
            continue;

        const auto text = juce::String (noteNames[(size_t) (record.noteNumber % 12)]) + juce::String (record.noteNumber / 12 - 1);
        const auto cx = keyCentreX (record.noteNumber, 12.0f, keyboardWidth);
        const auto y0 = trunc (noteBarTop (record) - 22.0f);
        const juce::Rectangle<float> box (trunc (cx - ww), y0, trunc (2.0f * ww), 16.0f);

        g.setColour (juce::Colours::black.withAlpha (0.7f));
        g.drawText (text, box.translated (0.0f, 1.0f), juce::Justification::centred, true);
        g.setColour (juce::Colours::white.withAlpha (record.brightness));
        g.drawText (text, box, juce::Justification::centred, true);
    }
}

void KeyprismEditor::drawParticles (juce::Graphics& g)
{
    juce::Path ellipse;

    for (const auto& p : particles)
    {
        const auto c = p.colour;

        fillGradientRect (g, ! useReferencePainter, verticalGradient (c.withAlpha (p.life * 0.45f), c.withAlpha (0.0f), p.x, p.y, p.y - 5.0f * p.vy),
                          juce::Rectangle<float> (p.x - p.size * 0.35f, p.y, p.size * 0.7f, -5.0f * p.vy));

        fillEllipse (g, ! useReferencePainter, c.withAlpha (p.life * 0.18f),
                     { p.x - 1.6f * p.size, p.y - 1.6f * p.size, 3.2f * p.size, 3.2f * p.size }, ellipse);

        auto towardsWhite = [] (juce::uint8 channel)
        { return (juce::uint8) (int) (255.0f - (255.0f - (float) channel) * 0.8f); };
        fillEllipse (g, ! useReferencePainter, juce::Colour (towardsWhite (c.getRed()), towardsWhite (c.getGreen()), towardsWhite (c.getBlue()), p.life),
                     { p.x - p.size / 2.0f, p.y - p.size / 2.0f, p.size, p.size }, ellipse);
    }
}
