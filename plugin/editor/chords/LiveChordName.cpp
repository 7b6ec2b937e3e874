#include "editor/KeyprismEditor.h"

#include "harmony/BeatHarmony.h"

// The note view's name of the chord that sounds, and the editor's context menu that turns it
// and Learn on and off.

juce::PopupMenu KeyprismEditor::contextMenu() const
{
    juce::PopupMenu menu;
    menu.addItem (showChordNamesItem, "Show chord names", true, processorRef.showChordNames.load());
    menu.addItem (learnItem, "Learn", true, processorRef.learner->isEnabled());
    menu.addItem (countChannel10Item, "Count channel 10 (drums) as harmony", true, processorRef.learner->countsChannel10Now());

    juce::PopupMenu spans;

    for (const auto bars : { 7, 4, 2 })
        spans.addItem (chordViewSpanItem + bars, juce::String (bars) + " bars", true, processorRef.chordViewBars.load() == bars);

    menu.addSubMenu ("Chord view spans", spans);
    return menu;
}

void KeyprismEditor::chooseFromContextMenu (int item)
{
    if (item == showChordNamesItem)
        processorRef.showChordNames.store (! processorRef.showChordNames.load());
    else if (item == learnItem)
        processorRef.learner->setEnabled (! processorRef.learner->isEnabled());
    else if (item == countChannel10Item)
        processorRef.learner->setCountsChannel10 (! processorRef.learner->countsChannel10Now());
    else if (KeyprismProcessor::isChordViewSpan (item - chordViewSpanItem))
        processorRef.chordViewBars.store (item - chordViewSpanItem);

    followProcessorSettings();
}

void KeyprismEditor::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        return;

    juce::Component::SafePointer<KeyprismEditor> safe (this);
    contextMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(), [safe] (int item)
                                 {
                                     if (safe != nullptr)
                                         safe->chooseFromContextMenu (item); });
}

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
