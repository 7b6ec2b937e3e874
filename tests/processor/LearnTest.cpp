#include "EditorTestSupport.h"
#include "MidiTestHelpers.h"
#include "TestPlayHead.h"

#include "processor/KeyprismProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480; // a hundredth of a second: 0.02 quarters at 120 bpm

/** Drives a processor as a host's transport does: blocks of 480 samples at 120 bpm in 4/4, with
    note and pedal events placed at quarter positions. */
class Transport
{
public:
    explicit Transport (KeyprismProcessor& p)
        : processor (p)
    {
        processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        processor.setPlayHead (&playHead);
    }

    ~Transport() { processor.setPlayHead (nullptr); }

    void at (double quarter, juce::MidiMessage m) { events.push_back ({ quarter, m }); }

    void chord (double fromQuarter, double toQuarter, std::initializer_list<int> notes)
    {
        for (const auto n : notes)
        {
            at (fromQuarter, midi::noteOn (n, 90));
            at (toQuarter - 0.05, midi::noteOff (n));
        }
    }

    /** Plays from one quarter to another, the transport running, then stops it; the learner is
        drained as its timer would. */
    void play (double fromQuarter, double toQuarter, bool stopAfter = true, bool drain = true)
    {
        constexpr double quartersPerBlock = blockSize / sampleRate * 2.0;

        for (auto q = fromQuarter; q < toQuarter - 1.0e-9; q += quartersPerBlock)
        {
            juce::MidiBuffer midiBuffer;

            for (const auto& [when, m] : events)
                if (when >= q - 1.0e-9 && when < q + quartersPerBlock - 1.0e-9)
                    midiBuffer.addEvent (m, (int) ((when - q) / quartersPerBlock * blockSize));

            block (q, true, midiBuffer);

            if (drain)
                processor.learner->drain();
        }

        if (stopAfter)
        {
            juce::MidiBuffer none;
            block (toQuarter, false, none);
            processor.learner->drain();
        }
    }

private:
    void block (double quarter, bool playing, juce::MidiBuffer& midiBuffer)
    {
        auto position = TestPlayHead::at (quarter);
        position.setBpm (120.0);
        position.setIsPlaying (playing);
        playHead.position = position;
        juce::AudioBuffer<float> audio (2, blockSize);
        audio.clear();
        processor.processBlock (audio, midiBuffer);
    }

    KeyprismProcessor& processor;
    TestPlayHead playHead;
    std::vector<std::pair<double, juce::MidiMessage>> events;
};

std::string listOf (KeyprismProcessor& processor)
{
    const juce::ScopedLock lock (processor.chordLock);
    std::string text;

    for (const auto& c : processor.chords)
        text += (text.empty() ? "" : " ") + juce::String (c.bar, 2).toStdString() + ":" + c.symbol.toStdString();

    return text;
}
} // namespace

TEST (Learn, ReplacesOnlyTheEntriesOfTheBarsItPlaysOver)
{
    KeyprismProcessor processor;

    for (const auto& [bar, symbol] : { std::pair { 1.0, "Dm" }, std::pair { 3.0, "Old" }, std::pair { 4.5, "Old" }, std::pair { 5.0, "Bb" } })
        processor.addChord (bar, symbol);

    Transport transport (processor);
    transport.chord (8.0, 12.0, { 48, 64, 67 });      // bar 3: C
    transport.chord (12.0, 16.0, { 43, 59, 62, 65 }); // bar 4: G7
    processor.learner->setEnabled (true);
    transport.play (8.0, 16.0);

    EXPECT_EQ (listOf (processor), "1.00:Dm 3.00:C 4.00:G7 5.00:Bb");

    // Learn off keeps what it learned, and playing on changes nothing.
    processor.learner->setEnabled (false);
    transport.chord (16.0, 20.0, { 41, 57, 60 });
    transport.play (16.0, 20.0);
    EXPECT_EQ (listOf (processor), "1.00:Dm 3.00:C 4.00:G7 5.00:Bb");
}

