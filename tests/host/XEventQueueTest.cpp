#include <gtest/gtest.h>

// JUCE's own X connection is read below, through its X window system's declarations; gtest's
// headers come first, before Xlib's macros (None among them) are defined.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "XWindowTestSupport.h"

#include <X11/Xlib.h>

// Any round trip on JUCE's X connection (a query of the pointer, a window's attributes, a
// sync) reads the events that arrived before its reply into Xlib's own queue. The socket is
// then no longer readable, so a loop that waits on it alone leaves those events unhandled
// until more input happens to arrive: a resize missed this way left JUCE's LV2 host clipping
// the plug-in's window to one pixel, and an idle editor black.

namespace
{
struct OtherConnection
{
    OtherConnection()
        : display (XOpenDisplay (nullptr))
    {
    }
    ~OtherConnection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    Display* display;
};

/** The events Xlib holds in JUCE's connection's queue, read from the socket and not yet handled. */
int eventsQueuedInJucesConnection()
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    juce::XWindowSystemUtilities::ScopedXLock xLock;
    return display != nullptr ? XEventsQueued (display, QueuedAlready) : -1;
}

/** Runs the message loop until the component has the size, or the time has gone. */
bool waitForSize (const juce::Component& c, int width, int height, int milliseconds)
{
    return hosttest::pumpUntil ([&]
                                { return c.getWidth() == width && c.getHeight() == height; },
                                milliseconds);
}
} // namespace

TEST (XEventQueue, AnEventReadByARoundTripOutsideTheLoopIsStillHandled)
{
    KEYPRISM_REQUIRE_DISPLAY();

    hosttest::PaintCountingWindow window;
    hosttest::showOnDesktop (window, 200, 100);
    ASSERT_NE (window.getPeer(), nullptr);

    // Let the map and its first events settle, so that nothing else is on its way.
    hosttest::pump (300);
    ASSERT_TRUE (waitForSize (window, 200, 100, 1000));

    OtherConnection other;
    ASSERT_NE (other.display, nullptr);
    const auto handle = (::Window) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();

    struct Case
    {
        const char* name;
        bool roundTripFirst;
    };

    // Without the round trip the socket wakes the loop: that case shows the test's own resize
    // reaches the component at all.
    for (const auto& c : { Case { "read by the socket", false }, Case { "read by a round trip first", true } })
    {
        SCOPED_TRACE (c.name);
        const auto width = window.getWidth() + 100, height = window.getHeight() + 50;

        // Another client resizes the window; once its sync returns, the server has sent JUCE's
        // connection the ConfigureNotify.
        XResizeWindow (other.display, handle, (unsigned) width, (unsigned) height);
        XSync (other.display, False);

        if (c.roundTripFirst)
            juce::ignoreUnused (juce::Desktop::getMousePosition()); // XQueryPointer, a round trip

        EXPECT_TRUE (waitForSize (window, width, height, 2000 * hosttest::timeScale()))
            << "the component is still " << window.getWidth() << " by " << window.getHeight();
    }

    window.removeFromDesktop();
}

// One event is as much input as many. A resize brings three here (two ConfigureNotify, one for the
// window and one for the root, where JUCE watches its children, and an Expose); an area cleared by
// another client brings a single Expose, which, left alone in Xlib's queue by a round trip, is
// painted without waiting for more input.
TEST (XEventQueue, ASingleEventReadByARoundTripIsHandledAtOnce)
{
    KEYPRISM_REQUIRE_DISPLAY();

    hosttest::PaintCountingWindow window;
    hosttest::showOnDesktop (window, 200, 100);
    ASSERT_NE (window.getPeer(), nullptr);
    ASSERT_TRUE (hosttest::pumpUntil ([&]
                                      { return window.paints > 0; },
                                      2000 * hosttest::timeScale()));
    hosttest::pump (300);

    OtherConnection other;
    ASSERT_NE (other.display, nullptr);
    const auto handle = (::Window) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();
    const int paintsBefore = window.paints;

    XClearArea (other.display, handle, 0, 0, 0, 0, True);
    XSync (other.display, False);

    juce::ignoreUnused (juce::Desktop::getMousePosition()); // XQueryPointer, a round trip
    ASSERT_EQ (eventsQueuedInJucesConnection(), 1) << "the round trip was to leave the Expose alone in Xlib's queue";

    EXPECT_TRUE (hosttest::pumpUntil ([&]
                                      { return window.paints > paintsBefore; },
                                      2000 * hosttest::timeScale()))
        << "the window was not repainted; events still in Xlib's queue: " << eventsQueuedInJucesConnection();

    window.removeFromDesktop();
}
