#include "KeyprismEditor.h"

#include <algorithm>
#include <cmath>

void KeyprismEditor::spawnParticles (float x, float y, float velocity, juce::Colour colour, int count)
{
    // The cap is tested once per call, so a call may take the list to 1502.
    if (particles.size() > maxParticles)
        return;

    for (int i = 0; i < count; ++i)
    {
        // Seven draws in field order: the same seed must give the same sparks.
        Particle p;
        p.x = random.nextFloat() * 8.0f + x - 4.0f;
        p.y = random.nextFloat() * 4.0f + y - 2.0f;
        p.vy = -((velocity * 2.2f + 1.6f) + random.nextFloat());
        p.life = random.nextFloat() * 0.27f + 0.28f;
        p.size = random.nextFloat() * 3.0f + 2.0f;
        p.phase = random.nextFloat() * 6.2831855f;
        p.sway = random.nextFloat() * 0.35f + 0.15f;
        p.colour = colour;
        particles.push_back (p);
    }
}

void KeyprismEditor::updateParticles()
{
    for (auto& p : particles)
    {
        p.y += p.vy;
        p.phase += 0.09f;
        p.x += std::sin (p.phase) * p.sway;
        p.life -= 0.0006f;
    }

    particles.erase (std::remove_if (particles.begin(), particles.end(),
                                     [] (const Particle& p)
                                     { return p.life <= 0.0f || p.y < -20.0f; }),
                     particles.end());
}
