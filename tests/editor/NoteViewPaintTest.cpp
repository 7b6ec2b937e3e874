#include "EditorTestSupport.h"
#include "ImageTestSupport.h"

#include <gtest/gtest.h>

using editortest::makeSlot;
using imagetest::brightest;
using imagetest::brightestIn;
using imagetest::colourNear;

namespace
{
const juce::Colour background { 0xff0a0a14 };

class NoteViewPaint : public ::testing::Test
{
protected:
    editortest::EditorHarness h;
    KeyprismEditor& editor = *h.editor;

    void SetUp() override { editor.stopTimer(); }

    float centre (int note) const { return KeyprismEditor::keyCentreX (note, 12.0f, (float) editor.getWidth() - 24.0f); }
    int column (int note) const { return (int) centre (note); }

    /** What the editor's own paint draws, without the child controls. */
    juce::Image paintView()
    {
        return imagetest::draw (editor.getWidth(), editor.getHeight(), [this] (juce::Graphics& g)
                                { editor.paint (g); });
    }

    /** The note view without its labels, for probes where a loud note's name, held inside the
        window, lies over the top of its bar. */
    juce::Image paintWithoutLabels()
    {
        return imagetest::draw (editor.getWidth(), editor.getHeight(), [this] (juce::Graphics& g)
                                {
            editor.drawBackground (g);
            editor.drawNoteBars (g);
            editor.drawKeyboard (g); });
    }

    /** Notes played through the processor and copied by one frame; the sparks of that frame are dropped. */
    void playAndTick (std::initializer_list<std::pair<int, int>> notesAndVelocities)
    {
        for (const auto& [note, velocity] : notesAndVelocities)
            editortest::pressNote (h.processor, note, velocity);

        editor.timerCallback();
        editor.particles.clear();
    }
};

bool isBackgroundLike (juce::Colour c) { return brightest (c) < 26; }
} // namespace

TEST_F (NoteViewPaint, AnEmptyViewShowsBackgroundScanLinesOctaveLinesAndTheUnlitKeyboard)
{
    editor.timerCallback();
    const auto image = paintView();

    EXPECT_TRUE (colourNear (image.getPixelAt (600, 7), background, 2));
    EXPECT_TRUE (colourNear (image.getPixelAt (600, 519), juce::Colour (0xff050508), 2)) << "gap below the keys";

    // Scan lines every 6 pixels, white at alpha 0.015 (byte 4).
    for (const auto y : { 6, 120, 396 })
    {
        const auto diff = image.getPixelAt (600, y).getGreen() - image.getPixelAt (600, y + 1).getGreen();
        EXPECT_GE (diff, 2) << "scan line at " << y;
        EXPECT_LE (diff, 6) << "scan line at " << y;
    }

    // An octave line over each of the eight Cs, white at alpha 0.04 (byte 10), from the note area to the keys.
    for (int note = 24; note <= 108; note += 12)
    {
        const auto x = column (note);
        const auto lift = image.getPixelAt (x, 100).getGreen() - image.getPixelAt (x + 3, 100).getGreen();
        EXPECT_GE (lift, 7) << "octave line of note " << note;
        EXPECT_LE (lift, 13) << "octave line of note " << note;
        EXPECT_GT (image.getPixelAt (x, 399).getGreen(), image.getPixelAt (x + 3, 399).getGreen()) << "note " << note;
    }

    EXPECT_EQ (image.getPixelAt (column (62), 100), image.getPixelAt (column (62) + 3, 100)) << "no line over a D";

    // Unlit keys: white from 0xe8e8e8 to 0xbbbbbb, black from 0x2a2a2a to 0x111111.
    EXPECT_TRUE (colourNear (image.getPixelAt (column (62), 412), juce::Colour (0xffe8e8e8).interpolatedWith (juce::Colour (0xffbbbbbb), 10.0f / 116.0f), 3));
    EXPECT_TRUE (colourNear (image.getPixelAt (column (62), 510), juce::Colour (0xffe8e8e8).interpolatedWith (juce::Colour (0xffbbbbbb), 108.0f / 116.0f), 3));
    EXPECT_TRUE (colourNear (image.getPixelAt (column (63), 410), juce::Colour (0xff2a2a2a).interpolatedWith (juce::Colour (0xff111111), 8.0f / 71.92f), 3));
    EXPECT_TRUE (colourNear (image.getPixelAt (column (63), 470), juce::Colour (0xff2a2a2a).interpolatedWith (juce::Colour (0xff111111), 68.0f / 71.92f), 3));

    // The black key ends at H - 118 + 71.92: below it the white key shows. (The black key's own
    // centre column is the 2-pixel gap between two white keys.)
    EXPECT_LT (brightest (image.getPixelAt (column (63) + 4, 472)), 60);
    EXPECT_GT (brightest (image.getPixelAt (column (63) + 4, 476)), 150);
    EXPECT_LT (brightest (image.getPixelAt (column (63), 490)), 60) << "gap between white keys";
    EXPECT_TRUE (isBackgroundLike (image.getPixelAt (column (62), 398))) << "the band between notes and keys";
}