// A host's play head may lock to answer; the bar and Learn share one answer a block.
TEST (Learn, TheHostsPlayHeadIsAskedOnceABlock)
{
    KeyprismProcessor processor;
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    TestPlayHead playHead;
    auto info = TestPlayHead::at (8.0);
    info.setIsPlaying (true);
    info.setBpm (120.0);
    playHead.position = info;
    processor.setPlayHead (&playHead);
    processor.learner->setEnabled (true);

    juce::AudioBuffer<float> audio (2, blockSize);
    audio.clear();
    juce::MidiBuffer midiBuffer;
    midiBuffer.addEvent (midi::noteOn (60, 90), 0);

    for (int block = 0; block < 10; ++block)
        processor.processBlock (audio, midiBuffer);

    processor.setPlayHead (nullptr);
    EXPECT_EQ (playHead.calls, 10);
    EXPECT_DOUBLE_EQ (processor.currentBar.load(), 3.0);
    EXPECT_TRUE (processor.learner->soundingNow().test (60));
}

// Learn writes through the list's own bound: a full list takes no more chords, and the
// entries it replaces make room for as many.
TEST (Learn, KeepsTheListWithinItsBound)
{
    KeyprismProcessor processor;

    for (int i = 0; i < ChordList::maxChords; ++i)
        ASSERT_TRUE (processor.addChord (100.0 + i, "E"));

    Transport transport (processor);
    transport.chord (0.0, 4.0, { 48, 64, 67 }); // bar 1: C
    transport.chord (4.0, 8.0, { 45, 60, 64 }); // bar 2: Am
    processor.learner->setEnabled (true);
    transport.play (0.0, 8.0);

    {
        const juce::ScopedLock lock (processor.chordLock);
        EXPECT_EQ (processor.chords.size(), (size_t) ChordList::maxChords);
        EXPECT_EQ (processor.chords.front().bar, 100.0) << "a full list gained a learned chord";
    }

    // Over bars that hold entries, the learned chords take their places.
    transport.chord (400.0, 404.0, { 48, 64, 67 }); // bar 101: C
    transport.play (400.0, 404.0);

    const juce::ScopedLock lock (processor.chordLock);
    ASSERT_EQ (processor.chords.size(), (size_t) ChordList::maxChords);
    EXPECT_EQ (processor.chords[1].bar, 101.0);
    EXPECT_EQ (processor.chords[1].symbol, "C");
}

TEST (Learn, NotesHeldByThePedalSoundUntilItLifts)
{
    KeyprismProcessor processor;
    Transport transport (processor);

    // A broken A minor chord, each note released at once but held by the pedal; the pedal
    // lifts just after the next bar's F.
    transport.at (0.0, midi::controller (64, 1, 0));
    transport.at (0.1, midi::controller (64, 1, 127));

    for (const auto& [quarter, note] : { std::pair { 0.0, 45 }, std::pair { 0.5, 52 }, std::pair { 1.0, 57 }, std::pair { 1.5, 60 }, std::pair { 2.0, 64 } })
    {
        transport.at (quarter, midi::noteOn (note, 80));
        transport.at (quarter + 0.4, midi::noteOff (note));
    }

    transport.at (4.1, midi::controller (64, 1, 0));
    transport.chord (4.0, 8.0, { 41, 57, 60, 65 });
    processor.learner->setEnabled (true);
    transport.play (0.0, 8.0);

    EXPECT_EQ (listOf (processor), "1.00:Am 2.00:F");
}

TEST (Learn, AJumpBackStartsATakeThatPlaysOverItsBarsAgain)
{
    KeyprismProcessor processor;
    processor.learner->setEnabled (true);

    {
        Transport transport (processor);
        transport.chord (0.0, 4.0, { 48, 64, 67 });
        transport.chord (4.0, 8.0, { 41, 60, 69 });
        transport.play (0.0, 8.0, false);
    }

    EXPECT_EQ (listOf (processor), "1.00:C 2.00:F");

    // The host loops back to bar 2 and the player plays something else there.
    {
        Transport transport (processor);
        transport.chord (4.0, 8.0, { 43, 62, 67, 71 });
        transport.play (4.0, 8.0);
    }

    EXPECT_EQ (listOf (processor), "1.00:C 2.00:G");
}

