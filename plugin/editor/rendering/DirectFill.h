#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <unordered_map>
#include <vector>

// The direct fills reproduce the software renderer of the JUCE release they were proven against
// (cmake/JuceRelease.txt, which the build passes in) and read its internals; with any other
// release they draw nothing and every caller draws through juce::Graphics instead.
#ifndef KEYPRISM_DIRECT_FILL
#if defined(KEYPRISM_JUCE_RELEASE_MAJOR) && JUCE_MAJOR_VERSION == KEYPRISM_JUCE_RELEASE_MAJOR && JUCE_MINOR_VERSION == KEYPRISM_JUCE_RELEASE_MINOR && JUCE_BUILDNUMBER == KEYPRISM_JUCE_RELEASE_BUILD
#define KEYPRISM_DIRECT_FILL 1
#else
#define KEYPRISM_DIRECT_FILL 0
#endif
#endif

/** The editor's heaviest fills, drawn straight into the pixels of JUCE's software renderer.

    Each fill does what the renderer itself does for the juce::Graphics calls it stands for: the
    same edge table, clip, gradient lookup table, row colour and blend arithmetic, so the picture
    is the same to the byte. What it saves is the renderer's overhead: edge tables sized to the
    whole clip, blending one pixel at a time, a lookup table per gradient, and for the layers of
    a bar, a pass over the same pixels for each layer. Any other context
    (Direct2D, CoreGraphics, a scaled or rotated software renderer, a target that is not ARGB)
    gets false back, having drawn nothing, and the caller draws through juce::Graphics instead.
*/
namespace DirectFill
{
/** As g.setGradientFill (gradient); g.fillRect (area). */
bool fillRect (juce::Graphics& g, const juce::ColourGradient& gradient, juce::Rectangle<float> area);

/** As g.setGradientFill (gradient); g.fillPath (path). */
bool fillPath (juce::Graphics& g, const juce::ColourGradient& gradient, const juce::Path& path);

/** As g.setColour (colour); g.fillPath (path). */
bool fillPath (juce::Graphics& g, juce::Colour colour, const juce::Path& path);

/** As g.setColour (colour); g.strokePath (path, juce::PathStrokeType (thickness)). */
bool strokePath (juce::Graphics& g, juce::Colour colour, const juce::Path& path, float thickness);

/** Gradient lookup tables kept from paint to paint. The bars of one pitch class repeat the same
    glow and body gradients, held notes keep theirs from frame to frame, and a table costs more
    to build than the rows it colours. A table stays while a paint or the one before used it. */
class GradientTables
{
public:
    /** The table gradient.createLookupTable (numEntries) writes, built on first use; nullptr for
        a gradient that is not two colours at 0 and 1. It stays valid at least until the next
        startPaint. */
    const juce::PixelARGB* get (const juce::ColourGradient& gradient, int numEntries);

    /** Lets go of the tables the paint before the last did not use. */
    void startPaint();

private:
    struct Key
    {
        juce::uint32 top, bottom;
        int numEntries;

        bool operator== (const Key& other) const noexcept
        {
            return top == other.top && bottom == other.bottom && numEntries == other.numEntries;
        }
    };

    struct KeyHash
    {
        size_t operator() (const Key& k) const noexcept
        {
            return std::hash<juce::uint64>() (((juce::uint64) k.top << 32 | k.bottom) ^ ((juce::uint64) k.numEntries << 20));
        }
    };