TEST_F (NoteViewPaint, BlackKeysHang71Point92PixelsFromTheKeyboardsTopEdge)
{
    // 0.62 of the 116-pixel keyboard: a black key of 72 would end 0.08 of a pixel lower.
    for (const auto height : { 520, 400 })
    {
        editor.setSize (1100, height);
        juce::Image image (juce::Image::ARGB, 1100, height, true, juce::SoftwareImageType());
        imagetest::ImageRecordingRenderer renderer (image);
        {
            juce::Graphics g (renderer);
            editor.drawKeyboard (g);
        }

        ASSERT_EQ (renderer.roundedRects.size(), 88u) << "52 white keys, then 36 black";
        const auto top = (float) height - 118.0f;

        for (size_t i = 0; i < 88; ++i)
        {
            const auto& key = renderer.roundedRects[i].area;
            EXPECT_FLOAT_EQ (key.getY(), top) << "key " << i << " at height " << height;
            EXPECT_NEAR (key.getBottom(), top + (i < 52 ? 116.0f : 71.92f), 1.0e-4f) << "key " << i << " at height " << height;
        }
    }
}

TEST_F (NoteViewPaint, AHeldFullVelocityNoteRisesFrom8To392OverItsKey)
{
    playAndTick ({ { 60, 127 } });
    const auto image = paintWithoutLabels();
    const auto x = column (60);

    for (int y = 3; y <= 7; ++y)
        EXPECT_TRUE (isBackgroundLike (image.getPixelAt (x, y))) << "above the bar, y " << y << " " << image.getPixelAt (x, y).toString();

    // The white cap along the top three pixels.
    for (int y = 8; y <= 10; ++y)
        EXPECT_GT (juce::jmin (image.getPixelAt (x, y).getRed(), image.getPixelAt (x, y).getGreen(), image.getPixelAt (x, y).getBlue()), 200) << "cap, y " << y;

    // The body: the scheme-0 red of a C (255, 38, 38), opaque at the top and at 0.6 at the bottom.
    EXPECT_TRUE (colourNear (image.getPixelAt (x, 12), juce::Colour (255, 38, 38), 16)) << image.getPixelAt (x, 12).toString();

    for (const auto y : { 100, 250, 385, 391 })
    {
        const auto c = image.getPixelAt (x, y);
        EXPECT_GT (c.getRed(), 130) << "body, y " << y;
        EXPECT_LT (c.getGreen() * 2, c.getRed()) << "body, y " << y;
    }

    EXPECT_TRUE (isBackgroundLike (image.getPixelAt (x, 393))) << "below the bar";

    // Bar column 0.72 of a white key wide, centred on the key; the glow spreads either side.
    const auto barHalf = KeyprismEditor::whiteKeyWidth (1076.0f) * 0.72f / 2.0f;
    EXPECT_GT (image.getPixelAt ((int) (centre (60) + barHalf - 1.5f), 100).getRed(), 130);
    const auto glow = image.getPixelAt ((int) (centre (60) + barHalf + 4.0f), 60);
    EXPECT_GT (glow.getRed(), 30) << "glow beside the bar";
    EXPECT_LT (glow.getRed(), 130) << "the glow is fainter than the body";
    EXPECT_TRUE (isBackgroundLike (image.getPixelAt ((int) (centre (60) + 4.0f * 2.4f * barHalf), 60))) << "beyond the widest glow";

    // Its key is lit red at the top, the unlit neighbour is grey.
    const auto lit = image.getPixelAt (x, 410);
    EXPECT_GT (lit.getRed(), 200);
    EXPECT_LT (lit.getGreen(), 110);
    EXPECT_TRUE (colourNear (image.getPixelAt (column (62), 410), juce::Colour (0xffe4e4e4), 4));
    // Lit keys run down to 0xdddddd instead of 0xbbbbbb.
    EXPECT_GT (image.getPixelAt (x, 512).getGreen(), image.getPixelAt (column (62), 512).getGreen() + 15);
}

