#include "HostTestSupport.h"

namespace
{
/** What the plug-in keeps in its own state blob: the colour scheme and the chord list. */
struct KeyprismState
{
    int colourMode = -1;
    std::vector<std::pair<double, juce::String>> chords;

    bool operator== (const KeyprismState& other) const { return colourMode == other.colourMode && chords == other.chords; }
};

void PrintTo (const KeyprismState& s, std::ostream* os)
{
    *os << "colourMode " << s.colourMode << ", chords [";

    for (const auto& [bar, symbol] : s.chords)
        *os << " " << bar << " " << symbol;

    *os << " ]";
}

KeyprismState parsePluginBlob (const juce::MemoryBlock& blob)
{
    KeyprismState state;

    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize()))
    {
        state.colourMode = xml->getIntAttribute ("colourMode", -1);

        if (const auto* chords = xml->getChildByName ("Chords"))
            for (const auto* chord : chords->getChildIterator())
                state.chords.emplace_back (chord->getDoubleAttribute ("bar"), chord->getStringAttribute ("symbol"));
    }

    return state;
}

// JUCE's VST3 host saves an instance as XML holding, in base64, what the component's getState
// wrote: the plug-in's own blob. A project file made by a host that had the demo's chord list
// open looks the same.
juce::MemoryBlock hostStateHolding (const juce::MemoryBlock& pluginBlob)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (pluginBlob.toBase64Encoding());
    juce::MemoryBlock data;
    juce::AudioProcessor::copyXmlToBinary (state, data);
    return data;
}

/** The plug-in's own blob inside what the host saved for an instance. */
KeyprismState pluginStateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);

    juce::MemoryBlock pluginBlob;

    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (const auto* component = xml->getChildByName ("IComponent"))
            pluginBlob.fromBase64Encoding (component->getAllSubText());

    return parsePluginBlob (pluginBlob);
}
} // namespace

TEST (State, HostSavedStateRestoresChordListAndColourSchemeInAFreshInstance)
{
    juce::MemoryBlock demoBlob;
    ASSERT_TRUE (hosttest::demoStateFile().loadFileAsData (demoBlob)) << hosttest::demoStateFile().getFullPathName();

    const auto demo = parsePluginBlob (demoBlob);
    ASSERT_EQ (demo.colourMode, 1) << "the demo state picks Purple Neon";
    ASSERT_EQ (demo.chords.size(), 7u);

    auto first = hosttest::loadKeyprism();
    ASSERT_NE (first, nullptr);
    first->setStateInformation (hostStateHolding (demoBlob).getData(), (int) hostStateHolding (demoBlob).getSize());
    EXPECT_EQ (pluginStateOf (*first), demo) << "the first instance did not take the demo state";

    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    first.reset();

    auto fresh = hosttest::loadKeyprism();
    ASSERT_NE (fresh, nullptr);
    EXPECT_EQ (pluginStateOf (*fresh), (KeyprismState { 0, {} })) << "a new instance starts empty";

    fresh->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (pluginStateOf (*fresh), demo);
}

// Learn through the bundle as a host runs it: the state turns it on, the editor stays closed, a
// play head advances over bars 3 and 4 while the chords are played, and what the plug-in then
// saves holds the chords learned there beside the entries outside those bars.
TEST (State, LearnWritesThePlayedChordsIntoTheSavedListWithTheEditorClosed)
{
    auto plugin = hosttest::loadKeyprism();
    ASSERT_NE (plugin, nullptr);

    const auto blob = [] (bool learn)
    {
        juce::XmlElement state ("KeyprismState");
        state.setAttribute ("colourMode", 0);

        if (learn)
            state.setAttribute ("learn", 1);

        auto* chords = state.createNewChildElement ("Chords");

        for (const auto& [bar, symbol] : { std::pair { 1.0, "Dm" }, std::pair { 3.0, "Old" }, std::pair { 4.5, "Old" }, std::pair { 5.0, "Bb" } })
        {
            auto* chord = chords->createNewChildElement ("Chord");
            chord->setAttribute ("bar", bar);
            chord->setAttribute ("symbol", symbol);
        }

        juce::MemoryBlock data;
        juce::AudioProcessor::copyXmlToBinary (state, data);
        return hostStateHolding (data);
    };

    const auto on = blob (true);
    plugin->setStateInformation (on.getData(), (int) on.getSize());
    ASSERT_EQ (plugin->getActiveEditor(), nullptr);

    struct PlayHead final : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (playing);
            info.setPpqPosition (ppq);
            info.setTimeInSamples ((juce::int64) std::llround (ppq * 0.5 * hosttest::sampleRate));
            info.setBpm (120.0);
            info.setTimeSignature (TimeSignature { 4, 4 });
            info.setBarCount ((juce::int64) (ppq / 4.0));
            info.setPpqPositionOfLastBarStart (std::floor (ppq / 4.0) * 4.0);
            return info;
        }

        double ppq = 0.0;
        bool playing = true;
    } playHead;

    plugin->setPlayHead (&playHead);
    constexpr double quartersPerBlock = hosttest::blockSize / hosttest::sampleRate * 2.0;
    const std::vector<std::pair<double, std::vector<int>>> played { { 8.0, { 48, 64, 67 } }, { 12.0, { 43, 59, 62, 65 } } };
    juce::AudioBuffer<float> audio (2, hosttest::blockSize);

    for (double q = 8.0; q < 16.0 - 1.0e-9; q += quartersPerBlock)
    {
        juce::MidiBuffer midi;

        for (const auto& [start, notes] : played)
            for (const auto note : notes)
            {
                if (start >= q && start < q + quartersPerBlock)
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 90), 0);

                if (start + 3.9 >= q && start + 3.9 < q + quartersPerBlock)
                    midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
            }

        playHead.ppq = q;
        audio.clear();
        plugin->processBlock (audio, midi);
    }

    playHead.playing = false;
    juce::MidiBuffer none;
    plugin->processBlock (audio, none);
    plugin->setPlayHead (nullptr);

    // The plug-in names the chords on its own message thread; that takes a timer tick or two.
    const KeyprismState expected { 0, { { 1.0, "Dm" }, { 3.0, "C" }, { 4.0, "G7" }, { 5.0, "Bb" } } };
    auto saved = pluginStateOf (*plugin);

    for (int waited = 0; waited < 3000 * hosttest::timeScale() && ! (saved == expected); waited += 20)
    {
        hosttest::pump (20);
        saved = pluginStateOf (*plugin);
    }

    EXPECT_EQ (saved, expected);
}
