/*
 * Pins down the colours that KeyprismEditor gives to notes and their glow. noteColour is static
 * and takes mode, note, hue and alpha, so its tests need no editor. glowColour reads the mode from
 * the processor instead, so the glow tests build a harness and set colourMode before they call it.
 * Modes outside 0 to 3 share the note colours of mode 0 but take their glow from the rule for the
 * other modes, which is why they appear in several tests.
 */
#include "EditorTestSupport.h"
#include "ImageTestSupport.h"

#include <gtest/gtest.h>

namespace
{
const float hueOfC = 0.0f;
// Not the hue that chordRootHue returns for the symbol "G", which is 0.5; the two must not be
// swapped.
const float hueOfG = 0.58f;

// The casts select Colour's byte constructor. Arguments must stay within 0 to 255, because a
// larger value would wrap.
juce::Colour rgb (int r, int g, int b) { return juce::Colour ((juce::uint8) r, (juce::uint8) g, (juce::uint8) b); }
} // namespace

TEST (ColourSchemes, NamesInModeOrder)
{
    const char* expected[] = { "Kid's Xylophone", "Purple Neon", "Green", "Blue2Red" };

    ASSERT_EQ (KeyprismEditor::colourModeNames.size(), 4u);

    for (size_t i = 0; i < 4; ++i)
        EXPECT_STREQ (KeyprismEditor::colourModeNames[i], expected[i]) << "mode " << i;
}

TEST (ColourSchemes, ListedBytesAtFullAlpha)
{
    // Schemes 1 to 3 take everything from the note number, so they get a hue that would show if it were used.
    const struct
    {
        int mode, note;
        float hue;
        // In mode 1, notes 24, 60 and 108 are multiples of 12 and share one colour, while 31, 67
        // and 103 leave remainder 7 and share another, so the octave has no effect. In modes 2 and
        // 3 the position on the keyboard decides.
        juce::Colour expected;
    } cases[] = {
        { 0, 60, hueOfC, rgb (255, 38, 38) },
        { 0, 24, hueOfC, rgb (255, 38, 38) },
        { 0, 67, hueOfG, rgb (38, 151, 255) },
        { 1, 24, 0.33f, rgb (166, 97, 255) },
        { 1, 60, 0.33f, rgb (166, 97, 255) },
        { 1, 108, 0.33f, rgb (166, 97, 255) },
        { 1, 31, 0.33f, rgb (255, 89, 169) },
        { 1, 67, 0.33f, rgb (255, 89, 169) },
        { 1, 103, 0.33f, rgb (255, 89, 169) },
        { 2, 21, 0.33f, rgb (56, 184, 82) },
        { 2, 60, 0.33f, rgb (174, 216, 86) },
        { 2, 108, 0.33f, rgb (206, 255, 102) },
        { 3, 21, 0.33f, juce::Colour (0xff2036e0) },
        { 3, 108, 0.33f, juce::Colour (0xffff2b2b) },
    };

    // Tolerance 0: a change of one step in a channel fails.
    for (const auto& c : cases)
        EXPECT_TRUE (imagetest::colourNear (KeyprismEditor::noteColour (c.mode, c.note, c.hue, 1.0f), c.expected, 0))
            << "mode " << c.mode << " note " << c.note;
}

TEST (ColourSchemes, Blue2RedIsPurpleInTheMiddleFromEitherHalfOfTheBlend)
{
    // Positions run from note 21 to 108 in 87 steps. That number is odd, so no note lands exactly
    // on the middle and purple itself is only approached, hence the tolerance of 3. Within a half
    // the position is doubled: note 42 is at 21/87, so it lies 42/87 of the way from blue to
    // purple.
    const auto purple = juce::Colour (0xff9a2ee6);

    // t = 43/87 and 44/87: the last step of the blue half and the first of the red half.
    EXPECT_TRUE (imagetest::colourNear (KeyprismEditor::noteColour (3, 64, 0.0f, 1.0f), purple, 3));
    EXPECT_TRUE (imagetest::colourNear (KeyprismEditor::noteColour (3, 65, 0.0f, 1.0f), purple, 3));

    // Note 64 still leans to blue, note 65 to red.
    EXPECT_LT (KeyprismEditor::noteColour (3, 64, 0.0f, 1.0f).getRed(), purple.getRed());
    // The red channel climbs through both halves, from 32 through 154 to 255, so it shows on which
    // side of purple a note falls.
    EXPECT_GT (KeyprismEditor::noteColour (3, 65, 0.0f, 1.0f).getRed(), purple.getRed());

    // Half way along each half of the keyboard.
    EXPECT_TRUE (imagetest::colourNear (KeyprismEditor::noteColour (3, 42, 0.0f, 1.0f), juce::Colour (0xff2036e0).interpolatedWith (purple, 42.0f / 87.0f), 2));
}

