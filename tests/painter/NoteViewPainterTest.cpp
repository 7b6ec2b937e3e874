#include "NoteViewScenes.h"
#include "PainterComparison.h"

#include <gtest/gtest.h>

// Every picture of the note view painted by the editor's own painter must equal, byte for byte,
// the picture the reference painter (plain juce::Graphics calls) paints from the same state into
// the same context.
using painter::Editor;
using painter::PaintInto;
using painter::paintWhole;
using Path = DirectFill::Path;

namespace
{
/** The blends of a paint with the kernel it asked for; the compare has seen that no other ran. */
int blendsByItsKernel (const painter::Paint& paint)
{
    return paint[std::string (paint.kernel) == "baseline" ? Path::baselineBlend : Path::avx2Blend];
}
} // namespace

TEST (NoteViewPainter, MatchesTheReferenceForEverySceneSchemeAndSize)
{
    SKIP_WITHOUT_DIRECT_FILLS();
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

                if (! painter::fastPathsMustRun)
                    continue;

                // The first paint builds the background and keyboard, every later one copies them.
                for (size_t i = 0; i < e.paints.size(); ++i)
                {
                    const auto& paint = e.paints[i];
                    EXPECT_GT (paint[Path::directFill], 0) << name << ", paint " << i;
                    EXPECT_GT (blendsByItsKernel (paint), 0) << name << ", paint " << i << " with " << paint.kernel;
                    EXPECT_EQ (paint[Path::backgroundBuilt], i == 0 ? 1 : 0) << name << ", paint " << i;
                    EXPECT_EQ (paint[Path::backgroundCopied], i == 0 ? 0 : 1) << name << ", paint " << i;
                }
            }
        }
    }
}

// Fading bars cross the thresholds of cap, label and lit key, and every alpha the glow takes.
TEST (NoteViewPainter, MatchesTheReferenceForFadingNotesAtManyBrightnesses)
{
    SKIP_WITHOUT_DIRECT_FILLS();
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
    SKIP_WITHOUT_DIRECT_FILLS();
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
    SKIP_WITHOUT_DIRECT_FILLS();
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
    SKIP_WITHOUT_DIRECT_FILLS();
    Editor e;
    scenes::apply (e.editor, scenes::typical (2, e.editor.getWidth(), e.editor.getHeight()));

    EXPECT_EQ (e.compare ([] (KeyprismEditor& editor, juce::Image& image)
                          {
                              juce::Graphics g (image);
                              editor.paintEntireComponent (g, true); }),
               "");
}

