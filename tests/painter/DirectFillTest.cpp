#include "ImageTestSupport.h"
#include "PainterComparison.h"
#include "editor/rendering/DirectFillInternal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
juce::PixelARGB pixel (int a, int r, int g, int b)
{
    return juce::PixelARGB ((juce::uint8) a, (juce::uint8) r, (juce::uint8) g, (juce::uint8) b);
}

struct NamedKernel
{
    const char* name;
    DirectFill::Kernel kernel;
};

/** The kernels this processor can run: AVX2 where it has it, and always the baseline, with
    what each counts when it blends. */
struct NamedKernelPath : NamedKernel
{
    DirectFill::Path counted;
};

std::vector<NamedKernelPath> kernels()
{
    std::vector<NamedKernelPath> result { { { "baseline", DirectFill::Kernel::baseline }, DirectFill::Path::baselineBlend } };

    if (DirectFill::hasAvx2Kernel())
        result.push_back ({ { "AVX2", DirectFill::Kernel::avx2 }, DirectFill::Path::avx2Blend });

    return result;
}

DirectFill::FilledRect gradientRect (juce::Rectangle<float> area, const juce::ColourGradient& gradient)
{
    DirectFill::FilledRect rect;
    rect.area = area;
    rect.gradient = gradient;
    return rect;
}

DirectFill::FilledRect solidRect (juce::Rectangle<float> area, juce::Colour colour)
{
    DirectFill::FilledRect rect;
    rect.area = area;
    rect.colour = colour;
    rect.isSolid = true;
    return rect;
}

/** Writes down every call an edge table iteration makes. */
struct CallRecorder
{
    using Call = std::tuple<char, int, int, int>;

    void setEdgeTableYPos (int y) { calls.emplace_back ('y', y, 0, 0); }
    void handleEdgeTablePixel (int x, int alpha) { calls.emplace_back ('p', x, alpha, 0); }
    void handleEdgeTablePixelFull (int x) { calls.emplace_back ('P', x, 0, 0); }
    void handleEdgeTableLine (int x, int width, int alpha) { calls.emplace_back ('l', x, width, alpha); }
    void handleEdgeTableLineFull (int x, int width) { calls.emplace_back ('L', x, width, 0); }

    std::vector<Call> calls;
};
} // namespace

// Every alpha, source byte and destination byte: the red channel runs through all three, the
// others through different mixes, and a 256-pixel run exercises the four-pixel loop.
TEST (BlendRun, MatchesPixelBlendForEveryAlphaSourceAndDestination)
{
    std::vector<juce::PixelARGB> destination (256), expected (256), actual (256);

    for (int d = 0; d < 256; ++d)
        destination[(size_t) d] = pixel (d, d, 255 - d, (d * 37) & 255);

    for (int a = 0; a < 256; ++a)
    {
        for (int s = 0; s < 256; ++s)
        {
            const auto colour = pixel (a, s, (s * 11) & 255, 255 - s);
            expected = destination;
            actual = destination;

            DirectFill::blendRunScalar (expected.data(), colour, 256);
            DirectFill::blendRun (actual.data(), colour, 256);

            for (size_t i = 0; i < 256; ++i)
                ASSERT_EQ (actual[i].getNativeARGB(), expected[i].getNativeARGB())
                    << "alpha " << a << ", source " << s << ", destination " << i;
        }
    }
}

// Short and unaligned runs, where the vector loop hands over to the scalar tail, must not touch
// pixels outside the run.
TEST (BlendRun, ShortAndUnalignedRunsStayInsideTheRun)
{
    const auto colour = pixel (0x90, 0x40, 0x70, 0x20);

    for (int offset = 0; offset < 4; ++offset)
    {
        for (int width = 0; width <= 11; ++width)
        {
            std::vector<juce::PixelARGB> expected (20, pixel (255, 200, 100, 50)), actual (expected);

            DirectFill::blendRunScalar (expected.data() + offset, colour, width);
            DirectFill::blendRun (actual.data() + offset, colour, width);

            for (size_t i = 0; i < expected.size(); ++i)
                ASSERT_EQ (actual[i].getNativeARGB(), expected[i].getNativeARGB())
                    << "offset " << offset << ", width " << width << ", pixel " << i;
        }
    }
}

