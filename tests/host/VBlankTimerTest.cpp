#include "XWindowTestSupport.h"

#include <atomic>
#include <fstream>
#include <string>

#include <unistd.h>

// On Linux every window's vertical-blank timer paints what was asked for; a window that shows a
// still picture must let it sleep, or each open window wakes its process at the display's rate
// for as long as it is open. A repaint, or a listener of the vertical blank, wakes it again.

namespace
{
/** The voluntary sleeps so far of this process's threads but the main one: JUCE's timer thread,
    which sleeps between timers, and whatever else JUCE started. glibc does not take JUCE's long
    thread names, so the timer thread cannot be told by its name. */
long otherThreadsWakes()
{
    const auto self = juce::String ((int) getpid());
    long wakes = 0;

    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        if (task.getFileName() == self)
            continue;

        std::ifstream status (task.getChildFile ("status").getFullPathName().toStdString());

        for (std::string line; std::getline (status, line);)
            if (line.rfind ("voluntary_ctxt_switches:", 0) == 0)
                wakes += std::stol (line.substr (line.find (':') + 1));
    }

    return wakes;
}

} // namespace

TEST (VBlankTimer, AStillWindowSleepsAndWakesForARepaintOrAListener)
{
    KEYPRISM_REQUIRE_DISPLAY();

    hosttest::PaintCountingWindow window;
    ASSERT_TRUE (hosttest::showUntilPainted (window, 200, 100)) << "the window never painted";

    // JUCE keeps the window's image for 3 s after its last paint, and checks for that on a vblank.
    hosttest::pump (4000);
    const auto before = otherThreadsWakes();
    hosttest::pump (1000);
    const auto stillWakes = otherThreadsWakes() - before;
    // Some thread of JUCE's still wakes ten times a second here; a vblank timer at the display's
    // rate, or JUCE's 100 Hz where the display gives none, adds a few wakes a tick (294 in a
    // second here with the timer left running).
    EXPECT_LT (stillWakes, 40) << "JUCE's threads woke " << stillWakes << " times in a second of a still window";

    const int painted = window.paints;
    window.repaint();
    EXPECT_TRUE (hosttest::pumpUntil ([&]
                                      { return window.paints > painted; },
                                      1000 * hosttest::timeScale()))
        << "a repaint of a still window was never painted";

    // Let it fall asleep again, then ask for vertical blanks alone.
    hosttest::pump (4000);
    std::atomic<int> vblanks { 0 };
    {
        juce::VBlankAttachment attachment (&window, [&vblanks]
                                           { ++vblanks; });
        EXPECT_TRUE (hosttest::pumpUntil ([&]
                                          { return vblanks >= 3; },
                                          1000 * hosttest::timeScale()))
            << "a listener added to a still window had " << vblanks << " vertical blanks";
    }

    window.removeFromDesktop();
}
