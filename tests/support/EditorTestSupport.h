#pragma once

#include "editor/KeyprismEditor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace juce::detail
{
// JUCE's own message pump on Linux and Windows (juce_Messaging_linux.cpp / _windows.cpp).
// Declared here so that a test can deliver a posted click without a modal loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

namespace editortest
{
/** Delivers every message that is already waiting, then returns. */
inline void deliverPendingMessages()
{
    for (int i = 0; i < 1000 && juce::detail::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

/** A click as the framework delivers it: triggerClick posts a message, the pump hands it to the listeners. */
inline void click (juce::Button& button)
{
    button.triggerClick();
    deliverPendingMessages();
}

/** Runs one audio block with the given MIDI through the processor, as a host would. */
inline void sendMidi (KeyprismProcessor& processor, std::initializer_list<juce::MidiMessage> messages)
{
    juce::AudioBuffer<float> audio (2, 64);
    audio.clear();
    juce::MidiBuffer midi;

    for (const auto& m : messages)
        midi.addEvent (m, 0);

    processor.processBlock (audio, midi);
}

inline void pressNote (KeyprismProcessor& processor, int note, int velocity = 127)
{
    sendMidi (processor, { juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity) });
}

inline void releaseNote (KeyprismProcessor& processor, int note)
{
    sendMidi (processor, { juce::MidiMessage::noteOff (1, note) });
}

inline NoteSlot makeSlot (int note, float velocity, float brightness, bool held, float hue)
{
    NoteSlot slot;
    slot.noteNumber = note;
    slot.velocity = velocity;
    slot.brightness = brightness;
    slot.isActive = held;
    slot.hue = hue;
    return slot;
}

/** The editor and every descendant, depth first, the editor first. */
inline std::vector<juce::Component*> allComponents (juce::Component& root)
{
    std::vector<juce::Component*> result;
    std::function<void (juce::Component*)> visit = [&] (juce::Component* c)
    {
        result.push_back (c);

        for (auto* child : c->getChildren())
            visit (child);
    };
    visit (&root);
    return result;
}

inline std::vector<ChordEntry> chordsOf (KeyprismProcessor& processor)
{
    const juce::ScopedLock lock (processor.chordLock);
    return processor.chords;
}

/** A processor with an editor on it; the editor can be closed and reopened like a host would. */
struct EditorHarness
{
    KeyprismProcessor processor;
    std::unique_ptr<KeyprismEditor> editor = std::make_unique<KeyprismEditor> (processor);

    void reopen()
    {
        editor.reset();
        editor = std::make_unique<KeyprismEditor> (processor);
    }
};
} // namespace editortest
