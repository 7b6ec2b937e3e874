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
