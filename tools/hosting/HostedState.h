#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

namespace hosting
{
/** What Keyprism keeps in its saved state: the colour scheme and the chord list, in list order. */
struct KeyprismState
{
    int colourMode = 0;
    std::vector<std::pair<double, juce::String>> chords;

    bool operator== (const KeyprismState& other) const { return colourMode == other.colourMode && chords == other.chords; }
    bool operator!= (const KeyprismState& other) const { return ! operator== (other); }

    juce::String describe() const;
};

/** The plug-in's own blob: its XML document packed by copyXmlToBinary. Reversed, the chords
    are written last bar first, which the plug-in has to sort back when it loads them. */
juce::MemoryBlock encodePluginBlob (const KeyprismState& state, bool reversed = false);

/** Reads a plug-in blob; false when it holds no Keyprism document. */
bool decodePluginBlob (const void* data, size_t size, KeyprismState& state);

/** A different state for every loop: each scheme in turn, chord lists of 0 to 6 entries at
    fractional bars, and symbols that the XML writer has to escape. */
KeyprismState variantForLoop (int loop);

/** JUCE's VST3 host saves an instance as its own XML, holding in base64 what the plug-in's
    component wrote: the plug-in blob followed by the VST3 wrapper's private data (bypass). These
    read and replace the plug-in blob inside it and keep the rest as the host saved it. */
class HostedState
{
public:
    /** Takes what getStateInformation gave; false (and why, in error) when it is not a VST3
        host state holding a Keyprism blob. */
    bool parse (const juce::MemoryBlock& hostState, juce::String& error);

    /** Wraps a bare plug-in blob (a saved-state file) the way JUCE's host saves one. */
    static juce::MemoryBlock wrapPluginBlob (const juce::MemoryBlock& pluginBlob);

    const KeyprismState& getState() const noexcept { return state; }

    /** The same host state with another plug-in state in place of this one. */
    juce::MemoryBlock withState (const KeyprismState& replacement, bool reversed = false) const;

private:
    std::unique_ptr<juce::XmlElement> document;
    juce::MemoryBlock componentData;
    size_t pluginBlobSize = 0;
    KeyprismState state;
};

/** JUCE's LV2 host saves an instance as a Turtle preset whose state holds, under the plug-in's
    property "<URI>:StateString", the plug-in blob in JUCE's own base64 text. These read and
    replace the plug-in blob inside it and keep the rest as the host saved it. */
class Lv2HostedState
{
public:
    /** Takes what getStateInformation gave; false (and why, in error) when it holds no Keyprism blob. */
    bool parse (const juce::MemoryBlock& hostState, juce::String& error);

    const KeyprismState& getState() const noexcept { return state; }

    /** The same host state with another plug-in state in place of this one. */
    juce::MemoryBlock withState (const KeyprismState& replacement, bool reversed = false) const;

private:
    juce::String before, after; // the text around the blob's base64 literal
    KeyprismState state;
};
} // namespace hosting