// Layers over rows of many widths, short and long, at the row's ends and past a block's edge,
// each over its own rows, coloured from its own table row by row and covered at its own scales
// in its top, inner and bottom rows: every pixel must come out as blending each layer that
// covers it in turn with PixelARGB::blend, and pixels no layer covers must keep their value.
// Tall enough for runs of rows under the same layers, which are blended several rows a step,
// and short ones, which are not. Every kernel the processor has runs. The rows sit in one buffer allocated to their size, so the sanitiser sees
// any block read past the end.
TEST (BlendColumnLayers, MatchesPixelBlendOfEachLayerInTurn)
{
    juce::Random random (29);
    auto anyPixel = [&random]
    {
        const auto a = random.nextInt (256);
        auto byte = [&]
        { return random.nextInt (a + 1); };
        return pixel (a, byte(), byte(), byte());
    };

    // Transparent, full, and everything between, as coverage gives them.
    auto anyScale = [&random]
    {
        const auto pick = random.nextInt (4);
        return (juce::uint16) (pick == 0 ? 0 : pick == 1 ? DirectFill::fullScale
                                                         : random.nextInt ({ 1, 256 }));
    };

    auto anyCoverage = [&]
    { return DirectFill::Coverage { anyScale(), anyScale(), anyScale() }; };

    for (const auto width : { 1, 3, 4, 7, 8, 9, 13, 15, 16, 17, 31, 64, 100, 517, 1100, 4500 })
    {
        for (int round = 0; round < 40; ++round)
        {
            const auto numRows = random.nextInt ({ 1, 40 });
            const auto count = random.nextInt ({ 1, 20 });
            std::vector<std::vector<juce::uint32>> tables ((size_t) count);
            std::vector<DirectFill::ColumnLayer> layers ((size_t) count);

            for (int i = 0; i < count; ++i)
            {
                auto& table = tables[(size_t) i];

                // A transparent entry now and then, which the blend may skip.
                for (int e = random.nextInt ({ 1, 40 }); --e >= 0;)
                    table.push_back (random.nextInt (5) == 0 ? 0u : anyPixel().getNativeARGB());

                // Ends hug the row's edges often, where blocks must be moved back.
                const auto pick = [&]
                { return random.nextInt (4) == 0 ? (random.nextBool() ? 0 : width - 1) : random.nextInt (width); };
                const auto a = pick(), b = pick();
                const auto top = random.nextInt (numRows), bottom = random.nextInt (numRows);
                layers[(size_t) i] = { std::min (a, b), std::max (a, b), std::min (top, bottom), std::max (top, bottom),
                                       table.data(), (int) table.size() - 1, random.nextInt ({ -3000, 30000 }), random.nextInt ({ -100000, 200000 }),
                                       anyCoverage(), anyCoverage(), anyCoverage() };
            }

            std::vector<juce::PixelARGB> rows ((size_t) (width * numRows));

            for (auto& p : rows)
                p = anyPixel();

            auto expected = rows;

            for (int y = 0; y < numRows; ++y)
            {
                for (const auto& layer : layers)
                {
                    if (y < layer.top || y > layer.bottom)
                        continue;

                    const auto argb = layer.table[juce::jlimit (0, layer.maxIndex, (y * layer.scale - layer.start) >> 12)];
                    const auto colour = pixel ((int) (argb >> 24), (int) (argb >> 16) & 255, (int) (argb >> 8) & 255, (int) argb & 255);
                    const auto& coverage = y == layer.top ? layer.topRow : y == layer.bottom ? layer.bottomRow
                                                                                             : layer.innerRows;

                    for (int x = layer.left; x <= layer.right; ++x)
                    {
                        const auto scale = x == layer.left ? coverage.first : x == layer.right ? coverage.last
                                                                                               : coverage.middle;
                        auto& p = expected[(size_t) (y * width + x)];

                        if (scale >= DirectFill::fullScale)
                            p.blend (colour);
                        else
                            p.blend (colour, scale);
                    }
                }
            }

            for (const auto kernel : kernels())
            {
                auto actual = rows;
                DirectFill::takePathCounts();
                DirectFill::useKernel (kernel.kernel);
                DirectFill::blendColumnLayers (actual.data(), width * (int) sizeof (juce::PixelARGB), width, layers.data(), count);
                DirectFill::useKernel (DirectFill::Kernel::avx2);

                // The kernel asked for, and no other, did the blend.
                const auto counts = DirectFill::takePathCounts();
                ASSERT_EQ (counts[kernel.counted], 1) << kernel.name;
                ASSERT_EQ (counts[DirectFill::Path::baselineBlend] + counts[DirectFill::Path::avx2Blend], 1) << kernel.name;

                for (size_t x = 0; x < rows.size(); ++x)
                    ASSERT_EQ (actual[x].getNativeARGB(), expected[x].getNativeARGB())
                        << kernel.name << ", width " << width << ", round " << round << ", row " << x / (size_t) width
                        << ", pixel " << x % (size_t) width;
            }
        }
    }
}