    using Tables = std::unordered_map<Key, std::vector<juce::PixelARGB>, KeyHash>;
    Tables tables, previous;
};

/** True where the two gradients give every pixel the same colour. Unlike ColourGradient's ==,
    which compares premultiplied colours, this tells apart colours that premultiply to the same
    pixel but give the gradient different colours between its ends. */
inline bool fillsTheSame (const juce::ColourGradient& a, const juce::ColourGradient& b) noexcept
{
    if (a.point1 != b.point1 || a.point2 != b.point2 || a.isRadial != b.isRadial || a.getNumColours() != b.getNumColours())
        return false;

    for (int i = 0; i < a.getNumColours(); ++i)
        if (! juce::exactlyEqual (a.getColourPosition (i), b.getColourPosition (i)) || a.getColour (i) != b.getColour (i))
            return false;

    return true;
}

/** A rectangle and its fill: a two-colour linear gradient, or the colour when isSolid. */
struct FilledRect
{
    /** True where the two fill the same pixels with the same colours. */
    bool fillsTheSameAs (const FilledRect& other) const noexcept
    {
        if (area != other.area || isSolid != other.isSolid)
            return false;

        return isSolid ? colour == other.colour : fillsTheSame (gradient, other.gradient);
    }

    juce::Rectangle<float> area;
    juce::ColourGradient gradient;
    juce::Colour colour;
    bool isSolid = false;
};

/** As g.setGradientFill (gradient); g.fillRect (area), or g.setColour (colour); g.fillRect (area),
    for each of rects in turn. With a single clip rectangle, vertical gradients and solid
    rectangles inside the clip are blended row by row, all of them at once. */
bool fillRects (juce::Graphics& g, const FilledRect* rects, int count, GradientTables& tables);
/** g's target looked up once for many small fills, as the sparks need: each fill does what the
    function of the same name above does, without finding the renderer's state again. It must
    not outlive a change to g's state stack or clip (saveState, restoreState, a new clip or
    origin); colours and fills set in between do no harm. Where g cannot be drawn into directly,
    every fill draws nothing and returns false. */
class Canvas
{
public:
    explicit Canvas (juce::Graphics& g);
    ~Canvas();

    /** As g.setGradientFill (juce::ColourGradient (top, x, y0, bottom, x, y1, false)); g.fillRect (area). */
    bool fillVerticalGradient (juce::Colour top, juce::Colour bottom, float x, float y0, float y1, juce::Rectangle<float> area);

    /** As g.setColour (colour); g.fillEllipse (area), which the software renderer fills as the
        path of path.addEllipse (area). */
    bool fillEllipse (juce::Colour colour, juce::Rectangle<float> area);

private:
    juce::Graphics& graphics;
    bool direct = false;
    juce::Point<int> origin;
    juce::Rectangle<int> clip;
    std::optional<juce::Image::BitmapData> pixels;

    JUCE_DECLARE_NON_COPYABLE (Canvas)
};

/** Where g's fills land when they can be drawn directly and the clip is a single rectangle:
    the device position of g's origin and the clip rectangle, in device pixels. */
struct Target
{
    juce::Point<int> origin;
    juce::Rectangle<int> clip, image;

    bool operator== (const Target& other) const noexcept { return origin == other.origin && clip == other.clip && image == other.image; }
};

std::optional<Target> target (juce::Graphics& g);

/** The edge table g.setGradientFill (...); g.fillPath (path) fills in g's target now, or
    nullopt where that cannot be drawn directly or covers nothing. */
std::optional<juce::EdgeTable> pathTable (juce::Graphics& g, const juce::Path& path);

/** The edge table strokePath (g, colour, path, thickness) fills in g's target now. */
std::optional<juce::EdgeTable> strokeTable (juce::Graphics& g, const juce::Path& path, float thickness);

/** Fills a table from pathTable or strokeTable with a gradient or a colour, as the fill it
    came from would. False, having drawn nothing, where g cannot be drawn into directly. */
bool fillTable (juce::Graphics& g, const juce::EdgeTable& table, const juce::ColourGradient& gradient);
bool fillTable (juce::Graphics& g, const juce::EdgeTable& table, juce::Colour colour);

/** Copies the device pixels of area, which lies in g's image, into or out of an ARGB image of
    area's size. False, having copied nothing, where g cannot be drawn into directly. */
bool copyFromTarget (juce::Graphics& g, juce::Rectangle<int> area, juce::Image& into);
bool copyToTarget (juce::Graphics& g, const juce::Image& from, juce::Rectangle<int> fromArea, juce::Point<int> to);
} // namespace DirectFill
