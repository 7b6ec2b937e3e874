#pragma once

#include "editor/rendering/NoteView.h"

#include <vector>

/** The keyboard of the note view as drawKeyboard draws it, shared with the cache that keeps its
    unlit picture. */
namespace NoteViewKeys
{
/** One key: a rounded rectangle filled with a vertical gradient, then outlined. */
struct Key
{
    int note;
    juce::Rectangle<float> area;
    float cornerSize;
    juce::ColourGradient fill;
    juce::Colour outline;
    bool lit;
};

/** Every key in drawing order, the white keys and then the black keys, each from the lowest
    note up, lit by the first record of the snapshot above 0.01 for its note, or all unlit. */
std::vector<Key> keys (const NoteViewFrame& frame, bool lightKeys = true);

/** The outline's thickness and the path the renderer fills and strokes for a key. */
constexpr float outlineThickness = 1.0f;
juce::Path outlinePath (const Key& key);
} // namespace NoteViewKeys
