#pragma once

#include "processor/KeyprismProcessor.h"
#include "processor/SavedStateNames.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

/** The colour-scheme index 0..3 kept in the processor's colourMode. */
using ColourMode = int;

/** The four colour schemes of the note view: their names and the colour each gives a note. */
struct ColourSchemes
{
    static const std::array<const char*, SavedStateNames::numColourModes> names;

    /** A note's colour in a scheme, with the alpha asked for. */
    static juce::Colour noteColour (ColourMode mode, int note, float hue, float alpha);

    /** The red, green and blue of a note's bar glow; the painter sets each layer's alpha. */
    static juce::Colour glowColour (ColourMode mode, const NoteSlot& note);
};
