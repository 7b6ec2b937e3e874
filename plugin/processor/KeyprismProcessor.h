#pragma once

#include "ChordLearner.h"
#include "ChordList.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

/** One note's display state, copied by value between the audio and message threads. */
struct NoteSlot
{
    int noteNumber = 0;
    float velocity = 0.0f;
    float brightness = 1.0f;
    bool isActive = false;
    float hue = 0.0f;
    double releaseTime = 0.0; // a fading record's: the audio time (audioTime) of its release
};

/** The audio-side object: passes audio and MIDI through and records what the editor draws. */
class KeyprismProcessor final : public juce::AudioProcessor
{
public:
    KeyprismProcessor();
    ~KeyprismProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** The chord list's add and remove (ChordList.h), under the names code built against the
        processor calls. */
    bool addChord (double bar, const juce::String& symbol) { return chordList.add (bar, symbol); }
    void removeChord (int index) { chordList.remove (index); }

    /** Without an editor nothing fades, so the list is capped and the oldest records go first. */
    static constexpr size_t maxFadingNotes = 2048;
    static constexpr size_t fadingNotesDroppedWhenFull = maxFadingNotes / 4;

    // The editor reads and writes the members below directly, under the lock named beside each.
    juce::CriticalSection noteLock;
    std::array<NoteSlot*, 128> activeNotes {};           // noteLock
    std::vector<NoteSlot> fadingNotes;                   // noteLock; in order of release
    std::atomic<double> currentBar { 1.0 };              // no lock: written by the audio thread, relaxed
    std::atomic<int> colourMode { 0 };                   // no lock
    ChordList chordList;                                 // its own lock; every writer goes through it
    juce::CriticalSection& chordLock = chordList.lock;   // the list's lock, for readers that walk it in place
    std::vector<ChordEntry>& chords = chordList.entries; // chordLock; sorted by bar
    std::array<NoteSlot, 128> slots {};                  // noteLock

    // Seconds of audio processed since construction, at the rate the host prepared: the clock by
    // which an editor that opens ages the records released while none was open. Written by the
    // audio thread only, relaxed.
    std::atomic<double> audioTime { 0.0 };
    double fadedUntil = -1.0; // noteLock: the audio time of an editor's last frame tick; -1 before any

    /** Whether processBlock acts on a message: notes, and the two controllers that clear them.
        A block without one leaves noteLock alone. */
    static bool isMessageActedOn (const juce::uint8* data, int numBytes) noexcept;

    /** The note view names the chord being played; saved with the state, off by default. */
    std::atomic<bool> showChordNames { false }; // no lock

    /** How many bars the chord view spans: 7, 4 or 2. Saved with the state while it is not 7. */
    std::atomic<int> chordViewBars { 7 }; // no lock
    static bool isChordViewSpan (int bars) noexcept { return bars == 7 || bars == 4 || bars == 2; }

    /** Learn: writes the chord list from what is played (ChordLearner.h). */
    std::unique_ptr<ChordLearner> learner;

    static const std::array<float, 12> pitchClassHues;

    /** What a saved state holds: the colour mode, clamped, and the chords it keeps, unsorted. */
    struct LoadedState
    {
        int colourMode = 0;
        bool showChordNames = false;
        bool learn = false;
        int chordViewBars = 7;
        bool countChannel10 = false;
        std::vector<ChordEntry> chords;
    };

    /** Reads a state blob as a host hands it over, with expat rather than JUCE's parser, which
        was written for trusted text. Nothing when the blob is refused whole. */
    static std::optional<LoadedState> readStateBlob (const void* data, int sizeInBytes);

    /** Limits far beyond any real state (which is three elements deep) on what is parsed. */
    static constexpr int maxStateTextBytes = 8 * 1024 * 1024;
    static constexpr int maxStateDepth = 64;

    /** An attribute's text read as JUCE reads a bar (getDoubleValue) or a colour mode (atoi, then
        clamped), except that every text has a defined, correctly rounded value. */
    static double readBarText (std::string_view text) noexcept;
    static int readColourModeText (std::string_view text) noexcept;

    /** The 1-based, fractional bar the host's play head stands in, as its bar ruler counts
        (a bar spans numerator x 4 / denominator quarters); nothing when the position gives no
        bar, and the previous one should be kept. */
    static std::optional<double> barPosition (const juce::AudioPlayHead::PositionInfo& position);

private:
    void updateBarPosition (const std::optional<juce::AudioPlayHead::PositionInfo>& position); // calls barPosition
    void releaseNote (int note);                                                               // noteLock held, activeNotes[note] set

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyprismProcessor)
};
