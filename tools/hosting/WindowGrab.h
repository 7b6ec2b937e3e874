#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace hosting
{
/** The pixels that the X server shows for a component on the desktop, including the native
    child windows inside it (where a hosted plug-in draws its editor). Unlike a component
    snapshot, this sees what the plug-in's own copy of JUCE painted. Linux (X11) only: elsewhere,
    or without a display, it returns an invalid image and says why in error. */
juce::Image grabOnScreenPixels (juce::Component& component, juce::String& error);

/** What a host does before anything touches X: Xlib's thread support, and an error handler
    that survives a failed request. JUCE sets these up only for a JUCEApplication, and without
    them Xlib's default handler ends the process at the first harmless error (for instance a
    window-manager atom that Xvfb does not have). Call it first thing in main. */
void prepareXlibForHosting();
} // namespace hosting
