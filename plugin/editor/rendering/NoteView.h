#pragma once

#include "editor/Particles.h"
#include "editor/rendering/ColourSchemes.h"
#include "editor/rendering/KeyboardGeometry.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

class NoteViewCache;

/** Everything one frame of the note view is drawn from. */
struct NoteViewFrame
{
    const std::vector<NoteSlot>& notes; // the frame's snapshot: the held notes, then the fading ones
    const std::vector<Particle>& particles;
    int width = 0, height = 0;
    ColourMode mode = 0;
    // Where the buttons over the view stand, empty where one is hidden: the names keep clear of them.
    std::array<juce::Rectangle<float>, 3> buttons {};
    // The plain juce::Graphics calls: the reference that every faster path must match byte for
    // byte, and the painter used wherever the faster one cannot run.
    bool reference = false;
    // What the faster painter keeps from frame to frame; needed unless reference is set.
    NoteViewCache* cache = nullptr;
};

/** The note view's painter: background, note bars, keyboard, the held notes' names and the sparks. */
namespace NoteViewPainter
{
/** The whole view, layer over layer. */
void paint (juce::Graphics& g, const NoteViewFrame& frame);

void drawBackground (juce::Graphics& g, const NoteViewFrame& frame);
void drawNoteBars (juce::Graphics& g, const NoteViewFrame& frame, bool overCachedBackground = false);
void drawKeyboard (juce::Graphics& g, const NoteViewFrame& frame);
void drawNoteLabels (juce::Graphics& g, const NoteViewFrame& frame);
void drawParticles (juce::Graphics& g, const NoteViewFrame& frame);

/** A held note's name: its pitch class and octave, such as C4 or F#5. */
juce::String labelText (int noteNumber);

extern const std::array<const char*, 12> noteNames;
} // namespace NoteViewPainter
