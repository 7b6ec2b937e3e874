#include "NoteViewScenes.h"

#include <gtest/gtest.h>

#include <functional>

// Every picture of the note view painted by the editor's own painter must equal, byte for byte,
// the picture the reference painter (plain juce::Graphics calls) paints from the same state into
// the same context.
namespace
{
using PaintInto = std::function<void (KeyprismEditor&, juce::Image&)>;

/** Paints the editor into image the plain way: the editor's paint into the whole image. */
void paintWhole (KeyprismEditor& editor, juce::Image& image)
{
    juce::Graphics g (image);
    editor.paint (g);
}

juce::Image paintWith (KeyprismEditor& editor, bool reference, const PaintInto& paintInto,
                       juce::Image::PixelFormat format = juce::Image::ARGB)
{
    // Both start from the same non-black picture, so that pixels outside a clip count too.
    juce::Image image (format, editor.getWidth() + 40, editor.getHeight() + 30, false, juce::SoftwareImageType());
    image.clear (image.getBounds(), juce::Colour (0xff336699));

    editor.useReferencePainter = reference;
    paintInto (editor, image);
    editor.useReferencePainter = false;
    return image;
}

/** Empty when the two images are equal to the byte, else where and how much they differ. */
std::string differences (const juce::Image& actual, const juce::Image& expected)
{
    const juce::Image::BitmapData a (actual, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData e (expected, juce::Image::BitmapData::readOnly);
    int count = 0;
    juce::String first;

    for (int y = 0; y < a.height; ++y)
    {
        for (int x = 0; x < a.width; ++x)
        {
            if (memcmp (a.getPixelPointer (x, y), e.getPixelPointer (x, y), (size_t) a.pixelStride) != 0)
            {
                if (count++ == 0)
                    first = "first at (" + juce::String (x) + ", " + juce::String (y) + "): " + actual.getPixelAt (x, y).toDisplayString (true) + " instead of " + expected.getPixelAt (x, y).toDisplayString (true);
            }
        }
    }

    return count == 0 ? std::string() : (juce::String (count) + " pixels differ, " + first).toStdString();
}

struct Editor
{
    explicit Editor (int width = scenes::defaultWidth, int height = scenes::defaultHeight, ColourMode mode = 0)
    {
        processor.colourMode = mode;
        editor.setSize (width, height);
    }

    std::string compare (const PaintInto& paintInto = paintWhole, juce::Image::PixelFormat format = juce::Image::ARGB)
    {
        const auto expected = paintWith (editor, true, paintInto, format);
        const auto actual = paintWith (editor, false, paintInto, format);
        return differences (actual, expected);
    }

    KeyprismProcessor processor;
    KeyprismEditor editor { processor };
};
} // namespace

TEST (NoteViewPainter, MatchesTheReferenceForEverySceneSchemeAndSize)
{
    struct Size
    {
        int width, height;
    };

    const Size sizes[] { { 1100, 520 }, { 731, 389 }, { 1600, 900 } };
    using MakeScene = scenes::NoteViewScene (*) (ColourMode, int, int);
    const std::pair<const char*, MakeScene> sceneMakers[] {
        { "empty", [] (ColourMode, int, int)
          { return scenes::empty(); } },
        { "typical", scenes::typical },
        { "worst", scenes::worst },
    };

    for (const auto size : sizes)
    {
        for (ColourMode mode = 0; mode < 4; ++mode)
        {
            for (const auto& [name, make] : sceneMakers)
            {
                Editor e (size.width, size.height, mode);
                scenes::apply (e.editor, make (mode, size.width, size.height));
                EXPECT_EQ (e.compare(), "") << name << " at " << size.width << " x " << size.height << ", scheme " << mode;
            }
        }
    }
}

// Fading bars cross the thresholds of cap, label and lit key, and every alpha the glow takes.
TEST (NoteViewPainter, MatchesTheReferenceForFadingNotesAtManyBrightnesses)
{
    for (ColourMode mode = 0; mode < 4; ++mode)
    {
        Editor e (scenes::defaultWidth, scenes::defaultHeight, mode);
        std::vector<NoteSlot> notes;
        float brightness = 1.0f;

        for (int n = KeyprismEditor::lowestNote; n <= KeyprismEditor::highestNote; ++n)
        {
            notes.push_back (scenes::fadingNote (n, 0.35f + 0.0073f * (float) (n % 89), brightness));
            brightness = std::max (0.0f, brightness - 0.012f);
        }

        notes.push_back (scenes::fadingNote (60, 1.0f, 0.3f));
        notes.push_back (scenes::fadingNote (61, 1.0f, 0.01f));
        notes.push_back (scenes::fadingNote (62, 1.0f, 0.004f));
        notes.insert (notes.begin(), scenes::heldNote (64, 0.5f));
        e.editor.noteSnapshot = notes;

        EXPECT_EQ (e.compare(), "") << "scheme " << mode;
    }
}

// Sparks on every edge of the window, half outside it, and the trail of a fast one below the keys.
TEST (NoteViewPainter, MatchesTheReferenceForSparksAtAndBeyondTheEdges)
{
    Editor e;
    const auto w = (float) e.editor.getWidth();
    const auto h = (float) e.editor.getHeight();
    const juce::Point<float> places[] { { 0.0f, 100.0f }, { -2.5f, 40.0f }, { w, 200.0f }, { w + 3.0f, 300.0f }, { w - 1.2f, 10.0f }, { 500.0f, -4.0f }, { 300.3f, -19.9f }, { 640.0f, h - 1.0f }, { 2.2f, h + 3.0f }, { 700.7f, 395.5f } };

    for (const auto& place : places)
    {
        for (const float size : { 2.0f, 3.7f, 5.0f })
        {
            Particle p;
            p.x = place.x;
            p.y = place.y;
            p.vy = -4.7f;
            p.life = 0.55f - size * 0.05f;
            p.size = size;
            p.colour = KeyprismEditor::noteColour (1, 60 + (int) size, 0.0f, 1.0f);
            e.editor.particles.push_back (p);
        }
    }

    EXPECT_EQ (e.compare(), "");
}

// What a repaint of part of the window gives the editor: a clipped context, one rectangle or
// several, and an origin that is not the image's.
TEST (NoteViewPainter, MatchesTheReferenceInClippedAndMovedContexts)
{
    Editor e;
    scenes::apply (e.editor, scenes::worst (0, e.editor.getWidth(), e.editor.getHeight()));

    struct Case
    {
        const char* name;
        PaintInto paintInto;
    };

    const Case cases[] {
        { "clipped to one rectangle", [] (KeyprismEditor& editor, juce::Image& image)
          {
              juce::Graphics g (image);
              g.reduceClipRegion (173, 61, 402, 347);
              editor.paint (g);
          } },
        { "clipped to two rectangles", [] (KeyprismEditor& editor, juce::Image& image)
          {
              juce::RectangleList<int> region;
              region.add ({ 0, 0, 300, 200 });
              region.add ({ 640, 150, 311, 370 });
              juce::Graphics g (image);
              g.reduceClipRegion (region);
              editor.paint (g);
          } },
        { "moved by an origin", [] (KeyprismEditor& editor, juce::Image& image)
          {
              juce::Graphics g (image);
              g.setOrigin ({ 37, 23 });
              editor.paint (g);
          } },
        { "moved and clipped, as in a window's partial repaint", [] (KeyprismEditor& editor, juce::Image& image)
          {
              juce::LowLevelGraphicsSoftwareRenderer context (image, { -11, 7 }, juce::RectangleList<int> ({ 5, 9, 517, 288 }));
              juce::Graphics g (context);
              editor.paintEntireComponent (g, true);
          } },
        { "scaled, where only juce::Graphics draws", [] (KeyprismEditor& editor, juce::Image& image)
          {
              juce::Graphics g (image);
              g.addTransform (juce::AffineTransform::scale (0.75f));
              editor.paint (g);
          } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (e.compare (c.paintInto), "") << c.name;

    EXPECT_EQ (e.compare (paintWhole, juce::Image::RGB), "") << "into an RGB image";
}

// The editor with its buttons, painted the way a window paints it.
TEST (NoteViewPainter, MatchesTheReferenceWhenTheWholeEditorIsPainted)
{
    Editor e;
    scenes::apply (e.editor, scenes::typical (2, e.editor.getWidth(), e.editor.getHeight()));

    EXPECT_EQ (e.compare ([] (KeyprismEditor& editor, juce::Image& image)
                          {
                              juce::Graphics g (image);
                              editor.paintEntireComponent (g, true); }),
               "");
}
