/*
 * Pins the geometry that ties MIDI notes to screen positions: which keys are black, how white keys
 * are counted, where each key's centre lies, and how the window size sets the keyboard and note
 * areas. The first tests call static functions of the editor with a plain left edge and width, so
 * they need no window. The last two build a processor and an editor, resize that one editor from
 * case to case and read the areas or a bar's top. Expected values are mostly written out as
 * numbers, so a changed margin or key height shows up as a specific wrong figure.
 */
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// The keyboard leaves a margin of 12 pixels on each side, hence 24 off a window 1100 wide.
constexpr float keyboardWidth1100 = 1100.0f - 24.0f;

bool isWhite (int note) { return ! KeyprismEditor::isBlackKey (note); }
} // namespace

TEST (KeyboardGeometry, BlackKeysArePitchClasses1_3_6_8_10AndTheRangeHas52WhiteAnd36Black)
{
    // Indexed by note % 12, with C at 0. The loop runs over all 128 MIDI notes, so the rule must
    // also hold outside the 88 keys.
    const bool expected[12] = { false, true, false, true, false, false, true, false, true, false, true, false };

    for (int note = 0; note < 128; ++note)
        EXPECT_EQ (KeyprismEditor::isBlackKey (note), expected[note % 12]) << "note " << note;

    int white = 0, black = 0;

    for (int note = 21; note <= 108; ++note)
        (isWhite (note) ? white : black)++;

    EXPECT_EQ (white, 52);
    EXPECT_EQ (black, 36);
    EXPECT_TRUE (isWhite (21));
    EXPECT_TRUE (isWhite (108));
}

TEST (KeyboardGeometry, WhiteKeyIndexCountsWhiteKeysFromA0)
{
    // A black key shares the index of the white key above it: 22 and 23 both give 1, and 61 and 62
    // both give 24.
    const struct
    {
        int note, index;
    } cases[] = { { 21, 0 }, { 22, 1 }, { 23, 1 }, { 24, 2 }, { 25, 3 }, { 59, 22 }, { 60, 23 }, { 61, 24 }, { 62, 24 }, { 106, 50 }, { 107, 50 }, { 108, 51 } };

    for (const auto& c : cases)
        EXPECT_EQ (KeyprismEditor::whiteKeyIndex (c.note), c.index) << "note " << c.note;

    // For white keys the index is the key's position from the left: consecutive and gap-free.
    int position = 0;

    // The counter moves on only at white keys, so a skipped or repeated index fails at that note
    // and at later ones.
    for (int note = 21; note <= 108; ++note)
    {
        if (isWhite (note))
        {
            EXPECT_EQ (KeyprismEditor::whiteKeyIndex (note), position++) << "note " << note;
        }
    }
}

TEST (KeyboardGeometry, WhiteKeyWidthIsAFiftySecond)
{
    EXPECT_FLOAT_EQ (KeyprismEditor::whiteKeyWidth (1076.0f), 1076.0f / 52.0f);
    EXPECT_FLOAT_EQ (KeyprismEditor::whiteKeyWidth (520.0f), 10.0f);
    EXPECT_FLOAT_EQ (KeyprismEditor::whiteKeyWidth (0.0f), 0.0f);
}

TEST (KeyboardGeometry, KeyCentresInWhiteKeyPitches)
{
    // Computed in double, as a reference that does not share the float rounding of the code under
    // test; the tolerance of 0.001 pixel absorbs the difference.
    const auto ww = 1076.0 / 52.0;
    const struct
    {
        int note;
        // White keys end in .5, the middle of their own slot; black keys are whole numbers, a
        // border between two slots. Note 60 has index 23, so its centre is 12 + 23.5 * 20.692,
        // about 498.27.
        double pitches; // centre = 12 + pitches * ww
    } cases[] = { { 21, 0.5 }, { 22, 1.0 }, { 60, 23.5 }, { 61, 24.0 }, { 108, 51.5 } };

    for (const auto& c : cases)
        EXPECT_NEAR (KeyprismEditor::keyCentreX (c.note, 12.0f, keyboardWidth1100), 12.0 + c.pitches * ww, 1.0e-3) << "note " << c.note;

    // The top key mirrors the bottom one: half a key in from the right margin, so the 52 slots
    // fill the width exactly.
    EXPECT_NEAR (KeyprismEditor::keyCentreX (108, 12.0f, keyboardWidth1100), 1100.0 - 12.0 - ww / 2.0, 1.0e-3);
}

TEST (KeyboardGeometry, EveryBlackKeySitsOnTheLeftEdgeOfTheWhiteKeyAboveIt)
{
    for (const auto width : { 1076.0f, 776.0f, 333.0f })
    {
        const auto ww = width / 52.0f;

        for (int note = 21; note <= 108; ++note)
        {
            if (KeyprismEditor::isBlackKey (note))
            {
                // note + 1 is a white key for every black note, and it stays in range because the
                // top note, 108, is white.
                EXPECT_NEAR (KeyprismEditor::keyCentreX (note, 12.0f, width), 12.0f + (float) KeyprismEditor::whiteKeyIndex (note + 1) * ww, 1.0e-3f)
                    << "note " << note << " width " << width;
            }
        }
    }
}

