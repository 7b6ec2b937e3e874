#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace hosting
{
/** The pixels that the screen shows for a component on the desktop, including the native
    child windows inside it (where a hosted plug-in draws its editor). Unlike a component
    snapshot, this sees what the plug-in's own copy of JUCE painted. Linux (from the X server)
    and Windows (from the screen's device context) only: elsewhere, or without a display, it
    returns an invalid image and says why in error. */
juce::Image grabOnScreenPixels (juce::Component& component, juce::String& error);

/** Another program's top-level windows on the display: those the process with this id has
    mapped (JUCE marks its windows with _NET_WM_PID) under this title. Linux (X11) only. */
juce::Array<juce::uint64> findWindowsOfProcess (int processId, const juce::String& title);

/** The pixels that the X server shows for a top-level window, its child windows included;
    an invalid image, and why in error, when it cannot be read. */
juce::Image grabWindowPixels (juce::uint64 window, juce::String& error);

/** Stands in for the window manager that a bare X server (Xvfb) lacks. A window manager makes
    the ICCCM atoms (WM_PROTOCOLS, WM_DELETE_WINDOW...), and JUCE looks them up only if they
    exist, so a window of a program started before they were made ignores a close request. This
    makes them and keeps them alive on a connection of its own; make it before starting the
    program. Linux (X11) only. */
class WindowManagerStandIn
{
public:
    WindowManagerStandIn();
    ~WindowManagerStandIn();

    bool isConnected() const noexcept { return display != nullptr; }

    /** Asks a window to close as a close button in its frame does (WM_DELETE_WINDOW); false
        when the message could not be sent. */
    bool askToClose (juce::uint64 window);

private:
    void* display = nullptr;

    JUCE_DECLARE_NON_COPYABLE (WindowManagerStandIn)
};

/** What a host does before anything touches X: Xlib's thread support, and an error handler
    that survives a failed request. JUCE sets these up only for a JUCEApplication, and without
    them Xlib's default handler ends the process at the first harmless error (for instance a
    window-manager atom that Xvfb does not have). Call it first thing in main. */
void prepareXlibForHosting();
} // namespace hosting
