#pragma once

#include "NoteViewScenes.h"
#include "editor/rendering/DirectFillInternal.h"
#include "editor/rendering/NoteViewCache.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

/** What the painter tests share: an editor painted by its own painter and by the reference
    painter (plain juce::Graphics calls) into the same kind of context, and where the two
    pictures differ. */
namespace painter
{
using PaintInto = std::function<void (KeyprismEditor&, juce::Image&)>;

/** Paints the editor into image the plain way: the editor's paint into the whole image. */
inline void paintWhole (KeyprismEditor& editor, juce::Image& image)
{
    juce::Graphics g (image);
    editor.paint (g);
}

inline juce::Image paintWith (KeyprismEditor& editor, bool reference, const PaintInto& paintInto,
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
inline std::string differences (const juce::Image& actual, const juce::Image& expected)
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

struct NamedKernel
{
    const char* name;
    DirectFill::Kernel kernel;
};

/** The vector code the fast painter can run here: AVX-512 and AVX2 where the processor has
    them, and always the baseline, so that each is proven wherever the tests run. The one the
    painter runs by default comes first. */
inline std::vector<NamedKernel> kernels()
{
    std::vector<NamedKernel> result;

    if (DirectFill::hasAvx512Kernel())
        result.push_back ({ "AVX-512", DirectFill::Kernel::fastest });

    if (DirectFill::hasAvx2Kernel())
        result.push_back ({ "AVX2", DirectFill::Kernel::avx2 });

    result.push_back ({ "baseline", DirectFill::Kernel::baseline });
    return result;
}

struct Editor
{
    explicit Editor (int width = scenes::defaultWidth, int height = scenes::defaultHeight, ColourMode mode = 0)
    {
        processor.colourMode = mode;
        editor.setSize (width, height);
    }

    /** Empty when the editor's own painter gives the reference's picture with every kernel.
        Each kernel paints twice, the second time with what the first left in the editor's
        cache; the held notes' bars the cache keeps are let go before each kernel but the
        first, so that every kernel draws them as well as copies them. */
    std::string compare (const PaintInto& paintInto = paintWhole, juce::Image::PixelFormat format = juce::Image::ARGB)
    {
        const auto expected = paintWith (editor, true, paintInto, format);
        std::string result;
        auto first = true;

        for (const auto& kernel : kernels())
        {
            DirectFill::useKernel (kernel.kernel);

            if (! std::exchange (first, false))
                NoteViewCache::of (editor).forgetHeldBars();

            for (const auto* paint : { "", " (painted again)" })
                if (const auto d = differences (paintWith (editor, false, paintInto, format), expected); ! d.empty())
                    result += std::string (result.empty() ? "" : "; ") + kernel.name + paint + ": " + d;

            DirectFill::useKernel (DirectFill::Kernel::fastest);
        }

        return result;
    }

    KeyprismProcessor processor;
    KeyprismEditor editor { processor };
};
} // namespace painter
