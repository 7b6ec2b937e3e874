#pragma once

#include "HostedState.h"

namespace hosting
{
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
