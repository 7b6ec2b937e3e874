#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <initializer_list>
#include <vector>

/** Small builders for MIDI blocks fed straight into an AudioProcessor's processBlock. */
namespace midi
{
inline juce::MidiMessage noteOn (int note, int velocity, int channel = 1)
{
    return juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity);
}

inline juce::MidiMessage noteOff (int note, int channel = 1, int velocity = 0)
{
    return juce::MidiMessage::noteOff (channel, note, (juce::uint8) velocity);
}

inline juce::MidiMessage controller (int number, int channel = 1, int value = 0)
{
    return juce::MidiMessage::controllerEvent (channel, number, value);
}

/** Events in the given order, one sample apart, so buffer order is the order written. */
inline juce::MidiBuffer bufferOf (std::initializer_list<juce::MidiMessage> messages)
{
    juce::MidiBuffer buffer;
    int samplePosition = 0;

    for (const auto& message : messages)
        buffer.addEvent (message, samplePosition++);

    return buffer;
}

/** Adds bytes as one event exactly as given, without the checks MidiMessage's constructors make. */
inline void addRaw (juce::MidiBuffer& buffer, const std::vector<juce::uint8>& bytes, int samplePosition = 0)
{
    buffer.addEvent (bytes.data(), (int) bytes.size(), samplePosition);
}

inline juce::MidiBuffer rawBufferOf (const std::vector<juce::uint8>& bytes)
{
    juce::MidiBuffer buffer;
    addRaw (buffer, bytes);
    return buffer;
}

/** Runs one block of silent stereo audio with the given MIDI. */
inline void process (juce::AudioProcessor& processor, juce::MidiBuffer& buffer, int numSamples = 64)
{
    juce::AudioBuffer<float> audio (2, numSamples);
    audio.clear();
    processor.processBlock (audio, buffer);
}

inline void process (juce::AudioProcessor& processor, std::initializer_list<juce::MidiMessage> messages)
{
    auto buffer = bufferOf (messages);
    process (processor, buffer);
}
} // namespace midi
