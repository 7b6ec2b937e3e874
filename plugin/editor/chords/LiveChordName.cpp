#include "editor/KeyprismEditor.h"

#include "harmony/BeatHarmony.h"

// The note view's name of the chord that sounds, from what Learn hears.

void KeyprismEditor::followProcessorSettings()
{
    // Learn may be switched from the menu, the host's state or the renderer.
    learnButton.setToggleState (processorRef.learner->isEnabled(), juce::dontSendNotification);

    auto& learner = *processorRef.learner;
    const auto struck = learner.takeStruck();
    const auto silencedNow = learner.silencedCount();
    const auto silenced = silencedNow != silencedSeen;
    silencedSeen = silencedNow;

    if (! processorRef.showChordNames.load())
    {
        liveChord = {};
        liveChordName = {};
        return;
    }

    liveChord.tick (frameTickSeconds, 60.0 / learner.lastBpm(), learner.soundingNow(), learner.ringingNow(), struck, silenced);
    const auto& chord = liveChord.shown();
    liveChordName = chord.has_value() ? juce::String (harmony::chordSymbol (*chord).view().data()) : juce::String();
}

void KeyprismEditor::drawLiveChordName (juce::Graphics& g)
{
    if (liveChordName.isEmpty())
        return;

    const juce::Rectangle<float> box (0.0f, (float) liveChordNameTop, (float) getWidth(), (float) liveChordNameHeight);
    g.setFont (juce::Font (juce::FontOptions (46.0f, juce::Font::bold)));

    // A dark outline, two pixels each way, keeps the name readable over bars that reach the top;
    // it stays in the name's own band.
    juce::Graphics::ScopedSaveState clip (g);
    g.reduceClipRegion (box.toNearestInt());
    g.setColour (juce::Colours::black.withAlpha (0.75f));

    for (const auto& [dx, dy] : { std::pair { -2.0f, 0.0f }, { 2.0f, 0.0f }, { 0.0f, -2.0f }, { 0.0f, 2.0f }, { -1.5f, -1.5f }, { 1.5f, -1.5f }, { -1.5f, 1.5f }, { 1.5f, 1.5f } })
        g.drawText (liveChordName, box.translated (dx, dy), juce::Justification::centred, true);

    g.setColour (juce::Colour (chordRootHue (liveChordName), 0.8f, 1.0f, 0.95f));
    g.drawText (liveChordName, box, juce::Justification::centred, true);
}
