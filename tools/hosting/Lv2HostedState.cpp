/*
 * Cuts the base64 text of the plug-in's blob out of an LV2 host's saved Turtle text and decodes
 * it, then builds new host states by joining other base64 between the same two pieces. Those
 * pieces come from parse, so it has to succeed before withState is called.
 */
#include "Lv2HostedState.h"

namespace hosting
{
bool Lv2HostedState::parse (const juce::MemoryBlock& hostState, juce::String& error)
{
    const auto text = hostState.toString();

    // The property's value is a plain string literal: JUCE's base64 alphabet has no quote or
    // backslash that Turtle would escape.
    const auto property = text.indexOf (":StateString>");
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

    // Set only after the blob has decoded, and decodePluginBlob writes state only on success, so a
    // failed parse keeps the earlier result whole.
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
