#pragma once

#include "processor/KeyprismProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's context menu: the chord names, Learn, whether channel 10 counts as harmony,
    and the bars the chord view spans, all kept by the processor. */
struct EditorContextMenu
{
    enum Item
    {
        showChordNamesItem = 1,
        learnItem,
        countChannel10Item,
        chordViewSpanItem = 100 // + the bars spanned: 107, 104, 102
    };

    /** The menu with each setting's tick as the processor holds it now. */
    static juce::PopupMenu build (const KeyprismProcessor& processor);

    /** Carries out a choice of build's menu; 0 (dismissed) and unknown items change nothing. */
    static void choose (KeyprismProcessor& processor, int item);
};
