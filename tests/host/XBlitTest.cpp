#include "XWindowTestSupport.h"

#include <chrono>
#include <optional>
#include <thread>

// JUCE blits a Linux window's picture with XShmPutImage, a request that waits in Xlib's buffer
// until the connection is next flushed. Left to the next vblank's check for the blit's
// completion, the picture reached the server only then, the check found no completion yet, and
// the next paint waited one vblank more: a window that repainted every frame showed a new
// picture every second vblank.

namespace
{
/** The colour at the window's centre as the X server holds it, read through a connection of
    its own. */
std::optional<juce::Colour> shownColour (juce::Component& window)
{
    juce::String error;
    const auto image = hosting::grabOnScreenPixels (window, error);

    if (! image.isValid())
        return std::nullopt;

    return image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2);
}

/** Waits, without running JUCE's message loop, until the server shows the colour. */
bool serverShows (juce::Component& window, juce::Colour colour, int milliseconds)
{
    for (int waited = 0; waited <= milliseconds; waited += 10)
    {
        if (const auto shown = shownColour (window); shown && shown->getARGB() == colour.getARGB())
            return true;

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    return false;
}
} // namespace

TEST (XBlit, APaintReachesTheServerBeforeTheMessageLoopRunsAgain)
{
    KEYPRISM_REQUIRE_DISPLAY();

    hosttest::PaintCountingWindow window;
    ASSERT_TRUE (hosttest::showUntilPainted (window, 200, 100)) << "the window never painted";

    // The loop collects the first blit's completion, and the server shows the black picture:
    // the grab reads what is on screen.
    hosttest::pump (300);
    ASSERT_TRUE (serverShows (window, juce::Colours::black, 1000 * hosttest::timeScale()));

    for (const auto colour : { juce::Colours::red, juce::Colours::blue })
    {
        SCOPED_TRACE (colour.toDisplayString (false).toStdString());
        const int painted = window.paints;
        window.colour = colour;
        window.repaint();

        // Painted here, on this thread, and the loop is not run again until the server has
        // been asked: nothing else flushes JUCE's connection in the meantime.
        window.getPeer()->performAnyPendingRepaintsNow();
        ASSERT_EQ (window.paints.load(), painted + 1) << "the blit before was still in flight";
        EXPECT_TRUE (serverShows (window, colour, 1000 * hosttest::timeScale()))
            << "the painted picture did not reach the X server";

        hosttest::pump (300);
    }

    window.removeFromDesktop();
}