TEST (Learn, IsSavedOnlyWhileOnAndLoadsBack)
{
    KeyprismProcessor processor;
    juce::MemoryBlock off;
    processor.getStateInformation (off);
    const auto offXml = juce::AudioProcessor::getXmlFromBinary (off.getData(), (int) off.getSize());
    ASSERT_NE (offXml, nullptr);
    EXPECT_FALSE (offXml->hasAttribute ("learn"));

    processor.learner->setEnabled (true);
    juce::MemoryBlock on;
    processor.getStateInformation (on);
    const auto onXml = juce::AudioProcessor::getXmlFromBinary (on.getData(), (int) on.getSize());
    ASSERT_NE (onXml, nullptr);
    EXPECT_EQ (onXml->getStringAttribute ("learn"), "1");

    KeyprismProcessor restored;
    restored.setStateInformation (on.getData(), (int) on.getSize());
    EXPECT_TRUE (restored.learner->isEnabled());
    restored.setStateInformation (off.getData(), (int) off.getSize());
    EXPECT_FALSE (restored.learner->isEnabled());
}

TEST (Learn, AfterTheFifoOverflowsItStartsAgainWithWhatSounds)
{
    KeyprismProcessor processor;
    processor.learner->setEnabled (true);
    Transport transport (processor);

    // C held through 100 bars while nothing drains, so the FIFO fills; then G from bar 101.
    transport.chord (0.0, 400.0, { 48, 64, 67 });
    transport.chord (400.0, 408.0, { 43, 59, 62, 67 });
    transport.play (0.0, 392.0, false, false);
    EXPECT_GT (processor.learner->lostRecords(), 0);
    transport.play (392.0, 408.0);

    const auto list = listOf (processor);
    EXPECT_EQ (list.substr (0, 6), "1.00:C") << list;
    EXPECT_NE (list.find (" 99.00:C 101.00:G"), std::string::npos) << "the take after the overflow knows C still sounds: " << list;
}

// A host whose bar leaps ahead while the ppq runs on (here the bar of numerator quarters at a
// change from 4/4 to 3/4, 3.0 to 3.67 at ppq 8): the chord after the leap starts where the
// host's bar puts it, and the bars leapt over get nothing.
TEST (Learn, ABarThatLeapsAheadStartsATakeThere)
{
    struct LeapingHead final : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override { return position; }
        PositionInfo position;
    } playHead;

    KeyprismProcessor processor;
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.setPlayHead (&playHead);
    processor.learner->setEnabled (true);
    juce::AudioBuffer<float> audio (2, blockSize);

    // Blocks of 0.02 quarters; C from 0, G struck half-way through the last block of 4/4, which
    // ends where the bar leaps.
    for (int b = 0; b <= 700; ++b)
    {
        const auto ppq = b * 0.02;
        const auto threeFour = ppq >= 8.0 - 1.0e-9;
        auto position = TestPlayHead::at (ppq, threeFour ? 3 : 4);
        position.setBpm (120.0);
        position.setIsPlaying (b < 700);
        playHead.position = position;

        juce::MidiBuffer midi;

        for (const auto& [at, notes] : { std::pair { 0, std::vector<int> { 48, 64, 67 } }, std::pair { 399, std::vector<int> { 43, 59, 62, 67 } } })
            for (const auto n : notes)
            {
                if (b == at)
                    midi.addEvent (midi::noteOn (n, 90), at == 0 ? 0 : blockSize / 2);

                if (b == at + 390)
                    midi.addEvent (midi::noteOff (n), 0);
            }

        audio.clear();
        processor.processBlock (audio, midi);
        processor.learner->drain();
    }

    processor.setPlayHead (nullptr);
    EXPECT_EQ (listOf (processor), "1.00:C 3.67:G");
}

