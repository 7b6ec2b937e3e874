#include "harmony/ChordNamer.h"
#include "processor/KeyprismProcessor.h"

#include <benchmark/benchmark.h>

#include <array>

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
} // namespace

BENCHMARK (nameOneChord);
BENCHMARK (nameNoChord);
BENCHMARK (processBlockLearn)->Arg (0)->Arg (1)->ArgName ("learn");
