#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

/** One spark thrown by a held note in the note view. */
struct Particle
{
    float x = 0.0f;
    float y = 0.0f;
    float vy = 0.0f;
    float life = 0.0f;
    float size = 0.0f;
    float phase = 0.0f;
    float sway = 0.0f;
    juce::Colour colour;
};
