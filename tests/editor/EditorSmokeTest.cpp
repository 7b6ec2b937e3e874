/*
 * Ticks the editor once, paints it into a cleared software image and expects an opaque pixel near
 * the top, so something was drawn.
 */
#include "editor/KeyprismEditor.h"

#include <gtest/gtest.h>

TEST (EditorSmoke, PaintsHeadless)
{
    KeyprismProcessor processor;
    KeyprismEditor editor (processor);
    juce::Image image (juce::Image::ARGB, 1100, 520, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        editor.timerCallback();
        editor.paintEntireComponent (g, true);
    }
    EXPECT_EQ (image.getPixelAt (550, 5).getAlpha(), 255);
}
