#pragma once

#include "NoteViewScenes.h"
#include "editor/rendering/DirectFillInternal.h"
#include "editor/rendering/NoteViewCache.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

// Without the direct fills the editor's painter is the reference painter, and a comparison of
// the two would prove nothing.
#define SKIP_WITHOUT_DIRECT_FILLS()                                                                                  \
    do                                                                                                               \
    {                                                                                                                \
        if (! KEYPRISM_DIRECT_FILL)                                                                                  \
        {                                                                                                            \
            GTEST_SKIP() << "the direct fills are not built for this JUCE release, so the painter is the plain one"; \
        }                                                                                                            \
    } while (false)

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

/** The vector code the fast painter can run here: AVX2 where the processor has it, and always
    the baseline, so that each is proven wherever the tests run. The one the painter runs by
    default comes first. */
inline std::vector<NamedKernel> kernels()
{
    std::vector<NamedKernel> result;

    if (DirectFill::hasAvx2Kernel())
        result.push_back ({ "AVX2", DirectFill::Kernel::avx2 });

    result.push_back ({ "baseline", DirectFill::Kernel::baseline });
    return result;
}

/** Empty when the paint counted blends by no kernel but the one asked for, else what ran. */
inline std::string otherKernelsThatRan (DirectFill::Kernel asked, const DirectFill::PathCounts& counts)
{
    std::string result;

    if (asked != DirectFill::Kernel::baseline && counts[DirectFill::Path::baselineBlend] > 0)
        result += " the baseline kernel blended " + std::to_string (counts[DirectFill::Path::baselineBlend]) + " times";

    if (asked != DirectFill::Kernel::avx2 && counts[DirectFill::Path::avx2Blend] > 0)
        result += " the AVX2 kernel blended " + std::to_string (counts[DirectFill::Path::avx2Blend]) + " times";

    return result;
}

/** One paint of the editor's own painter in the last compare, and the paths it took. */
struct Paint
{
    const char* kernel;
    bool again; // the second paint with this kernel, over what the first left in the cache
    DirectFill::PathCounts counts;

    int operator[] (DirectFill::Path path) const noexcept { return counts[path]; }
};

struct Editor
{
    explicit Editor (int width = scenes::defaultWidth, int height = scenes::defaultHeight, ColourMode mode = 0)
    {
        processor.colourMode = mode;
        editor.setSize (width, height);
    }

    /** Empty when the editor's own painter gives the reference's picture with every kernel,
        and no kernel but the one asked for blends. Each kernel paints twice, the second time
        with what the first left in the editor's cache; the held notes' bars the cache keeps are
        let go before each kernel but the first, so that every kernel draws them as well as
        copies them. The paths each paint took are left in paints. */
    std::string compare (const PaintInto& paintInto = paintWhole, juce::Image::PixelFormat format = juce::Image::ARGB)
    {
        const auto expected = paintWith (editor, true, paintInto, format);
        std::string result;
        auto first = true;
        paints.clear();
        DirectFill::takePathCounts();

        for (const auto& kernel : kernels())
        {
            DirectFill::useKernel (kernel.kernel);

            if (! std::exchange (first, false))
                NoteViewCache::of (editor).forgetHeldBars();

            for (const auto* paint : { "", " (painted again)" })
            {
                auto d = differences (paintWith (editor, false, paintInto, format), expected);
                const auto counts = DirectFill::takePathCounts();
                d += otherKernelsThatRan (kernel.kernel, counts);
                paints.push_back ({ kernel.name, *paint != 0, counts });

                if (! d.empty())
                    result += std::string (result.empty() ? "" : "; ") + kernel.name + paint + ": " + d;
            }

            DirectFill::useKernel (DirectFill::Kernel::avx2);
        }

        return result;
    }

    /** The first paint of the first kernel, then its second, then the next kernel's two. */
    std::vector<Paint> paints;

    KeyprismProcessor processor;
    KeyprismEditor editor { processor };
};

/** Where the fast paths must be taken: JUCE's software renderer of the release they reproduce,
    which draws every window on Linux, and the software images these tests paint on Windows. */
#if JUCE_LINUX || JUCE_WINDOWS
constexpr bool fastPathsMustRun = KEYPRISM_DIRECT_FILL;
#else
constexpr bool fastPathsMustRun = false;
#endif
} // namespace painter
