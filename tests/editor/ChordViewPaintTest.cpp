#include "EditorFixture.h"

#include <gtest/gtest.h>

#include <limits>

using imagetest::brightest;
using imagetest::brightestIn;
using imagetest::colourNear;

namespace
{
const float playheadX = 1100.0f * 0.18f;
const float pixelsPerBar = 1100.0f * 0.82f / 7.0f;

float barX (double bar, double m) { return (float) (bar - m) * pixelsPerBar + playheadX; }

class ChordViewPaint : public editortest::EditorFixture
{
protected:
    void SetUp() override
    {
        stopFrames();
        openChordView();
    }

    void showChords (std::initializer_list<std::pair<double, const char*>> chords)
    {
        for (const auto& [bar, symbol] : chords)
            h.processor.addChord (bar, symbol);

        editor.timerCallback();
    }

    /** Paints through the recording renderer and hands it back to be examined. */
    std::unique_ptr<imagetest::ImageRecordingRenderer> record()
    {
        image = juce::Image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
        auto renderer = std::make_unique<imagetest::ImageRecordingRenderer> (image);
        juce::Graphics g (*renderer);
        editor.paint (g);
        return renderer;
    }

    /** x of every bar line: one pixel wide, 16 high, white at alpha 0.12. */
    static std::vector<int> barLines (const imagetest::ImageRecordingRenderer& r)
    {
        std::vector<int> xs;

        for (const auto& s : r.rects)
            if (std::abs (s.area.getWidth() - 1.0f) < 1.0e-6f && std::abs (s.area.getHeight() - 16.0f) < 1.0e-3f && s.colour == juce::Colours::white.withAlpha (0.12f))
                xs.push_back ((int) s.area.getX());

        return xs;
    }

    static std::vector<imagetest::ImageRecordingRenderer::TextRun> textsOfHeight (const imagetest::ImageRecordingRenderer& r, float height)
    {
        std::vector<imagetest::ImageRecordingRenderer::TextRun> runs;

        for (const auto& t : r.texts)
            if (std::abs (t.fontHeight - height) < 1.0e-3f)
                runs.push_back (t);

        return runs;
    }

    juce::Image image;
};
} // namespace

TEST_F (ChordViewPaint, AtBar1TheGridShowsBars1To8)
{
    const auto r = record();
    const std::vector<int> expected { 198, (int) barX (2, 1), (int) barX (3, 1), (int) barX (4, 1), (int) barX (5, 1),
                                      (int) barX (6, 1), (int) barX (7, 1), (int) barX (8, 1) };
    EXPECT_EQ (barLines (*r), expected);
    EXPECT_EQ (expected[1], 326);
    EXPECT_EQ (expected[6], 971);
    EXPECT_NEAR (barX (8, 1), 1100.0f, 1.0e-3f);

    // Bar numbers in regular 11, one run per bar, and the position label in 10.
    const auto numbers = textsOfHeight (*r, 11.0f);
    ASSERT_EQ (numbers.size(), 8u);

    for (size_t i = 0; i < numbers.size(); ++i)
    {
        EXPECT_FALSE (numbers[i].bold);
        EXPECT_NEAR ((numbers[i].firstX + numbers[i].lastX) / 2.0f, (float) expected[i], 8.0f) << "bar " << i + 1;
        EXPECT_EQ (numbers[i].colour, juce::Colours::white.withAlpha (0.25f));
    }

    const auto label = textsOfHeight (*r, 10.0f);
    ASSERT_EQ (label.size(), 1u);
    EXPECT_EQ (label[0].colour, juce::Colours::white.withAlpha (0.3f));

    // In the picture: the timeline, the playhead line and marker, and a bar line beside empty lane.
    EXPECT_TRUE (colourNear (image.getPixelAt (600, 374), juce::Colour (0xff1a2a3a), 3));
    EXPECT_GT (brightest (image.getPixelAt (198, 356)), 110) << "playhead line, white at 0.5";
    EXPECT_LT (brightest (image.getPixelAt (198, 345)), 20) << "the playhead line ends 24 above the lane";
    EXPECT_GT (brightest (image.getPixelAt (198, 393)), 130) << "marker";
    EXPECT_GT (brightest (image.getPixelAt (326, 370)) - brightest (image.getPixelAt (330, 370)), 18) << "bar 2's line";
    EXPECT_LT (brightest (image.getPixelAt (326, 360)), 20) << "bar lines are 16 high";
}

