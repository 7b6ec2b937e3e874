#include "NoteViewScenes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace
{
using Clock = std::chrono::steady_clock;

/** Holds notes the way a host would: through processBlock. */
void holdNotes (KeyprismProcessor& processor, int count)
{
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;

    for (int i = 0; i < count; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, KeyprismEditor::lowestNote + i * 88 / juce::jmax (1, count), (juce::uint8) 110), 0);

    processor.processBlock (buffer, midi);
}

// One frame tick. The spark list is put back before every tick (outside the timed part) so
// that each measured tick starts from the same number of sparks.
void frameTick (benchmark::State& state)
{
    const auto heldNotes = (int) state.range (0);
    const auto numSparks = (int) state.range (1);

    KeyprismProcessor processor;
    KeyprismEditor editor (processor);
    holdNotes (processor, heldNotes);
    const auto sparks = scenes::sparks (numSparks, editor.getWidth(), editor.getHeight(), 0, 42);
    editor.particles.reserve (KeyprismEditor::maxParticles + 2);

    for (auto _ : state)
    {
        editor.particles.assign (sparks.begin(), sparks.end());

        const auto start = Clock::now();
        editor.timerCallback();
        const auto end = Clock::now();

        state.SetIterationTime (std::chrono::duration<double> (end - start).count());
    }
}

void tickCases (benchmark::internal::Benchmark* b)
{
    b->Args ({ 0, 0 })->Args ({ 10, 0 })->Args ({ 88, 0 })->Args ({ 0, 1502 })->Args ({ 10, 300 })->Args ({ 88, 1502 });
    b->ArgNames ({ "held", "sparks" });
    b->UseManualTime();
}

enum class Painter
{
    current,
    reference
};

/** Times paint, called again and again on one picture of the editor's size. */
template <typename Paint>
void paintRepeatedly (benchmark::State& state, const KeyprismEditor& editor, Paint&& paint)
{
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        paint (g);
        benchmark::ClobberMemory();
    }
}

void paintNoteView (benchmark::State& state, Painter painter, scenes::NoteViewScene (*makeScene) (ColourMode, int, int))
{
    KeyprismProcessor processor;
    KeyprismEditor editor (processor);
    scenes::apply (editor, makeScene (0, editor.getWidth(), editor.getHeight()));
    editor.useReferencePainter = painter == Painter::reference;
    paintRepeatedly (state, editor, [&] (juce::Graphics& g)
                     { editor.paint (g); });
}

// The worst picture in a frame where the held notes have changed since the last one, as when a
// chord is struck: one held bar moves by a fraction of a pixel from paint to paint, so the
// held notes' bars are drawn afresh every time.
void paintNoteViewHeldChanged (benchmark::State& state)
{
    KeyprismProcessor processor;
    KeyprismEditor editor (processor);
    scenes::apply (editor, scenes::worst (0, editor.getWidth(), editor.getHeight()));

    auto& changed = editor.noteSnapshot.front();
    jassert (changed.isActive);

    paintRepeatedly (state, editor, [&] (juce::Graphics& g)
                     {
        changed.velocity = juce::exactlyEqual (changed.velocity, 1.0f) ? 0.999f : 1.0f;
        editor.paint (g); });
}

// The sparks alone, the most the editor keeps, over a picture of its size: their halos and
// cores are the small edge tables that make up most of a busy frame.
void paintSparks (benchmark::State& state)
{
    KeyprismProcessor processor;
    KeyprismEditor editor (processor);
    editor.particles = scenes::sparks ((int) KeyprismEditor::maxParticles + 2, editor.getWidth(), editor.getHeight(), 0, 5678);
    editor.useReferencePainter = state.range (0) != 0;
    paintRepeatedly (state, editor, [&] (juce::Graphics& g)
                     { editor.drawParticles (g); });
}

scenes::NoteViewScene emptyScene (ColourMode, int, int) { return scenes::empty(); }