TEST (ColourSchemes, AlphaOnlyChangesTheAlphaByte)
{
    const struct
    {
        float alpha;
        // Alpha is clamped to 0 to 1 and rounded to a byte: 0.5 x 255 = 127.5 gives 128, 0.9 x 255
        // = 229.5 gives 230.
        int byte;
    } alphas[] = { { 0.0f, 0 }, { -0.5f, 0 }, { 0.5f, 128 }, { 0.9f, 230 }, { 1.0f, 255 }, { 1.7f, 255 } };

    for (const auto mode : { 0, 1, 2, 3, 7, -1 })
    {
        for (const auto note : { 21, 60, 67, 108 })
        {
            const auto opaque = KeyprismEditor::noteColour (mode, note, 0.41f, 1.0f);

            for (const auto& a : alphas)
            {
                const auto c = KeyprismEditor::noteColour (mode, note, 0.41f, a.alpha);
                EXPECT_EQ ((int) c.getAlpha(), a.byte) << "mode " << mode << " note " << note << " alpha " << a.alpha;
                // Holds at alpha 0 as well: the colour channels must survive there, which they
                // would not if they were scaled by alpha.
                EXPECT_EQ (c.withAlpha ((juce::uint8) 255), opaque) << "mode " << mode << " note " << note << " alpha " << a.alpha;
            }
        }
    }
}

TEST (ColourSchemes, ModesOutsideTheRangeColourLikeKidsXylophone)
{
    // -1 and 4 are the nearest values on either side of the valid range.
    for (const auto mode : { 7, -1, 4 })
        for (int note = 21; note <= 108; ++note)
        {
            const auto hue = KeyprismProcessor::pitchClassHues[(size_t) (note % 12)];
            EXPECT_EQ (KeyprismEditor::noteColour (mode, note, hue, 1.0f), KeyprismEditor::noteColour (0, note, hue, 1.0f))
                << "mode " << mode << " note " << note;
        }
}

TEST (ColourSchemes, GlowOfKidsXylophoneHasSaturationHalf)
{
    editortest::EditorHarness h;
    h.processor.colourMode = 0;

    // fromHSV (hue, 0.5, 1, 1): 127.5 in the two lower channels, not the 125 of 0.85 x 0.6.
    const auto glowC = h.editor->glowColour (editortest::makeSlot (60, 1.0f, 1.0f, true, hueOfC));
    EXPECT_EQ (glowC.getRed(), 255);
    EXPECT_NEAR (glowC.getGreen(), 127.5, 1.0);
    EXPECT_NEAR (glowC.getBlue(), 127.5, 1.0);
    EXPECT_EQ (glowC.getAlpha(), 255);

    // The lower 0.2 and the false must not dim the glow: brightness is still expected at 1.
    const auto glowG = h.editor->glowColour (editortest::makeSlot (67, 1.0f, 0.2f, false, hueOfG));
    EXPECT_NEAR (glowG.getSaturation(), 0.5f, 0.004f);
    EXPECT_NEAR (glowG.getHue(), hueOfG, 0.005f);
    EXPECT_NEAR (glowG.getBrightness(), 1.0f, 0.004f);
}

TEST (ColourSchemes, GlowOfEveryOtherModeIsTheNoteColourAtSixTenthsSaturation)
{
    editortest::EditorHarness h;

    const struct
    {
        int mode, note;
    } cases[] = { { 1, 60 }, { 1, 67 }, { 2, 21 }, { 2, 60 }, { 2, 108 }, { 3, 21 }, { 3, 64 }, { 3, 108 }, { 7, 60 }, { -1, 60 }, { 7, 67 } };

    for (const auto& c : cases)
    {
        h.processor.colourMode = c.mode;
        const auto hue = KeyprismProcessor::pitchClassHues[(size_t) (c.note % 12)];
        // Taken from noteColour at run time, so this test checks the relation between the two
        // colours and not particular bytes.
        const auto note = KeyprismEditor::noteColour (c.mode, c.note, hue, 1.0f);
        const auto glow = h.editor->glowColour (editortest::makeSlot (c.note, 0.7f, 0.4f, true, hue));

        // One byte step is about 0.004, so 0.006 leaves room for the rounding of channels to
        // bytes.
        EXPECT_NEAR (glow.getSaturation(), note.getSaturation() * 0.6f, 0.006f) << "mode " << c.mode << " note " << c.note;
        EXPECT_NEAR (glow.getHue(), note.getHue(), 0.006f) << "mode " << c.mode << " note " << c.note;
        EXPECT_NEAR (glow.getBrightness(), note.getBrightness(), 0.006f) << "mode " << c.mode << " note " << c.note;
        EXPECT_EQ (glow.getAlpha(), 255) << "mode " << c.mode << " note " << c.note;
    }

    // Modes 7 and -1 colour a C like scheme 0 (255, 38, 38) and glow with about 0.51 of saturation.
    for (const auto mode : { 7, -1 })
    {
        h.processor.colourMode = mode;
        const auto glow = h.editor->glowColour (editortest::makeSlot (60, 1.0f, 1.0f, true, hueOfC));
        EXPECT_NEAR (glow.getSaturation(), 0.51f, 0.005f) << "mode " << mode;
        // Saturation 0.85 x 0.6 = 0.51 leaves 255 x 0.49, about 125, in the lower channels, where
        // mode 0 itself would give about 127.5.
        EXPECT_TRUE (imagetest::colourNear (glow, rgb (255, 125, 125), 1)) << "mode " << mode;
    }
}
