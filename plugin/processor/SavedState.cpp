#include "KeyprismProcessor.h"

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
