#include "TestPlayHead.h"
#include "editor/KeyprismEditor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#if defined(__SANITIZE_THREAD__)
#define KEYPRISM_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KEYPRISM_UNDER_TSAN 1
#endif
#endif

namespace
{
using Clock = std::chrono::steady_clock;

// TSan finds races only on paths that really interleave, so it gets the long run.
#if KEYPRISM_UNDER_TSAN
constexpr double defaultSeconds = 20.0;
#else
constexpr double defaultSeconds = 2.0;
#endif

// A thread that makes no progress for this long is taken to be deadlocked. TSan slows painting
// down a lot, so this is far above the longest single step.
constexpr auto stallLimit = std::chrono::seconds (30);

/** A whole number from 0 to count - 1. */
int uniform (std::mt19937& rng, int count)
{
    return (int) (rng() % (unsigned) count);
}

double stressSeconds()
{
    if (const auto* text = std::getenv ("KEYPRISM_STRESS_SECONDS"))
    {
        char* end = nullptr;
        const auto seconds = std::strtod (text, &end);

        if (end != text && std::isfinite (seconds) && seconds > 0.0)
            return std::min (seconds, 3600.0);
    }

    return defaultSeconds;
}

/** The first broken invariant seen by any thread, and how many were seen. */
struct Faults
{
    void record (const std::string& where, const std::string& what)
    {
        const std::lock_guard<std::mutex> lock (mutex);

        if (count++ == 0)
            first = where + ": " + what;
    }

    std::mutex mutex;
    int count = 0;
    std::string first;
};

/** Progress of one thread, watched for stalls. */
struct Progress
{
    explicit Progress (const char* threadName)
        : name (threadName)
    {
    }

    std::atomic<long> steps { 0 };
    std::atomic<bool> done { false };
    const char* name;
};

// Call with noteLock held.
std::string noteFault (const KeyprismProcessor& p)
{
    for (size_t n = 0; n < 128; ++n)
    {
        const auto* entry = p.activeNotes[n];

        if ((entry != nullptr) != p.slots[n].isActive)
            return "note " + std::to_string (n) + ": index entry and held flag disagree";

        if (entry != nullptr && entry != &p.slots[n])
            return "note " + std::to_string (n) + ": index entry points away from its slot";

        if (entry != nullptr && p.slots[n].noteNumber != (int) n)
            return "note " + std::to_string (n) + ": held slot carries note " + std::to_string (p.slots[n].noteNumber);
    }

    if (p.fadingNotes.size() > KeyprismProcessor::maxFadingNotes)
        return "fadingNotes holds " + std::to_string (p.fadingNotes.size()) + " records";

    for (const auto& record : p.fadingNotes)
        if (record.isActive || record.noteNumber < 0 || record.noteNumber > 127 || ! (record.brightness >= 0.0f && record.brightness <= 1.0f))
            return "fading record of note " + std::to_string (record.noteNumber) + " is malformed";

    return {};
}

std::string chordFault (const std::vector<ChordEntry>& list)
{
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (list[i].symbol.isEmpty())
            return "entry " + std::to_string (i) + " has an empty symbol";

        if (! std::isfinite (list[i].bar))
            return "entry " + std::to_string (i) + " has a bar that is not finite";

        if (i > 0 && list[i].bar < list[i - 1].bar)
            return "entry " + std::to_string (i) + " at bar " + std::to_string (list[i].bar) + " follows bar " + std::to_string (list[i - 1].bar);
    }

    return {};
}

std::string checkNotes (KeyprismProcessor& p)
{
    const juce::ScopedLock lock (p.noteLock);
    return noteFault (p);
}

std::string checkChords (KeyprismProcessor& p)
{
    const juce::ScopedLock lock (p.chordLock);
    return chordFault (p.chords);
}

/** What the audio thread sent, so the final table can be compared with it. */
struct SentNotes
{
    std::array<bool, 128> held {};
    double bar = 1.0;
};