TEST_F (NoteViewPaint, AHalfVelocityBarStartsAt200WithItsLabelAbove)
{
    // A D, so that no octave line runs through the probes.
    editor.noteSnapshot = { makeSlot (62, 0.5f, 1.0f, true, 0.16f) };
    const auto image = paintView();
    const auto x = column (62);

    for (int y = 196; y <= 199; ++y)
        EXPECT_TRUE (isBackgroundLike (image.getPixelAt (x, y))) << "y " << y;

    EXPECT_GT (brightest (image.getPixelAt (x, 201)), 200) << "cap";
    EXPECT_TRUE (colourNear (image.getPixelAt (x, 206), KeyprismEditor::noteColour (0, 62, 0.16f, 1.0f), 20)) << "body";

    // Label box from y = 178 to 194, x = trunc (cx - ww), two key pitches wide.
    const auto ww = KeyprismEditor::whiteKeyWidth (1076.0f);
    const juce::Rectangle<int> box ((int) (centre (62) - ww), 178, (int) (2.0f * ww), 17);
    EXPECT_GT (brightestIn (image, box), 150) << "label text";
    // Only the faint scan and octave lines (C4's runs through the box) above and beside it.
    EXPECT_LT (brightestIn (image, { box.getX(), 150, box.getWidth(), 26 }), 40) << "nothing above the label";
    EXPECT_LT (brightestIn (image, box.withX (box.getRight() + 4)), 40) << "nothing beside the label";
}

TEST_F (NoteViewPaint, TheCapShowsOnlyAboveBrightness0_3)
{
    editor.noteSnapshot = { makeSlot (60, 1.0f, 0.3f, false, 0.0f), makeSlot (64, 1.0f, 0.32f, false, 0.33f),
                            makeSlot (67, 1.0f, 0.6f, false, 0.58f) };
    const auto image = paintView();

    const struct
    {
        int note;
        float brightness;
        bool cap;
    } cases[] = { { 60, 0.3f, false }, { 64, 0.32f, true }, { 67, 0.6f, true } };

    for (const auto& c : cases)
    {
        const auto top = 392.0f - 384.0f * c.brightness;
        const auto capRow = image.getPixelAt (column (c.note), (int) top + 1);
        const auto bodyRow = image.getPixelAt (column (c.note), (int) top + 8);
        const auto lift = juce::jmin (capRow.getRed() - bodyRow.getRed(), capRow.getGreen() - bodyRow.getGreen(), capRow.getBlue() - bodyRow.getBlue());

        if (c.cap)
        {
            EXPECT_GT (lift, 30) << "note " << c.note << " " << capRow.toString() << " / " << bodyRow.toString();
        }
        else
        {
            EXPECT_LT (lift, 10) << "note " << c.note << " " << capRow.toString() << " / " << bodyRow.toString();
        }
    }
}

