#pragma once

#include "editor/rendering/DirectFill.h"
#include "editor/rendering/NoteView.h"
#include "editor/rendering/NoteViewKeys.h"

#include <array>
#include <optional>
#include <vector>

/** The note view's background and unlit keyboard, drawn once and copied into every frame.

    Neither changes from frame to frame while the editor keeps its size and the window repaints
    the same area: the background's gradient covers the editor with opaque colours, so its pixels
    are the same whatever was there before, and the keys are drawn over nothing but the
    background. So the picture after the background and the picture after the unlit keyboard are
    kept, with each key's edge tables, for the size, device origin, clip and image they were
    drawn for; with the same ones, a frame starts as a copy, the same to the byte. A lit key is
    drawn again over the background where the keyboard sits, with every key it shares a pixel
    column with, in their order, so the pixels it covers take the same blends as when the whole
    keyboard is drawn; those pixels depend on nothing but the keys' fills, so while a chord is
    held they are copied from the last frame that drew them with the same fills. The held notes'
    bars come first among the bars and lie over nothing but the background, so the pixels they
    cover are kept in the same way, with the bars they were drawn from. Of the rest, only the
    notes' labels are kept, laid out as drawText lays them out, and the bars' gradient tables;
    the fading notes' bars and the sparks are drawn afresh.

    Each editor holds one, and it goes with the editor. */
class KeyprismEditor;

class NoteViewCache final
{
public:
    /** The editor's cache. */
    static NoteViewCache& of (KeyprismEditor& editor);

    /** Draws the note view's background and keyboard for this frame as drawBackground and
        drawKeyboard would, building the cache first when it was drawn for another target. The
        note bars may then be drawn after the keyboard, since they lie above its rows. False,
        having drawn nothing, where g cannot be drawn into directly, or where the size or a
        repaint of part of the window leaves the cache out. */
    bool drawBackgroundAndKeyboard (juce::Graphics& g, const NoteViewFrame& frame);

    /** Right after drawBackgroundAndKeyboard has drawn this frame's start, and before anything
        else is drawn: copies the pixels of the held notes' bars, the first count of the frame's
        bars, from the last frame that drew the same ones, and gives true. Where it has none, it
        gives false, the background as drawBackgroundAndKeyboard draws it in place, and the bars
        are to be drawn. */
    bool copyHeldBars (juce::Graphics& g, const DirectFill::FilledRect* rects, int count);

    /** Keeps the pixels of the held notes' bars for copyHeldBars, just after they were drawn. */
    void keepHeldBars (juce::Graphics& g, const DirectFill::FilledRect* rects, int count);

    /** Lets go of the kept held notes' bars, so that the next frame draws them. */
    void forgetHeldBars()
    {
        heldBars = {};
        heldBarsLeftOut = false;
    }

    /** Storage for the frame's bars, kept from frame to frame so that their gradients' colour
        lists are not made again for every frame. */
    std::vector<DirectFill::FilledRect>& barRects() noexcept { return bars; }

    /** The bars' gradient lookup tables, kept from frame to frame. */
    DirectFill::GradientTables& gradientTables() noexcept { return barTables; }

    /** The glyphs drawText (NoteViewPainter::labelText (noteNumber), box, Justification::centred,
        true) lays out for a box of this size in font, as JUCE's drawText arranges them before it
        draws them at the box. */
    const juce::GlyphArrangement& labelArrangement (int noteNumber, const juce::Font& font, float width, float height);

private:
    struct Arrangement
    {
        juce::Font font;
        float width, height;
        juce::GlyphArrangement glyphs;
    };

    struct Key
    {
        std::optional<juce::EdgeTable> fill, stroke;
        int group = 0;
    };

    /** A group of lit keys' pixels as last drawn, and the keys' fills they were drawn with. */
    struct LitGroup
    {
        std::vector<juce::ColourGradient> fills;
        juce::Image pixels;
    };

    /** The held notes' bars as last drawn: their pixels, where those lie in the target, and the
        bars they were drawn from. */
    struct HeldBars
    {
        std::vector<DirectFill::FilledRect> rects;
        juce::Rectangle<int> band;
        juce::Image pixels;
    };

    struct Target
    {
        int width, height;
        DirectFill::Target target;

        bool operator== (const Target& other) const noexcept { return width == other.width && height == other.height && target == other.target; }
    };

    void build (juce::Graphics& g, const NoteViewFrame& frame, const std::vector<NoteViewKeys::Key>& shapes);
    void drawKey (juce::Graphics& g, const Key& key, const NoteViewKeys::Key& shape) const;
    std::optional<juce::Rectangle<int>> heldBarsBand (juce::Graphics& g, const DirectFill::FilledRect* rects, int count) const;
    bool heldBarsMatch (juce::Graphics& g, const DirectFill::FilledRect* rects, int count) const;

    std::optional<Target> builtFor;
    juce::Rectangle<int> area;    // the editor's pixels in the target
    juce::Rectangle<int> keyRows; // the part of area in the rows the keys touch
    juce::Image background, keyboard;
    std::vector<Key> keys;
    std::vector<juce::Range<int>> groupColumns; // the device columns each group's keys touch
    std::vector<LitGroup> litGroups;
    HeldBars heldBars;
    bool heldBarsLeftOut = false;                       // this frame's background not yet drawn where they lie
    std::array<std::optional<Arrangement>, 128> labels; // by note number
    DirectFill::GradientTables barTables;
    std::vector<DirectFill::FilledRect> bars;
};
