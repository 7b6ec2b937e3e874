/*
 * Compares the chord list panel, pixel by pixel, with a reference that the fixture paints from its
 * own colours, fonts and distances. The reference takes its chords from the processor, so the list
 * must be filled before it is drawn. A difference of zero proves the match, and references with a
 * deliberately wrong text must differ, which proves that the count notices such small changes.
 * Further checks read single pixels at fixed places, which hold for a window 520 pixels high with
 * the panel's top at 330.
 */
#include "EditorFixture.h"

#include <gtest/gtest.h>

using imagetest::colourNear;

namespace
{
// The three escaped bytes are one character in UTF-8. The blank after \x94 also ends the escape: a
// letter from a to f there would be read as another hex digit.
const char* const emDashHint = "No chords yet \xe2\x80\x94 add one above";

class ChordListPaint : public editortest::EditorFixture
{
protected:
    void SetUp() override
    {
        stopFrames();
        openChordPanel();
    }

    /** The chord view, then the panel painted here step by step, with the hint given. */
    juce::Image referencePanel (const juce::String& hint, const juce::String& rowGap = "   ")
    {
        return imagetest::draw (editor.getWidth(), editor.getHeight(), [&] (juce::Graphics& g)
                                {
            // The view comes from the editor's own code, so a difference can only come from the
            // panel. It must be drawn first, because the panel's fill is translucent (alpha 0xdd)
            // and lets it show through.
            editor.drawChordView (g);

            const auto w = (float) editor.getWidth();
            const auto panelTop = (float) editor.getHeight() - 190.0f;
            const auto t = (int) panelTop;

            g.setColour (juce::Colour (0xdd0e0e18));
            g.fillRect (juce::Rectangle<float> (0.0f, panelTop, w, 190.0f));
            g.setColour (juce::Colour (0xff1a2a3a));
            g.drawHorizontalLine (t, 0.0f, w);
            g.setFont (juce::Font (juce::FontOptions().withHeight (11.0f).withStyle ("Bold")));
            g.setColour (juce::Colours::white.withAlpha (0.4f));
            g.drawText ("CHORD LIST", juce::Rectangle<float> (10.0f, (float) t + 5.0f, 120.0f, 16.0f), juce::Justification::left, true);

            const auto chords = editortest::chordsOf (h.processor);
            // With the panel's top at 330 the rows start at 392, the figure the pixel checks below
            // use.
            const auto firstRowTop = t + ChordListPanel::rowsTop;
            g.setFont (juce::Font (juce::FontOptions().withHeight (13.0f)));

            for (size_t i = 0; i < chords.size(); ++i)
            {
                const auto rowTop = (float) firstRowTop + 24.0f * (float) i;

                if (i % 2 == 0)
                {
                    g.setColour (juce::Colours::white.withAlpha (0.03f));
                    g.fillRect (juce::Rectangle<float> (0.0f, rowTop, w, 24.0f));
                }

                g.setColour (juce::Colour (KeyprismEditor::chordRootHue (chords[i].symbol), 0.7f, 1.0f, 0.9f));
                // One decimal is always shown, so bar 1 with C reads "Bar 1.0   C".
                g.drawText ("Bar " + juce::String (chords[i].bar, 1) + rowGap + chords[i].symbol,
                            juce::Rectangle<float> (12.0f, rowTop + 4.0f, 300.0f, 16.0f), juce::Justification::left, true);
            }

            if (chords.empty())
            {
                g.setColour (juce::Colours::white.withAlpha (0.2f));
                g.setFont (juce::Font (juce::FontOptions().withHeight (12.0f)));
                g.drawText (hint, juce::Rectangle<float> (8.0f, (float) firstRowTop, 300.0f, 20.0f), juce::Justification::left, true);
            } });
    }
};
} // namespace

