#pragma once

#include "BundleHost.h"
#include "KeyboardPixels.h"
#include "WindowGrab.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

/** Helpers for tests that load the built bundle the way a host does. */
namespace hosttest
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

inline juce::File normalised (const char* path)
{
    return juce::File (juce::String (std::filesystem::path (path).lexically_normal().string()));
}

inline juce::File bundleFile() { return normalised (KEYPRISM_TEST_BUNDLE); }
inline juce::File lv2BundleFile() { return normalised (KEYPRISM_TEST_LV2_BUNDLE); }
inline juce::File demoMidiFile() { return normalised (KEYPRISM_TEST_DEMO_MIDI); }
inline juce::File demoStateFile() { return normalised (KEYPRISM_TEST_DEMO_STATE); }

inline bool haveDisplay() { return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty(); }

/** A fresh, prepared instance of a built bundle (the VST3 unless another is given); null (and a
    failed test) if it cannot load. */
inline std::unique_ptr<juce::AudioPluginInstance> loadKeyprism (const juce::File& bundle = bundleFile())
{
    hosting::BundleHost host;

    if (const auto error = host.scan (bundle); error.isNotEmpty())
    {
        ADD_FAILURE() << error;
        return nullptr;
    }

    juce::String error;
    auto instance = host.createInstance (sampleRate, blockSize, error);

    if (instance == nullptr)
        ADD_FAILURE() << "cannot create the plug-in: " << error;

    return instance;
}

/** One block of silence with these MIDI events, processed the way the host's audio thread would. */
inline void processMidi (juce::AudioPluginInstance& plugin, std::initializer_list<juce::MidiMessage> messages)
{
    juce::AudioBuffer<float> audio (2, blockSize);
    audio.clear();
    juce::MidiBuffer midi;
    int position = 0;

    for (const auto& m : messages)
        midi.addEvent (m, position++);

    plugin.processBlock (audio, midi);
}

/** How many times longer to wait for the picture: a sanitizer build paints several times slower. */
inline int timeScale()
{
    return juce::jmax (1, juce::SystemStats::getEnvironmentVariable ("KEYPRISM_TEST_TIME_SCALE", "1").getIntValue());
}

/** Runs the message loop, where the plug-in's own timers and painting happen. */
inline void pump (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

/** Runs the message loop in steps of 10 ms until done() holds, or the time has gone; done()'s
    last answer. */
inline bool pumpUntil (const std::function<bool()>& done, int milliseconds)
{
    for (int waited = 0; waited < milliseconds; waited += 10)
    {
        if (done())
            return true;

        pump (10);
    }

    return done();
}

/** Puts an opaque component of this size on the desktop as a window of its own, at the top left. */
inline void showOnDesktop (juce::Component& window, int width, int height)
{
    window.setOpaque (true);
    window.setBounds (0, 0, width, height);
    window.addToDesktop (0);
    window.setVisible (true);
}

/** Shows the window, a component that counts its paints in `paints`, and runs the message loop
    until it has painted; false if it never did. */
template <typename Window>
bool showUntilPainted (Window& window, int width, int height)
{
    showOnDesktop (window, width, height);
    return window.getPeer() != nullptr && pumpUntil ([&]
                                                     { return window.paints > 0; },
                                                     2000 * timeScale());
}

/** The hosted plug-in's editor, on screen at the top left corner, so the X server holds its pixels. */
struct OnScreenEditor
{
    explicit OnScreenEditor (juce::AudioPluginInstance& plugin)
        : editor (plugin.createEditorIfNeeded())
    {
        if (editor == nullptr)
            return;

        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    ~OnScreenEditor()
    {
        if (editor != nullptr)
            editor->removeFromDesktop();
    }

    juce::Image grab() const
    {
        juce::String error;
        auto image = hosting::grabOnScreenPixels (*editor, error);

        if (! image.isValid())
            ADD_FAILURE() << "cannot grab the editor's pixels: " << error;

        return image;
    }

    /** Pumps the message loop until the editor's pixels satisfy the check, or the loop has run
        for the given time. Grabbing takes time of its own, in which the plug-in's timer does not
        tick, so only the pumping counts. */
    bool waitForPicture (const std::function<bool (const juce::Image&)>& check, int pumpingMs) const
    {
        constexpr int step = 100;
        const auto limit = pumpingMs * timeScale();

        for (int pumped = 0; pumped < limit; pumped += step)
        {
            pump (step);

            if (const auto image = grab(); image.isValid() && check (image))
                return true;
        }

        return false;
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

} // namespace hosttest

#define KEYPRISM_REQUIRE_DISPLAY()                                                                      \
    do                                                                                                  \
    {                                                                                                   \
        if (! hosttest::haveDisplay())                                                                  \
            GTEST_SKIP() << "needs an X display (DISPLAY is not set): run the tests under xvfb-run -a"; \
    } while (false)
