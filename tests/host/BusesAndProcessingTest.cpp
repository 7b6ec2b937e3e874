#include "HostTestSupport.h"

#include <pluginterfaces/vst/ivstcomponent.h>

#include <cstring>
#include <limits>

namespace
{
using namespace Steinberg;

/** The hosted instance's VST3 component, where the bus list lives. */
Vst::IComponent* componentOf (juce::AudioPluginInstance& plugin)
{
    struct Visitor final : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = static_cast<Vst::IComponent*> (client.getIComponentPtr()); }

        Vst::IComponent* component = nullptr;
    };

    Visitor visitor;
    plugin.getExtensions (visitor);
    return visitor.component;
}

struct BusFacts
{
    Vst::MediaType type;
    Vst::BusDirection direction;
    const char* name;
    int channels;
};

juce::String busName (const Vst::BusInfo& info)
{
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (info.name)));
}
} // namespace

TEST (Buses, ComponentOffersStereoAudioAndOneMidiBusEachWay)
{
    auto plugin = hosttest::loadKeyprism();
    ASSERT_NE (plugin, nullptr);
    auto* component = componentOf (*plugin);
    ASSERT_NE (component, nullptr);

    const BusFacts expected[] = { { Vst::kAudio, Vst::kInput, "Input", 2 },
                                  { Vst::kAudio, Vst::kOutput, "Output", 2 },
                                  { Vst::kEvent, Vst::kInput, "MIDI Input", 16 },
                                  { Vst::kEvent, Vst::kOutput, "MIDI Output", 16 } };

    for (const auto& bus : expected)
    {
        SCOPED_TRACE (bus.name);
        ASSERT_EQ (component->getBusCount (bus.type, bus.direction), 1);

        Vst::BusInfo info {};
        ASSERT_EQ (component->getBusInfo (bus.type, bus.direction, 0, info), kResultOk);
        EXPECT_EQ (busName (info), bus.name);
        EXPECT_EQ (info.channelCount, bus.channels);
        EXPECT_EQ (info.busType, Vst::kMain);
    }

    // The same buses as JUCE's host presents them.
    ASSERT_EQ (plugin->getBusCount (true), 1);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (plugin->getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (plugin->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_TRUE (plugin->producesMidi());
}

TEST (Processing, AudioLeavesBitForBitUnchanged)
{
    auto plugin = hosttest::loadKeyprism();
    ASSERT_NE (plugin, nullptr);

    // Odd values a careless copy or gain stage would change: signed zero, denormals, the
    // largest floats and full-scale steps.
    const float specials[] = { -0.0f, 0.0f, 1.0e-40f, -1.0e-40f, std::numeric_limits<float>::max(),
                               -std::numeric_limits<float>::max(), 1.0f, -1.0f, 1.0e30f };

    juce::Random random (20240611);
    juce::AudioBuffer<float> buffer (2, hosttest::blockSize), expected (2, hosttest::blockSize);

    for (int block = 0; block < 400; ++block)
    {
        // Hosts hand over shorter blocks than prepared for, so sizes vary from 1 to the maximum.
        const auto numSamples = block % 4 == 0 ? hosttest::blockSize : 1 + random.nextInt (hosttest::blockSize);
        buffer.setSize (2, numSamples, false, false, true);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (channel, i, random.nextInt (16) == 0 ? specials[random.nextInt ((int) std::size (specials))] : random.nextFloat() * 2.0f - 1.0f);

        expected.makeCopyOf (buffer);

        // Notes in some blocks, so the note capture runs while the audio passes.
        juce::MidiBuffer midi;

        if (block % 3 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 40 + block % 40, (juce::uint8) 100), 0);

        plugin->processBlock (buffer, midi);

        for (int channel = 0; channel < 2; ++channel)
            ASSERT_EQ (std::memcmp (buffer.getReadPointer (channel), expected.getReadPointer (channel), sizeof (float) * (size_t) numSamples), 0)
                << "block " << block << " (" << numSamples << " samples), channel " << channel;
    }
}

TEST (Processing, MidiEventsLeaveUnchangedOnTheMidiOutput)
{
    auto plugin = hosttest::loadKeyprism();
    ASSERT_NE (plugin, nullptr);

    struct Timed
    {
        int position;
        juce::MidiMessage message;
    };

    // Each kind of event a VST3 host carries, on several channels, at their own sample positions,
    // in time order. Controllers, pitch bend, pressure and program changes cross the VST3
    // boundary as parameter changes and come back as legacy MIDI CC output events.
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

    juce::AudioBuffer<float> audio (2, hosttest::blockSize);
    audio.clear();
    plugin->processBlock (audio, midi);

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