TEST_F (ChordViewPaint, TheGridSkipsBarsFarOffTheWindowAndBarsBelow1)
{
    const struct
    {
        double m;
        int first, last;
    } cases[] = { { 4.99, 4, 12 }, { 1.5, 1, 8 }, { 0.2, 1, 7 }, { 100.0, 99, 107 } };

    for (const auto& c : cases)
    {
        h.processor.currentBar = c.m;
        const auto r = record();
        std::vector<int> expected;

        for (int i = c.first; i <= c.last; ++i)
            expected.push_back ((int) barX (i, c.m));

        EXPECT_EQ (barLines (*r), expected) << "m " << c.m;
        EXPECT_EQ (textsOfHeight (*r, 11.0f).size(), expected.size()) << "m " << c.m;
    }

    // m = 4.99: bar 3 would lie at -58.4, bar 4 is drawn at 70.4.
    EXPECT_NEAR (barX (3, 4.99), -58.4f, 0.1f);
    EXPECT_NEAR (barX (4, 4.99), 70.4f, 0.1f);
}

TEST_F (ChordViewPaint, AChordAtThePlayheadIsTallAndGlowsAFarOneIsSmallAndFaint)
{
    showChords ({ { 1.0, "C" }, { 7.5, "G" } });
    const auto r = record();

    const auto tall = textsOfHeight (*r, 92.0f);
    ASSERT_EQ (tall.size(), 1u) << "the chord at the playhead in bold 92";
    EXPECT_TRUE (tall[0].bold);
    EXPECT_EQ (tall[0].colour, juce::Colour (0.0f, 0.8f, 1.0f, 1.0f));

    const auto farX = barX (7.5, 1.0);
    const auto proximity = 1.0f - std::abs (farX - playheadX) / (1100.0f * 0.85f);
    const auto small = textsOfHeight (*r, proximity * 68.0f + 24.0f);
    ASSERT_EQ (small.size(), 1u);
    EXPECT_TRUE (small[0].bold);
    EXPECT_NEAR (small[0].fontHeight, 31.1f, 0.1f);
    EXPECT_EQ (small[0].colour, juce::Colour (0.5f, 0.8f, 1.0f, proximity * 0.75f + 0.25f));
    EXPECT_EQ (small[0].colour.getAlpha(), 84);

    // One glow only, radial, radius 1.4 x 92 around (198, laneY - 0.3 x 92).
    ASSERT_EQ (r->ellipses.size(), 1u);
    EXPECT_TRUE (r->ellipses[0].isRadial);
    const auto laneY = 520.0f * 0.72f;
    EXPECT_NEAR (r->ellipses[0].area.getCentreX(), 198.0f, 1.0e-3f);
    EXPECT_NEAR (r->ellipses[0].area.getCentreY(), laneY - 27.6f, 1.0e-3f);
    EXPECT_NEAR (r->ellipses[0].area.getWidth(), 2.0f * 128.8f, 1.0e-2f);

    // Ticks on the lane in the chord's colour at 0.7 of its opacity.
    std::vector<imagetest::ImageRecordingRenderer::Shape> ticks;

    for (const auto& s : r->rects)
        if (std::abs (s.area.getWidth() - 3.0f) < 1.0e-3f && std::abs (s.area.getHeight() - 12.0f) < 1.0e-3f)
            ticks.push_back (s);

    ASSERT_EQ (ticks.size(), 2u);
    EXPECT_NEAR (ticks[0].area.getX(), 196.5f, 1.0e-3f);
    EXPECT_NEAR (ticks[0].area.getY(), laneY - 6.0f, 1.0e-3f);
    EXPECT_NEAR (ticks[0].colour.getAlpha(), 178.5, 1.0);
    EXPECT_NEAR (ticks[1].area.getCentreX(), farX, 1.0e-3f);
    EXPECT_NEAR (ticks[1].colour.getAlpha(), (proximity * 0.75f + 0.25f) * 0.7f * 255.0f, 1.0);

    // In the picture: bright red glyphs near the playhead, dim cyan ones far right, and the glow.
    const juce::Rectangle<int> nearBox (198 - 43, 374 - 92 - 10, 86, 96);
    const auto farWidth = (int) (31.09f * 0.72f + 20.0f);
    const juce::Rectangle<int> farBox ((int) farX - farWidth / 2, 374 - 31 - 10, farWidth, 35);
    EXPECT_GT (brightestIn (image, nearBox), 220);
    EXPECT_GT (brightestIn (image, farBox), 40);
    EXPECT_LT (brightestIn (image, farBox), 110) << "far chords are drawn at about a third of full opacity";
    // The glow, beside the C's text box, against the same view without chords.
    const auto withGlow = image.getPixelAt (198 + 60, 346);
    editor.chordSnapshot.clear();
    const auto bare = paintView().getPixelAt (198 + 60, 346);
    EXPECT_GE (withGlow.getRed() - bare.getRed(), 6) << withGlow.toString() << " over " << bare.toString();
    EXPECT_GT (withGlow.getRed() - bare.getRed(), withGlow.getGreen() - bare.getGreen() + 3);
    editor.timerCallback();

    imagetest::savePicture (imagetest::paintComponent (editor), "chord-view");
}

