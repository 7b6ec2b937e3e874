#pragma once

#include "processor/KeyprismProcessor.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

// Exact on purpose: records are copied, never recomputed, so any difference is a fault.
inline bool sameFloat (float a, float b) { return std::equal_to<float>() (a, b); }

inline bool operator== (const NoteSlot& a, const NoteSlot& b)
{
    return a.noteNumber == b.noteNumber && sameFloat (a.velocity, b.velocity) && sameFloat (a.brightness, b.brightness) && a.isActive == b.isActive && sameFloat (a.hue, b.hue);
}

inline bool operator!= (const NoteSlot& a, const NoteSlot& b) { return ! (a == b); }

inline void PrintTo (const NoteSlot& slot, std::ostream* os)
{
    *os << "{note " << slot.noteNumber << ", velocity " << slot.velocity << ", brightness " << slot.brightness
        << (slot.isActive ? ", held" : ", released") << ", hue " << slot.hue << "}";
}

inline float velocityOf (int velocityByte) { return (float) velocityByte * (1.0f / 127.0f); }

/** Everything processBlock writes under noteLock, copied so that two moments can be compared. */
struct NoteState
{
    std::array<NoteSlot, 128> slots;
    std::array<bool, 128> indexed; // activeNotes[n] is set
    std::vector<NoteSlot> fading;

    static NoteState of (KeyprismProcessor& processor)
    {
        const juce::ScopedLock lock (processor.noteLock);
        NoteState state;
        state.slots = processor.slots;
        state.fading = processor.fadingNotes;

        for (size_t n = 0; n < 128; ++n)
            state.indexed[n] = processor.activeNotes[n] != nullptr;

        return state;
    }

    bool operator== (const NoteState& other) const
    {
        return slots == other.slots && indexed == other.indexed && fading == other.fading;
    }
};

/** activeNotes[n] is set exactly when slots[n] is held, and then points at slots[n]. */
inline void expectIndexMatchesSlots (KeyprismProcessor& processor, const std::string& context)
{
    const juce::ScopedLock lock (processor.noteLock);

    for (size_t n = 0; n < 128; ++n)
    {
        const auto* entry = processor.activeNotes[n];

        if (processor.slots[n].isActive)
        {
            EXPECT_EQ (entry, &processor.slots[n]) << context << ": note " << n;
        }
        else
        {
            EXPECT_EQ (entry, nullptr) << context << ": note " << n;
        }
    }
}