TEST_F (NoteViewPaint, BarRectanglesGlowLayersBodyAndCap)
{
    editor.noteSnapshot = { makeSlot (60, 0.8f, 0.5f, false, 0.0f), makeSlot (64, 1.0f, 0.3f, false, 0.33f),
                            makeSlot (67, 1.0f, 0.01f, false, 0.58f), makeSlot (69, 1.0f, 0.0f, false, 0.75f) };

    juce::Image image (juce::Image::ARGB, 1100, 520, true, juce::SoftwareImageType());
    imagetest::ImageRecordingRenderer renderer (image);
    {
        juce::Graphics g (renderer);
        editor.drawNoteBars (g);
    }

    const auto barW = KeyprismEditor::whiteKeyWidth (1076.0f) * 0.72f;
    std::vector<juce::Rectangle<float>> expected;

    for (const auto& [note, velocity, b] : { std::tuple { 60, 0.8f, 0.5f }, std::tuple { 64, 1.0f, 0.3f }, std::tuple { 67, 1.0f, 0.01f } })
    {
        const auto barH = 384.0f * velocity * b;
        const auto top = 392.0f - barH;
        const auto left = centre (note) - barW / 2.0f;

        for (int n = 4; n >= 1; --n)
        {
            const auto spread = (float) n * barW * 0.55f;
            expected.push_back ({ left - spread, top, barW + 2.0f * spread, barH });
        }

        expected.push_back ({ left, top, barW, barH });

        if (b > 0.3f)
            expected.push_back ({ left, top, barW, 3.0f });
    }

    ASSERT_EQ (renderer.rects.size(), expected.size()) << "4 glows, a body and a cap above 0.3; nothing at brightness 0";

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& r = renderer.rects[i].area;
        EXPECT_NEAR (r.getX(), expected[i].getX(), 1.0e-3f) << "rect " << i;
        EXPECT_NEAR (r.getY(), expected[i].getY(), 1.0e-3f) << "rect " << i;
        EXPECT_NEAR (r.getWidth(), expected[i].getWidth(), 1.0e-3f) << "rect " << i;
        EXPECT_NEAR (r.getHeight(), expected[i].getHeight(), 1.0e-3f) << "rect " << i;
    }

    // Glows and bodies are gradients; the cap is white at brightness x 0.9 (0.45 gives byte 115).
    EXPECT_TRUE (renderer.rects[0].isGradient);
    EXPECT_TRUE (renderer.rects[4].isGradient);
    EXPECT_FALSE (renderer.rects[5].isGradient);
    EXPECT_EQ (renderer.rects[5].colour, juce::Colours::white.withAlpha (0.45f));
}

TEST_F (NoteViewPaint, AKeyTakesTheColourOfItsFirstRecordAbove0_01)
{
    h.processor.colourMode = 0;
    editor.noteSnapshot = {
        makeSlot (61, 0.5f, 1.0f, true, 0.08f), // C#4 held ...
        makeSlot (60, 0.5f, 1.0f, true, 0.0f),
        makeSlot (61, 0.9f, 0.8f, false, 0.58f),  // ... and fading in another colour: the held record wins
        makeSlot (64, 1.0f, 0.01f, false, 0.33f), // at 0.01 the key is unlit
        makeSlot (65, 1.0f, 0.5f, false, 0.41f),  // lit, at alpha 0.45
    };
    const auto image = paintView();

    const auto sharp = KeyprismEditor::noteColour (0, 61, 0.08f, 1.0f);
    EXPECT_TRUE (colourNear (image.getPixelAt (column (61), 404), sharp, 12)) << image.getPixelAt (column (61), 404).toString();
    // The black key's lower end: each channel x 0.6666667, truncated.
    const auto darker = juce::Colour ((juce::uint8) (sharp.getRed() * 2 / 3), (juce::uint8) (sharp.getGreen() * 2 / 3), (juce::uint8) (sharp.getBlue() * 2 / 3));
    EXPECT_TRUE (colourNear (image.getPixelAt (column (61), 472), darker, 12)) << image.getPixelAt (column (61), 472).toString();

    EXPECT_TRUE (colourNear (image.getPixelAt (column (64), 410), juce::Colour (0xffe4e4e4), 4)) << "unlit at 0.01";
    const auto faded = image.getPixelAt (column (65), 406);
    EXPECT_GT (faded.getGreen(), faded.getRed() + 30) << faded.toString();
    EXPECT_LT (faded.getGreen(), 200) << "alpha 0.45 over the dark background";

    EXPECT_TRUE (colourNear (image.getPixelAt (column (63), 410), juce::Colour (0xff282828), 4)) << "unlit black key";
    EXPECT_GT (image.getPixelAt (column (60), 410).getRed(), 200);
}

