#include "editor/rendering/DirectFillInternal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
juce::PixelARGB pixel (int a, int r, int g, int b)
{
    return juce::PixelARGB ((juce::uint8) a, (juce::uint8) r, (juce::uint8) g, (juce::uint8) b);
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
// over one row and over several with colours that change from row to row: every pixel must come
// out as blending each layer in turn with PixelARGB::blend, and pixels no layer covers must keep
// their value. Both the dispatching version and the baseline one run. The rows sit in one
// buffer allocated to their size, so the sanitiser sees any block read past the end.
TEST (BlendLayerRows, MatchesPixelBlendOfEachLayerInTurn)
{
    juce::Random random (29);
    auto anyPixel = [&random]
    {
        const auto a = random.nextInt (256);
        auto byte = [&]
        { return random.nextInt (a + 1); };
        return pixel (a, byte(), byte(), byte());
    };

    using Blend = void (*) (juce::PixelARGB*, int, int, int, const DirectFill::Layer*, int) noexcept;
    const std::pair<const char*, Blend> versions[] { { "dispatching", &DirectFill::blendLayerRows },
                                                     { "baseline", &DirectFill::blendLayerRowsBaseline } };

    for (const auto width : { 1, 3, 4, 7, 8, 9, 13, 31, 64, 100, 517, 1100 })
    {
        for (int round = 0; round < 60; ++round)
        {
            const auto numRows = random.nextInt ({ 1, 5 });
            const auto count = random.nextInt ({ 1, 12 });
            std::vector<DirectFill::Layer> layers ((size_t) (numRows * count));

            for (int i = 0; i < count; ++i)
            {
                // Ends hug the row's edges often, where blocks must be moved back.
                const auto pick = [&]
                { return random.nextInt (4) == 0 ? (random.nextBool() ? 0 : width - 1) : random.nextInt (width); };
                const auto a = pick(), b = pick();

                for (int r = 0; r < numRows; ++r)
                    layers[(size_t) (r * count + i)] = { std::min (a, b), std::max (a, b), anyPixel().getNativeARGB(),
                                                         anyPixel().getNativeARGB(), anyPixel().getNativeARGB() };
            }

            std::vector<juce::PixelARGB> rows ((size_t) (width * numRows));

            for (auto& p : rows)
                p = anyPixel();

            auto expected = rows;

            for (int r = 0; r < numRows; ++r)
            {
                for (int i = 0; i < count; ++i)
                {
                    const auto& layer = layers[(size_t) (r * count + i)];

                    for (int x = layer.left; x <= layer.right; ++x)
                    {
                        const auto source = x == layer.left ? layer.first : x == layer.right ? layer.last
                                                                                             : layer.middle;
                        expected[(size_t) (r * width + x)].blend (pixel ((int) (source >> 24), (int) (source >> 16) & 255,
                                                                         (int) (source >> 8) & 255, (int) source & 255));
                    }
                }
            }

            for (const auto& [name, blend] : versions)
            {
                auto actual = rows;
                blend (actual.data(), width * (int) sizeof (juce::PixelARGB), numRows, width, layers.data(), count);

                for (size_t x = 0; x < rows.size(); ++x)
                    ASSERT_EQ (actual[x].getNativeARGB(), expected[x].getNativeARGB())
                        << name << ", width " << width << ", round " << round << ", row " << x / (size_t) width
                        << ", pixel " << x % (size_t) width;
            }
        }
    }
}

// The colour PixelARGB::blend (colour, coverage) blends, checked through blend itself.
TEST (BlendLayerRows, CoverageScalesTheColourAsBlendWithExtraAlphaDoes)
{
    juce::Random random (31);

    for (int i = 0; i < 20000; ++i)
    {
        const auto a = random.nextInt (256);
        const auto colour = pixel (a, random.nextInt (a + 1), random.nextInt (a + 1), random.nextInt (a + 1));
        const auto dest = pixel (random.nextInt (256), random.nextInt (256), random.nextInt (256), random.nextInt (256));
        const auto coverage = random.nextInt ({ -2, 300 });

        auto expected = dest;

        if (coverage >= 255)
            expected.blend (colour);
        else if (coverage > 0)
            expected.blend (colour, (juce::uint32) coverage);

        auto actual = dest;
        actual.blend (DirectFill::withCoverage (colour, coverage));

        ASSERT_EQ (actual.getNativeARGB(), expected.getNativeARGB()) << "coverage " << coverage;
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
        EXPECT_EQ (DirectFill::edgeTableBounds (area), juce::EdgeTable (area).getMaximumBounds()) << area.toString();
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

        EXPECT_EQ (DirectFill::fillRect (g, gradient, { 1.0f, 1.0f, 5.0f, 5.0f }), c.drawsDirectly) << c.name;
        EXPECT_EQ (DirectFill::fillPath (g, juce::Colours::green, juce::Path()), c.drawsDirectly) << c.name;
    }
}
