/*
 * Turns a note number and a window size into pixel positions by counting white keys and sharing
 * the width evenly among them; nothing is stored between calls, so they may come in any order.
 */
#include "editor/rendering/KeyboardGeometry.h"

#include <algorithm>

const std::array<bool, 12> KeyboardGeometry::blackKeyPattern { false, true, false, true, false, false,
                                                               true, false, true, false, true, false };

bool KeyboardGeometry::isBlackKey (int note)
{
    // The second remainder wraps negative notes into 0 to 11: -1 gives 11, a white key.
    return blackKeyPattern[(size_t) (((note % 12) + 12) % 12)];
}

int KeyboardGeometry::whiteKeyIndex (int note)
{
    int count = 0;

    // The note itself is not counted, so 21 gives 0 and 24 gives 2.
    for (int n = lowestNote; n < note; ++n)
        if (! isBlackKey (n))
            ++count;

    return count;
}

float KeyboardGeometry::whiteKeyWidth (float keyboardWidth)
{
    return keyboardWidth / (float) numWhiteKeys;
}

float KeyboardGeometry::keyCentreX (int note, float keyboardX, float keyboardWidth)
{
    const auto ww = whiteKeyWidth (keyboardWidth);

    // A black key sits on the boundary of the two white keys beside it.
    if (isBlackKey (note))
        return (float) (whiteKeyIndex (note - 1) + 1) * ww + keyboardX;

    return ((float) whiteKeyIndex (note) * ww + keyboardX) + ww * 0.5f;
}

juce::Rectangle<float> KeyboardGeometry::keyboardArea (int width, int height)
{
    return { keyboardMargin, (float) height - keyboardTopFromBottom, keyboardWidth (width), keyHeight };
}

juce::Rectangle<float> KeyboardGeometry::noteArea (int width, int height)
{
    const auto h0 = (float) (height - keyboardStripHeight);
    // In windows up to 136 pixels high the area has no height rather than a negative one; at 400
    // it runs from 8 to 272.
    const auto areaHeight = std::max (std::max (h0, 0.0f) - 16.0f, 0.0f);
    return { keyboardMargin, std::min (h0, 0.0f) + 8.0f, std::max (keyboardWidth (width), 0.0f), areaHeight };
}

float KeyboardGeometry::noteBarTop (const NoteSlot& note, int width, int height)
{
    const auto area = noteArea (width, height);
    return area.getBottom() - area.getHeight() * note.velocity * note.brightness;
}
