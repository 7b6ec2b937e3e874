#include "KeyprismProcessor.h"
#include "SavedStateNames.h"

void KeyprismProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock (chordLock);

    juce::XmlElement state (SavedStateNames::root);
    state.setAttribute (SavedStateNames::colourMode, colourMode.load());

    // Absent when off, so a state without them reads as before and older builds ignore them.
    if (showChordNames.load())
        state.setAttribute (SavedStateNames::showChordNames, 1);

    if (learner->isEnabled())
        state.setAttribute (SavedStateNames::learn, 1);

    if (const auto bars = chordViewBars.load(); bars != SavedStateNames::defaultChordViewBars)
        state.setAttribute (SavedStateNames::chordViewBars, bars);
    if (learner->countsChannel10Now())
        state.setAttribute (SavedStateNames::countChannel10, 1);

    auto* chordsElement = state.createNewChildElement (SavedStateNames::chords);

    // Appending walks JUCE's singly linked list of children to its end each time; prepending in
    // reverse builds the same document in linear time.
    for (auto it = chords.rbegin(); it != chords.rend(); ++it)
    {
        auto* chord = new juce::XmlElement (SavedStateNames::chord);
        chord->setAttribute (SavedStateNames::bar, it->bar);
        chord->setAttribute (SavedStateNames::symbol, it->symbol);
        chordsElement->prependChildElement (chord);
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
    chordViewBars.store (state->chordViewBars);
    learner->setCountsChannel10 (state->countChannel10);

    chordList.replaceAll (std::move (state->chords));
}
