#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The app's settings as its plug-in holder reads them. */
namespace standalone
{
/** Where "Save current state..." points before any state file was used: a file name of the
    app's own in the documents folder, rather than the folder itself, which the dialog would
    offer as the name to save under. */
inline juce::File firstStateFile()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Keyprism.state");
}

/** Holds the defaults the settings fall back on, never written to the settings file: the
    holder keeps the last state file used under "lastStateFile" and proposes it again. */
class SettingsDefaults
{
public:
    SettingsDefaults() { defaults.setValue ("lastStateFile", firstStateFile().getFullPathName()); }

    void applyTo (juce::PropertySet& settings) { settings.setFallbackPropertySet (&defaults); }

private:
    juce::PropertySet defaults;
};

/** What --help prints. */
inline juce::String usage()
{
    return "usage: Keyprism [--help]\n"
           "  Keyprism as an app of its own: MIDI from the MIDI inputs chosen under Options > Audio/MIDI\n"
           "  Settings is drawn as in a host, and audio passes through. Options > Save current state...\n"
           "  and Load a saved state... keep the chord list and the settings in a file.\n"
           "  --help  this text\n";
}
} // namespace standalone
