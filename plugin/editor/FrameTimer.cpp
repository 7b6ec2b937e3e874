#include "KeyprismEditor.h"

#include <algorithm>

namespace
{
constexpr float fadeStep = 0.012f;
constexpr float sparkCountFactor = 0.8f;

bool isOnKeyboard (int note)
{
    return note >= KeyprismEditor::lowestNote && note <= KeyprismEditor::highestNote;
}
} // namespace

void KeyprismEditor::timerCallback()
{
    {
        // The audio thread waits on this lock, so only copying and pruning happen under it.
        const juce::ScopedLock lock (processorRef.noteLock);

        noteSnapshot.clear();

        for (int n = 0; n < 128; ++n)
            if (auto* slot = processorRef.activeNotes[(size_t) n]; slot != nullptr && isOnKeyboard (n))
                noteSnapshot.push_back (*slot);

        auto& fading = processorRef.fadingNotes;

        for (const auto& record : fading)
            if (isOnKeyboard (record.noteNumber))
                noteSnapshot.push_back (record);

        for (auto& record : fading)
            record.brightness = std::max (record.brightness - fadeStep, 0.0f);

        fading.erase (std::remove_if (fading.begin(), fading.end(), [] (const NoteSlot& r)
                                      { return r.brightness <= 0.0f; }),
                      fading.end());
    }

    {
        const juce::ScopedLock lock (processorRef.chordLock);
        chordSnapshot = processorRef.chords;
    }

    followProcessorSettings();

    // A host that restores a project or undoes a change replaces the scheme and the list behind
    // the editor's back; two comparisons a frame catch it.
    if (processorRef.colourMode.load() != shownColourMode)
        updateColourButtonText();

    if (showChordEditor && (int) chordSnapshot.size() != deleteButtons.size())
    {
        rebuildDeleteButtons();
        resized();
    }

    if (! showChordView)
    {
        const auto keyboardWidth = (float) getWidth() - 24.0f;

        for (const auto& note : noteSnapshot)
        {
            if (! note.isActive)
                continue;

            const auto x = keyCentreX (note.noteNumber, 12.0f, keyboardWidth);
            const auto count = note.velocity * sparkCountFactor > random.nextFloat() ? 2 : 1;
            const auto colour = noteColour (processorRef.colourMode.load(), note.noteNumber, note.hue, 1.0f);
            spawnParticles (x, noteBarTop (note), note.velocity, colour, count);
        }

        updateParticles();
    }

    repaint();
}
