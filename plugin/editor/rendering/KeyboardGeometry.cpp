#include "editor/KeyprismEditor.h"

#include <algorithm>

const std::array<bool, 12> KeyprismEditor::blackKeyPattern { false, true, false, true, false, false,
                                                             true, false, true, false, true, false };

bool KeyprismEditor::isBlackKey (int note)
{
    return blackKeyPattern[(size_t) (((note % 12) + 12) % 12)];
}

int KeyprismEditor::whiteKeyIndex (int note)
{
    int count = 0;

    for (int n = lowestNote; n < note; ++n)
        if (! isBlackKey (n))
            ++count;

    return count;
}

float KeyprismEditor::whiteKeyWidth (float keyboardWidth)
{
    return keyboardWidth / (float) numWhiteKeys;
}

float KeyprismEditor::keyCentreX (int note, float keyboardX, float keyboardWidth)
{
    const auto ww = whiteKeyWidth (keyboardWidth);

    // A black key sits on the boundary of the two white keys beside it.
    if (isBlackKey (note))
        return (float) (whiteKeyIndex (note - 1) + 1) * ww + keyboardX;

    return ((float) whiteKeyIndex (note) * ww + keyboardX) + ww * 0.5f;
}

juce::Rectangle<float> KeyprismEditor::getKeyboardArea() const
{
    return { keyboardMargin, (float) getHeight() - keyboardTopFromBottom, (float) getWidth() - 2.0f * keyboardMargin, keyHeight };
}

juce::Rectangle<float> KeyprismEditor::getNoteArea() const
{
    const auto h0 = (float) (getHeight() - keyboardStripHeight);
    const auto height = std::max (std::max (h0, 0.0f) - 16.0f, 0.0f);
    return { keyboardMargin, std::min (h0, 0.0f) + 8.0f, std::max ((float) getWidth() - 2.0f * keyboardMargin, 0.0f), height };
}

float KeyprismEditor::noteBarTop (const NoteSlot& note) const
{
    const auto area = getNoteArea();
    return area.getBottom() - area.getHeight() * note.velocity * note.brightness;
}
