/*
 * Runs the built LV2 bundle through JUCE's hosting and checks its identity and buses, the
 * unchanged passage of audio and MIDI, the saved state and the editor. Each test loads instances
 * of its own, so no notes or state carry over from one to another. The state test sends its data
 * through two instances in turn: the first takes a state and saves it, and the second must give
 * the same state back from those saved bytes alone.
 */
#include "HostTestSupport.h"
#include "HostedState.h"
#include "PassThroughChecks.h"

// The LV2 bundle through JUCE's LV2 hosting (lilv underneath), as a Linux host loads it.

TEST (Lv2, JuceHostSeesKeyprismWithStereoBusesAndMidiBothWays)
{
    hosting::BundleHost host;
    ASSERT_EQ (host.scan (hosttest::lv2BundleFile()), "");

    const auto& d = host.getDescription();
    EXPECT_EQ (d.pluginFormatName, "LV2");
    // An LV2 plug-in is identified by its URI, so this holds no file path as it would for a VST3.
    EXPECT_EQ (d.fileOrIdentifier, "urn:quillmark:keyprism");
    EXPECT_EQ (d.name, "Keyprism");
    EXPECT_EQ (d.manufacturerName, "Quillmark");
    EXPECT_FALSE (d.isInstrument);

    auto plugin = hosttest::loadKeyprism (hosttest::lv2BundleFile());
    ASSERT_NE (plugin, nullptr);
    // The bus counts are asserted first, since getBus returns null for an index that does not
    // exist and the lines below dereference it.
    ASSERT_EQ (plugin->getBusCount (true), 1);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (plugin->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_TRUE (plugin->producesMidi());
}

TEST (Lv2, AudioLeavesBitForBitUnchanged)
{
    auto plugin = hosttest::loadKeyprism (hosttest::lv2BundleFile());
    ASSERT_NE (plugin, nullptr);
    hosttest::checkAudioLeavesBitForBitUnchanged (*plugin);
}

TEST (Lv2, MidiEventsLeaveUnchangedOnTheMidiOutput)
{
    auto plugin = hosttest::loadKeyprism (hosttest::lv2BundleFile());
    ASSERT_NE (plugin, nullptr);
    hosttest::checkMidiEventsLeaveUnchanged (*plugin);
}

namespace
{
/** The chord list and scheme in what JUCE's LV2 host saved for the instance. */
hosting::KeyprismState savedStateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock saved;
    plugin.getStateInformation (saved);

    hosting::Lv2HostedState state;
    juce::String error;
    // An ASSERT cannot be used in a function that returns a value, so a failed parse marks the
    // test as failed and still returns the state object's contents.
    EXPECT_TRUE (state.parse (saved, error)) << error << "\n"
                                             << saved.toString();
    return state.getState();
}

void setState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state)
{
    plugin.setStateInformation (state.getData(), (int) state.getSize());
}
} // namespace

// A project saved by an LV2 host holds JUCE's preset text; a second instance restores from it.
TEST (Lv2, HostSavedStateRestoresChordListAndColourSchemeInAFreshInstance)
{
    juce::MemoryBlock demoBlob;
    ASSERT_TRUE (hosttest::demoStateFile().loadFileAsData (demoBlob)) << hosttest::demoStateFile().getFullPathName();
    hosting::KeyprismState demo;
    ASSERT_TRUE (hosting::decodePluginBlob (demoBlob.getData(), demoBlob.getSize(), demo));
    // Makes sure the demo really holds chords; with an empty list the round trip would only
    // compare empty with empty.
    ASSERT_EQ (demo.chords.size(), 7u);

    struct Case
    {
        const char* name;
        hosting::KeyprismState state;
        // Passed to withState to choose the stored order; the state read back is compared with the
        // same value either way.
        bool reversed;
    };

    // The second has symbols the XML writer escapes and one outside ASCII, stored last bar first.
    const Case cases[] = { { "the demo's chord list", demo, false },
                           { "escaped symbols, stored out of order", hosting::variantForLoop (6), true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto first = hosttest::loadKeyprism (hosttest::lv2BundleFile());
        ASSERT_NE (first, nullptr);

        juce::MemoryBlock initial;
        first->getStateInformation (initial);
        hosting::Lv2HostedState hosted;
        juce::String error;
        ASSERT_TRUE (hosted.parse (initial, error)) << error;
        // Without an empty start, a match further down would not prove that the state came from
        // the restore.
        EXPECT_EQ (hosted.getState(), (hosting::KeyprismState { 0, {} })) << "a new instance starts empty";

        setState (*first, hosted.withState (c.state, c.reversed));
        // Read back here so that a state the first instance never took is not mistaken for a
        // failure to restore in the second.
        EXPECT_EQ (savedStateOf (*first), c.state) << "the first instance did not take the state";

        juce::MemoryBlock project;
        first->getStateInformation (project);
        // The first instance is gone before the second loads, so the saved bytes are all that
        // links them.
        first.reset();

        auto second = hosttest::loadKeyprism (hosttest::lv2BundleFile());
        ASSERT_NE (second, nullptr);
        setState (*second, project);
        EXPECT_EQ (savedStateOf (*second), c.state);
    }
}

// JUCE's LV2 host embeds the plug-in's X11 UI, which is Keyprism's own editor.
TEST (Lv2, EditorOpensAt1100By520AndDrawsTheKeyboard)
{
    KEYPRISM_REQUIRE_DISPLAY();
    auto plugin = hosttest::loadKeyprism (hosttest::lv2BundleFile());
    ASSERT_NE (plugin, nullptr);
    hosttest::OnScreenEditor screen (*plugin);
    ASSERT_NE (screen.editor, nullptr);
    EXPECT_EQ (screen.editor->getWidth(), 1100);
    EXPECT_EQ (screen.editor->getHeight(), 520);

    constexpr int middleC = 60, e4 = 64;
    // A blank black picture also has saturation 0 and would pass as unlit, so a bright pixel is
    // required too. In a window 520 high the keyboard strip starts at 520 - 118 = 402, which puts
    // y = 500 low on the keys; at x = 500, (500 - 12) / 20.7 is about 23.6, near the middle of a
    // white key.
    ASSERT_TRUE (screen.waitForPicture ([] (const auto& image)
                                        { return hosttest::keyIsUnlit (image, middleC) && image.getPixelAt (500, 500).getBrightness() > 0.6f; },
                                        15000))
        << "the editor did not draw its keyboard";

    // No note-off follows, so both notes stay held while the picture is polled, once per 100 ms of
    // pumping.
    hosttest::processMidi (*plugin, { juce::MidiMessage::noteOn (1, middleC, (juce::uint8) 100),
                                      juce::MidiMessage::noteOn (1, e4, (juce::uint8) 60) });
    EXPECT_TRUE (screen.waitForPicture ([] (const auto& image)
                                        { return hosttest::keyIsLit (image, middleC) && hosttest::keyIsLit (image, e4); },
                                        10000))
        << "notes sent through the LV2 port never lit their keys";
}