TEST_F (NoteViewPaint, LabelsAreNoteNameAndOctaveInBold11)
{
    // Labelled: held with brightness 0.5 or more. Not labelled: fading, or held below 0.5.
    editor.noteSnapshot = { makeSlot (21, 0.5f, 1.0f, true, 0.75f), makeSlot (61, 0.5f, 1.0f, true, 0.08f),
                            makeSlot (108, 0.5f, 1.0f, true, 0.0f), makeSlot (78, 0.5f, 0.5f, true, 0.5f),
                            makeSlot (83, 0.5f, 0.49f, true, 0.91f), makeSlot (90, 0.5f, 0.9f, false, 0.5f) };

    const auto actual = paintView();

    // The same picture with the labels drawn here by hand: bold 11, shadow, then text.
    const auto reference = [this] (std::initializer_list<std::pair<int, const char*>> labels)
    {
        return imagetest::draw (1100, 520, [&] (juce::Graphics& g)
                                {
            editor.drawBackground (g);
            editor.drawNoteBars (g);
            editor.drawKeyboard (g);
            g.setFont (juce::Font (juce::FontOptions().withHeight (11.0f).withStyle ("Bold")));
            const auto ww = KeyprismEditor::whiteKeyWidth (1076.0f);

            for (const auto& [note, text] : labels)
            {
                const auto slot = std::find_if (editor.noteSnapshot.begin(), editor.noteSnapshot.end(), [n = note] (const NoteSlot& s) { return s.noteNumber == n; });
                const auto y0 = (float) (int) (editor.noteBarTop (*slot) - 22.0f);
                const juce::Rectangle<float> box ((float) (int) (centre (note) - ww), y0, (float) (int) (2.0f * ww), 16.0f);
                g.setColour (juce::Colours::black.withAlpha (0.7f));
                g.drawText (text, box.translated (0.0f, 1.0f), juce::Justification::centred, true);
                g.setColour (juce::Colours::white.withAlpha (slot->brightness));
                g.drawText (text, box, juce::Justification::centred, true);
            } });
    };

    EXPECT_EQ (imagetest::countDifferentPixels (actual, reference ({ { 21, "A0" }, { 61, "C#4" }, { 108, "C8" }, { 78, "F#5" } })), 0);

    // The comparison can tell a wrong octave, a flat spelling or a missing label.
    EXPECT_GT (imagetest::countDifferentPixels (actual, reference ({ { 21, "A0" }, { 61, "C#5" }, { 108, "C8" }, { 78, "F#5" } })), 5);
    EXPECT_GT (imagetest::countDifferentPixels (actual, reference ({ { 21, "A0" }, { 61, "Db4" }, { 108, "C8" }, { 78, "F#5" } })), 5);
    EXPECT_GT (imagetest::countDifferentPixels (actual, reference ({ { 21, "A0" }, { 61, "C#4" }, { 108, "C8" } })), 5);
}

// A label that would start above the window starts at its top edge; one that fits stays put.
TEST_F (NoteViewPaint, LoudNotesKeepTheirLabelsInsideTheWindow)
{
    struct Case
    {
        float velocity;
        float labelTop;    // the bar's top at 1100 x 520 is 392 - 384 x velocity
        bool insideTheBar; // where the label's place lies above the window
    };

    const Case cases[] {
        { 1.0f, 12.0f, true },   // bar top 8: the label box would start at y = -14; 4 below the top
        { 0.97f, 23.0f, true },  // bar top 19.52: at y = -2
        { 0.96f, 1.0f, false },  // bar top 23.36: fits, as before
        { 0.5f, 178.0f, false }, // bar top 200
    };

    for (const auto& c : cases)
    {
        // D5, the note the demo plays loudest.
        editor.noteSnapshot = { makeSlot (74, c.velocity, 1.0f, true, 0.16f) };
        const auto actual = paintView();

        const auto withLabelAt = [this, &c] (float y0)
        {
            return imagetest::draw (1100, 520, [&] (juce::Graphics& g)
                                    {
                editor.drawBackground (g);
                editor.drawNoteBars (g);
                editor.drawKeyboard (g);
                const auto font = juce::Font (juce::FontOptions().withHeight (11.0f).withStyle ("Bold"));
                g.setFont (font);
                const auto ww = KeyprismEditor::whiteKeyWidth (1076.0f);
                const juce::Rectangle<float> box ((float) (int) (centre (74) - ww), y0, (float) (int) (2.0f * ww), 16.0f);

                // Inside the bar: on a dark plate, with no shadow.
                if (c.insideTheBar)
                {
                    g.setColour (juce::Colours::black.withAlpha (0.6f));
                    g.fillRoundedRectangle (juce::Rectangle<float> (juce::GlyphArrangement::getStringWidth (font, "D5") + 4.0f, 13.0f).withCentre (box.getCentre()), 3.0f);
                }
                else
                {
                    g.setColour (juce::Colours::black.withAlpha (0.7f));
                    g.drawText ("D5", box.translated (0.0f, 1.0f), juce::Justification::centred, true);
                }

                g.setColour (juce::Colours::white);
                g.drawText ("D5", box, juce::Justification::centred, true); });
        };

        EXPECT_EQ (imagetest::countDifferentPixels (actual, withLabelAt (c.labelTop)), 0) << "velocity " << c.velocity;

        // The comparison sees a label one pixel off.
        EXPECT_GT (imagetest::countDifferentPixels (actual, withLabelAt (c.labelTop + 1.0f)), 5) << "velocity " << c.velocity;
    }

    // At full velocity the whole name is drawn: the text's rows lie inside the window.
    editor.noteSnapshot = { makeSlot (74, 1.0f, 1.0f, true, 0.16f) };
    const auto image = paintView();
    const auto ww = KeyprismEditor::whiteKeyWidth (1076.0f);
    const juce::Rectangle<int> box ((int) (centre (74) - ww), 12, (int) (2.0f * ww), 7);
    EXPECT_GT (brightestIn (image, box), 150) << "the upper half of the name is drawn";
}

