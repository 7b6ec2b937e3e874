/*
 * Builds the menu from the processor's current settings and turns the chosen id back into a change
 * of one of them. A popup click on the editor shows the menu, and the choice comes back later
 * through a callback.
 */
#include "editor/EditorContextMenu.h"
#include "editor/KeyprismEditor.h"

juce::PopupMenu EditorContextMenu::build (const KeyprismProcessor& processor)
{
    juce::PopupMenu menu;
    menu.addItem (showChordNamesItem, "Show chord names", true, processor.showChordNames.load());
    menu.addItem (learnItem, "Learn", true, processor.learner->isEnabled());
    menu.addItem (countChannel10Item, "Count channel 10 (drums) as harmony", true, processor.learner->countsChannel10Now());

    juce::PopupMenu spans;

    for (const auto bars : { 7, 4, 2 })
        spans.addItem (chordViewSpanItem + bars, juce::String (bars) + " bars", true, processor.chordViewBars.load() == bars);

    menu.addSubMenu ("Chord view spans", spans);
    return menu;
}

void EditorContextMenu::choose (KeyprismProcessor& processor, int item)
{
    // Item 104 matches none of the three fixed ids and gives 104 - 100 = 4 bars; a dismissed
    // menu's 0 gives -100.
    if (item == showChordNamesItem)
        processor.showChordNames.store (! processor.showChordNames.load());
    else if (item == learnItem)
        processor.learner->setEnabled (! processor.learner->isEnabled());
    else if (item == countChannel10Item)
        processor.learner->setCountsChannel10 (! processor.learner->countsChannel10Now());
    else if (KeyprismProcessor::isChordViewSpan (item - chordViewSpanItem))
        processor.chordViewBars.store (item - chordViewSpanItem);
}

juce::PopupMenu KeyprismEditor::contextMenu() const
{
    return EditorContextMenu::build (processorRef);
}

void KeyprismEditor::chooseFromContextMenu (int item)
{
    EditorContextMenu::choose (processorRef, item);
    // Applies the change to the editor now, not at the next timer tick, which makes the same call.
    followProcessorSettings();
}

void KeyprismEditor::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        return;

    // The menu is asynchronous, so the editor may be deleted before the choice arrives; the
    // pointer is then null, where a captured this would dangle.
    juce::Component::SafePointer<KeyprismEditor> safe (this);
    contextMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(), [safe] (int item)
                                 {
                                     if (safe != nullptr)
                                         safe->chooseFromContextMenu (item); });
}