void runAudioThread (KeyprismProcessor& processor, Clock::time_point deadline, unsigned seed, Progress& progress, SentNotes& sent)
{
    // The play head's position is written here only, as a host does on its audio thread.
    TestPlayHead playHead;
    processor.setPlayHead (&playHead);

    std::mt19937 rng (seed);
    constexpr int blockSize = 128;
    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.ensureSize (2048);
    double ppq = 0.0;

    while (Clock::now() < deadline)
    {
        midi.clear();
        // Most blocks carry no MIDI, as in a real session: every release is painted for 84
        // ticks, so a flood of them would turn this into a test of the painter's speed.
        const auto events = uniform (rng, 40) == 0 ? 1 + uniform (rng, 6) : 0;

        for (int e = 0; e < events; ++e)
        {
            const auto channel = 1 + uniform (rng, 16);
            const auto note = uniform (rng, 128);
            const auto kind = uniform (rng, 100);
            juce::MidiMessage message;

            // Releases mostly hit a held note, so only a handful stay held, as under a player's hands.
            auto releaseTarget = [&]
            {
                const auto held = (int) std::count (sent.held.begin(), sent.held.end(), true);
                auto k = held == 0 || uniform (rng, 8) == 0 ? -1 : uniform (rng, held);

                for (int n = 0; n < 128 && k >= 0; ++n)
                    if (sent.held[(size_t) n] && k-- == 0)
                        return n;

                return note;
            };

            if (kind < 40)
            {
                message = juce::MidiMessage::noteOn (channel, note, (juce::uint8) (1 + uniform (rng, 127)));
                sent.held[(size_t) note] = true;
            }
            else if (kind < 60)
            {
                const auto target = releaseTarget();
                message = juce::MidiMessage::noteOff (channel, target, (juce::uint8) uniform (rng, 128));
                sent.held[(size_t) target] = false;
            }
            else if (kind < 80)
            {
                // A note-on with velocity 0 is a release.
                const auto target = releaseTarget();
                message = juce::MidiMessage::noteOn (channel, target, (juce::uint8) 0);
                sent.held[(size_t) target] = false;
            }
            else if (kind < 82)
            {
                message = juce::MidiMessage::controllerEvent (channel, uniform (rng, 2) == 0 ? 120 : 123, 0);
                sent.held.fill (false);
            }
            else if (kind < 92)
            {
                message = juce::MidiMessage::controllerEvent (channel, uniform (rng, 120), uniform (rng, 128));
            }
            else
            {
                message = juce::MidiMessage::pitchWheel (channel, uniform (rng, 16384));
            }

            // The buffer keeps its events sorted by time, so times only grow within the block.
            midi.addEvent (message, e * (blockSize / 8));
        }

        // Hosts loop and jump, and some blocks come without a position or without a ppq.
        ppq = uniform (rng, 50) == 0 ? (double) uniform (rng, 64) : ppq + (double) uniform (rng, 8) * 0.125;
        const auto transport = uniform (rng, 20);

        if (transport == 0)
        {
            playHead.position = {};
        }
        else if (transport == 1)
        {
            juce::AudioPlayHead::PositionInfo info;
            info.setBpm (120.0);
            playHead.position = info;
        }
        else if (transport == 2)
        {
            juce::AudioPlayHead::PositionInfo info;
            info.setPpqPosition (ppq);
            playHead.position = info;
            sent.bar = ppq / 4.0 + 1.0;
        }
        else
        {
            const auto numerator = 1 + uniform (rng, 7);
            auto info = TestPlayHead::at (ppq, numerator, uniform (rng, 2) == 0 ? 4 : 8);
            info.setBpm (120.0);
            info.setIsPlaying (true); // so that Learn records
            playHead.position = info;
            sent.bar = ppq / (numerator * 4.0 / info.getTimeSignature()->denominator) + 1.0;
        }

        processor.processBlock (buffer, midi);
        ++progress.steps;

        // Blocks come far faster than in real time, but with gaps: a thread that takes the lock
        // back at once would starve the editor, which no host does.
        std::this_thread::sleep_for (std::chrono::microseconds (uniform (rng, 300)));
    }

    processor.setPlayHead (nullptr);
    progress.done = true;
}