TEST (KeyboardGeometry, KeyCentresFollowTheFloatOperationOrderBitForBit)
{
    // (index * ww + x) + ww * 0.5 for white keys, float (index + 1) * ww + x for black keys.
    for (const auto width : { 1076.0f, 776.0f, 1000.3f })
    {
        // Must stay a float: the comparison below is exact, and a double here would round
        // differently.
        const auto ww = width / 52.0f;

        for (int note = 21; note <= 108; ++note)
        {
            // A black key is placed from the white key below it, one slot further on. For note 61
            // that is index 23 + 1 = 24, the same border the previous test reaches from above.
            const auto expected = isWhite (note) ? ((float) KeyprismEditor::whiteKeyIndex (note) * ww + 12.0f) + ww * 0.5f
                                                 : (float) (KeyprismEditor::whiteKeyIndex (note - 1) + 1) * ww + 12.0f;
            // EXPECT_EQ and not EXPECT_NEAR: regrouping the sum or product can change the last bit
            // and fail here.
            EXPECT_EQ (KeyprismEditor::keyCentreX (note, 12.0f, width), expected) << "note " << note << " width " << width;
        }
    }
}

TEST (KeyboardGeometry, AreasForSeveralWindowSizes)
{
    // The keyboard keeps its height of 116 and starts at h - 118, even when that is negative. The
    // note area runs from 8 to 10 pixels above the keys, so 520 gives 384. When there is no room
    // its height is 0, not negative, and its top lies 6 below the keyboard's. At a width of 20 the
    // keyboard comes out at -4 but the note area stops at 0.
    const struct
    {
        int w, h;
        juce::Rectangle<float> keyboard, notes;
    } cases[] = {
        { 1100, 520, { 12.0f, 402.0f, 1076.0f, 116.0f }, { 12.0f, 8.0f, 1076.0f, 384.0f } },
        { 1100, 400, { 12.0f, 282.0f, 1076.0f, 116.0f }, { 12.0f, 8.0f, 1076.0f, 264.0f } },
        { 800, 400, { 12.0f, 282.0f, 776.0f, 116.0f }, { 12.0f, 8.0f, 776.0f, 264.0f } },
        { 1100, 136, { 12.0f, 18.0f, 1076.0f, 116.0f }, { 12.0f, 8.0f, 1076.0f, 0.0f } },
        { 1100, 100, { 12.0f, -18.0f, 1076.0f, 116.0f }, { 12.0f, -12.0f, 1076.0f, 0.0f } },
        { 20, 50, { 12.0f, -68.0f, -4.0f, 116.0f }, { 12.0f, -62.0f, 0.0f, 0.0f } },
    };

    // Declared before the editor so that it is destroyed after it.
    KeyprismProcessor processor;
    KeyprismEditor editor (processor);

    for (const auto& c : cases)
    {
        editor.setSize (c.w, c.h);
        // Field by field, so that a failure names the number that is wrong.
        const auto keyboard = editor.getKeyboardArea();
        const auto notes = editor.getNoteArea();
        const auto where = juce::String (c.w) + " x " + juce::String (c.h);

        EXPECT_FLOAT_EQ (keyboard.getX(), c.keyboard.getX()) << where;
        EXPECT_FLOAT_EQ (keyboard.getY(), c.keyboard.getY()) << where;
        EXPECT_FLOAT_EQ (keyboard.getWidth(), c.keyboard.getWidth()) << where;
        EXPECT_FLOAT_EQ (keyboard.getHeight(), c.keyboard.getHeight()) << where;
        EXPECT_FLOAT_EQ (notes.getX(), c.notes.getX()) << where;
        EXPECT_FLOAT_EQ (notes.getY(), c.notes.getY()) << where;
        EXPECT_FLOAT_EQ (notes.getWidth(), c.notes.getWidth()) << where;
        EXPECT_FLOAT_EQ (notes.getHeight(), c.notes.getHeight()) << where;
    }
}

TEST (KeyboardGeometry, NoteBarTopFollowsVelocityTimesBrightness)
{
    // The top is the note area's bottom minus height * velocity * brightness. At 520, 0.25 and 0.5
    // give 392 - 384 * 0.125 = 344; at 400 the bottom is 272, so half velocity gives 272 - 132 =
    // 140.
    const struct
    {
        int h;
        float velocity, brightness, top;
    } cases[] = {
        { 520, 1.0f, 1.0f, 8.0f },
        { 520, 0.5f, 1.0f, 200.0f },
        { 520, 1.0f, 0.5f, 200.0f },
        { 520, 1.0f, 0.0f, 392.0f },
        { 520, 0.0f, 1.0f, 392.0f },
        { 520, 0.25f, 0.5f, 344.0f },
        { 400, 1.0f, 1.0f, 8.0f },
        { 400, 0.5f, 1.0f, 140.0f },
        { 136, 1.0f, 1.0f, 8.0f }, // zero-height note area: every bar is empty
        { 100, 1.0f, 1.0f, -12.0f },
    };

    KeyprismProcessor processor;
    KeyprismEditor editor (processor);

    for (const auto& c : cases)
    {
        editor.setSize (1100, c.h);
        EXPECT_FLOAT_EQ (editor.noteBarTop (editortest::makeSlot (60, c.velocity, c.brightness, true, 0.0f)), c.top)
            << "H " << c.h << " velocity " << c.velocity << " brightness " << c.brightness;
    }
}
