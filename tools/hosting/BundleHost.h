#pragma once

#include "SongTimeline.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace hosting
{
/** A built VST3 or LV2 bundle (told apart by its extension, .vst3 or .lv2), scanned and
    instantiated through JUCE's hosting of that format. Message thread only. */
class BundleHost
{
public:
    BundleHost();

    /** Finds the bundle's plug-in class; returns an error message, or an empty string. */
    juce::String scan (const juce::File& bundle);

    const juce::PluginDescription& getDescription() const noexcept { return description; }

    /** A new instance, prepared for stereo processing at this rate and block size; null on failure. */
    std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate, int blockSize, juce::String& error);

    /** scan, then createInstance: what the tools do first. Null on failure, with the reason in error. */
    std::unique_ptr<juce::AudioPluginInstance> open (const juce::File& bundle, double sampleRate, int blockSize, juce::String& error);

private:
    juce::String scanLv2 (const juce::File& bundle);

    juce::AudioPluginFormatManager formats;
    juce::LV2PluginFormat* lv2 = nullptr; // owned by formats, made by the first LV2 scan
    juce::PluginDescription description;
};

/** Reports a song's position to a hosted plug-in, as a playing transport would. */
struct SongPlayHead final : juce::AudioPlayHead
{
    SongPlayHead (const SongTimeline& s, double rate)
        : song (s)
        , sampleRate (rate)
    {
    }

    juce::Optional<PositionInfo> getPosition() const override { return song.positionAt (seconds.load(), sampleRate); }

    const SongTimeline& song;
    const double sampleRate;
    std::atomic<double> seconds { 0.0 };
};

/** Plays a song into a plug-in instance in real time, block by block, on its own thread, the way
    an audio device callback would. After the song it keeps sending empty blocks. */
class RealtimePlayer final : private juce::Thread
{
public:
    RealtimePlayer (juce::AudioPluginInstance& instance, const SongTimeline& song, double sampleRate, int blockSize);
    ~RealtimePlayer() override;

    void start();
    void stop();

    int getBlocksPlayed() const noexcept { return blocksPlayed.load(); }

private:
    void run() override;

    juce::AudioPluginInstance& plugin;
    const SongTimeline& song;
    const double sampleRate;
    const int blockSize;
    SongPlayHead playHead;
    std::atomic<int> blocksPlayed { 0 };
};
} // namespace hosting
