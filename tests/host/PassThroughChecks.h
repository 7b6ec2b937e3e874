#pragma once

#include "HostTestSupport.h"

#include <cstring>
#include <limits>
#include <vector>

/** What every format must do with the audio and MIDI it is given: hand both back unchanged. */
namespace hosttest
{
/** 400 blocks of stereo noise with odd values among it, in varying sizes and with notes in some,
    must come back bit for bit. */
inline void checkAudioLeavesBitForBitUnchanged (juce::AudioPluginInstance& plugin)
{
    // Odd values a careless copy or gain stage would change: signed zero, denormals, the
    // largest floats and full-scale steps.
    const float specials[] = { -0.0f, 0.0f, 1.0e-40f, -1.0e-40f, std::numeric_limits<float>::max(),
                               -std::numeric_limits<float>::max(), 1.0f, -1.0f, 1.0e30f };

    juce::Random random (20240611);
    juce::AudioBuffer<float> buffer (2, blockSize), expected (2, blockSize);

    for (int block = 0; block < 400; ++block)
    {
        // Hosts hand over shorter blocks than prepared for, so sizes vary from 1 to the maximum.
        const auto numSamples = block % 4 == 0 ? blockSize : 1 + random.nextInt (blockSize);
        buffer.setSize (2, numSamples, false, false, true);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (channel, i, random.nextInt (16) == 0 ? specials[random.nextInt ((int) std::size (specials))] : random.nextFloat() * 2.0f - 1.0f);

        expected.makeCopyOf (buffer);

        // Notes in some blocks, so the note capture runs while the audio passes.
        juce::MidiBuffer midi;

        if (block % 3 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 40 + block % 40, (juce::uint8) 100), 0);

        plugin.processBlock (buffer, midi);

        for (int channel = 0; channel < 2; ++channel)
            ASSERT_EQ (std::memcmp (buffer.getReadPointer (channel), expected.getReadPointer (channel), sizeof (float) * (size_t) numSamples), 0)
                << "block " << block << " (" << numSamples << " samples), channel " << channel;
    }
}

/** Each kind of channel event, on several channels and at its own sample position, must leave
    on the MIDI output as it came, in the same order and at the same positions. */
inline void checkMidiEventsLeaveUnchanged (juce::AudioPluginInstance& plugin)
{
    struct Timed
    {
        int position;
        juce::MidiMessage message;
    };

    // In time order. Controllers, pitch bend, pressure and program changes cross the VST3
    // boundary as parameter changes and come back as legacy MIDI CC output events; LV2 carries
    // them as they are.
    const Timed events[] = { { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) },
                             { 3, juce::MidiMessage::noteOn (5, 21, (juce::uint8) 1) },
                             { 17, juce::MidiMessage::noteOn (16, 108, (juce::uint8) 127) },
                             { 40, juce::MidiMessage::aftertouchChange (2, 64, 77) },
                             { 90, juce::MidiMessage::noteOff (1, 60, (juce::uint8) 64) },
                             { 91, juce::MidiMessage::noteOff (5, 21, (juce::uint8) 0) },
                             { 200, juce::MidiMessage::noteOn (3, 67, (juce::uint8) 90) },
                             { 300, juce::MidiMessage::controllerEvent (1, 1, 64) },
                             { 310, juce::MidiMessage::controllerEvent (9, 64, 127) },
                             { 320, juce::MidiMessage::pitchWheel (2, 12000) },
                             { 330, juce::MidiMessage::channelPressureChange (4, 55) },
                             { 340, juce::MidiMessage::programChange (6, 12) },
                             { 511, juce::MidiMessage::noteOff (16, 108, (juce::uint8) 3) } };

    juce::MidiBuffer midi;

    for (const auto& e : events)
        midi.addEvent (e.message, e.position);

    juce::AudioBuffer<float> audio (2, blockSize);
    audio.clear();
    plugin.processBlock (audio, midi);

    std::vector<Timed> received;

    for (const auto metadata : midi)
        received.push_back ({ metadata.samplePosition, metadata.getMessage() });

    ASSERT_EQ (received.size(), std::size (events));

    for (size_t i = 0; i < received.size(); ++i)
    {
        SCOPED_TRACE (events[i].message.getDescription());
        EXPECT_EQ (received[i].position, events[i].position);
        EXPECT_EQ (received[i].message.getDescription(), events[i].message.getDescription());
        EXPECT_EQ (juce::MemoryBlock (received[i].message.getRawData(), (size_t) received[i].message.getRawDataSize()),
                   juce::MemoryBlock (events[i].message.getRawData(), (size_t) events[i].message.getRawDataSize()));
    }
}
} // namespace hosttest