TEST_F (NoteViewPaint, SparksDrawTrailHaloAndCore)
{
    Particle p;
    p.x = 300.0f;
    p.y = 150.0f;
    p.vy = -3.0f;
    p.life = 0.55f;
    p.size = 5.0f;
    p.colour = juce::Colour (0xff00ff00);
    editor.particles = { p };
    const auto image = paintView();

    // Core: a fifth of the way to white, (51, 255, 51), at alpha 0.55 over its halo.
    const auto core = image.getPixelAt (300, 150);
    EXPECT_GT (core.getGreen(), 150);
    EXPECT_LT (core.getRed(), 60);
    EXPECT_GT (core.getRed(), 25) << "the core is lighter than the spark's colour";
    // Halo, radius 1.6 x size.
    EXPECT_GT (image.getPixelAt (306, 150).getGreen(), 25);
    EXPECT_TRUE (isBackgroundLike (image.getPixelAt (310, 150)));
    // Trail: 15 pixels (5 ticks of travel) below the spark, fading downwards.
    EXPECT_GT (image.getPixelAt (300, 156).getGreen(), image.getPixelAt (300, 162).getGreen() + 10);
    EXPECT_GT (image.getPixelAt (300, 156).getGreen(), 35);
    EXPECT_TRUE (isBackgroundLike (image.getPixelAt (300, 167)));
    EXPECT_TRUE (isBackgroundLike (image.getPixelAt (300, 140))) << "nothing above the spark";
}

TEST_F (NoteViewPaint, TheChordViewDrawsNoKeyboardNoBarsAndNoSparks)
{
    playAndTick ({ { 60, 127 }, { 64, 100 } });
    Particle p;
    p.x = 700.0f;
    p.y = 450.0f;
    p.vy = -3.0f;
    p.life = 0.55f;
    p.size = 5.0f;
    p.colour = juce::Colours::white;
    editor.particles = { p };

    const auto noteView = paintView();
    ASSERT_GT (brightest (noteView.getPixelAt (700, 450)), 200) << "the spark shows in the note view";

    editortest::click (editor.viewButton);
    const auto chordView = paintView();

    EXPECT_LT (brightestIn (chordView, { 300, 405, 788, 113 }), 30) << "keyboard area";
    EXPECT_LT (brightestIn (chordView, { column (60) - 10, 8, 20, 330 }), 30) << "note bar";
    EXPECT_LT (brightest (chordView.getPixelAt (700, 450)), 30) << "spark";
}

