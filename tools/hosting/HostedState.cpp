/*
 * Turns a colour mode and chord list into the plug-in's binary blob and back, and swaps that blob
 * inside the larger state a VST3 or LV2 host saved around it. Both wrapper classes work in two
 * steps: parse finds and decodes the blob and keeps what surrounds it, then withState builds a new
 * host state from a replacement and those surroundings. withState needs a parse that returned
 * true; it leaves the object unchanged, so one parse can serve many replacements.
 */
#include "HostedState.h"
#include "processor/SavedStateNames.h"

#include <algorithm>

namespace hosting
{
namespace
{
constexpr juce::uint32 xmlBlobMagic = 0x21324356; // copyXmlToBinary's, little-endian

/** Bytes of a copyXmlToBinary blob at the start of data: the header, the text and its 0. */
size_t pluginBlobSizeAt (const juce::MemoryBlock& data)
{
    // Nine bytes is the least a blob can take: four of magic, four of text length and the closing
    // 0.
    if (data.getSize() < 9 || juce::ByteOrder::littleEndianInt (data.getData()) != xmlBlobMagic)
        return 0;

    const auto textLength = (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (data.getData()) + 4);
    // A text length of 100 gives a blob of 109 bytes; what follows is the wrapper's. A length that
    // runs past the data is cut to what is there.
    return std::min (data.getSize(), 9 + textLength);
}
} // namespace

juce::String KeyprismState::describe() const
{
    juce::String text ("colour " + juce::String (colourMode) + ", chords [");

    for (const auto& [bar, symbol] : chords)
        text << " " << juce::String (bar) << " " << symbol.quoted();

    return text + " ]";
}

juce::MemoryBlock encodePluginBlob (const KeyprismState& state, bool reversed)
{
    juce::XmlElement root (SavedStateNames::root);
    root.setAttribute (SavedStateNames::colourMode, state.colourMode);
    auto* chords = root.createNewChildElement (SavedStateNames::chords);

    auto entries = state.chords;

    // Only the copy is turned round, and nothing is sorted: the result runs last bar first only if
    // the caller's list was ascending.
    if (reversed)
        std::reverse (entries.begin(), entries.end());

    for (const auto& [bar, symbol] : entries)
    {
        auto* chord = chords->createNewChildElement (SavedStateNames::chord);
        chord->setAttribute (SavedStateNames::bar, bar);
        chord->setAttribute (SavedStateNames::symbol, symbol);
    }

    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (root, blob);
    return blob;
}

bool decodePluginBlob (const void* data, size_t size, KeyprismState& state)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, (int) size);

    if (xml == nullptr || ! xml->hasTagName (SavedStateNames::root))
        return false;

    // Reset only once the root tag has matched, so a false return leaves the caller's value as it
    // was. A missing colour mode then reads as -1 and a missing chord list as empty.
    state = {};
    state.colourMode = xml->getIntAttribute (SavedStateNames::colourMode, -1);

    if (const auto* chords = xml->getChildByName (SavedStateNames::chords))
        for (const auto* chord : chords->getChildIterator())
            state.chords.emplace_back (chord->getDoubleAttribute (SavedStateNames::bar), chord->getStringAttribute (SavedStateNames::symbol));

    return true;
}

// Loop 8 gives 8 % 7 = 1 chord, at bar 1 + 0.25 * 2 = 1.5, with symbol 8 % 7 = 1, Am7. Multiples
// of 7 give an empty list. The loop must be 0 or more, since its remainder becomes the colour
// mode.
KeyprismState variantForLoop (int loop)
{
    static const juce::String symbols[] = { "C", "Am7", "F#m7b5", "Bb/D", "G7(#9)", "E<&>\"'",
                                            juce::String::fromUTF8 (u8"C\u266fdim") };
    constexpr int numSymbols = (int) std::size (symbols);

    KeyprismState state;
    state.colourMode = loop % SavedStateNames::numColourModes;

    // Bars step by 1.75 from an offset of 0, 0.25 or 0.5: distinct, exact in binary, some fractional.
    for (int i = 0; i < loop % 7; ++i)
        state.chords.emplace_back (1.0 + 1.75 * i + 0.25 * (loop % 3), symbols[(loop + i) % numSymbols]);

    return state;
}

// The members are replaced step by step, so after a false return the object needs a successful
// parse before withState is used.
bool HostedState::parse (const juce::MemoryBlock& hostState, juce::String& error)
{
    document = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());

    if (document == nullptr || ! document->hasTagName ("VST3PluginState"))
    {
        error = "the host's saved state is not a VST3PluginState document";
        return false;
    }

    const auto* component = document->getChildByName ("IComponent");
    componentData.reset();

    if (component == nullptr || ! componentData.fromBase64Encoding (component->getAllSubText()))
    {
        error = "the host's saved state holds no component state";
        return false;
    }

    pluginBlobSize = pluginBlobSizeAt (componentData);

    if (pluginBlobSize == 0 || ! decodePluginBlob (componentData.getData(), pluginBlobSize, state))
    {
        error = "the component state does not start with a Keyprism state blob";
        return false;
    }

    return true;
}

juce::MemoryBlock HostedState::wrapPluginBlob (const juce::MemoryBlock& pluginBlob)
{
    juce::XmlElement root ("VST3PluginState");
    root.createNewChildElement ("IComponent")->addTextElement (pluginBlob.toBase64Encoding());
    juce::MemoryBlock data;
    juce::AudioProcessor::copyXmlToBinary (root, data);
    return data;
}

juce::MemoryBlock HostedState::withState (const KeyprismState& replacement, bool reversed) const
{
    jassert (document != nullptr);

    auto data = encodePluginBlob (replacement, reversed);
    // The tail is located by the old blob's size, as the new blob may be longer or shorter: 130
    // bytes holding a 109-byte blob carry 21 over.
    data.append (static_cast<const char*> (componentData.getData()) + pluginBlobSize, componentData.getSize() - pluginBlobSize);

    juce::XmlElement root (*document);
    auto* component = root.getChildByName ("IComponent");
    // The old text has to go first, since parse joins all the text under this element.
    component->deleteAllTextElements();
    component->addTextElement (data.toBase64Encoding());

    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (root, hostState);
    return hostState;
}

bool Lv2HostedState::parse (const juce::MemoryBlock& hostState, juce::String& error)
{
    const auto text = hostState.toString();

    // The property's value is a plain string literal: JUCE's base64 alphabet has no quote or
    // backslash that Turtle would escape.
    const auto property = text.indexOf (":StateString>");
    // A failed search passes -1 on, so the single test of close covers all three.
    const auto open = property < 0 ? -1 : text.indexOfChar (property, '"');
    const auto close = open < 0 ? -1 : text.indexOfChar (open + 1, '"');

    if (close < 0)
    {
        error = "the host's saved state has no StateString property";
        return false;
    }

    juce::MemoryBlock blob;

    if (! blob.fromBase64Encoding (text.substring (open + 1, close)) || ! decodePluginBlob (blob.getData(), blob.getSize(), state))
    {
        error = "the StateString property does not hold a Keyprism state blob";
        return false;
    }

    // The opening quote stays in before and the closing one in after, so withState can join the
    // pieces without adding any.
    before = text.substring (0, open + 1);
    after = text.substring (close);
    return true;
}

juce::MemoryBlock Lv2HostedState::withState (const KeyprismState& replacement, bool reversed) const
{
    jassert (before.isNotEmpty());

    const auto text = before + encodePluginBlob (replacement, reversed).toBase64Encoding() + after;
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}
} // namespace hosting