// A window repaints the editor frame after frame, and the editor keeps what it can from one
// frame to the next: every frame must still be the reference's. Keys light up and go out in
// every part of the keyboard, a held chord fades, lights again and gains a neighbour, the
// scheme changes, the window is resized, and repaints of a part
// of the window or with another origin come between whole ones.
TEST (NoteViewPainter, MatchesTheReferenceFrameAfterFrame)
{
    SKIP_WITHOUT_DIRECT_FILLS();
    Editor e;

    const auto held = [] (std::initializer_list<int> notes)
    {
        scenes::NoteViewScene scene;

        for (const auto n : notes)
            scene.notes.push_back (scenes::heldNote (n, 0.3f + 0.006f * (float) n));

        return scene;
    };

    const auto fading = [] (std::initializer_list<int> notes, float brightness)
    {
        scenes::NoteViewScene scene;

        for (const auto n : notes)
            scene.notes.push_back (scenes::fadingNote (n, 0.3f + 0.006f * (float) n, brightness));

        return scene;
    };

    const auto clipped = [] (juce::Rectangle<int> area)
    {
        return [area] (KeyprismEditor& editor, juce::Image& image)
        {
            juce::Graphics g (image);
            g.reduceClipRegion (area);
            editor.paint (g);
        };
    };

    const auto moved = [] (juce::Point<int> origin)
    {
        return [origin] (KeyprismEditor& editor, juce::Image& image)
        {
            juce::Graphics g (image);
            g.setOrigin (origin);
            editor.paint (g);
        };
    };

    struct Frame
    {
        const char* name;
        scenes::NoteViewScene scene;
        PaintInto paintInto = paintWhole;
        int width = scenes::defaultWidth, height = scenes::defaultHeight;
        ColourMode mode = 0;
    };

    const auto together = [] (scenes::NoteViewScene first, const scenes::NoteViewScene& then)
    {
        first.notes.insert (first.notes.end(), then.notes.begin(), then.notes.end());
        return first;
    };

    const auto faint = [] (float hue)
    {
        return scenes::NoteViewScene { { NoteSlot { 60, 0.5f, 0.011f, false, hue } }, {} };
    };

    auto all = scenes::worst (0, scenes::defaultWidth, scenes::defaultHeight);
    all.particles.clear();
    auto allFainter = all;

    for (auto& note : allFainter.notes)
        if (! note.isActive)
            note.brightness = 0.7f;

    // Clipped to the editor, as a window paints it: every bar then lies inside the editor, so
    // the held notes' bars are kept even where the outermost keys' glows reach its edges.
    const auto asWindow = clipped ({ 0, 0, scenes::defaultWidth, scenes::defaultHeight });

    const Frame frames[] {
        { "nothing held", scenes::empty() },
        { "the lowest and the highest key", held ({ 21, 108 }) },
        { "a chord in the middle", held ({ 60, 64, 67 }) },
        { "the same chord again", held ({ 60, 64, 67 }) },
        { "the same chord fading", fading ({ 60, 64, 67 }, 0.6f) },
        { "the same chord held again", held ({ 60, 64, 67 }) },
        { "the chord and the key beside its root", held ({ 60, 61, 64, 67 }) },
        { "the chord alone again", held ({ 60, 64, 67 }) },
        { "the same chord in another scheme", held ({ 60, 64, 67 }), paintWhole, scenes::defaultWidth, scenes::defaultHeight, 2 },
        { "a key barely lit", faint (0.0f) },
        // At this alpha both key colours premultiply to the same pixel, but their gradients
        // towards the key's bottom differ.
        { "the same key barely lit in a nearby hue", faint (0.003f) },
        { "black keys beside the gaps between groups", held ({ 22, 27, 30, 34, 39, 42, 46, 106 }) },
        { "white keys on both sides of E-F and B-C", held ({ 52, 53, 59, 60, 71, 72, 83, 84 }) },
        { "nothing held again", scenes::empty() },
        { "every key and its fading copy", all },
        { "every key, its copies fainter", allFainter },
        { "every key and its fading copy in a window", all, asWindow },
        { "every key in a window, its copies fainter", allFainter, asWindow },
        { "a chord held while others fade", together (held ({ 60, 64, 67 }), fading ({ 48, 52, 72 }, 0.8f)) },
        { "the same chord, the others fainter", together (held ({ 60, 64, 67 }), fading ({ 48, 52, 72 }, 0.5f)) },
        { "the same chord, one of the others gone", together (held ({ 60, 64, 67 }), fading ({ 48, 72 }, 0.45f)) },
        { "the chord's third struck softer", together (held ({ 60, 67 }), together (scenes::NoteViewScene { { scenes::heldNote (64, 0.2f) }, {} }, fading ({ 48, 72 }, 0.4f))) },
        { "a fading note before the held ones", together (fading ({ 48 }, 0.4f), held ({ 60, 64, 67 })) },
        { "the same again", together (fading ({ 48 }, 0.35f), held ({ 60, 64, 67 })) },
        { "another scheme", held ({ 40, 41, 42, 43, 44 }), paintWhole, scenes::defaultWidth, scenes::defaultHeight, 3 },
        { "a repaint of part of the window", held ({ 36, 48, 60 }), clipped ({ 100, 300, 500, 200 }) },
        { "the whole window after it", held ({ 36, 48, 60 }) },
        { "another origin", held ({ 61, 62 }), moved ({ 17, 9 }) },
        { "back to the first origin", held ({ 61, 62 }) },
        { "a wider window", held ({ 30, 70, 100 }), paintWhole, 1380, 520 },
        { "a shorter one", held ({ 30, 70, 100 }), paintWhole, 900, 300 },
        { "the first size again", scenes::typical (0, scenes::defaultWidth, scenes::defaultHeight) },
    };

    for (const auto& frame : frames)
    {
        e.processor.colourMode = frame.mode;
        e.editor.setSize (frame.width, frame.height);
        scenes::apply (e.editor, frame.scene);
        EXPECT_EQ (e.compare (frame.paintInto), "") << frame.name;
    }
}

