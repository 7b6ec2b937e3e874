/*
 * Checks that processBlock changes neither the audio nor the MIDI it is given. Each test runs 300
 * blocks of random size and content while the play head moves on by half a quarter a block, and
 * compares the buffer with a copy taken just before the call. The generators draw from a
 * juce::Random with a fixed seed, so a failing block can be reproduced.
 */
#include "MidiTestHelpers.h"
#include "TestPlayHead.h"

#include "processor/KeyprismProcessor.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
juce::uint8 randomDataByte (juce::Random& random) { return (juce::uint8) random.nextInt (128); }

/** A block of every kind of event the processor meets, valid or not, at random sample positions. */
juce::MidiBuffer randomMidi (juce::Random& random, int numSamples)
{
    juce::MidiBuffer buffer;
    const auto events = random.nextInt (40);

    for (int e = 0; e < events; ++e)
    {
        // juce::Random::nextInt needs a range above 0, so a block of no samples puts its events at
        // position 0 and still carries MIDI.
        const auto position = numSamples > 0 ? random.nextInt (numSamples) : 0;
        const auto channel = 1 + random.nextInt (16);

        switch (random.nextInt (6))
        {
            case 0:
                buffer.addEvent (midi::noteOn (random.nextInt (128), random.nextInt (128), channel), position);
                break;
            case 1:
                buffer.addEvent (midi::noteOff (random.nextInt (128), channel, random.nextInt (128)), position);
                break;
            case 2:
            {
                // 120 and 123 make the processor release notes; the other three are controllers it
                // ignores.
                const int controllers[] { 120, 121, 123, 64, 1 };
                buffer.addEvent (midi::controller (controllers[random.nextInt (5)], channel, random.nextInt (128)), position);
                break;
            }
            case 3:
                buffer.addEvent (juce::MidiMessage::pitchWheel (channel, random.nextInt (16384)), position);
                break;
            case 4:
            {
                std::vector<juce::uint8> payload ((size_t) (1 + random.nextInt (40)));

                for (auto& byte : payload)
                    byte = randomDataByte (random);

                buffer.addEvent (juce::MidiMessage::createSysExMessage (payload.data(), (int) payload.size()), position);
                break;
            }
            default:
                // Setting the top bit makes the note byte 128 to 255, outside the range of MIDI
                // data, so the processor meets malformed note-ons too.
                midi::addRaw (buffer, { (juce::uint8) (0x90 | random.nextInt (16)), (juce::uint8) (0x80 | randomDataByte (random)), randomDataByte (random) }, position);
                break;
        }
    }

    return buffer;
}

/** Any bit pattern a float can hold, NaNs, infinities and denormals included. */
void fillWithRandomBits (juce::AudioBuffer<float>& audio, juce::Random& random)
{
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
    {
        auto* samples = audio.getWritePointer (channel);

        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            // The bits are copied, not converted: a cast from integer to float would give ordinary
            // whole numbers and never a NaN or a denormal.
            const auto bits = (juce::uint32) random.nextInt();
            std::memcpy (samples + i, &bits, sizeof (float));
        }
    }
}

int randomBlockSize (juce::Random& random)
{
    // Size 0 is included because a block without samples must pass through as well.
    const int sizes[] { 0, 1, 17, 64, 512, 1024 };
    return sizes[random.nextInt (6)];
}
} // namespace

TEST (PassThrough, AudioLeavesBitIdentical)
{
    KeyprismProcessor processor;
    TestPlayHead playHead;
    processor.setPlayHead (&playHead);
    juce::Random random (11);

    for (int block = 0; block < 300; ++block)
    {
        playHead.position = TestPlayHead::at (block * 0.5);
        juce::AudioBuffer<float> audio (2, randomBlockSize (random));
        fillWithRandomBits (audio, random);
        const juce::AudioBuffer<float> before (audio);
        auto buffer = randomMidi (random, audio.getNumSamples());

        processor.processBlock (audio, buffer);

        // Compared as bytes because float equality would reject an unchanged NaN and accept 0.0
        // turned into -0.0.
        for (int channel = 0; channel < 2; ++channel)
            ASSERT_EQ (std::memcmp (audio.getReadPointer (channel), before.getReadPointer (channel),
                                    sizeof (float) * (size_t) audio.getNumSamples()),
                       0)
                << "block " << block << ", channel " << channel << ", " << audio.getNumSamples() << " samples";
    }
}

TEST (PassThrough, MidiBufferLeavesUnchanged)
{
    KeyprismProcessor processor;
    TestPlayHead playHead;
    processor.setPlayHead (&playHead);
    juce::Random random (12);
    int eventsSeen = 0;

    for (int block = 0; block < 300; ++block)
    {
        playHead.position = TestPlayHead::at (block * 0.5);
        juce::AudioBuffer<float> audio (2, randomBlockSize (random));
        auto buffer = randomMidi (random, audio.getNumSamples());
        // Copies the buffer's raw bytes, so a shifted sample position or a reordered event shows
        // up as well as a changed message.
        const auto before = buffer.data;

        processor.processBlock (audio, buffer);

        ASSERT_TRUE (buffer.data == before) << "block " << block;
        eventsSeen += buffer.getNumEvents();
    }

    // Blocks draw 0 to 39 events, 19.5 on average, or about 5850 over the run, so 3000 leaves a
    // wide margin.
    EXPECT_GT (eventsSeen, 3000) << "the blocks should carry plenty of events";
}