juce::MemoryBlock randomState (std::mt19937& rng)
{
    static const char* const symbols[] = { "C", "Am7", "F#m", "Bbmaj7", "G/B", "Dsus4", " ", "", "<&\"'>" };
    static const char* const oddBars[] = { "", "abc", "nan", "inf", "-inf", "1e400", "-3", "0" };

    juce::XmlElement root (uniform (rng, 8) == 0 ? "SomethingElse" : "KeyprismState");

    if (uniform (rng, 8) != 0)
        root.setAttribute ("colourMode", uniform (rng, 8) - 2);

    auto* list = root.createNewChildElement ("Chords");
    const auto count = uniform (rng, 12);

    for (int i = 0; i < count; ++i)
    {
        auto* chord = list->createNewChildElement (uniform (rng, 10) == 0 ? "Other" : "Chord");

        if (uniform (rng, 10) == 0)
            chord->setAttribute ("bar", oddBars[uniform (rng, (int) std::size (oddBars))]);
        else if (uniform (rng, 10) != 0)
            chord->setAttribute ("bar", 1.0 + (double) uniform (rng, 32) * 0.5);

        chord->setAttribute ("symbol", symbols[uniform (rng, (int) std::size (symbols))]);
    }

    juce::MemoryBlock blob;
    KeyprismProcessor::copyXmlToBinary (root, blob);
    return blob;
}

struct StateCounts
{
    long gets = 0;
    long sets = 0;
};

void runStateThread (KeyprismProcessor& processor, Clock::time_point deadline, unsigned seed, Progress& progress, Faults& faults, StateCounts& counts)
{
    std::mt19937 rng (seed);
    while (Clock::now() < deadline)
    {
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        ++counts.gets;

        // The blob is taken under chordLock, so it must hold a whole, sorted list.
        if (const auto xml = KeyprismProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize()))
        {
            const auto mode = xml->getIntAttribute ("colourMode", -1);
            std::vector<ChordEntry> list;

            if (auto* chords = xml->getChildByName ("Chords"))
                for (auto* chord : chords->getChildIterator())
                    list.push_back ({ chord->getDoubleAttribute ("bar"), chord->getStringAttribute ("symbol") });

            if (mode < 0 || mode > 3)
                faults.record ("saved state", "colourMode " + std::to_string (mode));

            if (const auto fault = chordFault (list); ! fault.empty())
                faults.record ("saved state", fault);
        }
        else
        {
            faults.record ("saved state", "the blob does not parse");
        }

        const auto action = uniform (rng, 8);

        if (action < 3)
        {
            processor.setStateInformation (saved.getData(), (int) saved.getSize());
        }
        else if (action < 7)
        {
            const auto blob = randomState (rng);
            processor.setStateInformation (blob.getData(), (int) blob.getSize());
        }
        else
        {
            // A cut-off blob must be refused or read as far as it goes, never read past its end.
            processor.setStateInformation (saved.getData(), uniform (rng, (int) saved.getSize() + 1));
        }

        ++counts.sets;

        if (const auto fault = checkChords (processor); ! fault.empty())
            faults.record ("state thread", fault);

        ++progress.steps;
        std::this_thread::sleep_for (std::chrono::microseconds (uniform (rng, 500)));
    }

    progress.done = true;
}

/** Aborts the run when a thread stops making progress: a deadlock must not hang the suite. */
class Watchdog
{
public:
    explicit Watchdog (std::vector<Progress*> toWatch)
        : watched (std::move (toWatch))
        , thread (&Watchdog::run, this)
    {
    }

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            finished = true;
        }

        wake.notify_all();
        thread.join();
    }

private:
    void run()
    {
        std::vector<long> lastSteps (watched.size(), -1);
        std::vector<Clock::time_point> lastChange (watched.size(), Clock::now());
        std::unique_lock<std::mutex> lock (mutex);

        for (;;)
        {
            wake.wait_for (lock, std::chrono::milliseconds (200));

            if (finished)
                return;

            const auto now = Clock::now();

            for (size_t i = 0; i < watched.size(); ++i)
            {
                const auto steps = watched[i]->steps.load();

                if (steps != lastSteps[i] || watched[i]->done)
                {
                    lastSteps[i] = steps;
                    lastChange[i] = now;
                }
                else if (now - lastChange[i] > stallLimit)
                {
                    std::fprintf (stderr, "Deadlock: the %s thread made no progress for %d s (after %ld steps)\n",
                                  watched[i]->name, (int) std::chrono::duration_cast<std::chrono::seconds> (stallLimit).count(), steps);
                    std::fflush (stderr);
                    std::abort();
                }
            }
        }
    }

    std::vector<Progress*> watched;
    std::mutex mutex;
    std::condition_variable wake;
    bool finished = false;
    std::thread thread;
};

