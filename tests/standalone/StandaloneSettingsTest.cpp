#include "standalone/StandaloneSettings.h"
#include "EditorTestSupport.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>
#include <juce_audio_plugin_client/detail/juce_CreatePluginFilter.h>

#include <gtest/gtest.h>

#include <map>

#include <X11/Xlib.h>

namespace
{
// The dialog has a native title bar, whose window-manager atoms a bare Xvfb lacks; Xlib's default
// handler would end the process at the first request that names one.
int ignoreXError (Display*, XErrorEvent*) { return 0; }

template <typename ComponentType>
std::vector<ComponentType*> allOfType (juce::Component& root)
{
    std::vector<ComponentType*> result;

    for (auto* c : editortest::allComponents (root))
        if (auto* typed = dynamic_cast<ComponentType*> (c))
            result.push_back (typed);

    return result;
}
} // namespace

// The app's settings dialog on a machine without sound hardware: it opens, and its device lists
// say that there is nothing to choose, rather than the app failing to start.
TEST (StandaloneSettings, SayThatThereIsNoAudioOrMidiDevice)
{
    if (juce::File ("/dev/snd").exists())
        GTEST_SKIP() << "this machine has sound devices; the test is about one without, as the build machines are";

    XSetErrorHandler (ignoreXError);
    juce::StandalonePluginHolder holder (nullptr, false);
    ASSERT_NE (holder.processor, nullptr);
    EXPECT_EQ (holder.deviceManager.getCurrentAudioDevice(), nullptr);

    holder.showAudioSettingsDialog();
    editortest::deliverPendingMessages();

    std::unique_ptr<juce::Component> dialog;

    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* window = juce::TopLevelWindow::getTopLevelWindow (i); window->getName() == "Audio/MIDI Settings")
            dialog.reset (window);

    ASSERT_NE (dialog, nullptr) << "no settings dialog opened";

    // Each device list is a combo box (or holds one) with a label attached; with no device it
    // holds only the "none" entry and shows it.
    std::map<juce::String, juce::ComboBox*> lists;

    for (auto* label : allOfType<juce::Label> (*dialog))
        if (auto* attached = label->getAttachedComponent())
            if (const auto boxes = allOfType<juce::ComboBox> (*attached); ! boxes.empty())
                lists[label->getText()] = boxes.front();

    for (const auto* name : { "Output:", "Input:", "MIDI Output:" })
    {
        SCOPED_TRACE (name);
        ASSERT_EQ (lists.count (name), 1u) << "the dialog has no list labelled " << name;
        EXPECT_EQ (lists[name]->getText(), "<< none >>");
        EXPECT_EQ (lists[name]->getNumItems(), 1);
    }

    // The MIDI inputs are a list of check boxes, one row an input; it has none.
    const auto listBoxes = allOfType<juce::ListBox> (*dialog);
    ASSERT_EQ (listBoxes.size(), 1u);
    ASSERT_NE (listBoxes[0]->getListBoxModel(), nullptr);
    EXPECT_EQ (listBoxes[0]->getListBoxModel()->getNumRows(), 0);
}

// Options > "Save current state..." proposes a file name, not the documents folder (which the
// dialog would offer as the name to save under), and after a save or a load the file used.
TEST (StandaloneSettings, SaveDialogProposesAStateFileName)
{
    XSetErrorHandler (ignoreXError);
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    const auto used = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("my-song.state");

    struct Case
    {
        const char* name;
        juce::String lastStateFile; // as the settings hold it; empty for none
        juce::File proposed;
    };

    for (const auto& c : { Case { "first save", {}, documents.getChildFile ("Keyprism.state") },
                           Case { "after a file was used", used.getFullPathName(), used } })
    {
        SCOPED_TRACE (c.name);
        juce::PropertySet settings;
        standalone::SettingsDefaults defaults;
        defaults.applyTo (settings);

        if (c.lastStateFile.isNotEmpty())
            settings.setValue ("lastStateFile", c.lastStateFile);

        juce::StandalonePluginHolder holder (&settings, false);
        holder.askUserToSaveState();
        editortest::deliverPendingMessages();

        // JUCE's own dialog (no native one on this machine), which the chooser owns: its file
        // name box shows the proposal.
        juce::FileChooserDialogBox* dialog = nullptr;

        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* window = dynamic_cast<juce::FileChooserDialogBox*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                dialog = window;

        ASSERT_NE (dialog, nullptr) << "no save dialog opened";
        const auto browsers = allOfType<juce::FileBrowserComponent> (*dialog);
        ASSERT_EQ (browsers.size(), 1u);
        juce::String name;

        for (auto* editor : allOfType<juce::TextEditor> (*browsers[0]))
            if (editor->getText().isNotEmpty() && ! editor->getText().containsChar ('/'))
                name = editor->getText();

        EXPECT_EQ (name, c.proposed.getFileName());
        EXPECT_EQ (browsers[0]->getRoot().getFullPathName(), c.proposed.getParentDirectory().getFullPathName());
        EXPECT_EQ (holder.getLastFile().getFullPathName(), c.proposed.getFullPathName());
        holder.stateFileChooser.reset();
    }
}