// Each fast path is taken where it must be: the pictures alone would not show a path that
// stopped being taken. The compare paints with each kernel twice; the held bars are let go
// before each kernel but the first, the lit groups are not.
TEST (NoteViewPainter, TakesTheFastPathsWhereTheyApply)
{
    SKIP_WITHOUT_DIRECT_FILLS();

    if (! painter::fastPathsMustRun)
        GTEST_SKIP() << "the fast paths are proven on Linux, where JUCE's software renderer draws every window";

    const auto asWindow = [] (KeyprismEditor& editor, juce::Image& image)
    {
        juce::Graphics g (image);
        g.reduceClipRegion (editor.getLocalBounds());
        editor.paint (g);
    };

    const auto chord = [] (std::initializer_list<int> notes)
    {
        scenes::NoteViewScene scene;

        for (const auto n : notes)
            scene.notes.push_back (scenes::heldNote (n, 0.3f + 0.006f * (float) n));

        return scene;
    };

    struct Expected
    {
        int built, copied, heldCopied, heldDrawn, groupsCopied, groupsDrawn;
    };

    const auto check = [] (const Editor& e, const char* name, const std::vector<Expected>& expected)
    {
        ASSERT_EQ (e.paints.size(), expected.size()) << name;

        for (size_t i = 0; i < expected.size(); ++i)
        {
            const auto& paint = e.paints[i];
            const auto& x = expected[i];
            const auto where = std::string (name) + ", paint " + std::to_string (i) + " with " + paint.kernel + (paint.again ? " again" : "");
            EXPECT_GT (paint[Path::directFill], 0) << where;
            EXPECT_GT (blendsByItsKernel (paint), 0) << where;
            EXPECT_EQ (paint[Path::backgroundBuilt], x.built) << where;
            EXPECT_EQ (paint[Path::backgroundCopied], x.copied) << where;
            EXPECT_EQ (paint[Path::heldBarsCopied], x.heldCopied) << where;
            EXPECT_EQ (paint[Path::heldBarsDrawn], x.heldDrawn) << where;
            EXPECT_EQ (paint[Path::litGroupCopied] > 0, x.groupsCopied > 0) << where << ": " << paint[Path::litGroupCopied] << " groups copied";
            EXPECT_EQ (paint[Path::litGroupDrawn] > 0, x.groupsDrawn > 0) << where << ": " << paint[Path::litGroupDrawn] << " groups drawn";
        }
    };

    const auto numKernels = painter::kernels().size();

    // A held chord: drawn and kept, then copied; each later kernel draws the bars again.
    {
        Editor e;
        scenes::apply (e.editor, chord ({ 60, 64, 67 }));
        ASSERT_EQ (e.compare (asWindow), "");

        std::vector<Expected> expected { { 1, 0, 0, 1, 0, 1 }, { 0, 1, 1, 0, 1, 0 } };

        for (size_t k = 1; k < numKernels; ++k)
            expected.insert (expected.end(), { { 0, 1, 0, 1, 1, 0 }, { 0, 1, 1, 0, 1, 0 } });

        check (e, "a held chord", expected);

        // Another chord in another group of keys: its bars and its keys are drawn anew.
        scenes::apply (e.editor, chord ({ 40, 43, 47 }));
        ASSERT_EQ (e.compare (asWindow), "");
        expected.front() = { 0, 1, 0, 1, 0, 1 };
        check (e, "another chord", expected);
    }

    // Nothing held: the background is copied, nothing else is kept.
    {
        Editor e;
        scenes::apply (e.editor, scenes::empty());
        ASSERT_EQ (e.compare (asWindow), "");
        std::vector<Expected> expected { { 1, 0, 0, 0, 0, 0 } };
        expected.resize (2 * numKernels, { 0, 1, 0, 0, 0, 0 });
        check (e, "nothing held", expected);
    }

    // Every key held and fading, in a window: the held bars are still kept.
    {
        Editor e;
        auto all = scenes::worst (0, scenes::defaultWidth, scenes::defaultHeight);
        all.particles.clear();
        scenes::apply (e.editor, all);
        ASSERT_EQ (e.compare (asWindow), "");

        std::vector<Expected> expected { { 1, 0, 0, 1, 0, 1 }, { 0, 1, 1, 0, 1, 0 } };

        for (size_t k = 1; k < numKernels; ++k)
            expected.insert (expected.end(), { { 0, 1, 0, 1, 1, 0 }, { 0, 1, 1, 0, 1, 0 } });

        check (e, "every key", expected);
    }

    // A scaled context is drawn by juce::Graphics alone.
    {
        Editor e;
        scenes::apply (e.editor, chord ({ 60, 64, 67 }));
        ASSERT_EQ (e.compare ([] (KeyprismEditor& editor, juce::Image& image)
                              {
                                  juce::Graphics g (image);
                                  g.addTransform (juce::AffineTransform::scale (0.75f));
                                  editor.paint (g); }),
                   "");

        for (const auto& paint : e.paints)
            for (int path = 0; path < (int) Path::count; ++path)
                EXPECT_EQ (paint[(Path) path], 0) << "scaled, path " << path << " with " << paint.kernel;
    }
}

// JUCE reports a failed assertion on stderr (and stops in a debugger), in every build where
// assertions are compiled in: the painter must not trip any, neither when it builds what it
// keeps from frame to frame nor when it draws from it.
TEST (NoteViewPainter, TripsNoJuceAssertion)
{
#if ! (JUCE_ASSERTIONS_ENABLED_OR_LOGGED)
    GTEST_SKIP() << "JUCE's assertions are compiled out of this build";
#endif
    Editor e;
    juce::Image image (juce::Image::ARGB, e.editor.getWidth(), e.editor.getHeight(), false, juce::SoftwareImageType());

    testing::internal::CaptureStderr();

    for (const auto& scene : { scenes::empty(), scenes::typical (3, e.editor.getWidth(), e.editor.getHeight()),
                               scenes::worst (1, e.editor.getWidth(), e.editor.getHeight()) })
    {
        scenes::apply (e.editor, scene);
        paintWhole (e.editor, image);
        paintWhole (e.editor, image);
    }

    const auto printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ (printed.find ("JUCE Assertion failure"), std::string::npos) << printed.substr (0, 500);
}
