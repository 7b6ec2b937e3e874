#include "HostTestSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

// The standalone app as a user starts it: its own process, on a display of a machine that has
// no audio device, its window read back from the X server, closed as a window manager would.

namespace
{
/** The app, started with its output going to a file; killed if the test leaves it running. */
class AppProcess
{
public:
    AppProcess (const juce::File& program, const juce::File& log)
    {
        // Between fork and exec the child may only make system calls: the paths are ready before.
        const auto programPath = program.getFullPathName().toStdString();
        const auto logPath = log.getFullPathName().toStdString();
        pid = fork();

        if (pid == 0)
        {
            const auto fd = open (logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2 (fd, STDOUT_FILENO);
            dup2 (fd, STDERR_FILENO);
            execl (programPath.c_str(), programPath.c_str(), (char*) nullptr);
            _exit (127);
        }
    }

    ~AppProcess()
    {
        if (isRunning())
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
    }

    bool started() const { return pid > 0; }
    int getId() const { return pid; }

    bool isRunning()
    {
        if (pid <= 0 || exited)
            return false;

        int status = 0;

        if (waitpid (pid, &status, WNOHANG) != pid)
            return true;

        exited = true;
        exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        return false;
    }

    /** True when the process ended within the time; its exit code is then known. */
    bool waitForExit (int milliseconds)
    {
        for (const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds; isRunning();)
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            juce::Thread::sleep (20);
        }

        return exited;
    }

    int exitCode = -1;

private:
    pid_t pid = -1;
    bool exited = false;
};

constexpr int editorWidth = 1100, editorHeight = 520;

/** The editor's area in a grab of the app's window: it fills the window's width inside the
    frame, at the bottom, under the title bar and the app's note about the muted input. */
juce::Rectangle<int> editorArea (const juce::Image& window)
{
    const auto frame = (window.getWidth() - editorWidth) / 2;
    return { frame, window.getHeight() - frame - editorHeight, editorWidth, editorHeight };
}

bool showsTheEditor (const juce::Image& window)
{
    if (window.getWidth() < editorWidth || window.getHeight() < editorHeight)
        return false;

    const auto editor = window.getClippedImage (editorArea (window));
    const auto background = editor.getPixelAt (550, 200);
    return background.getRed() < 0x20 && background.getGreen() < 0x20 && background.getBlue() < 0x28 && hosttest::keyIsUnlit (editor, 60) && editor.getPixelAt (500, 500).getBrightness() > 0.6f;
}
} // namespace

TEST (StandaloneApp, StartsWithoutAudioDeviceShowsTheEditorAndQuitsWhenClosed)
{
    KEYPRISM_REQUIRE_DISPLAY();
    if (juce::File ("/dev/snd").exists())
        GTEST_SKIP() << "this machine has sound devices; the test is about one without, as the build machines are";

    // Settings of an earlier run (window position, chosen devices, the saved state) stay out.
    const juce::File home (KEYPRISM_TEST_HOME);
    home.getChildFile (".config/Keyprism.settings").deleteFile();

    const auto pictures = juce::File::getCurrentWorkingDirectory().getChildFile ("test-pictures");
    pictures.createDirectory();
    const auto log = pictures.getChildFile ("standalone-app.log");
    const auto capture = pictures.getChildFile ("standalone-window.png");
    capture.deleteFile();

    hosting::WindowManagerStandIn windowManager;
    ASSERT_TRUE (windowManager.isConnected());
    AppProcess app (hosttest::normalised (KEYPRISM_TEST_APP), log);
    ASSERT_TRUE (app.started());

    const auto scale = hosttest::timeScale();
    juce::Array<juce::uint64> windows;

    for (int waited = 0; windows.isEmpty() && waited < 20000 * scale && app.isRunning(); waited += 100)
    {
        juce::Thread::sleep (100);
        windows = hosting::findWindowsOfProcess (app.getId(), "Keyprism");
    }

    ASSERT_EQ (windows.size(), 1) << "the app shows no window titled Keyprism (running: " << app.isRunning() << ")\n"
                                  << log.loadFileAsString();

    juce::Image window;
    juce::String error;

    for (int waited = 0; waited < 15000 * scale; waited += 100)
    {
        window = hosting::grabWindowPixels (windows[0], error);

        if (window.isValid() && showsTheEditor (window))
            break;

        juce::Thread::sleep (100);
    }

    ASSERT_TRUE (window.isValid()) << error;
    {
        juce::FileOutputStream out (capture);
        ASSERT_TRUE (out.openedOk()) << capture.getFullPathName();
        juce::PNGImageFormat().writeImageToStream (window, out);
    }
    ASSERT_TRUE (showsTheEditor (window)) << "the window (" << window.getWidth() << " x " << window.getHeight()
                                          << ") does not show the editor; see " << capture.getFullPathName();

    // Asked to close, it saves its state and settings and quits.
    const auto asked = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (windowManager.askToClose (windows[0]));
    ASSERT_TRUE (app.waitForExit (5000 * scale)) << "the app was still running 5 s after it was asked to close\n"
                                                 << log.loadFileAsString();
    std::cout << "[ standalone ] quit " << juce::roundToInt (juce::Time::getMillisecondCounterHiRes() - asked) << " ms after it was asked\n";

    const auto output = log.loadFileAsString();
    EXPECT_EQ (app.exitCode, 0) << output;
    EXPECT_FALSE (output.contains ("Leaked objects detected")) << output;
    EXPECT_TRUE (home.getChildFile (".config/Keyprism.settings").existsAsFile()) << "the app kept no settings";
}