TEST (IterateRectangle, MakesTheSameCallsAsTheEdgeTableOfTheRectangle)
{
    std::vector<juce::Rectangle<float>> cases {
        { 0.0f, 0.0f, 1100.0f, 520.0f },  // the whole window, on pixel edges
        { 3.25f, 8.0f, 80.5f, 384.0f },   // a glow layer of a full-velocity note
        { 10.7f, 200.3f, 14.9f, 191.7f }, // fractional on every edge
        { 5.1f, 5.1f, 0.6f, 0.6f },       // inside one pixel
        { 5.9f, 7.2f, 0.3f, 30.0f },      // a sliver inside one column
        { 2.0f, 9.6f, 40.0f, 0.3f },      // a sliver inside one row
        { 7.5f, 390.99f, 12.0f, 1.01f },  // a bar that has nearly sunk
        { 0.001f, 0.999f, 3.998f, 2.002f },
    };

    juce::Random random (17);

    for (int i = 0; i < 300; ++i)
        cases.push_back ({ random.nextFloat() * 300.0f, random.nextFloat() * 300.0f, random.nextFloat() * 60.0f + 0.01f, random.nextFloat() * 60.0f + 0.01f });

    for (const auto& area : cases)
    {
        CallRecorder fromTable, fromRectangle;
        juce::EdgeTable (area).iterate (fromTable);
        DirectFill::iterateRectangle (area, fromRectangle);

        EXPECT_EQ (fromRectangle.calls, fromTable.calls) << area.toString();
    }
}

