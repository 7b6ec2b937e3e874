#include "processor/KeyprismProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
/** The cheapest processor a host could load: the yardstick for processBlock's own cost. */
class EmptyProcessor final : public juce::AudioProcessor
{
public:
    EmptyProcessor()
        : juce::AudioProcessor (BusesProperties()
                                    .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                    .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
    }

    const juce::String getName() const override { return "Empty"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

/** A transport that is playing, so processBlock also does its bar arithmetic. */
struct PlayingHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setPpqPosition (17.25);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setIsPlaying (true);
        return info;
    }
};

/** Half the events strike notes, the other half release them again, spread over the block. */
juce::MidiBuffer makeNoteTraffic (int numEvents, int numSamples)
{
    juce::MidiBuffer midi;
    const auto numNotes = numEvents / 2;

    for (int i = 0; i < numEvents; ++i)
    {
        const auto note = 36 + (i % juce::jmax (1, numNotes)) * 5 % 60;
        const auto position = numSamples * i / juce::jmax (1, numEvents);
        midi.addEvent (i < numNotes ? juce::MidiMessage::noteOn (1, note, (juce::uint8) 100)
                                    : juce::MidiMessage::noteOff (1, note),
                       position);
    }

    return midi;
}

enum class Fading
{
    full,   // no editor open: the list sits at its cap, each release drops the oldest record
    drained // an editor keeps the list short
};

template <typename Processor>
void processBlockBenchmark (benchmark::State& state, Fading fading)
{
    const auto numSamples = (int) state.range (0);
    const auto numEvents = (int) state.range (1);

    Processor processor;
    PlayingHead playHead;
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (48000.0, numSamples);

    juce::AudioBuffer<float> buffer (2, numSamples);
    buffer.clear();
    auto midi = makeNoteTraffic (numEvents, numSamples);

    // Called through the base class, as a host calls it, so that the empty processor's call is
    // not inlined away.
    juce::AudioProcessor* host = &processor;
    benchmark::DoNotOptimize (host);

    for (auto _ : state)
    {
        host->processBlock (buffer, midi);
        benchmark::ClobberMemory();

        if constexpr (std::is_same_v<Processor, KeyprismProcessor>)
            if (fading == Fading::drained)
                processor.fadingNotes.clear();
    }

    state.counters["events"] = numEvents;
    state.counters["samples"] = numSamples;
}

void blockSizes (benchmark::internal::Benchmark* b)
{
    for (const auto samples : { 64, 512 })
        for (const auto events : { 0, 8, 64 })
            b->Args ({ samples, events });

    b->ArgNames ({ "samples", "events" });
}

void processBlockEmpty (benchmark::State& state, Fading fading) { processBlockBenchmark<EmptyProcessor> (state, fading); }
void processBlockKeyprism (benchmark::State& state, Fading fading) { processBlockBenchmark<KeyprismProcessor> (state, fading); }
} // namespace

BENCHMARK_CAPTURE (processBlockEmpty, drained, Fading::drained)->Apply (blockSizes);
BENCHMARK_CAPTURE (processBlockKeyprism, fadingFull, Fading::full)->Apply (blockSizes);
BENCHMARK_CAPTURE (processBlockKeyprism, fadingDrained, Fading::drained)->Apply (blockSizes);
