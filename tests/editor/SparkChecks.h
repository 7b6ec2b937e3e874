#pragma once

#include "editor/KeyprismEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

// Comparisons for sparks. What a spark should hold is written out in the tests themselves, as
// rows taken from a known-good run and as the ranges the formulas promise.
namespace sparkchecks
{
/** The sparks after one step of motion, moved by an editor of their own that holds nothing else. */
inline std::vector<Particle> movedOnce (const std::vector<Particle>& sparks)
{
    KeyprismProcessor processor;
    KeyprismEditor editor (processor);
    editor.stopTimer();
    editor.particles = sparks;
    editor.updateParticles();
    return editor.particles;
}

inline ::testing::AssertionResult sameSpark (const Particle& a, const Particle& b)
{
    const auto near = [] (float u, float v)
    { return std::abs (u - v) <= 1.0e-4f * std::max (1.0f, std::abs (v)); };

    if (near (a.x, b.x) && near (a.y, b.y) && near (a.vy, b.vy) && near (a.life, b.life) && near (a.size, b.size) && near (a.phase, b.phase) && near (a.sway, b.sway) && a.colour == b.colour)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "spark (x " << a.x << ", y " << a.y << ", vy " << a.vy << ", life " << a.life
                                         << ", size " << a.size << ", phase " << a.phase << ", sway " << a.sway << ", "
                                         << a.colour.toString() << ") differs from (x " << b.x << ", y " << b.y << ", vy "
                                         << b.vy << ", life " << b.life << ", size " << b.size << ", phase " << b.phase
                                         << ", sway " << b.sway << ", " << b.colour.toString() << ")";
}

/** Bit for bit: the float comparison operators would let 0.0 and -0.0 pass as one. */
inline bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

/** Exact equality, field by field: two runs from one seed must not differ at all. */
inline bool identical (const std::vector<Particle>& a, const std::vector<Particle>& b)
{
    if (a.size() != b.size())
        return false;

    for (size_t i = 0; i < a.size(); ++i)
        if (! sameBits (a[i].x, b[i].x) || ! sameBits (a[i].y, b[i].y) || ! sameBits (a[i].vy, b[i].vy) || ! sameBits (a[i].life, b[i].life) || ! sameBits (a[i].size, b[i].size) || ! sameBits (a[i].phase, b[i].phase) || ! sameBits (a[i].sway, b[i].sway) || a[i].colour != b[i].colour)
            return false;

    return true;
}

/** True when the two generators will produce the same next values. */
inline bool sameState (juce::Random& a, juce::Random& b)
{
    for (int i = 0; i < 4; ++i)
        if (a.nextInt() != b.nextInt())
            return false;

    return true;
}
} // namespace sparkchecks
