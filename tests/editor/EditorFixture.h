#pragma once

#include "EditorTestSupport.h"
#include "ImageTestSupport.h"

#include <gtest/gtest.h>

namespace editortest
{
/** A processor with its editor, and the steps most editor tests start with. */
class EditorFixture : public ::testing::Test
{
protected:
    EditorHarness h;
    KeyprismEditor& editor = *h.editor;

    /** Frames come only from the test from here on. */
    void stopFrames() { editor.stopTimer(); }

    void openChordView()
    {
        click (editor.viewButton);
        ASSERT_TRUE (editor.showChordView);
    }

    /** The chord view with the chord-list panel open. */
    void openChordPanel()
    {
        click (editor.viewButton);
        click (editor.editChordsButton);
        ASSERT_TRUE (editor.showChordEditor);
    }

    /** What the editor's own paint draws, without the child controls. */
    juce::Image paintView()
    {
        return imagetest::draw (editor.getWidth(), editor.getHeight(), [this] (juce::Graphics& g)
                                { editor.paint (g); });
    }
};

/** An editor whose frames come only from the test, so "after one frame" means exactly that, and
    which is shown, so that getComponentAt finds the buttons a click would reach. */
class FrameByFrameTest : public EditorFixture
{
protected:
    void SetUp() override
    {
        stopFrames();
        editor.setVisible (true);
    }

    /** The chord view with its panel open, and the frame that copies the list for it. */
    void openPanel()
    {
        openChordPanel();

        if (! HasFatalFailure())
            editor.timerCallback();
    }
};

/** A spark of size 5, past its middle age and rising 3 pixels a tick, as the paint tests probe one. */
inline Particle sparkAt (float x, float y, juce::Colour colour)
{
    Particle p;
    p.x = x;
    p.y = y;
    p.vy = -3.0f;
    p.life = 0.55f;
    p.size = 5.0f;
    p.colour = colour;
    return p;
}
} // namespace editortest
