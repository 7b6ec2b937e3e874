#include "editor/KeyprismEditor.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
using Clock = std::chrono::steady_clock;

/** A list of count chords, four to a bar. Past maxChords it is set in place, as no writer of the
    plug-in can, to show how the costs grow. */
void fillList (KeyprismProcessor& processor, int count)
{
    static const char* const names[] = { "Cmaj7", "Am7", "Dm7", "G7", "F#m7b5", "B7", "Em", "A7" };
    const juce::ScopedLock lock (processor.chordLock);
    processor.chords.clear();

    for (int i = 0; i < count; ++i)
        processor.chords.push_back ({ 1.0 + i * 0.25, names[i % 8] });
}

void listSizes (benchmark::internal::Benchmark* b)
{
    b->Arg (1000)->Arg (ChordList::maxChords)->Arg (100000)->ArgName ("chords")->Unit (benchmark::kMillisecond);
}

void chordListSave (benchmark::State& state)
{
    KeyprismProcessor processor;
    fillList (processor, (int) state.range (0));
    juce::MemoryBlock block;

    for (auto _ : state)
    {
        processor.getStateInformation (block);
        benchmark::DoNotOptimize (block.getData());
    }
}

// The writer that appended each chord to the document: the saved bytes are the same, the time
// is what a save cost before.
void chordListSaveAppending (benchmark::State& state)
{
    KeyprismProcessor processor;
    fillList (processor, (int) state.range (0));
    juce::MemoryBlock block;

    for (auto _ : state)
    {
        const juce::ScopedLock lock (processor.chordLock);
        juce::XmlElement xml ("KeyprismState");
        xml.setAttribute ("colourMode", processor.colourMode.load());
        auto* chordsElement = xml.createNewChildElement ("Chords");

        for (const auto& entry : processor.chords)
        {
            auto* chord = chordsElement->createNewChildElement ("Chord");
            chord->setAttribute ("bar", entry.bar);
            chord->setAttribute ("symbol", entry.symbol);
        }

        juce::AudioProcessor::copyXmlToBinary (xml, block);
        benchmark::DoNotOptimize (block.getData());
    }
}

void chordListLoad (benchmark::State& state)
{
    KeyprismProcessor processor;
    fillList (processor, (int) state.range (0));
    juce::MemoryBlock block;
    processor.getStateInformation (block);

    for (auto _ : state)
        processor.setStateInformation (block.getData(), (int) block.getSize());

    // A restore keeps at most maxChords.
    state.counters["loaded"] = (double) processor.chords.size();
}

// An Add in the middle of the list, then a Del of the same row, as the processor's store does them.
void chordListAddAndRemove (benchmark::State& state)
{
    KeyprismProcessor processor;
    const auto count = juce::jmin ((int) state.range (0), ChordList::maxChords - 1);
    fillList (processor, count);
    const auto middleBar = 1.0 + count * 0.125;

    for (auto _ : state)
    {
        processor.addChord (middleBar, "Gsus4");
        processor.removeChord (count / 2);
    }
}

// A click on a Del button of the open panel, scrolled to the middle of the list: the store's
// removal and the panel's update. The Del goes back in place, outside the timed part.
void chordListDelClick (benchmark::State& state)
{
    KeyprismProcessor processor;
    const auto count = (int) state.range (0);
    fillList (processor, count);
    KeyprismEditor editor (processor);
    editor.buttonClicked (&editor.viewButton);
    editor.buttonClicked (&editor.editChordsButton);
    editor.chordPanel.scroll = count / 2;
    editor.resized();
    const auto row = editor.chordPanel.firstShownRow (count) + 1;

    for (auto _ : state)
    {
        auto* del = editor.chordPanel.deleteButtonForRow (row);

        if (del == nullptr)
        {
            state.SkipWithError ("no Del button beside the row");
            break;
        }

        const auto start = Clock::now();
        editor.buttonClicked (del);
        const auto end = Clock::now();
        state.SetIterationTime (std::chrono::duration<double> (end - start).count());

        {
            const juce::ScopedLock lock (processor.chordLock);
            processor.chords.insert (processor.chords.begin() + row, { 1.0 + row * 0.25, "Am7" });
        }

        editor.rebuildDeleteButtons();
    }
}

// Opening the panel on the list, and closing it again.
void chordListPanelOpenClose (benchmark::State& state)
{
    KeyprismProcessor processor;
    fillList (processor, (int) state.range (0));
    KeyprismEditor editor (processor);
    editor.buttonClicked (&editor.viewButton);

    for (auto _ : state)
    {
        editor.buttonClicked (&editor.editChordsButton);
        editor.buttonClicked (&editor.editChordsButton);
    }
}
} // namespace

BENCHMARK (chordListSave)->Apply (listSizes);
BENCHMARK (chordListSaveAppending)->Arg (1000)->Arg (ChordList::maxChords)->ArgName ("chords")->Unit (benchmark::kMillisecond);
BENCHMARK (chordListLoad)->Apply (listSizes);
BENCHMARK (chordListAddAndRemove)->Apply (listSizes);
BENCHMARK (chordListDelClick)->Apply (listSizes)->UseManualTime();
BENCHMARK (chordListPanelOpenClose)->Apply (listSizes);