// The direct fills write only where they can do exactly what the context would; everywhere else
// they leave the drawing to juce::Graphics.
TEST (DirectFill, DrawOnlyIntoUntransformedSoftwareArgbTargets)
{
    const juce::ColourGradient gradient (juce::Colours::red, 0.0f, 0.0f, juce::Colours::blue, 0.0f, 10.0f, false);

    struct Case
    {
        const char* name;
        juce::Image::PixelFormat format;
        juce::AffineTransform transform;
        bool drawsDirectly;
    };

    const Case cases[] {
        { "ARGB, untransformed", juce::Image::ARGB, {}, true },
        { "ARGB, moved by whole pixels", juce::Image::ARGB, juce::AffineTransform::translation (3.0f, 4.0f), true },
        { "ARGB, moved by half a pixel", juce::Image::ARGB, juce::AffineTransform::translation (0.5f, 0.0f), false },
        { "ARGB, scaled", juce::Image::ARGB, juce::AffineTransform::scale (2.0f), false },
        { "RGB", juce::Image::RGB, {}, false },
    };

    for (const auto& c : cases)
    {
        juce::Image image (c.format, 16, 16, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.addTransform (c.transform);

        // Built against another JUCE release, nothing is drawn directly anywhere.
        const auto expected = c.drawsDirectly && KEYPRISM_DIRECT_FILL;
        EXPECT_EQ (DirectFill::fillRect (g, gradient, { 1.0f, 1.0f, 5.0f, 5.0f }), expected) << c.name;
        EXPECT_EQ (DirectFill::fillPath (g, juce::Colours::green, juce::Path()), expected) << c.name;
    }
}

// What the note view keeps from frame to frame is keyed by its bars, so a bar must differ from
// another wherever the two would paint differently, and only there.
TEST (FilledRect, FillsTheSameOnlyAsAnIdenticalBar)
{
    const juce::Rectangle<float> area (10.0f, 20.0f, 14.5f, 300.0f);
    const auto glow = [&area] (juce::Colour top)
    { return gradientRect (area, juce::ColourGradient (top, 17.0f, 20.0f, juce::Colours::white, 17.0f, 320.0f, false)); };

    // Transparent at the top, red or blue, the two ends premultiply the same, but every colour
    // between them differs.
    const auto red = glow (juce::Colours::red.withAlpha (0.0f));
    const auto blue = glow (juce::Colours::blue.withAlpha (0.0f));
    ASSERT_TRUE (red.gradient == blue.gradient);
    juce::PixelARGB redTable[16], blueTable[16];
    red.gradient.createLookupTable (redTable, 16);
    blue.gradient.createLookupTable (blueTable, 16);
    ASSERT_NE (redTable[8].getNativeARGB(), blueTable[8].getNativeARGB());

    auto moved = red;
    moved.area.setX (std::nextafter (10.0f, 11.0f));
    auto longer = red;
    longer.gradient.point2.y += 1.0f;
    auto radial = red;
    radial.gradient.isRadial = true;
    auto threeColours = red;
    threeColours.gradient.addColour (0.5, juce::Colours::green);
    const auto cap = solidRect (area, juce::Colours::white.withAlpha (0.9f));
    const auto fainterCap = solidRect (area, juce::Colours::white.withAlpha (0.89f));

    const std::tuple<const char*, DirectFill::FilledRect, DirectFill::FilledRect, bool> cases[] {
        { "the same glow", red, glow (juce::Colours::red.withAlpha (0.0f)), true },
        { "another transparent colour at the top", red, blue, false },
        { "moved by the least float step", red, moved, false },
        { "a longer gradient", red, longer, false },
        { "radial", red, radial, false },
        { "a third colour", red, threeColours, false },
        { "the same cap", cap, solidRect (area, juce::Colours::white.withAlpha (0.9f)), true },
        { "a fainter cap", cap, fainterCap, false },
        { "a cap and a glow over the same area", cap, red, false },
    };

    for (const auto& [name, a, b, same] : cases)
    {
        EXPECT_EQ (a.fillsTheSameAs (b), same) << name;
        EXPECT_EQ (b.fillsTheSameAs (a), same) << name;
    }
}

// Ellipses through the canvas, from sparks' sizes to ones too tall for the small table, inside
// the image, across its edges and outside it: the same pixels as Graphics::fillEllipse.
TEST (DirectFill, CanvasFillsEllipsesAsGraphicsDoes)
{
    juce::Random random (7);
    juce::Image direct (juce::Image::ARGB, 120, 90, true, juce::SoftwareImageType());
    juce::Image plain (juce::Image::ARGB, 120, 90, true, juce::SoftwareImageType());

    {
        juce::Graphics g (direct), reference (plain);
        g.setOrigin (3, 2);
        reference.setOrigin (3, 2);
        DirectFill::Canvas canvas (g);

        for (int i = 0; i < 400; ++i)
        {
            const auto size = i % 8 == 0 ? random.nextFloat() * 100.0f + 64.0f : random.nextFloat() * 16.0f + 0.5f;
            const juce::Rectangle<float> area (random.nextFloat() * 160.0f - 40.0f, random.nextFloat() * 130.0f - 40.0f, size, size * (random.nextFloat() + 0.5f));
            const auto colour = juce::Colour ((juce::uint32) random.nextInt()).withAlpha (random.nextFloat());

            ASSERT_EQ (canvas.fillEllipse (colour, area), (bool) KEYPRISM_DIRECT_FILL);

            if (! KEYPRISM_DIRECT_FILL)
            {
                g.setColour (colour);
                g.fillEllipse (area);
            }

            reference.setColour (colour);
            reference.fillEllipse (area);
        }
    }

    EXPECT_EQ (imagetest::countDifferentPixels (direct, plain), 0);
}

// Ellipses of every size a spark takes, at many sub-pixel places, in tables as wide as their
// bounds and as a clip would cut them, and the other shapes the painter fills: the small table
// must make the same calls as JUCE's.
TEST (SmallEdgeTable, MakesTheSameCallsAsTheEdgeTableOfThePath)
{
    juce::Random random (41);
    int built = 0;

    for (int i = 0; i < 3000; ++i)
    {
        juce::Path path;
        const auto size = random.nextFloat() * 16.0f + 0.05f;
        const juce::Rectangle<float> area (random.nextFloat() * 300.0f - 20.0f, random.nextFloat() * 200.0f - 20.0f, size, size * (i % 3 == 0 ? 1.0f : random.nextFloat() * 2.0f + 0.1f));

        if (i % 7 == 0)
            path.addRoundedRectangle (area, random.nextFloat() * 4.0f);
        else
            path.addEllipse (area);

        if (i % 11 == 0)
            path.setUsingNonZeroWinding (false);

        auto bounds = path.getBounds().getSmallestIntegerContainer().expanded (1);

        // Now and then cut by a clip on any side, as a window's edge cuts a spark.
        if (i % 5 == 0)
            bounds = bounds.getIntersection (bounds.reduced (random.nextInt (3), random.nextInt (3)).translated (random.nextInt (3) - 1, random.nextInt (3) - 1));

        if (bounds.isEmpty())
            continue;

        CallRecorder fromTable, fromSmall;
        juce::EdgeTable (bounds, path, {}).iterate (fromTable);
        DirectFill::SmallEdgeTable small;

        if (! small.build (bounds, path, {}))
            continue;

        ++built;
        small.iterate (fromSmall);
        ASSERT_EQ (fromSmall.calls, fromTable.calls) << "shape " << i << ", " << area.toString() << " in " << bounds.toString();
    }

    EXPECT_GT (built, 2500);
}

// The ellipse's table is built from its outline without a path: over sizes from a speck to a
// table's full height, sub-pixel places, the translations a canvas gives and other transforms,
// and clips on any side, it must make the same calls as JUCE's table of the path, over the same
// bounds.
TEST (SmallEdgeTable, BuildsAnEllipseAsTheEdgeTableOfItsPath)
{
    juce::Random random (43);
    int built = 0;

    for (int i = 0; i < 6000; ++i)
    {
        const auto width = i % 4 == 0 ? random.nextFloat() * 60.0f + 0.01f : random.nextFloat() * 16.0f + 0.01f;
        const auto height = i % 3 == 0 ? width : random.nextFloat() * 20.0f + 0.01f;
        const juce::Rectangle<float> ellipse (random.nextFloat() * 400.0f - 50.0f, random.nextFloat() * 300.0f - 50.0f, width, height);

        const juce::AffineTransform transforms[] {
            {},
            juce::AffineTransform::translation ((float) random.nextInt (200) - 100.0f, (float) random.nextInt (200) - 100.0f),
            juce::AffineTransform::translation (random.nextFloat() * 10.0f - 5.0f, random.nextFloat() * 10.0f - 5.0f),
            juce::AffineTransform::rotation (random.nextFloat() * 3.0f).scaled (random.nextFloat() + 0.5f).translated (100.0f, 100.0f),
        };
        const auto& transform = transforms[i % 4];

        juce::Path path;
        path.addEllipse (ellipse);
        ASSERT_EQ (DirectFill::SmallEdgeTable::ellipseBounds (ellipse), path.getBounds()) << ellipse.toString();

        auto bounds = path.getBoundsTransformed (transform).getSmallestIntegerContainer().expanded (1);

        if (i % 5 == 0)
            bounds = bounds.getIntersection (bounds.reduced (random.nextInt (4), random.nextInt (4)).translated (random.nextInt (5) - 2, random.nextInt (5) - 2));

        if (bounds.isEmpty())
            continue;

        CallRecorder fromTable, fromEllipse;
        juce::EdgeTable (bounds, path, transform).iterate (fromTable);
        DirectFill::SmallEdgeTable small;

        if (! small.buildEllipse (bounds, ellipse, transform))
        {
            // Only a table too tall for the storage, or too many points in a row, is refused.
            ASSERT_FALSE (small.build (bounds, path, transform)) << "ellipse " << i << ", " << ellipse.toString();
            continue;
        }

        ++built;
        small.iterate (fromEllipse);
        ASSERT_EQ (fromEllipse.calls, fromTable.calls) << "ellipse " << i << ", " << ellipse.toString() << " in " << bounds.toString();
    }

    EXPECT_GT (built, 5000);
}

// A short bar and a tall bar of the same colours need tables of different lengths: one colour
// pair asked for at every size in one paint, and again in the next, must give JUCE's table of
// that size each time.
TEST (GradientTables, GiveJucesTableForEverySizeOfOneColourPair)
{
    SKIP_WITHOUT_DIRECT_FILLS();

    const juce::ColourGradient gradient (juce::Colour (0xc0ff8040), 0.0f, 10.0f, juce::Colour (0x20004080), 0.0f, 300.0f, false);
    DirectFill::GradientTables tables;

    for (const auto* paint : { "first paint", "next paint" })
    {
        tables.startPaint();
        std::vector<const juce::PixelARGB*> given;

        for (int size = 1; size <= 256; ++size)
            given.push_back (tables.get (gradient, size));

        for (int size = 1; size <= 256; ++size)
        {
            std::vector<juce::PixelARGB> expected ((size_t) size);
            gradient.createLookupTable (expected.data(), size);
            const auto* table = given[(size_t) size - 1];
            ASSERT_NE (table, nullptr) << paint << ", size " << size;

            for (int i = 0; i < size; ++i)
                ASSERT_EQ (table[i].getNativeARGB(), expected[(size_t) i].getNativeARGB()) << paint << ", size " << size << ", entry " << i;
        }
    }
}
