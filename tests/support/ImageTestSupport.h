/*
 * Lets tests judge drawing in two ways: as pixels and as drawing calls. For pixels, a component or
 * function is painted into an off-screen image, which the colour helpers then measure; brightestIn
 * builds on brightest, and countDifferentPixels on colourNear. For calls, the recorder is handed
 * to drawing code as its graphics context, notes selected shapes and text runs, and forwards each
 * call so the image is still drawn. It keeps its own stack of fills, which has to move in step
 * with saveState and restoreState, because each record takes its colour from the top of that
 * stack.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#ifndef KEYPRISM_TEST_PICTURES_DIR
#define KEYPRISM_TEST_PICTURES_DIR "test-pictures"
#endif

namespace imagetest
{
/** Paints the component and its visible children into a fresh, transparent image of its size;
    in RGB, over black, for a picture that a PNG file keeps to the bit. */
inline juce::Image paintComponent (juce::Component& component, juce::Image::PixelFormat format = juce::Image::ARGB)
{
    // The software image type keeps the pixels in ordinary memory, whatever image type the
    // platform prefers.
    juce::Image image (format, component.getWidth(), component.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    // The true makes JUCE ignore this component's own alpha, so a half-transparent component is
    // painted at full strength; its children keep their alpha.
    component.paintEntireComponent (g, true);
    return image;
}

/** Runs a drawing function into a fresh, transparent image. */
template <typename DrawFunction>
juce::Image draw (int width, int height, DrawFunction&& drawFunction)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    // The function has finished when draw returns, so it may capture the caller's locals by
    // reference.
    drawFunction (g);
    return image;
}

/** Writes the picture for a person to look at after the run; the tests never read it back. */
inline void savePicture (const juce::Image& image, const juce::String& name)
{
    // A relative directory is resolved against the working directory of the test run; getChildFile
    // takes an absolute path as it is.
    const juce::File dir (juce::File::getCurrentWorkingDirectory().getChildFile (KEYPRISM_TEST_PICTURES_DIR));
    dir.createDirectory();
    auto file = dir.getChildFile (name + ".png");
    // FileOutputStream appends to a file that exists, so without this the new PNG would land
    // behind the bytes of the last run's.
    file.deleteFile();

    juce::FileOutputStream out (file);
    // A failed ASSERT returns from this function only, which is why it must be void; the calling
    // test carries on with the failure recorded.
    ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
    juce::PNGImageFormat png;
    ASSERT_TRUE (png.writeImageToStream (image, out)) << file.getFullPathName();
}