TEST_F (ChordListPaint, AnEmptyListShowsTheHintWithATrueEmDash)
{
    const auto actual = paintView();
    const auto emDash = juce::String (juce::CharPointer_UTF8 (emDashHint));
    // 14 characters, the dash, then 14 more make 29. Taken byte by byte the text would have 31, as
    // the dash fills three bytes.
    ASSERT_EQ (emDash.length(), 29);
    ASSERT_EQ (emDash[14], (juce::juce_wchar) 0x2014);

    EXPECT_EQ (imagetest::countDifferentPixels (actual, referencePanel (emDash)), 0);

    // The comparison tells the em dash from a hyphen and from its UTF-8 bytes read as Latin-1.
    EXPECT_GT (imagetest::countDifferentPixels (actual, referencePanel ("No chords yet - add one above")), 5);
    // Each of the dash's bytes E2, 80 and 94 stands here as a character of its own, encoded in two
    // bytes.
    const auto misread = juce::String (juce::CharPointer_UTF8 ("No chords yet \xc3\xa2\xc2\x80\xc2\x94 add one above"));
    EXPECT_GT (imagetest::countDifferentPixels (actual, referencePanel (misread)), 5);

    // The hint is really there: white at alpha 0.2 (51) over the panel.
    EXPECT_GT (imagetest::brightestIn (actual, { 8, 392, 300, 20 }), 35);

    imagetest::savePicture (imagetest::paintComponent (editor), "chord-view-panel-empty");
}

TEST_F (ChordListPaint, RowsStripesAndRootColours)
{
    // The bars ascend, so row i shows pair i and the row numbers below can be matched to symbols.
    for (const auto& [bar, symbol] : { std::pair { 1.0, "C" }, std::pair { 2.5, "G7" }, std::pair { 3.0, "F#m" }, std::pair { 5.0, "Am7" },
                                       std::pair { 6.0, "Bb" } })
    {
        editor.chordInput.setText (symbol);
        editor.barInput.setText (juce::String (bar));
        editortest::click (editor.addButton);
    }

    // An assertion that stops the test, since the checks below index rows and buttons up to the
    // fifth.
    ASSERT_EQ (editortest::chordsOf (h.processor).size(), 5u);
    // The frames are stopped, so one is run by hand before the panel is painted.
    editor.timerCallback();
    const auto actual = paintView();

    EXPECT_EQ (imagetest::countDifferentPixels (actual, referencePanel ({})), 0);
    EXPECT_GT (imagetest::countDifferentPixels (actual, referencePanel ({}, "  ")), 5) << "three blanks between bar and symbol";

    // Stripes behind rows 0, 2 and 4 (white at 0.03), none behind rows 1 and 3.
    const auto plain = actual.getPixelAt (600, 340);

    for (int row = 0; row < 5; ++row)
    {
        const auto c = actual.getPixelAt (600, 392 + 24 * row + 12);

        if (row % 2 == 0)
        {
            // White at 0.03 lifts a blue of 24 by about 7, so a threshold of 3 leaves room for
            // rounding.
            EXPECT_GE (c.getBlue() - plain.getBlue(), 3) << "row " << row << " " << c.toString();
        }
        else
        {
            EXPECT_TRUE (colourNear (c, plain, 1)) << "row " << row;
        }
    }

    // Row text in the root's colour: row 0 (C) red, row 1 (G7) cyan.
    const auto reddest = [&] (int row)
    {
        juce::Colour best;

        for (int y = 396 + 24 * row; y < 412 + 24 * row; ++y)
            for (int x = 12; x < 120; ++x)
                if (imagetest::brightest (actual.getPixelAt (x, y)) > imagetest::brightest (best))
                    best = actual.getPixelAt (x, y);

        return best;
    };
    // At saturation 0.7 and full brightness the weakest channel is about 76 against 255, so a gap
    // of 60 is passed even by a partly blended pixel.
    EXPECT_GT (reddest (0).getRed(), reddest (0).getGreen() + 60) << reddest (0).toString();
    EXPECT_GT (reddest (1).getGreen(), reddest (1).getRed() + 60) << reddest (1).toString();

    const auto withButtons = imagetest::paintComponent (editor);
    imagetest::savePicture (withButtons, "chord-view-panel");

    // Del buttons sit beside their rows; the fifth ends 10 pixels above the window's bottom edge.
    EXPECT_EQ (editor.deleteButtons[4]->getBounds(), juce::Rectangle<int> (1032, 330 + 64 + 96, 50, 20));
    // Del 0 covers y from 394 to 413, so this point is inside it. The earlier picture, from
    // paintView, serves as the one without buttons.
    EXPECT_FALSE (colourNear (withButtons.getPixelAt (1050, 404), actual.getPixelAt (1050, 404), 6)) << "Del 0 is painted";
}
