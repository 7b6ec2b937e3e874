#include "editor/chords/ChordView.h"
#include "editor/chords/ChordRootHue.h"
#include "editor/rendering/DirectFill.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

int ChordViewPainter::chordTextBoxWidth (int numCharacters, float textHeight)
{
    // The largest float below 2^31: every width that fits an int is kept to the pixel, and a
    // longer symbol (only a crafted saved state holds one) gets a box far wider than any window.
    constexpr float widest = 2147483520.0f;
    return (int) std::min ((float) numCharacters * textHeight * 0.72f + 20.0f, widest);
}

ChordViewPainter::ChordSymbolFit ChordViewPainter::fitChordSymbol (float x, int length, float leftX, int leftLength, float rightX,
                                                                   int rightLength, float playheadX, float viewWidth)
{
    const auto heightAt = [=] (float at)
    { return (1.0f - std::min (1.0f, std::abs (at - playheadX) / (viewWidth * 0.85f))) * 68.0f + 24.0f; };

    const auto h = heightAt (x);
    const auto wholeWidth = chordTextBoxWidth (length, h);
    const auto width = (float) wholeWidth;

    // Two neighbours share the room between them in proportion to the widths they would take;
    // while both fit, each share is at least half its own width and nothing changes.
    auto room = width;

    for (const auto& [nx, nLength] : { std::pair<float, int> { leftX, leftLength }, { rightX, rightLength } })
    {
        const auto gap = std::abs (nx - x);

        if (! std::isfinite (gap))
            continue;

        const auto other = (float) chordTextBoxWidth (nLength, heightAt (nx));
        room = std::min (room, 2.0f * gap * width / (width + other));
    }

    if (room >= width)
        return { h, wholeWidth };

    const auto capped = (room - 20.0f) / (0.72f * (float) std::max (1, length));

    if (capped < minChordTextHeight)
        return { minChordTextHeight, (int) room };

    return { capped, std::min ((int) room, chordTextBoxWidth (length, capped)) };
}

int ChordViewPainter::lowestPixel (int viewHeight)
{
    // The view is not clipped to its height: a chord's glow near the playhead, of radius 1.4 of
    // the tallest text (92) around a centre 0.3 of it above the lane, reaches below the lane by
    // 1.1 of it, into the top of the panel, which is drawn over it with some transparency.
    return (int) std::ceil ((float) viewHeight * 0.72f + 1.1f * 92.0f) + 2;
}