/** Every channel, alpha included, within tolerance of the expected colour. */
inline ::testing::AssertionResult colourNear (juce::Colour actual, juce::Colour expected, int tolerance)
{
    // The limit is inclusive and each channel is judged alone: with tolerance 2, 100 against 102
    // passes and 100 against 103 fails, and differences in several channels do not add up.
    const auto near = [tolerance] (int a, int b)
    { return std::abs (a - b) <= tolerance; };

    if (near (actual.getRed(), expected.getRed()) && near (actual.getGreen(), expected.getGreen()) && near (actual.getBlue(), expected.getBlue()) && near (actual.getAlpha(), expected.getAlpha()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "colour " << actual.toString() << " is not within " << tolerance
                                         << " of " << expected.toString();
}

// Alpha is left out, so a faint pixel can still count as bright.
inline int brightest (juce::Colour c) { return juce::jmax (c.getRed(), c.getGreen(), c.getBlue()); }

/** The highest channel value of any pixel in the area (clipped to the image). */
inline int brightestIn (const juce::Image& image, juce::Rectangle<int> area)
{
    // An area wholly outside the image becomes empty, the loops do not run and the result is 0,
    // the same as for black.
    area = area.getIntersection (image.getBounds());
    int best = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            best = juce::jmax (best, brightest (image.getPixelAt (x, y)));

    return best;
}

/** Number of pixels whose channels differ by more than tolerance. */
inline int countDifferentPixels (const juce::Image& a, const juce::Image& b, int tolerance = 0)
{
    // Images of different size have no pixel-by-pixel match, so all of a counts as different: a
    // 200 by 100 image gives 20000, whatever the size of b.
    if (a.getBounds() != b.getBounds())
        return a.getWidth() * a.getHeight();

    int count = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (! colourNear (a.getPixelAt (x, y), b.getPixelAt (x, y), tolerance))
                ++count;

    return count;
}

/** Draws through JUCE's software renderer into an image and remembers the rectangles, rounded
    rectangles, ellipses and text runs that reach it, with the colour of each. It wraps the renderer rather than deriving from
    it, so that nothing can recognise it as the software renderer and draw around it. */
class ImageRecordingRenderer final : public juce::LowLevelGraphicsContext
{
public:
    // One filled shape, in the coordinates of the call. Origins and transforms set on the context
    // are not added, so a rectangle at (0, 0) in a child that sits at (50, 20) is recorded at (0,
    // 0).
    struct Shape
    {
        juce::Rectangle<float> area;
        juce::Colour colour; // transparent black when the fill is a gradient
        bool isGradient = false;
        bool isRadial = false;
    };

    // One drawGlyphs call, which need not be a whole string, since text may reach the renderer in
    // several runs.
    struct TextRun
    {
        float fontHeight = 0.0f;
        bool bold = false;
        int numGlyphs = 0;
        float firstX = 0.0f;
        // Where the last glyph starts, not the right edge of the text.
        float lastX = 0.0f;
        float baseline = 0.0f;
        juce::Colour colour;
    };

    // A juce::Image is a handle to shared pixels, so the drawing lands in the image the caller
    // passed.
    explicit ImageRecordingRenderer (const juce::Image& image)
        : inner (image)
    {
    }

    // Each list is in drawing order, but the order between lists is not kept. Entries are added
    // before clipping, so a shape that the clip region hides is listed too, and they stay until
    // the caller clears them.
    std::vector<Shape> rects, ellipses, roundedRects;
    std::vector<TextRun> texts;

    bool isVectorDevice() const override { return inner.isVectorDevice(); }
    void setOrigin (juce::Point<int> o) override { inner.setOrigin (o); }
    void addTransform (const juce::AffineTransform& t) override { inner.addTransform (t); }
    float getPhysicalPixelScaleFactor() const override { return inner.getPhysicalPixelScaleFactor(); }
    bool clipToRectangle (const juce::Rectangle<int>& r) override { return inner.clipToRectangle (r); }
    bool clipToRectangleList (const juce::RectangleList<int>& r) override { return inner.clipToRectangleList (r); }
    void excludeClipRectangle (const juce::Rectangle<int>& r) override { inner.excludeClipRectangle (r); }
    void clipToPath (const juce::Path& p, const juce::AffineTransform& t) override { inner.clipToPath (p, t); }
    void clipToImageAlpha (const juce::Image& i, const juce::AffineTransform& t) override { inner.clipToImageAlpha (i, t); }
    bool clipRegionIntersects (const juce::Rectangle<int>& r) override { return inner.clipRegionIntersects (r); }
    juce::Rectangle<int> getClipBounds() const override { return inner.getClipBounds(); }
    bool isClipEmpty() const override { return inner.isClipEmpty(); }

    void saveState() override
    {
        // The copy lets setFill change the top entry alone: after red, save, blue, restore, the
        // top is red again, as in the wrapped renderer.
        fills.push_back (fills.back());
        inner.saveState();
    }

    void restoreState() override
    {
        // The last entry stays even on an unmatched restore, because setFill and the recording
        // methods call fills.back() without a check.
        if (fills.size() > 1)
            fills.pop_back();

        inner.restoreState();
    }

    void beginTransparencyLayer (float opacity) override { inner.beginTransparencyLayer (opacity); }
    void endTransparencyLayer() override { inner.endTransparencyLayer(); }

    void setFill (const juce::FillType& fill) override
    {
        fills.back() = fill;
        inner.setFill (fill);
    }

    void setOpacity (float opacity) override { inner.setOpacity (opacity); }
    void setInterpolationQuality (juce::Graphics::ResamplingQuality q) override { inner.setInterpolationQuality (q); }
    void fillAll() override { inner.fillAll(); }
    // Passed on without a record: rects holds only what comes through the float overload below.
    void fillRect (const juce::Rectangle<int>& r, bool replace) override { inner.fillRect (r, replace); }

    void fillRect (const juce::Rectangle<float>& r) override
    {
        rects.push_back (shape (r));
        inner.fillRect (r);
    }

    void fillRectList (const juce::RectangleList<float>& list) override { inner.fillRectList (list); }
    void fillPath (const juce::Path& p, const juce::AffineTransform& t) override { inner.fillPath (p, t); }
    void drawRect (const juce::Rectangle<float>& r, float thickness) override { inner.drawRect (r, thickness); }
    void strokePath (const juce::Path& p, const juce::PathStrokeType& s, const juce::AffineTransform& t) override { inner.strokePath (p, s, t); }
    void drawImage (const juce::Image& i, const juce::AffineTransform& t) override { inner.drawImage (i, t); }
    void drawLine (const juce::Line<float>& l) override { inner.drawLine (l); }
    void drawLineWithThickness (const juce::Line<float>& l, float thickness) override { inner.drawLineWithThickness (l, thickness); }
    void setFont (const juce::Font& f) override { inner.setFont (f); }
    const juce::Font& getFont() override { return inner.getFont(); }

    void drawGlyphs (juce::Span<const uint16_t> glyphs, juce::Span<const juce::Point<float>> positions,
                     const juce::AffineTransform& t) override
    {
        // front() and back() need at least one position; an empty run is still forwarded but
        // leaves no record.
        if (! positions.empty())
        {
            TextRun run;
            run.fontHeight = inner.getFont().getHeight();
            run.bold = inner.getFont().isBold();
            run.numGlyphs = (int) glyphs.size();
            // Positions are relative to the run until t places them: a first glyph at (10, 0)
            // under a shift of (5, 20) gives firstX 15 and baseline 20.
            run.firstX = positions.front().transformedBy (t).x;
            run.lastX = positions.back().transformedBy (t).x;
            run.baseline = positions.front().transformedBy (t).y;
            // A run has no gradient flag, so this colour describes the text only under a solid
            // fill.
            run.colour = fills.back().colour;
            texts.push_back (run);
        }

        inner.drawGlyphs (glyphs, positions, t);
    }

    void drawRoundedRectangle (const juce::Rectangle<float>& r, float corner, float thickness) override { inner.drawRoundedRectangle (r, corner, thickness); }
    void fillRoundedRectangle (const juce::Rectangle<float>& r, float corner) override
    {
        roundedRects.push_back (shape (r));
        inner.fillRoundedRectangle (r, corner);
    }

    void drawEllipse (const juce::Rectangle<float>& r, float thickness) override { inner.drawEllipse (r, thickness); }

    void fillEllipse (const juce::Rectangle<float>& r) override
    {
        // The area is the bounding box: a circle of diameter 10 around (50, 50) is recorded as x
        // 45, y 45, 10 by 10.
        ellipses.push_back (shape (r));
        inner.fillEllipse (r);
    }

    uint64_t getFrameId() const override { return inner.getFrameId(); }

private:
    Shape shape (juce::Rectangle<float> r) const
    {
        // The gradient pointer is set only for a gradient fill, so isGradient() has to be tested
        // before isRadial is read. An image fill gives transparent black with both flags false.
        const auto& fill = fills.back();
        return { r, fill.isColour() ? fill.colour : juce::Colour(), fill.isGradient(),
                 fill.isGradient() && fill.gradient->isRadial };
    }

    juce::LowLevelGraphicsSoftwareRenderer inner;
    // Starts with JUCE's default fill, opaque black, so a shape drawn before any setFill has a
    // colour to record.
    std::vector<juce::FillType> fills { juce::FillType() };
};
} // namespace imagetest