struct EditorCounts
{
    long editorsOpened = 0;
    long paints = 0;
    long adds = 0;
    long dels = 0;
    long clicks = 0;
};

void clickSomething (KeyprismEditor& editor, std::mt19937& rng, EditorCounts& counts)
{
    static const char* const barTexts[] = { "1", "2.5", "4", "17", "3.25", "0", ".", "", "0.5", "1.5.2" };
    static const char* const symbolTexts[] = { "Cmaj7", "  Am7 ", "F#m", "Bb", "", "   " };

    switch (uniform (rng, 12))
    {
        case 0:
            editor.buttonClicked (&editor.viewButton);
            break;

        case 1:
            // The panel's button is only shown in the chord view.
            if (editor.showChordView)
                editor.buttonClicked (&editor.editChordsButton);
            break;

        case 2:
        case 3:
            editor.barInput.setText (barTexts[uniform (rng, (int) std::size (barTexts))]);
            editor.chordInput.setText (symbolTexts[uniform (rng, (int) std::size (symbolTexts))]);
            editor.buttonClicked (&editor.addButton);
            ++counts.adds;
            break;

        case 4:
        case 5:
            // The state thread may have shortened the list since the buttons were built.
            if (! editor.deleteButtons.isEmpty())
            {
                editor.buttonClicked (editor.deleteButtons[uniform (rng, editor.deleteButtons.size())]);
                ++counts.dels;
            }
            break;

        case 6:
            editor.buttonClicked (&editor.colourButton);
            break;

        default:
            return;
    }

    ++counts.clicks;
}

