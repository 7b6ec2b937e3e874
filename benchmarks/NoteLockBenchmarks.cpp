#include "NoteViewScenes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

// How long the editor's tick keeps the audio thread out of noteLock in the worst case: all 88
// keys held and the fading list at its cap of 2048. These need a second core: run them with two
// cores in the affinity mask, or the spinning thread and the tick share one core and every
// measured hold includes a time slice of the other.
namespace
{
using Clock = std::chrono::steady_clock;

constexpr int ticksPerRun = 2000;
constexpr int ticksPerRefill = 80; // the records fade for 84 ticks, so refill before they go

/** Puts the calling thread on the index-th core of the process's affinity mask, so that the two
    threads of a measurement never share a core (which would time each one's slices, not the lock). */
void pinToAllowedCore (int index)
{
#if defined(__linux__)
    static const auto allowed = []
    {
        cpu_set_t set;
        CPU_ZERO (&set);
        sched_getaffinity (0, sizeof (set), &set);
        std::vector<size_t> cores;

        for (size_t c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET (c, &set))
                cores.push_back (c);

        return cores;
    }();

    if (allowed.size() < 2)
        return;

    cpu_set_t one;
    CPU_ZERO (&one);
    CPU_SET (allowed[(size_t) index % allowed.size()], &one);
    pthread_setaffinity_np (pthread_self(), sizeof (one), &one);
#else
    juce::ignoreUnused (index);
#endif
}

double micros (Clock::duration d)
{
    return std::chrono::duration<double, std::micro> (d).count();
}

double percentile (std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;

    std::sort (values.begin(), values.end());
    const auto index = (size_t) std::min ((double) values.size() - 1.0, p * (double) (values.size() - 1) + 0.5);
    return values[index];
}

struct WorstCaseEditor
{
    WorstCaseEditor()
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;

        for (int n = KeyprismEditor::lowestNote; n <= KeyprismEditor::highestNote; ++n)
            midi.addEvent (juce::MidiMessage::noteOn (1, n, (juce::uint8) 127), 0);

        processor.processBlock (buffer, midi);
        editor.particles = scenes::sparks ((int) KeyprismEditor::maxParticles + 2, editor.getWidth(), editor.getHeight(), 0, 99);
        refill();
    }

    // Called only while no other thread touches the fading list: the other threads here either
    // only poll the lock or run processBlock on blocks without events.
    void refill()
    {
        processor.fadingNotes.clear();

        for (size_t i = 0; i < KeyprismProcessor::maxFadingNotes; ++i)
            processor.fadingNotes.push_back (scenes::fadingNote (KeyprismEditor::lowestNote + (int) (i % 88), 1.0f, 1.0f));
    }

    void tick (int index)
    {
        if (index % ticksPerRefill == 0)
            refill();

        editor.timerCallback();
    }

    KeyprismProcessor processor;
    KeyprismEditor editor { processor };
};

// A second thread polls the lock with tryEnter: each stretch in which it cannot get the lock is one
// hold by the tick, timed from outside without touching the editor's code.
void noteLockHold (benchmark::State& state)
{
    for (auto _ : state)
    {
        pinToAllowedCore (0);
        WorstCaseEditor fixture;
        std::vector<double> holds;
        holds.reserve (ticksPerRun + 16);
        std::atomic<bool> running { true };
        std::atomic<bool> pollerReady { false };

        std::thread poller ([&]
                            {
                                pinToAllowedCore (1);
                                auto& lock = fixture.processor.noteLock;
                                auto heldSince = Clock::time_point();
                                bool held = false;
                                pollerReady = true;

                                while (running.load (std::memory_order_relaxed))
                                {
                                    if (lock.tryEnter())
                                    {
                                        lock.exit();

                                        if (held)
                                        {
                                            holds.push_back (micros (Clock::now() - heldSince));
                                            held = false;
                                        }
                                    }
                                    else if (! held)
                                    {
                                        heldSince = Clock::now();
                                        held = true;
                                    }
                                } });

        while (! pollerReady)
            std::this_thread::yield();

        for (int i = 0; i < ticksPerRun; ++i)
            fixture.tick (i);

        running = false;
        poller.join();

        state.counters["holds"] = (double) holds.size();
        state.counters["hold_median_us"] = percentile (holds, 0.5);
        state.counters["hold_p99_us"] = percentile (holds, 0.99);
        state.counters["hold_max_us"] = percentile (holds, 1.0);
    }
}

// The audio thread's side: processBlock called back to back while the message thread ticks.
// Its longest call is the longest it waited for the tick to let go of noteLock.
void audioThreadWait (benchmark::State& state)
{
    for (auto _ : state)
    {
        pinToAllowedCore (0);
        WorstCaseEditor fixture;
        std::vector<double> calls;
        calls.reserve (8'000'000);
        std::atomic<bool> running { true };
        std::atomic<bool> audioReady { false };

        std::thread audio ([&]
                           {
                               pinToAllowedCore (1);
                               juce::AudioBuffer<float> buffer (2, 64);
                               buffer.clear();
                               juce::MidiBuffer midi;
                               audioReady = true;

                               while (running.load (std::memory_order_relaxed) && calls.size() < calls.capacity())
                               {
                                   const auto start = Clock::now();
                                   fixture.processor.processBlock (buffer, midi);
                                   calls.push_back (micros (Clock::now() - start));
                               } });

        while (! audioReady)
            std::this_thread::yield();

        for (int i = 0; i < ticksPerRun; ++i)
            fixture.tick (i);

        running = false;
        audio.join();

        state.counters["calls"] = (double) calls.size();
        state.counters["call_median_us"] = percentile (calls, 0.5);
        state.counters["call_p99_9_us"] = percentile (calls, 0.999);
        state.counters["call_max_us"] = percentile (calls, 1.0);
    }
}
} // namespace

BENCHMARK (noteLockHold)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (audioThreadWait)->Iterations (1)->Unit (benchmark::kMillisecond);
