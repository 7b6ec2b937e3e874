#include "KeyprismProcessor.h"
#include "SavedStateNames.h"

void KeyprismProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock (chordLock);

    juce::XmlElement state (SavedStateNames::root);
    state.setAttribute (SavedStateNames::colourMode, colourMode.load());

    auto* chordsElement = state.createNewChildElement (SavedStateNames::chords);

    for (const auto& entry : chords)
    {
        auto* chord = chordsElement->createNewChildElement (SavedStateNames::chord);
        chord->setAttribute (SavedStateNames::bar, entry.bar);
        chord->setAttribute (SavedStateNames::symbol, entry.symbol);
    }

    copyXmlToBinary (state, destData);
}

void KeyprismProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto state = readStateBlob (data, sizeInBytes);

    if (! state.has_value())
        return;

    colourMode.store (state->colourMode);

    const juce::ScopedLock lock (chordLock);
    chords = std::move (state->chords);
    sortChords (chords);
}
