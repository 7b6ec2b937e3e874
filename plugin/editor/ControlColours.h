/*
 * Sets a control's colours through JUCE's colour ids, a button's from the caller and a text
 * field's from fixed values.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The colours the editor's and the panel's controls share.

inline void setButtonColours (juce::TextButton& button, juce::uint32 background, juce::uint32 text)
{
    // The values are ARGB: without the leading ff, a colour would be fully transparent.
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (background));
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (text));
}

inline void setInputColours (juce::TextEditor& input)
{
    input.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff1e1e2e));
    input.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    input.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff334455));
}
