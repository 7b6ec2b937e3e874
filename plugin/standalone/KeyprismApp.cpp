// The standalone app: JUCE's own app around the plug-in, with a command line and a word when
// there is no display to open its window on.

#include "StandaloneSettings.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>
#include <juce_audio_plugin_client/detail/juce_CreatePluginFilter.h>

#include <iostream>

namespace
{
// Runs the plug-in in JUCE's standalone window. initialise checks the command line and the display
// before it builds anything, and each refusal goes through quitWith with its own exit code.
// Otherwise the settings get their fallback values and then go to the holder inside the window. On
// quitting, systemRequestedQuit puts the plug-in's state into the settings, and shutdown destroys
// the window before the settings are written to disk.
class KeyprismApp final : public juce::JUCEApplication
{
public:
    KeyprismApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = JucePlugin_Name;
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
        // JUCE starts from the home folder here, so without a folder name the file would land
        // directly in it.
        options.folderName = "~/.config";
#endif
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        const auto args = getCommandLineParameterArray();

        if (args.contains ("--help") || args.contains ("-h"))
            return quitWith (0, &std::cout, standalone::usage());

        // Help has been handled by now, so whatever is left is an error, and only the first
        // argument is named: "foo bar" reports 'foo' and exits with 2.
        if (args.size() > 0)
            return quitWith (2, &std::cerr, standalone::usage() + "Keyprism: error: unexpected argument '" + args[0] + "'\n");

        // Without a display JUCE's app would open nothing and play on unseen.
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            return quitWith (1, &std::cerr, "Keyprism: error: no X display to open the window on (is DISPLAY set?)\n");

        auto* settings = appProperties.getUserSettings();
        // The settings keep a pointer to defaults, not a copy, and must have it before the holder
        // looks anything up.
        defaults.applyTo (*settings);
        // The false leaves ownership of the settings with appProperties; with true the holder
        // would delete them as well.
        window = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(), juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            std::make_unique<juce::StandalonePluginHolder> (settings, false));
        window->setVisible (true);
    }

    void shutdown() override
    {
        // The holder uses the settings through a raw pointer, so it goes first and anything it
        // changes on the way out is still saved.
        window = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();

        // An open dialog is closed first, and the quit asked again once it has gone.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            // The lambda captures nothing and looks the app up again, as it may be gone 100 ms
            // later. The second pass saves the state once more and reaches quit if no dialog is
            // left.
            juce::Timer::callAfterDelay (100, []
                                         {
                                             if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                 app->systemRequestedQuit(); });
        }
        else
        {
            quit();
        }
    }

private:
    // quit only asks the message loop to stop, so callers must return at once themselves.
    void quitWith (int code, std::ostream* stream, const juce::String& text)
    {
        *stream << text << std::flush;
        setApplicationReturnValue (code);
        quit();
    }

    // Members are destroyed in reverse order, so the window goes before the defaults and settings
    // it reads.
    juce::ApplicationProperties appProperties;
    standalone::SettingsDefaults defaults;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
};
} // namespace

// JUCE's start-up code links to this function by name, so it has to stay outside the unnamed
// namespace.
juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new KeyprismApp(); }
