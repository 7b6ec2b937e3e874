/*
 * Loads the Keyprism plugin as a hosted instance and checks what a host relies on: the buses it
 * offers, and that audio and MIDI pass through unchanged. The bus test asks twice, first the VST3
 * component itself, reached through a JUCE extensions visitor, then JUCE's own view of the
 * instance, so both must agree with the same expectations. The processing tests hand their
 * instance to shared checks. Each test loads its own plugin and stops at once if that gives null.
 */
#include "HostTestSupport.h"
#include "PassThroughChecks.h"

#include <pluginterfaces/vst/ivstcomponent.h>

namespace
{
using namespace Steinberg;

/** The hosted instance's VST3 component, where the bus list lives. */
Vst::IComponent* componentOf (juce::AudioPluginInstance& plugin)
{
    struct Visitor final : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = static_cast<Vst::IComponent*> (client.getIComponentPtr()); }

        // Stays null if getExtensions does not call visitVST3Client, which is why the caller
        // asserts on it. No reference is added, so the pointer must not outlive the plugin.
        Vst::IComponent* component = nullptr;
    };

    Visitor visitor;
    plugin.getExtensions (visitor);
    return visitor.component;
}

// For an audio bus channels counts speakers, for an event bus MIDI channels, hence 2 against 16.
struct BusFacts
{
    Vst::MediaType type;
    Vst::BusDirection direction;
    const char* name;
    int channels;
};

juce::String busName (const Vst::BusInfo& info)
{
    // The SDK and JUCE use different 16-bit character types, so the cast only changes the type;
    // the text is read up to its terminating zero.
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
    hosttest::checkAudioLeavesBitForBitUnchanged (*plugin);
}

TEST (Processing, MidiEventsLeaveUnchangedOnTheMidiOutput)
{
    auto plugin = hosttest::loadKeyprism();
    ASSERT_NE (plugin, nullptr);
    hosttest::checkMidiEventsLeaveUnchanged (*plugin);
}