TEST_F (NoteViewPaint, AnotherSizeMovesBarsAndKeys)
{
    editor.setSize (800, 400);
    playAndTick ({ { 60, 127 } });
    const auto image = paintWithoutLabels();
    ASSERT_EQ (image.getWidth(), 800);
    const auto x = column (60); // 12 + 23.5 x 776 / 52

    EXPECT_EQ (x, 362);
    EXPECT_TRUE (isBackgroundLike (image.getPixelAt (x, 6 + 1)));
    EXPECT_GT (brightest (image.getPixelAt (x, 9)), 200) << "cap at 8";
    EXPECT_GT (image.getPixelAt (x, 150).getRed(), 150);
    EXPECT_GT (image.getPixelAt (x, 271).getRed(), 120) << "bar reaches 272";
    EXPECT_TRUE (isBackgroundLike (image.getPixelAt (x, 274)));
    EXPECT_TRUE (isBackgroundLike (image.getPixelAt (x, 280)));
    EXPECT_GT (image.getPixelAt (x, 290).getRed(), 200) << "lit key, top at 282";
    EXPECT_LT (image.getPixelAt (x, 290).getGreen(), 110);
    EXPECT_TRUE (colourNear (image.getPixelAt (column (62), 290), juce::Colour (0xffe5e5e5), 4));
    EXPECT_TRUE (isBackgroundLike (image.getPixelAt (400, 399))) << "keys end at H - 2";

    imagetest::savePicture (imagetest::paintComponent (editor), "note-view-800x400");
}

TEST_F (NoteViewPaint, PicturesOfAChordInEachScheme)
{
    const char* names[] = { "kids-xylophone", "purple-neon", "green", "blue2red" };

    // C major spread over three octaves, one note released a moment ago.
    for (const auto& [note, velocity] : { std::pair { 36, 110 }, std::pair { 48, 90 }, std::pair { 60, 127 }, std::pair { 64, 100 },
                                          std::pair { 67, 80 }, std::pair { 72, 64 }, std::pair { 79, 45 }, std::pair { 88, 120 } })
        editortest::pressNote (h.processor, note, velocity);

    editor.random.setSeed (1);

    for (int i = 0; i < 40; ++i)
    {
        if (i == 20)
            editortest::releaseNote (h.processor, 88);

        editor.timerCallback();
    }

    ASSERT_GT (editor.particles.size(), 100u);

    juce::Image previous;

    // Cycled with the real button, so the picture's button names the scheme; the sparks keep the
    // colours they were born with.
    for (int mode = 0; mode < 4; ++mode)
    {
        if (mode > 0)
            editortest::click (editor.colourButton);

        ASSERT_EQ (h.processor.colourMode.load(), mode);
        const auto image = imagetest::paintComponent (editor);
        imagetest::savePicture (image, juce::String ("note-view-") + names[mode]);

        // The bar of middle C carries the scheme's colour for C.
        const auto expected = KeyprismEditor::noteColour (mode, 60, 0.0f, 1.0f);
        const auto bar = image.getPixelAt (column (60), 200);
        const auto hueDistance = std::abs (bar.getHue() - expected.getHue());
        EXPECT_LT (juce::jmin (hueDistance, 1.0f - hueDistance), 0.04f) << "scheme " << mode << " " << bar.toString();

        if (previous.isValid())
        {
            EXPECT_GT (imagetest::countDifferentPixels (image, previous, 8), 1000) << "scheme " << mode;
        }

        previous = image;
    }
}

