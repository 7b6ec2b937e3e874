#include "KeyprismProcessor.h"

#include <cstring>
#include <string_view>

namespace
{
/** Every lead byte is followed by exactly its continuation bytes; a 0 ends the text. */
bool isWellFormedUtf8 (std::string_view text) noexcept
{
    for (size_t i = 0; i < text.size(); ++i)
    {
        const auto lead = (unsigned char) text[i];
        const int extra = lead < 0x80                    ? 0
                          : lead >= 0xc2 && lead <= 0xdf ? 1
                          : lead >= 0xe0 && lead <= 0xef ? 2
                          : lead >= 0xf0 && lead <= 0xf4 ? 3
                                                         : -1;

        if (extra < 0)
            return false;

        for (int k = 0; k < extra; ++k)
            if (++i >= text.size() || ((unsigned char) text[i] & 0xc0) != 0x80)
                return false;
    }

    return true;
}

/** A "&#x" reference whose hex digits run into the end of the text. */
bool endsInsideHexReference (std::string_view text) noexcept
{
    for (auto start = text.find ("&#"); start != std::string_view::npos; start = text.find ("&#", start + 1))
    {
        auto i = start + 2;

        if (i >= text.size() || (text[i] != 'x' && text[i] != 'X'))
            continue;

        while (++i < text.size() && juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) text[i]) >= 0)
        {
        }

        if (i >= text.size())
            return true;
    }

    return false;
}

/** A "<?" anywhere but in the declaration at the start. */
bool hasInnerProcessingInstruction (std::string_view text) noexcept
{
    const auto first = text.find ("<?");

    if (first == std::string_view::npos)
        return false;

    if (first != text.find_first_not_of (" \t\r\n"))
        return true;

    const auto declarationEnd = text.find ("?>", first);
    return declarationEnd == std::string_view::npos || text.find ("<?", declarationEnd) != std::string_view::npos;
}
} // namespace

bool KeyprismProcessor::isSafeStateText (const char* text, size_t size) noexcept
{
    // Our own writer emits plain ASCII with decimal character references and no processing
    // instructions, so refusing these costs no saved project anything. JUCE's parser steps past
    // the end of broken UTF-8 and of an unfinished "&#x" reference, and loops on "<a><?x?>b</a>".
    const std::string_view view (text, strnlen (text, size));
    return isWellFormedUtf8 (view) && ! endsInsideHexReference (view) && ! hasInnerProcessingInstruction (view);
}

void KeyprismProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock (chordLock);

    juce::XmlElement state ("KeyprismState");
    state.setAttribute ("colourMode", colourMode.load());

    auto* chordsElement = state.createNewChildElement ("Chords");

    for (const auto& entry : chords)
    {
        auto* chord = chordsElement->createNewChildElement ("Chord");
        chord->setAttribute ("bar", entry.bar);
        chord->setAttribute ("symbol", entry.symbol);
    }

    copyXmlToBinary (state, destData);
}

void KeyprismProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The text getXmlFromBinary would parse: after the magic number and the length field, the
    // shorter of that length and the bytes that are there.
    if (data != nullptr && sizeInBytes > 8)
    {
        const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
        const auto textSize = std::min (sizeInBytes - 8, length);

        if (textSize > 0 && ! isSafeStateText (static_cast<const char*> (data) + 8, (size_t) textSize))
            return;
    }

    const auto state = getXmlFromBinary (data, sizeInBytes);

    if (state == nullptr)
        return;

    colourMode.store (juce::jlimit (0, 3, state->getIntAttribute ("colourMode", 0)));

    const juce::ScopedLock lock (chordLock);
    chords.clear();

    if (auto* chordsElement = state->getChildByName ("Chords"))
    {
        for (auto* child : chordsElement->getChildIterator())
        {
            const auto bar = child->getDoubleAttribute ("bar", 1.0);
            const auto symbol = child->getStringAttribute ("symbol");

            // Entries whose bar is not a finite number are dropped: they have no place in a sorted list.
            if (symbol.isNotEmpty() && isStorableBar (bar))
                chords.push_back ({ bar, symbol });
        }
    }

    sortChords (chords);
}