TEST_F (ChordViewPaint, GlowOnlyAboveProximityOneHalf)
{
    // Proximity 0.52 and 0.48: x 448.8 and 486.2 pixels right of the playhead.
    const auto barAt = [] (float proximity)
    { return 1.0 + (double) ((1.0f - proximity) * 935.0f / pixelsPerBar); };
    showChords ({ { barAt (0.52f), "Am" }, { barAt (0.48f), "Dm" } });
    const auto r = record();

    ASSERT_EQ (r->ellipses.size(), 1u);
    EXPECT_NEAR (r->ellipses[0].area.getCentreX(), playheadX + 0.48f * 935.0f, 0.05f);
}

TEST_F (ChordViewPaint, ChordsBeyond200PixelsCostNothingAndLaterEntriesDrawOnTop)
{
    // Bar 9.1 lies at x = 1241.7, inside W + 200; bar 10.2 at 1383.5, beyond. Bar -0.4 at 17.6, bar -1 at -59.7.
    showChords ({ { 9.1, "E" }, { 10.2, "F" }, { -0.4, "B" }, { 3.0, "D" }, { 3.0, "A" } });
    const auto r = record();

    int ticks = 0;

    for (const auto& s : r->rects)
        if (std::abs (s.area.getWidth() - 3.0f) < 1.0e-3f && std::abs (s.area.getHeight() - 12.0f) < 1.0e-3f)
            ++ticks;

    EXPECT_EQ (ticks, 4) << "bar 10.2 is skipped, the rest drawn";

    // The two chords at bar 3 stand at one x and are drawn in list order. Text wholly outside the
    // window is clipped away before it reaches the renderer, so bar 9.1 has a tick but no glyphs.
    std::vector<imagetest::ImageRecordingRenderer::TextRun> bold;

    for (const auto& t : r->texts)
        if (t.bold)
            bold.push_back (t);

    ASSERT_EQ (bold.size(), 3u);
    ASSERT_EQ (editor.chordSnapshot.size(), 5u);

    for (size_t i = 1; i <= 2; ++i)
    {
        const auto hue = KeyprismEditor::chordRootHue (editor.chordSnapshot[i].symbol);
        const auto a = bold[1].colour.getFloatAlpha();
        EXPECT_EQ (bold[i].colour, juce::Colour (hue, 0.8f, 1.0f, a)) << "run " << i << " is " << editor.chordSnapshot[i].symbol;
    }

    EXPECT_FLOAT_EQ (bold[1].fontHeight, bold[2].fontHeight);
}

TEST_F (ChordViewPaint, WithThePanelOpenTheViewShrinksAbove330)
{
    showChords ({ { 1.0, "C" } });
    const auto closed = paintView();
    editortest::click (editor.editChordsButton);
    ASSERT_TRUE (editor.showChordEditor);
    const auto r = record();

    // The lane moves up to 0.72 x 330 = 237.6.
    EXPECT_TRUE (colourNear (image.getPixelAt (600, 237), juce::Colour (0xff1a2a3a), 3));
    EXPECT_FALSE (colourNear (image.getPixelAt (600, 374), juce::Colour (0xff1a2a3a), 8));
    EXPECT_TRUE (colourNear (closed.getPixelAt (600, 374), juce::Colour (0xff1a2a3a), 3));
    ASSERT_EQ (textsOfHeight (*r, 92.0f).size(), 1u);
    EXPECT_LT (textsOfHeight (*r, 92.0f)[0].baseline, 237.6f);

    // Above 330 the view's opaque background, below it the panel's 0xdd0e0e18.
    EXPECT_EQ (image.getPixelAt (600, 329).getAlpha(), 255);
    EXPECT_TRUE (colourNear (image.getPixelAt (600, 340), juce::Colour (0xdd0e0e18), 2)) << image.getPixelAt (600, 340).toString();
    EXPECT_TRUE (colourNear (image.getPixelAt (1000, 515), juce::Colour (0xdd0e0e18), 2));
    EXPECT_TRUE (colourNear (image.getPixelAt (600, 330), juce::Colour (0xff1a2a3a), 2)) << "the panel's top border";

    // Nothing of the view is drawn into the panel.
    EXPECT_EQ (barLines (*r).size(), 8u);

    for (const auto& s : r->rects)
    {
        if (std::abs (s.area.getWidth() - 1.0f) < 1.0e-6f && s.colour == juce::Colours::white.withAlpha (0.12f))
        {
            EXPECT_LT (s.area.getBottom(), 330.0f);
        }
    }
}

