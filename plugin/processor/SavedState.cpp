#include "KeyprismProcessor.h"

void KeyprismProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock (chordLock);

    juce::XmlElement state ("KeyprismState");
    state.setAttribute ("colourMode", colourMode.load());

    // Absent when off, so a state without them reads as before and older builds ignore them.
    if (showChordNames.load())
        state.setAttribute ("showChordNames", 1);

    if (learner->isEnabled())
        state.setAttribute ("learn", 1);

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
    auto state = readStateBlob (data, sizeInBytes);

    if (! state.has_value())
        return;

    colourMode.store (state->colourMode);
    showChordNames.store (state->showChordNames);
    learner->setEnabled (state->learn);

    const juce::ScopedLock lock (chordLock);
    chords = std::move (state->chords);
    sortChords (chords);
}
