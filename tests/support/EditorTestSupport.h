#pragma once

#include "editor/KeyprismEditor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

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

/** One turn of the mouse wheel over the component, at a point in its own coordinates; a
    notch is 50/256 on Linux and 0.23 on Windows, a touchpad sends smaller steps. As JUCE
    delivers it, the turn goes to the innermost component there that takes the mouse. */
inline void turnWheel (juce::Component& component, juce::Point<float> point, float deltaY)
{
    auto* target = component.getComponentAt (point);

    if (target == nullptr)
        target = &component;

    const auto at = target->getLocalPoint (&component, point);
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), at, {},
                                  juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                  juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                  juce::MouseInputSource::defaultTiltY, target, target, now, at, now, 0, false);
    juce::MouseWheelDetails wheel;
    wheel.deltaX = 0.0f;
    wheel.deltaY = deltaY;
    wheel.isReversed = false;
    wheel.isSmooth = false;
    wheel.isInertial = false;
    target->mouseWheelMove (event, wheel);
}

/** A saved state as the host would hand it back: this scheme and these chords. */
inline juce::MemoryBlock stateWith (int colourMode, const std::vector<ChordEntry>& chords)
{
    KeyprismProcessor source;
    source.colourMode = colourMode;

    for (const auto& chord : chords)
        source.addChord (chord.bar, chord.symbol);

    juce::MemoryBlock state;
    source.getStateInformation (state);
    return state;
}

inline void restore (KeyprismProcessor& processor, const juce::MemoryBlock& state)
{
    processor.setStateInformation (state.getData(), (int) state.getSize());
}

inline std::vector<ChordEntry> chordsOf (KeyprismProcessor& processor)
{
    const juce::ScopedLock lock (processor.chordLock);
    return processor.chords;
}

/** count chords at bars 1, 2, 3, ..., each named after another of the twelve roots, so that
    neighbouring rows differ in colour. */
inline std::vector<ChordEntry> chordsAtBars (int count)
{
    static const char* const roots[] = { "C", "Db", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };
    std::vector<ChordEntry> chords;

    for (int i = 0; i < count; ++i)
        chords.push_back ({ (double) (i + 1), roots[i % 12] + juce::String (i) });

    return chords;
}

/** The middle of the place where row i's "Del" button stands, with the list as it is scrolled. */
inline juce::Point<int> delSlotOfRow (const KeyprismEditor& editor, int row)
{
    const auto first = editor.chordPanel.firstShownRow (editor.chordPanel.rowsRead());
    const auto firstRowTop = (int) ((float) editor.getHeight() - (float) KeyprismEditor::chordPanelHeight) + ChordListPanel::rowsTop;
    return { editor.getWidth() - 43, firstRowTop + 24 * (row - first) + 12 };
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