void paintChordView (benchmark::State& state, Painter painter)
{
    const auto numChords = (int) state.range (0);
    const auto panelOpen = state.range (1) != 0;

    KeyprismProcessor processor;

    for (const auto& chord : scenes::chords (numChords))
        processor.addChord (chord.bar, chord.symbol);

    processor.currentBar.store (3.3);

    KeyprismEditor editor (processor);
    editor.timerCallback(); // takes the chord snapshot
    editor.showChordView = true;
    editor.showChordEditor = panelOpen;
    editor.useReferencePainter = painter == Painter::reference;
    paintRepeatedly (state, editor, [&] (juce::Graphics& g)
                     { editor.paint (g); });
}

void chordCases (benchmark::internal::Benchmark* b)
{
    b->Args ({ 0, 0 })->Args ({ 0, 1 })->Args ({ 100, 0 })->Args ({ 100, 1 })->ArgNames ({ "chords", "panel" })->Unit (benchmark::kMillisecond);
}
} // namespace

BENCHMARK (frameTick)->Apply (tickCases);

// clang-format off
BENCHMARK_CAPTURE (paintNoteView, current/empty, Painter::current, emptyScene)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (paintNoteView, current/typical, Painter::current, scenes::typical)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (paintNoteView, current/worst, Painter::current, scenes::worst)->Unit (benchmark::kMillisecond);
BENCHMARK (paintNoteViewHeldChanged)->Name ("paintNoteView/current/worstHeldChanged")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (paintNoteView, reference/empty, Painter::reference, emptyScene)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (paintNoteView, reference/typical, Painter::reference, scenes::typical)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (paintNoteView, reference/worst, Painter::reference, scenes::worst)->Unit (benchmark::kMillisecond);

// clang-format on

BENCHMARK (paintSparks)->Arg (0)->Arg (1)->ArgName ("reference")->Unit (benchmark::kMillisecond);

BENCHMARK_CAPTURE (paintChordView, current, Painter::current)->Apply (chordCases);
BENCHMARK_CAPTURE (paintChordView, reference, Painter::reference)->Apply (chordCases);

namespace
{
// A window opened in the middle of a song: 2,000 notes were struck and released while it was
// closed, one every four blocks of 512 samples at 48 kHz (a note every 43 ms, the last within the
// last 50 ms), then the window's first 90 frames, tick and paint, each timed. Reported: the
// slowest frame and how many ran over 16.7 ms.
void openAfterReleases (benchmark::State& state)
{
    constexpr int numReleases = 2000;
    constexpr int blockSize = 512;
    constexpr int numFrames = 90;
    double slowest = 0.0, over = 0.0, first = 0.0;
    int runs = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        KeyprismProcessor processor;
        processor.setRateAndBufferSizeDetails (48000.0, blockSize);
        processor.prepareToPlay (48000.0, blockSize);
        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();

        for (int i = 0; i < numReleases; ++i)
        {
            const auto note = KeyprismEditor::lowestNote + (i * 7) % 88;

            for (int b = 0; b < 4; ++b)
            {
                juce::MidiBuffer midi;

                if (b == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
                else if (b == 1)
                    midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);

                processor.processBlock (buffer, midi);
            }
        }

        KeyprismEditor editor (processor);
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
        juce::AudioBuffer<float> frameOfAudio (2, 768);
        frameOfAudio.clear();
        state.ResumeTiming();

        for (int f = 0; f < numFrames; ++f)
        {
            const auto start = Clock::now();
            editor.timerCallback();
            {
                juce::Graphics g (image);
                editor.paintEntireComponent (g, true);
            }
            const auto ms = std::chrono::duration<double, std::milli> (Clock::now() - start).count();

            // Audio goes on between frames: 16 ms of silence.
            juce::MidiBuffer none;
            processor.processBlock (frameOfAudio, none);

            if (f == 0)
                first += ms;

            slowest = std::max (slowest, ms);
            over += ms > 16.7 ? 1.0 : 0.0;
        }

        ++runs;
    }

    state.counters["firstFrameMs"] = first / runs;
    state.counters["slowestFrameMs"] = slowest;
    state.counters["framesOver16.7ms"] = over / runs;
}
} // namespace

BENCHMARK (openAfterReleases)->Iterations (3)->Unit (benchmark::kMillisecond);