TEST_F (ChordViewPaint, ASymbolAtThePlayheadIsDrawnWhole)
{
    // The box is 0.72 of the text height per character, plus 20: wide enough for a chord symbol
    // in bold, so nothing of it is cut off at the playhead.
    for (const auto* symbol : { "G", "Am", "Cmaj7", "Dm7" })
    {
        editor.chordSnapshot = { { 1.0, symbol } };
        const auto r = record();
        const auto tall = textsOfHeight (*r, 92.0f);
        ASSERT_EQ (tall.size(), 1u) << symbol;
        EXPECT_EQ (tall[0].numGlyphs, juce::String (symbol).length()) << symbol;
    }
}

TEST (ChordTextBox, WidthFollowsTheSymbolAndNeverOverflows)
{
    const struct
    {
        int characters;
        float height;
        int width;
    } cases[] = {
        { 0, 24.0f, 20 },
        { 1, 92.0f, 86 },
        { 2, 92.0f, 152 },
        { 5, 24.0f, 106 },
        { 32000000, 92.0f, 2119680128 },
        // Past an int's range the box stops at the largest float below 2^31.
        { 33000000, 92.0f, 2147483520 },
        { std::numeric_limits<int>::max(), 92.0f, 2147483520 },
        { std::numeric_limits<int>::max(), 24.0f, 2147483520 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ChordViewPainter::chordTextBoxWidth (c.characters, c.height), c.width) << c.characters << " characters at " << c.height;
}

// However close the chords stand, no symbol's letters run into its neighbour's: the symbol near
// the playhead is as tall as the room to its neighbours lets it be, down to 11 px, below which it
// is cut to what fits.
TEST_F (ChordViewPaint, NeighbouringSymbolsNeverRunIntoEachOther)
{
    struct Case
    {
        const char* name;
        int width, height, bars; // the window and the bars the view spans
        double playhead;
        std::vector<std::pair<double, juce::String>> chords;
        bool everyChordShown; // each keeps at least one letter
    };

    const auto everyBeat = [] (double from, double to, std::initializer_list<const char*> symbols)
    {
        std::vector<std::pair<double, juce::String>> chords;
        const std::vector<const char*> names (symbols);

        for (auto bar = from; bar <= to + 1.0e-9; bar += 0.25)
            chords.push_back ({ bar, names[chords.size() % names.size()] });

        return chords;
    };

    const Case cases[] = {
        { "a chord a beat in 4/4", 1100, 520, 7, 1.0, everyBeat (1.0, 7.5, { "C", "Am7", "Dm7", "G7" }), true },
        { "a chord a beat, the playhead between two", 1100, 520, 7, 2.13, everyBeat (2.25, 8.0, { "Cmaj7", "A7", "Dm9", "G13" }), true },
        { "a chord a bar (the demo's G and Dm7)", 1100, 520, 7, 3.6, { { 4.0, "G" }, { 5.0, "Dm7" }, { 6.0, "G7" }, { 7.0, "Cmaj7" } }, true },
        { "a chord a bar, long symbols", 1100, 520, 7, 1.0, { { 1.0, "Cmaj7" }, { 2.0, "Am7b5" }, { 3.0, "Dm7" }, { 4.0, "G7sus4" }, { 5.0, "Cmaj7" } }, true },
        { "6/8, a chord each half bar", 1100, 520, 7, 1.0, { { 1.0, "Am" }, { 1.5, "Dm" }, { 2.0, "Am" }, { 2.5, "Dm" }, { 3.0, "E7" } }, true },
        { "400x300, a chord a bar", 400, 300, 7, 4.0, { { 4.0, "G" }, { 5.0, "Dm7" }, { 6.0, "G7" } }, true },
        { "two bars spanned, a chord a beat", 1100, 520, 2, 1.0, everyBeat (1.0, 2.75, { "Dm7" }), true },
        { "200x200, four bars spanned, a chord a beat", 200, 200, 4, 1.0, everyBeat (1.0, 4.5, { "Dm7" }), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        editor.setSize (c.width, c.height);
        h.processor.chordViewBars = c.bars;
        h.processor.currentBar = c.playhead;
        editor.chordSnapshot.clear();

        for (const auto& [bar, symbol] : c.chords)
            editor.chordSnapshot.push_back ({ bar, symbol });

        const auto r = record();
        std::vector<imagetest::ImageRecordingRenderer::TextRun> runs;

        for (const auto& t : r->texts)
            if (t.bold)
                runs.push_back (t);

        if (c.everyChordShown)
        {
            ASSERT_EQ (runs.size(), c.chords.size()) << "a symbol was left out";
        }

        // Each run's letters, as many as were drawn, measured in its own font.
        const auto sameSymbol = std::all_of (c.chords.begin(), c.chords.end(), [&] (const auto& e)
                                             { return e.second == c.chords.front().second; });
        ASSERT_TRUE (runs.size() == c.chords.size() || sameSymbol) << "runs cannot be matched to their chords";
        std::vector<juce::Range<float>> inks;

        for (size_t k = 0; k < runs.size(); ++k)
        {
            EXPECT_GE (runs[k].fontHeight, ChordViewPainter::minChordTextHeight) << "run " << k;
            const auto& symbol = runs.size() == c.chords.size() ? c.chords[k].second : c.chords.front().second;
            juce::GlyphArrangement glyphs;
            glyphs.addLineOfText (juce::Font (juce::FontOptions().withHeight (runs[k].fontHeight).withStyle ("Bold")), symbol.substring (0, runs[k].numGlyphs), 0.0f, 0.0f);
            const auto ink = glyphs.getBoundingBox (0, -1, false);
            inks.push_back ({ runs[k].firstX + ink.getX(), runs[k].firstX + ink.getRight() });
        }

        std::sort (inks.begin(), inks.end(), [] (auto a, auto b)
                   { return a.getStart() < b.getStart(); });

        for (size_t k = 1; k < inks.size(); ++k)
            EXPECT_LE (inks[k - 1].getEnd(), inks[k].getStart() + 0.5f)
                << "symbols " << k - 1 << " and " << k << " overlap: ink " << inks[k - 1].getStart() << " to " << inks[k - 1].getEnd()
                << " and " << inks[k].getStart() << " to " << inks[k].getEnd();
    }
}

// The context menu chooses how many bars the view spans; the grid follows.
TEST_F (ChordViewPaint, TheMenuChoosesTheBarsTheViewSpans)
{
    const auto spanTicked = [this]
    {
        juce::StringArray ticked;
        const auto menu = editor.contextMenu();

        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().isTicked && it.getItem().text.endsWith (" bars"))
                ticked.add (it.getItem().text);

        return ticked.joinIntoString (",");
    };

    EXPECT_EQ (spanTicked(), "7 bars");

    for (const auto bars : { 4, 2, 7 })
    {
        editor.chooseFromContextMenu (EditorContextMenu::chordViewSpanItem + bars);
        EXPECT_EQ (h.processor.chordViewBars.load(), bars);
        EXPECT_EQ (spanTicked(), juce::String (bars) + " bars");

        // Bar lines stand a bar apart: 0.82 of the width over the bars spanned.
        const auto lines = barLines (*record());
        ASSERT_GE (lines.size(), 2u) << bars << " bars";
        EXPECT_EQ (lines[0], (int) playheadX) << "bar 1 at the playhead";
        EXPECT_EQ (lines[1], (int) (1100.0f * 0.82f / (float) bars + playheadX)) << bars << " bars";
    }
}

// Where no symbol comes near another, the view is what it was: the golden pictures were painted
// by the view before symbols made room for their neighbours.
TEST_F (ChordViewPaint, ALoneChordAndChordsTwoBarsApartAreAsBefore)
{
    const struct
    {
        const char* golden;
        double playhead;
        std::vector<ChordEntry> chords;
    } cases[] = {
        { "chord-view-lone-chord.png", 1.0, { { 1.0, "Cmaj7" } } },
        { "chord-view-two-bars-apart.png", 2.6, { { 1.0, "C" }, { 3.0, "Am7" }, { 5.0, "Dm7" }, { 7.0, "G7" }, { 9.0, "Ab" } } },
    };

    for (const auto& c : cases)
    {
        h.processor.currentBar = c.playhead;
        editor.chordSnapshot = c.chords;
        const auto golden = juce::ImageFileFormat::loadFrom (juce::File (KEYPRISM_TEST_GOLDEN_DIR).getChildFile (c.golden));
        ASSERT_TRUE (golden.isValid()) << c.golden;
        EXPECT_EQ (imagetest::countDifferentPixels (imagetest::paintComponent (editor, juce::Image::RGB), golden), 0) << c.golden;
    }
}