// What harmony hears of the controllers and channels, charted by Learn: each case's whole chart.
TEST (Learn, ChartsWhatHarmonyHearsOfPedalsSilencingAndDrums)
{
    using Events = std::vector<std::pair<double, juce::MidiMessage>>;
    const auto held = [] (double from, double to, std::initializer_list<int> notes, int channel = 1)
    {
        Events e;

        for (const auto n : notes)
        {
            e.push_back ({ from, midi::noteOn (n, 90, channel) });

            if (to > 0.0)
                e.push_back ({ to, midi::noteOff (n, channel) });
        }

        return e;
    };
    const auto join = [] (std::initializer_list<Events> parts)
    {
        Events all;

        for (const auto& p : parts)
            all.insert (all.end(), p.begin(), p.end());

        return all;
    };

    const struct
    {
        const char* name;
        Events events;
        bool countChannel10;
        const char* chart;
    } cases[] = {
        // C E G struck and never released; then D F A. What still sounds would make them one
        // stack of thirds.
        { "all notes off ends what sounds", join ({ held (0.0, -1.0, { 48, 64, 67 }), { { 4.0, midi::controller (123, 1, 0) } }, held (4.0, 7.9, { 50, 65, 69 }) }), false, "1.00:C 2.00:Dm" },
        { "all sound off ends what sounds", join ({ held (0.0, -1.0, { 48, 64, 67 }), { { 4.0, midi::controller (120, 3, 0) } }, held (4.0, 7.9, { 50, 65, 69 }) }), false, "1.00:C 2.00:Dm" },
        // C E G on channel 1; a drum kit on channel 10 hits key 64 for a moment and holds key 70.
        { "drums on channel 10 are not harmony", join ({ held (0.0, 7.9, { 48, 64, 67 }), held (1.0, 1.01, { 64 }, 10), held (0.5, 7.5, { 70 }, 10) }), false, "1.00:C" },
        { "unless they are counted", join ({ held (0.0, 7.9, { 48, 64, 67 }), held (1.0, 1.01, { 64 }, 10), held (0.5, 7.5, { 70 }, 10) }), true, "1.00:C7" },
        // A note-off on another channel does not end a held note for harmony.
        { "notes are keyed by channel", join ({ held (0.0, 7.9, { 48, 64, 67 }), { { 0.5, midi::noteOff (64, 5) } } }), false, "1.00:C" },
    };

    for (const auto& c : cases)
    {
        KeyprismProcessor processor;
        processor.learner->setCountsChannel10 (c.countChannel10);
        Transport transport (processor);

        for (const auto& [quarter, m] : c.events)
            transport.at (quarter, m);

        processor.learner->setEnabled (true);
        transport.play (0.0, 8.0);
        EXPECT_EQ (listOf (processor), c.chart) << c.name;
    }
}

// The sustain pedal is down from 64 up, as MIDI has it; the sostenuto holds the keys held as it
// goes down. Each case: the pedal's value, then whether the released C still sounds.
TEST (Learn, ThePedalIsDownFrom64Up)
{
    const struct
    {
        int controller, value;
        bool holds;
    } cases[] = {
        { 64, 64, true },
        { 64, 63, false },
        { 64, 100, true },
        { 64, 30, false },
        { 64, 127, true },
        { 66, 64, true },
        { 66, 63, false },
    };

    for (const auto& c : cases)
    {
        KeyprismProcessor processor;
        processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        juce::AudioBuffer<float> audio (2, blockSize);
        audio.clear();
        auto down = midi::bufferOf ({ midi::noteOn (60, 90), midi::controller (c.controller, 1, c.value), midi::noteOff (60) });
        processor.processBlock (audio, down);
        EXPECT_EQ (processor.learner->soundingNow().test (60), c.holds) << "controller " << c.controller << " at " << c.value;
        EXPECT_FALSE (processor.activeNotes[60] != nullptr) << "the note view ignores the pedal";
    }
}

TEST (Learn, CountingChannel10IsSavedOnlyWhileOnAndTheDefaultBytesAreAsBefore)
{
    KeyprismProcessor processor;
    processor.addChord (1.0, "C");
    juce::MemoryBlock before;
    processor.getStateInformation (before);
    const auto beforeXml = juce::AudioProcessor::getXmlFromBinary (before.getData(), (int) before.getSize());
    ASSERT_NE (beforeXml, nullptr);
    EXPECT_EQ (beforeXml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()), "<KeyprismState colourMode=\"0\"><Chords><Chord bar=\"1.0\" symbol=\"C\"/></Chords></KeyprismState>");

    processor.learner->setCountsChannel10 (true);
    juce::MemoryBlock on;
    processor.getStateInformation (on);
    const auto onXml = juce::AudioProcessor::getXmlFromBinary (on.getData(), (int) on.getSize());
    ASSERT_NE (onXml, nullptr);
    EXPECT_EQ (onXml->getStringAttribute ("countChannel10"), "1");

    KeyprismProcessor restored;
    restored.setStateInformation (on.getData(), (int) on.getSize());
    EXPECT_TRUE (restored.learner->countsChannel10Now());
    restored.setStateInformation (before.getData(), (int) before.getSize());
    EXPECT_FALSE (restored.learner->countsChannel10Now());

    processor.learner->setCountsChannel10 (false);
    juce::MemoryBlock off;
    processor.getStateInformation (off);
    EXPECT_EQ (off, before);
}