// A note's name never lies under the buttons at the top, nor over the white top edge of a bar,
// at any size: where the bar reaches its place, the name moves into the bar below both.
TEST_F (NoteViewPaint, NamesStayClearOfTheButtonsAndTheBarsWhiteTop)
{
    struct Case
    {
        const char* name;
        int width, height;
        std::vector<std::pair<int, float>> notes; // note number, velocity
    };

    const Case cases[] = {
        { "A0 at full velocity, under the Colour button", 1100, 520, { { 21, 1.0f } } },
        { "C8 at full velocity, under the Chord View button", 1100, 520, { { 108, 1.0f } } },
        { "A0 and C8 a little softer", 1100, 520, { { 21, 0.93f }, { 108, 0.9f } } },
        { "a loud C major chord at 1920x1080", 1920, 1080, { { 48, 1.0f }, { 60, 1.0f }, { 64, 1.0f }, { 67, 1.0f }, { 72, 0.99f } } },
        { "a loud chord at 400x300", 400, 300, { { 21, 1.0f }, { 60, 1.0f }, { 64, 1.0f }, { 67, 1.0f }, { 108, 1.0f } } },
        { "the smallest window", 200, 200, { { 21, 1.0f }, { 60, 1.0f }, { 108, 1.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        editor.setSize (c.width, c.height);
        editor.noteSnapshot.clear();

        for (const auto& [note, velocity] : c.notes)
            editor.noteSnapshot.push_back (makeSlot (note, velocity, 1.0f, true, 0.16f));

        juce::Image image (juce::Image::ARGB, c.width, c.height, true, juce::SoftwareImageType());
        imagetest::ImageRecordingRenderer r (image);
        {
            juce::Graphics g (r);
            editor.paint (g);
        }

        const auto keyboardWidth = (float) c.width - 24.0f;
        const auto barW = KeyprismEditor::whiteKeyWidth (keyboardWidth) * 0.72f;
        std::vector<juce::Rectangle<float>> keepOut;

        for (const auto* button : { &editor.colourButton, &editor.viewButton, &editor.editChordsButton })
            if (button->isVisible())
                keepOut.push_back (button->getBounds().toFloat());

        for (const auto& slot : editor.noteSnapshot)
            keepOut.push_back ({ KeyprismEditor::keyCentreX (slot.noteNumber, 12.0f, keyboardWidth) - barW / 2.0f, editor.noteBarTop (slot), barW, 3.0f });

        int labels = 0;

        for (const auto& t : r.texts)
        {
            if (! t.bold || std::abs (t.fontHeight - 11.0f) > 1.0e-3f)
                continue;

            ++labels;
            // The letters' rows: cap height above the baseline; their columns: the glyph run.
            const juce::Rectangle<float> letters (t.firstX, t.baseline - 8.0f, t.lastX - t.firstX + 7.0f, 8.0f);
            EXPECT_GE (letters.getY(), 0.0f) << "a name cut by the window's top at x " << t.firstX;

            for (const auto& area : keepOut)
                EXPECT_FALSE (letters.intersects (area)) << "the name at " << letters.toString() << " lies over " << area.toString();
        }

        EXPECT_GE (labels, (int) c.notes.size()) << "a name was left out";
    }
}

// Names of held neighbours never run into one another: one that would takes a second row, and
// where that is taken too it is left out.
TEST_F (NoteViewPaint, NamesOfHeldNeighboursNeverOverlap)
{
    struct Case
    {
        const char* name;
        int width, height;
        std::vector<int> notes;
        float velocity;
        int atLeastShown;
    };

    const Case cases[] = {
        { "a semitone cluster C4 to E4", 1100, 520, { 60, 61, 62, 63, 64 }, 0.6f, 3 },
        { "the cluster at full velocity, inside the bars", 1100, 520, { 60, 61, 62, 63, 64 }, 1.0f, 3 },
        { "a cluster of whole tones at 400x300", 400, 300, { 60, 62, 64, 66, 68 }, 0.6f, 2 },
        { "a chord at 200x200", 200, 200, { 48, 52, 55, 60, 64, 67 }, 0.7f, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        editor.setSize (c.width, c.height);
        editor.noteSnapshot.clear();

        for (const auto note : c.notes)
            editor.noteSnapshot.push_back (makeSlot (note, c.velocity, 1.0f, true, 0.16f));

        juce::Image image (juce::Image::ARGB, c.width, c.height, true, juce::SoftwareImageType());
        imagetest::ImageRecordingRenderer r (image);
        {
            juce::Graphics g (r);
            editor.paint (g);
        }

        // The white runs: each name's letters (its shadow is drawn a pixel below it, in black).
        std::vector<juce::Rectangle<float>> names;

        for (const auto& t : r.texts)
            if (t.bold && std::abs (t.fontHeight - 11.0f) < 1.0e-3f && t.colour.getBrightness() > 0.5f)
                names.push_back ({ t.firstX, t.baseline - 8.0f, t.lastX - t.firstX + 7.0f, 8.0f });

        EXPECT_GE ((int) names.size(), c.atLeastShown);

        for (size_t a = 0; a < names.size(); ++a)
            for (size_t b = a + 1; b < names.size(); ++b)
                EXPECT_FALSE (names[a].intersects (names[b])) << "names at " << names[a].toString() << " and " << names[b].toString() << " overlap";
    }

    editor.setSize (1100, 520);
    editor.noteSnapshot.clear();
    for (const auto note : { 60, 61, 62, 63, 64 })
        editor.noteSnapshot.push_back (makeSlot (note, 0.6f, 1.0f, true, 0.16f));
    imagetest::savePicture (paintView(), "note-view-cluster");
}
