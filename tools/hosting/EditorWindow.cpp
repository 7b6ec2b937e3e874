#include "EditorWindow.h"

hosting::EditorWindow::EditorWindow (const juce::String& title, juce::Component& editor)
    : juce::DocumentWindow (title, juce::Colours::black, juce::DocumentWindow::closeButton)
{
    // Xvfb has no window manager to draw a native title bar.
    setUsingNativeTitleBar (false);
    setContentNonOwned (&editor, true);
    setTopLeftPosition (0, 0);
    setVisible (true);
}

void hosting::EditorWindow::closeButtonPressed()
{
    closed = true;
}
