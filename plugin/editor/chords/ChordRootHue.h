#pragma once

#include <juce_core/juce_core.h>

/** The hue 0..1 of a chord symbol's root (its first one or two letters); 0.5 for no root. */
float chordRootHue (const juce::String& symbol);