TEST (ConcurrencyStress, AudioEditorAndStateThreadsKeepTheInvariants)
{
    const auto seconds = stressSeconds();
    const auto seed = (unsigned) std::random_device {}();
    SCOPED_TRACE ("seed " + std::to_string (seed));

    KeyprismProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 128);
    processor.prepareToPlay (48000.0, 128);

    // Learn records from the audio thread and writes the list from the message thread's drains,
    // while the state thread replaces the list (and may switch Learn off with it).
    processor.learner->setEnabled (true);

    Faults faults;
    Progress audioProgress ("audio");
    Progress messageProgress ("message");
    Progress stateProgress ("state");
    SentNotes sent;
    StateCounts stateCounts;
    EditorCounts editorCounts;

    // The first paint loads the fonts, which takes long enough under a sanitizer to eat the run.
    {
        KeyprismEditor editor (processor);
        juce::Image image (juce::Image::ARGB, 1100, 520, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        editor.timerCallback();
        editor.paintEntireComponent (g, true);
    }

    const auto start = Clock::now();
    const auto deadline = start + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (seconds));

    {
        const Watchdog watchdog ({ &audioProgress, &messageProgress, &stateProgress });

        std::thread audioThread (runAudioThread, std::ref (processor), deadline, seed, std::ref (audioProgress), std::ref (sent));
        std::thread stateThread (runStateThread, std::ref (processor), deadline, seed + 1, std::ref (stateProgress), std::ref (faults), std::ref (stateCounts));

        // This is the message thread: the test main's JUCE initialiser made it so.
        std::mt19937 rng (seed + 2);
        juce::Image image (juce::Image::ARGB, 1100, 520, true, juce::SoftwareImageType());
        auto nextPaint = Clock::now();

        while (Clock::now() < deadline)
        {
            // The host opens the window, which it then keeps open for a while.
            std::unique_ptr<juce::AudioProcessorEditor> window (processor.createEditorIfNeeded());
            auto* editor = dynamic_cast<KeyprismEditor*> (window.get());

            if (editor == nullptr)
            {
                faults.record ("message thread", "createEditorIfNeeded gave no KeyprismEditor");
                break;
            }

            ++editorCounts.editorsOpened;
            const auto ticks = 20 + uniform (rng, 200);

            for (int t = 0; t < ticks && Clock::now() < deadline; ++t)
            {
                editor->timerCallback();

                // A loaded state without it switches Learn off; the user switches it on again.
                if (t % 16 == 0)
                    processor.learner->setEnabled (true);

                processor.learner->drain();

                // Painting is by far the slowest step (seconds under TSan), so it gets at most
                // half of this thread's time and the ticks and clicks the rest.
                if (Clock::now() >= nextPaint)
                {
                    const auto paintStart = Clock::now();
                    juce::Graphics g (image);
                    editor->paintEntireComponent (g, true);
                    ++editorCounts.paints;
                    nextPaint = Clock::now() + (Clock::now() - paintStart);
                }

                clickSomething (*editor, rng, editorCounts);

                if (const auto fault = checkNotes (processor); ! fault.empty())
                    faults.record ("message thread", fault);

                if (const auto fault = checkChords (processor); ! fault.empty())
                    faults.record ("message thread", fault);

                if (const auto fault = chordFault (editor->chordSnapshot); ! fault.empty())
                    faults.record ("chord snapshot", fault);

                ++messageProgress.steps;
            }

            // As the framework's wrappers do before they delete the editor.
            processor.editorBeingDeleted (window.get());
            window.reset();

            // While the window is closed nothing fades, so releases pile up against the cap.
            std::this_thread::sleep_for (std::chrono::milliseconds (uniform (rng, 20)));
        }

        messageProgress.done = true;
        audioThread.join();
        stateThread.join();
    }

    const auto elapsed = std::chrono::duration<double> (Clock::now() - start).count();

    std::cout << "[ stress   ] " << elapsed << " s: " << audioProgress.steps << " blocks, "
              << messageProgress.steps << " ticks (" << editorCounts.paints << " paints, "
              << editorCounts.editorsOpened << " editors opened, " << editorCounts.clicks << " clicks, "
              << editorCounts.adds << " adds, " << editorCounts.dels << " dels), "
              << stateCounts.gets + stateCounts.sets << " state calls (" << stateCounts.gets << " get, "
              << stateCounts.sets << " set)" << std::endl;

    ::testing::Test::RecordProperty ("blocks", std::to_string (audioProgress.steps));
    ::testing::Test::RecordProperty ("ticks", std::to_string (messageProgress.steps));
    ::testing::Test::RecordProperty ("stateCalls", std::to_string (stateCounts.gets + stateCounts.sets));

    EXPECT_EQ (faults.count, 0) << "first: " << faults.first;

    // All three threads must really have run side by side.
    EXPECT_GT (audioProgress.steps, 0);
    EXPECT_GT (messageProgress.steps, 0);
    EXPECT_GT (stateCounts.sets, 0);

    // The audio thread alone writes the note table, so it ends as the last block left it.
    {
        const juce::ScopedLock lock (processor.noteLock);
        EXPECT_EQ (noteFault (processor), "");

        for (size_t n = 0; n < 128; ++n)
            EXPECT_EQ (processor.activeNotes[n] != nullptr, sent.held[n]) << "note " << n;
    }

    EXPECT_DOUBLE_EQ (processor.currentBar.load(), sent.bar);
    EXPECT_EQ (checkChords (processor), "");

    // A window opened afterwards shows exactly the held notes once the releases have faded.
    {
        KeyprismEditor editor (processor);

        for (int t = 0; t < 85; ++t)
            editor.timerCallback();

        std::vector<int> expected;

        for (int n = KeyprismEditor::lowestNote; n <= KeyprismEditor::highestNote; ++n)
            if (sent.held[(size_t) n])
                expected.push_back (n);

        std::vector<int> shown;

        for (const auto& note : editor.noteSnapshot)
            shown.push_back (note.noteNumber);

        EXPECT_EQ (shown, expected);

        const juce::ScopedLock lock (processor.noteLock);
        EXPECT_TRUE (processor.fadingNotes.empty());
    }
}
} // namespace
