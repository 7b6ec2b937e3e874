#include "PainterComparison.h"

#include <gtest/gtest.h>

// The chord view painted by the editor's own painter must equal, byte for byte, the picture the
// reference painter paints: its background and the glows of the chords near the playhead are
// drawn straight into the software renderer's pixels.
namespace
{
struct ChordView : painter::Editor
{
    ChordView (int width, int height, double bar, int numChords, bool panel)
        : painter::Editor (width, height)
    {
        processor.currentBar.store (bar);
        editor.chordSnapshot = scenes::chords (numChords);
        editor.showChordView = true;
        editor.showChordEditor = panel;
    }
};
} // namespace

// Glows of every size, from the one at the playhead to the faintest beside it, cut by the
// window's edges and by the panel, at several sizes.
TEST (ChordViewPainter, MatchesTheReferenceForManyBarsSizesAndThePanel)
{
    SKIP_WITHOUT_DIRECT_FILLS();
    struct Case
    {
        int width, height;
        double bar;
        int numChords;
    };

    const Case cases[] {
        { 1100, 520, 1.0, 0 },
        { 1100, 520, 3.3, 100 },
        { 1100, 520, 1.0, 8 },
        { 1100, 520, 17.77, 60 },
        { 731, 389, 5.5, 40 },
        { 1600, 900, 2.01, 100 },
        { 400, 260, 9.25, 30 },
    };

    for (const auto& c : cases)
    {
        for (const auto panel : { false, true })
        {
            ChordView view (c.width, c.height, c.bar, c.numChords, panel);
            EXPECT_EQ (view.compare(), "") << c.width << " x " << c.height << " at bar " << c.bar << " with " << c.numChords
                                           << " chords" << (panel ? ", panel open" : "");

            // The background is filled directly, its rows blended by the kernel asked for.
            if (painter::fastPathsMustRun)
            {
                for (const auto& paint : view.paints)
                {
                    EXPECT_GT (paint[DirectFill::Path::directFill], 0) << paint.kernel;

                    const auto blend = std::string (paint.kernel) == "baseline" ? DirectFill::Path::baselineBlend : DirectFill::Path::avx2Blend;
                    EXPECT_GT (paint[blend], 0) << c.width << " x " << c.height << " at bar " << c.bar << " with " << paint.kernel;
                }
            }
        }
    }
}

// A repaint of part of the window, and one with another origin, as a window gives them.
TEST (ChordViewPainter, MatchesTheReferenceInClippedAndMovedContexts)
{
    SKIP_WITHOUT_DIRECT_FILLS();
    ChordView view (1100, 520, 3.3, 100, false);

    EXPECT_EQ (view.compare ([] (KeyprismEditor& editor, juce::Image& image)
                             {
                                 juce::Graphics g (image);
                                 g.reduceClipRegion (150, 200, 333, 251);
                                 editor.paint (g); }),
               "")
        << "clipped";

    EXPECT_EQ (view.compare ([] (KeyprismEditor& editor, juce::Image& image)
                             {
                                 juce::Graphics g (image);
                                 g.setOrigin ({ 29, 13 });
                                 editor.paint (g); }),
               "")
        << "moved";
}
