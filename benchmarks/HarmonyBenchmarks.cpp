#include "harmony/BeatHarmony.h"
#include "harmony/ChordNamer.h"
#include "processor/KeyprismProcessor.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>

namespace
{
/** A five-note seventh chord in its first inversion, doubled: the namer tries every root. */
void nameOneChord (benchmark::State& state)
{
    std::array<int, 6> notes { 40, 48, 55, 58, 64, 72 }; // C7/E

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (notes);
        auto chord = harmony::nameChordFromNotes (notes.data(), (int) notes.size());
        benchmark::DoNotOptimize (chord);
    }
}

/** A set that is no chord: every root and quality is tried and none fits. */
void nameNoChord (benchmark::State& state)
{
    std::array<int, 5> notes { 48, 52, 55, 61, 66 };

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (notes);
        auto chord = harmony::nameChordFromNotes (notes.data(), (int) notes.size());
        benchmark::DoNotOptimize (chord);
    }
}

struct Playing final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setPpqPosition (17.25);
        info.setBpm (120.0);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setIsPlaying (true);
        return info;
    }
};

/** processBlock with 64 note and pedal events in 512 samples, Learn off or on; with it on the
    FIFO is drained, untimed, as the message thread would, before it fills. */
void processBlockLearn (benchmark::State& state)
{
    const auto learn = state.range (0) != 0;
    KeyprismProcessor processor;
    Playing playHead;
    processor.setPlayHead (&playHead);
    processor.setPlayConfigDetails (2, 2, 48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    processor.learner->setEnabled (learn);

    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;

    for (int i = 0; i < 64; ++i)
    {
        const auto note = 36 + (i % 28) * 2;
        midi.addEvent (i % 8 == 7 ? juce::MidiMessage::controllerEvent (1, 64, i % 16 == 7 ? 127 : 0)
                       : i < 32   ? juce::MidiMessage::noteOn (1, note, (juce::uint8) 100)
                                  : juce::MidiMessage::noteOff (1, note),
                       i * 8);
    }

    int blocks = 0;

    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        benchmark::ClobberMemory();
        processor.fadingNotes.clear();

        if (++blocks % 128 == 0)
        {
            state.PauseTiming();
            processor.learner->drain();
            state.ResumeTiming();
        }
    }

    processor.setPlayHead (nullptr);
    state.counters["events"] = 64;
}
/** The song time a host's transport gives: 120 bpm in 4/4, from ppq 0. */
struct Clock final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setPpqPosition (ppq);
        info.setBpm (120.0);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setIsPlaying (true);
        return info;
    }

    double ppq = 0.0;
};

/** Learn over a two-hour take of dense playing (a four-note chord a bar with its bass, eighth-note
    arpeggios above it and a sixteenth-note melody, about 50 notes a bar), drained every four
    blocks of 512 samples as its 40 ms timer drains it. Timed: the drains alone; the counters give
    the slowest drain and the slowest in the take's last ten minutes. */
void learnTwoHourTake (benchmark::State& state)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr double minutes = 120.0;
    const double quartersPerBlock = blockSize / sampleRate * 2.0;
    const auto blocks = (long) (minutes * 60.0 * sampleRate / blockSize);
    static constexpr int roots[] = { 0, 9, 5, 7, 2, 7, 0, 4 };

    for (auto _ : state)
    {
        state.PauseTiming();
        KeyprismProcessor processor;
        Clock clock;
        processor.setPlayHead (&clock);
        processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        processor.learner->setEnabled (true);
        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();
        double slowest = 0.0, slowestLate = 0.0, total = 0.0;
        int lastNote[3] = { -1, -1, -1 };

        for (long b = 0; b < blocks; ++b)
        {
            clock.ppq = (double) b * quartersPerBlock;
            juce::MidiBuffer midi;

            // Each sixteenth that starts in this block: the chord and bass on the bar, an arpeggio
            // note on each eighth, a melody note on each sixteenth.
            for (auto sixteenth = (long) std::ceil (clock.ppq * 4.0); sixteenth < (clock.ppq + quartersPerBlock) * 4.0; ++sixteenth)
            {
                const auto offset = (int) ((sixteenth / 4.0 - clock.ppq) / quartersPerBlock * blockSize);
                const auto bar = sixteenth / 16;
                const auto root = roots[bar % 8];
                const int chord[] = { 36 + root, 48 + root, 52 + root, 55 + root, 58 + root };

                if (sixteenth % 16 == 0)
                    for (int i = 0; i < 5; ++i)
                    {
                        midi.addEvent (juce::MidiMessage::noteOff (1, chord[i] - root + roots[(bar + 7) % 8]), offset);
                        midi.addEvent (juce::MidiMessage::noteOn (1, chord[i], (juce::uint8) 80), offset);
                    }

                const int voices[] = { sixteenth % 2 == 0 ? 60 + root + (int) (sixteenth / 2 % 3) * 4 : -1, 72 + root + (int) (sixteenth * 5 % 9), -1 };

                for (int v = 0; v < 2; ++v)
                    if (voices[v] >= 0)
                    {
                        if (lastNote[v] >= 0)
                            midi.addEvent (juce::MidiMessage::noteOff (1, lastNote[v]), offset);

                        midi.addEvent (juce::MidiMessage::noteOn (1, voices[v], (juce::uint8) 70), offset);
                        lastNote[v] = voices[v];
                    }
            }

            processor.processBlock (buffer, midi);
            processor.fadingNotes.clear();

            if (b % 4 == 3)
            {
                const auto start = std::chrono::steady_clock::now();
                processor.learner->drain();
                const auto ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
                total += ms;
                slowest = std::max (slowest, ms);

                if (b > blocks - blocks / 12)
                    slowestLate = std::max (slowestLate, ms);
            }
        }

        processor.setPlayHead (nullptr);
        state.SetIterationTime (total / 1000.0);
        state.counters["slowestDrainMs"] = slowest;
        state.counters["slowestDrainLast10MinMs"] = slowestLate;
        state.counters["drains"] = (double) (blocks / 4);
        {
            const juce::ScopedLock lock (processor.chordLock);
            state.counters["chords"] = (double) processor.chords.size();
        }
        state.ResumeTiming();
    }
}

/** The live name's work in one frame tick: a four-note chord and a melody note sounding, a note
    struck, the evidence decayed and fitted. */
void liveChordFrame (benchmark::State& state)
{
    harmony::LiveChord live;
    harmony::NoteSet sounding, struck, none;

    for (const auto n : { 36, 52, 55, 58, 74 })
        sounding.set ((size_t) n);

    int frame = 0;

    for (auto _ : state)
    {
        struck.reset();

        if (++frame % 8 == 0)
            struck.set (74);

        live.tick (0.016, 0.5, sounding, none, struck, false);
        benchmark::DoNotOptimize (live.shown());
    }
}
} // namespace

BENCHMARK (nameOneChord);
BENCHMARK (learnTwoHourTake)->UseManualTime()->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (liveChordFrame);
BENCHMARK (nameNoChord);
BENCHMARK (processBlockLearn)->Arg (0)->Arg (1)->ArgName ("learn");
