#include "BundleHost.h"

namespace hosting
{
BundleHost::BundleHost()
{
    formats.addFormat (new juce::VST3PluginFormat()); // the manager takes ownership
}

juce::String BundleHost::scan (const juce::File& bundle)
{
    if (bundle.hasFileExtension ("lv2"))
        return scanLv2 (bundle);

    if (! bundle.exists())
        return "no VST3 bundle at " + bundle.getFullPathName();

    juce::OwnedArray<juce::PluginDescription> found;
    juce::VST3PluginFormat vst3;
    vst3.findAllTypesForFile (found, bundle.getFullPathName());

    if (found.isEmpty())
        return "no plug-in class found in " + bundle.getFullPathName();

    description = *found.getFirst();
    return {};
}

juce::String BundleHost::scanLv2 (const juce::File& bundle)
{
    if (! bundle.isDirectory())
        return "no LV2 bundle at " + bundle.getFullPathName();

    // The format loads every bundle in the default folders (~/.lv2 and the system's) when it is
    // made, so it is made only for an LV2 scan. A plug-in there with this bundle's URI hides the
    // bundle: lilv keeps the first bundle it loads for a URI.
    if (lv2 == nullptr)
    {
        lv2 = new juce::LV2PluginFormat();
        formats.addFormat (lv2); // the manager takes ownership
    }

    juce::OwnedArray<juce::PluginDescription> found;
    lv2->findAllTypesForFile (found, bundle.getFullPathName());

    if (found.isEmpty())
        return "no plug-in found in " + bundle.getFullPathName() + " (a plug-in of the same URI in the default LV2 folders, " + lv2->getDefaultLocationsToSearch().toString() + ", would hide it)";

    description = *found.getFirst();
    return {};
}

std::unique_ptr<juce::AudioPluginInstance> BundleHost::createInstance (double sampleRate, int blockSize, juce::String& error)
{
    auto instance = formats.createPluginInstance (description, sampleRate, blockSize, error);

    if (instance == nullptr)
        return nullptr;

    instance->enableAllBuses();
    instance->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    instance->prepareToPlay (sampleRate, blockSize);
    return instance;
}

std::unique_ptr<juce::AudioPluginInstance> BundleHost::open (const juce::File& bundle, double sampleRate, int blockSize, juce::String& error)
{
    if (error = scan (bundle); error.isNotEmpty())
        return nullptr;

    auto instance = createInstance (sampleRate, blockSize, error);

    if (instance == nullptr)
        error = "cannot create the plug-in: " + error;

    return instance;
}

RealtimePlayer::RealtimePlayer (juce::AudioPluginInstance& instance, const SongTimeline& s, double rate, int size)
    : juce::Thread ("Keyprism realtime player")
    , plugin (instance)
    , song (s)
    , sampleRate (rate)
    , blockSize (size)
    , playHead (s, rate)
{
}

RealtimePlayer::~RealtimePlayer() { stop(); }

void RealtimePlayer::start()
{
    plugin.setPlayHead (&playHead);
    startThread (juce::Thread::Priority::high);
}

void RealtimePlayer::stop()
{
    stopThread (2000);
    plugin.setPlayHead (nullptr);
}

void RealtimePlayer::run()
{
    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    const auto startMs = juce::Time::getMillisecondCounterHiRes();

    for (juce::int64 block = 0; ! threadShouldExit(); ++block)
    {
        const auto firstSample = block * blockSize;

        // Each block is handed over when its first sample is due, as a device would ask for it.
        const auto dueMs = startMs + 1000.0 * (double) firstSample / sampleRate;
        const auto waitMs = dueMs - juce::Time::getMillisecondCounterHiRes();

        if (waitMs > 0.0)
            wait ((int) std::ceil (waitMs));

        if (threadShouldExit())
            break;

        audio.clear();
        midi.clear();
        song.addEventsInBlock (midi, firstSample, blockSize, sampleRate);
        playHead.seconds = (double) firstSample / sampleRate;
        plugin.processBlock (audio, midi);
        ++blocksPlayed;
    }
}
} // namespace hosting