// Learn over a long take rewrites only the bars that may still change: what it wrote further
// back stays as it was, entry for entry, while the take goes on.
TEST (Learn, ALongTakeKeepsWhatItSettled)
{
    KeyprismProcessor processor;
    Transport transport (processor);
    const std::initializer_list<int> chords[] = { { 48, 64, 67 }, { 45, 60, 64 }, { 41, 60, 69 }, { 43, 59, 62, 65 } };

    for (int bar = 0; bar < 64; ++bar)
        transport.chord (bar * 4.0, bar * 4.0 + 4.0, chords[bar % 4]);

    processor.learner->setEnabled (true);
    transport.play (0.0, 128.0, false);
    const auto halfway = listOf (processor);
    transport.play (128.0, 256.0);
    const auto whole = listOf (processor);

    std::string expected;

    for (int bar = 1; bar <= 64; ++bar)
        expected += (bar == 1 ? "" : " ") + juce::String ((double) bar, 2).toStdString() + ":" + std::string (bar % 4 == 1 ? "C" : bar % 4 == 2 ? "Am"
                                                                                                                               : bar % 4 == 3   ? "F"
                                                                                                                                                : "G7");

    EXPECT_EQ (whole, expected);
    EXPECT_EQ (whole.substr (0, halfway.size()), halfway) << "the first half's chart changed when the second was played";
    EXPECT_GT (halfway.size(), whole.size() / 3);
}

namespace
{
/** Runs the message loop, where the drain timer fires, until done() holds or the time is up. */
bool pumpUntil (const std::function<bool()>& done, int milliseconds)
{
    for (int waited = 0; waited < milliseconds && ! done(); waited += 10)
    {
        juce::Thread::sleep (10);
        editortest::deliverPendingMessages();
    }

    return done();
}
} // namespace

// An idle plug-in never wakes for Learn: its timer runs while Learn is on, and after Learn goes
// off only until what was queued before is written.
TEST (Learn, TheDrainTimerRunsOnlyWhileLearnIsOnOrRecordsWait)
{
    KeyprismProcessor processor;
    EXPECT_FALSE (processor.learner->isDrainTimerRunning()) << "Learn is off from the start";

    processor.learner->setEnabled (true);
    EXPECT_TRUE (processor.learner->isDrainTimerRunning()) << "switched on";

    // Two bars played and left in the queue, then Learn switched off before any drain.
    Transport transport (processor);
    transport.chord (0.0, 4.0, { 48, 64, 67 }); // bar 1: C
    transport.chord (4.0, 8.0, { 45, 60, 64 }); // bar 2: Am
    transport.play (0.0, 8.0, false, false);
    processor.learner->setEnabled (false);
    EXPECT_TRUE (processor.learner->isDrainTimerRunning()) << "records still wait";
    EXPECT_EQ (listOf (processor), "") << "nothing drained yet";

    EXPECT_TRUE (pumpUntil ([&]
                            { return ! processor.learner->isDrainTimerRunning(); },
                            2000))
        << "Learn is off and the queue drained";
    EXPECT_EQ (listOf (processor), "1.00:C 2.00:Am") << "what was queued before Learn went off";

    // Off, it stays stopped; on again, it runs again.
    pumpUntil ([]
               { return false; },
               120);
    EXPECT_FALSE (processor.learner->isDrainTimerRunning());
    processor.learner->setEnabled (true);
    EXPECT_TRUE (processor.learner->isDrainTimerRunning()) << "switched on again";
    pumpUntil ([]
               { return false; },
               120);
    EXPECT_TRUE (processor.learner->isDrainTimerRunning()) << "on, with nothing queued";

    // A restore may switch Learn on from a host's own thread: the timer starts on the message thread.
    KeyprismProcessor restored;
    std::thread hostThread ([&restored]
                            { restored.learner->setEnabled (true); });
    hostThread.join();
    EXPECT_TRUE (pumpUntil ([&]
                            { return restored.learner->isDrainTimerRunning(); },
                            2000))
        << "switched on from another thread";

    // The queue drained by the timer alone: a take played with Learn on is written without a drain of the test's.
    Transport later (restored);
    later.chord (8.0, 12.0, { 43, 59, 62, 65 }); // bar 3: G7
    later.play (8.0, 12.0, true, false);
    EXPECT_TRUE (pumpUntil ([&]
                            { return listOf (restored) == "3.00:G7"; },
                            2000))
        << listOf (restored);
}
