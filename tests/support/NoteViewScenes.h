#pragma once

#include "editor/KeyprismEditor.h"

#include <vector>

/** Note-view pictures shared by the benchmarks and the painter tests, built straight into the
    editor's snapshot and spark list so that every run paints the same thing. */
namespace scenes
{
constexpr int defaultWidth = 1100;
constexpr int defaultHeight = 520;

struct NoteViewScene
{
    std::vector<NoteSlot> notes;
    std::vector<Particle> particles;
};

inline NoteSlot heldNote (int note, float velocity)
{
    return { note, velocity, 1.0f, true, KeyprismProcessor::pitchClassHues[(size_t) (note % 12)] };
}

inline NoteSlot fadingNote (int note, float velocity, float brightness)
{
    return { note, velocity, brightness, false, KeyprismProcessor::pitchClassHues[(size_t) (note % 12)] };
}

/** Sparks spread over the whole note area and a little beyond it, drawn like spawnParticles draws them. */
inline std::vector<Particle> sparks (int count, int width, int height, ColourMode mode, juce::int64 seed)
{
    juce::Random r (seed);
    std::vector<Particle> result;
    result.reserve ((size_t) count);
    const auto keyboardWidth = (float) width - 24.0f;

    for (int i = 0; i < count; ++i)
    {
        const auto note = KeyprismEditor::lowestNote + r.nextInt (88);
        const auto velocity = r.nextFloat();

        Particle p;
        p.x = KeyprismEditor::keyCentreX (note, 12.0f, keyboardWidth) + r.nextFloat() * 8.0f - 4.0f;
        p.y = r.nextFloat() * ((float) height - 100.0f) - 20.0f;
        p.vy = -((velocity * 2.2f + 1.6f) + r.nextFloat());
        p.life = r.nextFloat() * 0.27f + 0.28f;
        p.size = r.nextFloat() * 3.0f + 2.0f;
        p.phase = r.nextFloat() * 6.2831855f;
        p.sway = r.nextFloat() * 0.35f + 0.15f;
        p.colour = KeyprismEditor::noteColour (mode, note, KeyprismProcessor::pitchClassHues[(size_t) (note % 12)], 1.0f);
        result.push_back (p);
    }

    return result;
}

inline NoteViewScene empty()
{
    return {};
}

/** A few chords' worth of held notes at playing velocities, with the sparks they keep in the air. */
inline NoteViewScene typical (ColourMode mode = 0, int width = defaultWidth, int height = defaultHeight)
{
    NoteViewScene scene;
    const int notes[] = { 36, 43, 48, 55, 60, 64, 67, 71, 74, 79 };
    int i = 0;

    for (const auto n : notes)
        scene.notes.push_back (heldNote (n, 0.45f + 0.05f * (float) (i++)));

    scene.particles = sparks (300, width, height, mode, 1234);
    return scene;
}

/** Every key held at full velocity, every key's earlier strike still fading, the spark list full. */
inline NoteViewScene worst (ColourMode mode = 0, int width = defaultWidth, int height = defaultHeight)
{
    NoteViewScene scene;

    for (int n = KeyprismEditor::lowestNote; n <= KeyprismEditor::highestNote; ++n)
        scene.notes.push_back (heldNote (n, 1.0f));

    for (int n = KeyprismEditor::lowestNote; n <= KeyprismEditor::highestNote; ++n)
        scene.notes.push_back (fadingNote (n, 1.0f, 0.988f));

    scene.particles = sparks ((int) KeyprismEditor::maxParticles + 2, width, height, mode, 5678);
    return scene;
}

/** count chords half a bar apart from bar 1, in eight symbols of different lengths and roots. */
inline std::vector<ChordEntry> chords (int count)
{
    const char* symbols[] = { "C", "Am7", "F#m7b5", "Bbmaj7", "G7", "Ebsus4", "D", "C#dim" };
    std::vector<ChordEntry> result;

    for (int i = 0; i < count; ++i)
        result.push_back ({ 1.0 + 0.5 * i, symbols[i % 8] });

    return result;
}

inline void apply (KeyprismEditor& editor, const NoteViewScene& scene)
{
    editor.showChordView = false;
    editor.noteSnapshot = scene.notes;
    editor.particles = scene.particles;
}
} // namespace scenes
