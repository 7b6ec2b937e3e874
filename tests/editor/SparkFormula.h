#pragma once

#include "editor/KeyprismEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace sparkformula
{
/** A spark as the particle table builds it from seven successive draws, r1 to r7 in field order. */
inline Particle spawn (juce::Random& r, float x, float y, float velocity, juce::Colour colour)
{
    Particle p;
    p.x = r.nextFloat() * 8.0f + x - 4.0f;
    p.y = r.nextFloat() * 4.0f + y - 2.0f;
    p.vy = -((velocity * 2.2f + 1.6f) + r.nextFloat());
    p.life = r.nextFloat() * 0.27f + 0.28f;
    p.size = r.nextFloat() * 3.0f + 2.0f;
    p.phase = r.nextFloat() * 6.2831855f;
    p.sway = r.nextFloat() * 0.35f + 0.15f;
    p.colour = colour;
    return p;
}

/** One tick of motion. */
inline Particle step (Particle p)
{
    p.y += p.vy;
    p.phase += 0.09f;
    p.x += std::sin (p.phase) * p.sway;
    p.life -= 0.0006f;
    return p;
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
} // namespace sparkformula