void ChordViewPainter::paint (juce::Graphics& g, const ChordViewFrame& frame)
{
    const auto& chordSnapshot = frame.chords;
    const auto w = (float) frame.width;
    const auto viewHeight = (float) frame.height;
    const auto laneY = viewHeight * 0.72f;
    const auto playheadX = w * 0.18f;
    const auto pixelsPerBar = w * 0.82f / (float) frame.barsSpanned;

    // The background and the glows are most of the view's cost; on the software renderer they
    // are drawn straight into its pixels, the same to the byte (see DirectFill.h).
    const juce::ColourGradient background (juce::Colour (0xff080810), w / 2.0f, 0.0f, juce::Colour (0xff040408), w / 2.0f, viewHeight, false);
    const juce::Rectangle<float> backgroundArea (0.0f, 0.0f, w, viewHeight);

    if (frame.reference || ! DirectFill::fillRect (g, background, backgroundArea))
    {
        g.setGradientFill (background);
        g.fillRect (backgroundArea);
    }

    g.setColour (juce::Colour (0xff1a2a3a));
    g.fillRect (juce::Rectangle<float> (0.0f, laneY - 1.0f, w, 2.0f));

    g.setColour (juce::Colours::white.withAlpha (0.5f));
    g.drawVerticalLine ((int) playheadX, laneY - 24.0f, laneY + 24.0f);

    juce::Path marker;
    marker.addTriangle (playheadX - 7.0f, laneY + 24.0f, playheadX + 7.0f, laneY + 24.0f, playheadX, laneY + 10.0f);
    g.setColour (juce::Colours::white.withAlpha (0.6f));
    g.fillPath (marker);

    // One position for the whole picture. The host's position was checked to be finite; the
    // clamp keeps the integer conversions defined for absurdly large ones.
    const auto m = frame.bar;
    const auto gridStart = juce::jlimit (-1.0e9, 1.0e9, m);
    g.setFont (juce::Font (juce::FontOptions().withHeight (11.0f)));

    for (int i = (int) gridStart - 1; i <= (int) (gridStart + 8.0) + 1; ++i)
    {
        if (i < 1)
            continue;

        const auto x = (float) ((double) i - m) * pixelsPerBar + playheadX;

        if (x < -40.0f || x > w + 40.0f)
            continue;

        g.setColour (juce::Colours::white.withAlpha (0.12f));
        g.drawVerticalLine ((int) x, laneY - 8.0f, laneY + 8.0f);
        g.setColour (juce::Colours::white.withAlpha (0.25f));
        g.drawText (juce::String (i), juce::Rectangle<float> ((float) ((int) x - 16), (float) (int) laneY + 12.0f, 32.0f, 16.0f),
                    juce::Justification::centred, true);
    }

    const auto xOf = [&] (size_t k)
    { return (float) (chordSnapshot[k].bar - m) * pixelsPerBar + playheadX; };
    constexpr auto none = std::numeric_limits<float>::infinity();

    for (size_t i = 0; i < chordSnapshot.size(); ++i)
    {
        const auto& chord = chordSnapshot[i];
        const auto x = xOf (i);

        if (! (x >= -200.0f && x <= w + 200.0f))
            continue;

        // The neighbours are the nearest chords at other bars: chords at one bar share a place,
        // and the later is drawn over the earlier.
        auto left = i, right = i;

        while (left > 0 && juce::exactlyEqual (chordSnapshot[left].bar, chord.bar))
            --left;

        while (right + 1 < chordSnapshot.size() && juce::exactlyEqual (chordSnapshot[right].bar, chord.bar))
            ++right;

        const auto hasLeft = ! juce::exactlyEqual (chordSnapshot[left].bar, chord.bar);
        const auto hasRight = ! juce::exactlyEqual (chordSnapshot[right].bar, chord.bar);
        const auto fit = fitChordSymbol (x, chord.symbol.length(), hasLeft ? xOf (left) : -none, hasLeft ? chordSnapshot[left].symbol.length() : 0,
                                         hasRight ? xOf (right) : none, hasRight ? chordSnapshot[right].symbol.length() : 0, playheadX, w);
        const auto proximity = 1.0f - std::min (1.0f, std::abs (x - playheadX) / (w * 0.85f));
        const auto h = fit.height;
        const auto a = proximity * 0.75f + 0.25f;
        const auto c = juce::Colour (chordRootHue (chord.symbol), 0.8f, 1.0f, a);

        if (proximity > 0.5f)
        {
            const auto r = h * 1.4f;
            const auto cy = laneY - h * 0.3f;
            const juce::ColourGradient glow (c.withAlpha (a * 0.18f), x, cy, juce::Colours::transparentBlack, x, cy - r, true);
            const juce::Rectangle<float> glowArea (x - r, cy - r, 2.0f * r, 2.0f * r);

            // What the renderer's fillEllipse builds before it fills.
            juce::Path ellipse;
            ellipse.addEllipse (glowArea);

            if (frame.reference || ! DirectFill::fillPath (g, glow, ellipse))
            {
                g.setGradientFill (glow);
                g.fillEllipse (glowArea);
            }
        }

        g.setFont (juce::Font (juce::FontOptions().withHeight (h).withStyle ("Bold")));
        g.setColour (c);
        const auto boxWidth = fit.boxWidth;
        g.drawText (chord.symbol,
                    juce::Rectangle<float> ((float) ((int) x - boxWidth / 2), (float) ((int) laneY - (int) h - 10),
                                            (float) boxWidth, (float) ((int) h + 4)),
                    juce::Justification::centred, false);

        g.setColour (c.withAlpha (a * 0.7f));
        g.fillRect (juce::Rectangle<float> (x - 1.5f, laneY - 6.0f, 3.0f, 12.0f));
    }

    g.setFont (juce::Font (juce::FontOptions().withHeight (10.0f)));
    g.setColour (juce::Colours::white.withAlpha (0.3f));
    g.drawText ("BAR " + juce::String ((int) gridStart),
                juce::Rectangle<float> ((float) ((int) playheadX - 30), (float) (int) laneY + 30.0f, 60.0f, 16.0f),
                juce::Justification::centred, true);
}
