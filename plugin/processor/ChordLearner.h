#pragma once

#include "MidiEvent.h"
#include "harmony/BeatHarmony.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <optional>

class KeyprismProcessor;

/** Learn: writes the chord list from what is played while the host's transport runs, over the
    bars it plays, replacing what the list held there.

    The audio thread only copies what it sees (each block's transport and its note and pedal
    events) into a fixed FIFO; the message thread drains it, follows the beats and names the
    chords. A timer drains it in a host, so Learn goes on while the editor is closed; the
    renderer, which runs no message loop, calls drain itself. The timer runs only while Learn is
    on or the FIFO holds records, so an idle plug-in never wakes for it. */
class ChordLearner final : private juce::Timer,
                           private juce::AsyncUpdater
{
public:
    explicit ChordLearner (KeyprismProcessor& owner);
    ~ChordLearner() override;

    /** Any thread but the audio thread. Turning it off keeps what was learned; the take in
        progress ends at the next drain, which also writes what was queued before. Turning it on
        starts the drain timer, at once on the message thread, else through a message. */
    void setEnabled (bool on) noexcept;
    bool isEnabled() const noexcept { return enabled.load (std::memory_order_relaxed); }

    /** Message thread: whether the drain timer runs. */
    bool isDrainTimerRunning() const noexcept { return isTimerRunning(); }

    /** Audio thread, from processBlock, with the block's position from the host's play head:
        never allocates, locks or waits. The block's events, decoded once by processBlock, come
        one by one between the two calls. */
    void beginBlock (int numSamples, const std::optional<juce::AudioPlayHead::PositionInfo>& position) noexcept;
    void capture (const MidiEvent& event, int sampleOffset) noexcept;
    void endBlock() noexcept;

    /** Whether harmony hears channel 10, the General MIDI drums: off by default. Any thread; it
        takes effect from the next block. */
    void setCountsChannel10 (bool on) noexcept { countsChannel10.store (on, std::memory_order_relaxed); }
    bool countsChannel10Now() const noexcept { return countsChannel10.load (std::memory_order_relaxed); }

    /** Message thread: names what the audio thread handed over and writes it into the chord
        list. */
    void drain();

    /** What sounds now (held keys and those the pedal holds), as the last block left it. Any
        thread; the two halves may come from neighbouring blocks. */
    harmony::NoteSet soundingNow() const noexcept;

    /** For the live name, any thread: the notes only a pedal holds now, the keys struck since the
        last call (which clears them), how many times everything was silenced (all notes off, all
        sound off) so far, and the last tempo the host gave (120 before any). */
    harmony::NoteSet ringingNow() const noexcept;
    harmony::NoteSet takeStruck() noexcept;
    std::uint32_t silencedCount() const noexcept { return silenced.load (std::memory_order_relaxed); }
    double lastBpm() const noexcept { return bpm.load (std::memory_order_relaxed); }

    /** Blocks of events lost because the FIFO was full (the take then ends and starts again). */
    int lostRecords() const noexcept { return lost.load (std::memory_order_relaxed); }

    static constexpr int fifoSize = 1 << 14;

private:
    struct Record
    {
        enum Kind : std::uint8_t
        {
            block,   // transport of a block that plays
            stopped, // the transport stopped, jumped back, or Learn went off
            noteOn,
            noteOff,
            pedal,  // note is 1 for down, 0 for up
            allOff, // all notes off or all sound off
            overflow,
            sostenuto // note is 1 for down, 0 for up
        };

        Kind kind = block;
        std::uint8_t note = 0;
        std::uint8_t channel = 0;
        int offset = 0; // samples into the block
        int numSamples = 0;
        int numerator = 4, denominator = 4;
        double ppq = 0.0, ppqEnd = 0.0, bar = 1.0;
    };

    static constexpr int drainIntervalMs = 40;

    void timerCallback() override;
    void handleAsyncUpdate() override;
    bool push (const Record& r) noexcept;
    void handle (const Record& r);
    void resolvePendingBlock (const Record* next);
    void endTake();
    void writeTake (bool finished);

    static std::uint64_t halfOf (const harmony::NoteSet& notes, size_t half) noexcept;
    static void storeBits (std::array<std::atomic<std::uint64_t>, 2>& to, const harmony::NoteSet& notes) noexcept;
    static harmony::NoteSet loadBits (const std::array<std::atomic<std::uint64_t>, 2>& from) noexcept;

    KeyprismProcessor& processor;
    std::atomic<bool> enabled { false }, countsChannel10 { false };
    std::atomic<int> lost { 0 };

    // Audio thread only, but for its copies in the atomics below.
    harmony::SoundingNotes audioSounding;
    harmony::NoteSet struckInBlock;
    std::array<std::atomic<std::uint64_t>, 2> soundingBits {}, ringingBits {}, struckBits {};
    std::atomic<std::uint32_t> silenced { 0 };
    std::atomic<double> bpm { 120.0 };
    bool wasCapturing = false, overflowed = false, capturing = false, hearsChannel10 = false;

    juce::AbstractFifo fifo { fifoSize };
    std::array<Record, (size_t) fifoSize> records {};

    // Message thread only.
    harmony::SoundingNotes sounding;
    harmony::BeatRecorder recorder;
    harmony::ChartBuilder chart;
    std::vector<harmony::BeatEvidence> newBeats; // the beats handed over at a drain
    double chartedTo = 0.0;                      // where the beats charted so far end
    double rewritableFrom = 0.0;                 // where the take's entries that may still change begin
    bool haveBlock = false, inTake = false;
    Record pendingBlock;
    std::vector<Record> pendingEvents;
    double takeStart = 0.0, lastTime = 0.0;
    double barPace = 0.0; // bars per quarter over the take's last blocks; 0 before two
};
