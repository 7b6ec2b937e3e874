/*
 * Feeds MIDI blocks to a KeyprismProcessor and checks the note records it keeps: a slot for each
 * note number, an index of pointers to the slots of held notes, and a list of copies of released
 * ones. A press fills a slot and points the index at it; a release clears the pointer and appends
 * an inactive copy to the list, which drops its oldest records when full. The helpers held and
 * released build the expected records. The tests go from single messages to a random run compared
 * with a model, then to lifecycle calls and to which blocks take noteLock.
 */
#include "MidiTestHelpers.h"
#include "ProcessorTestHelpers.h"
#include "TestPlayHead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace
{
// Hues of the twelve pitch classes, C first, as the note view shows them.
constexpr std::array<float, 12> expectedHues { 0.0f, 0.08f, 0.16f, 0.25f, 0.33f, 0.41f,
                                               0.5f, 0.58f, 0.66f, 0.75f, 0.83f, 0.91f };

// The record expected right after a press: active, at full brightness, with the hue of its pitch
// class. Note 66 gives 66 % 12 = 6, so hue 0.5.
NoteSlot held (int note, int velocityByte)
{
    return { note, velocityOf (velocityByte), 1.0f, true, expectedHues[(size_t) (note % 12)] };
}

// The copy expected in fadingNotes after a release: the held record with only isActive cleared.
// Brightness is still 1.0, so comparing with it also shows that processing a block does not dim a
// record.
NoteSlot released (int note, int velocityByte)
{
    auto slot = held (note, velocityByte);
    slot.isActive = false;
    return slot;
}

// Release i is of note i % 128, pressed with velocity 1 + (i / 128) % 127, so every record is unique.
int noteOf (int release) { return release % 128; }
// Starts at 1 because a note-on with velocity 0 counts as a release. Release 300 is note 44 with
// velocity 1 + 2 = 3; pairs repeat only after 128 * 127 = 16256 releases.
int velocityByteOf (int release) { return 1 + (release / 128) % 127; }
} // namespace

TEST (NoteCapture, StartsWithNothingHeldOrFading)
{
    KeyprismProcessor processor;

    EXPECT_TRUE (processor.fadingNotes.empty());
    EXPECT_EQ (processor.currentBar.load(), 1.0);
    EXPECT_EQ (processor.colourMode.load(), 0);
    EXPECT_TRUE (processor.chords.empty());

    // An untouched slot holds note 0 whatever its index, so the note field says nothing before the
    // first press. Brightness starts at 1.0, not 0.
    const NoteSlot idle { 0, 0.0f, 1.0f, false, 0.0f };

    for (size_t n = 0; n < 128; ++n)
    {
        EXPECT_EQ (processor.activeNotes[n], nullptr) << "note " << n;
        EXPECT_EQ (processor.slots[n], idle) << "note " << n;
    }
}

TEST (NoteCapture, NoteOnFillsTheSlotAndIndexesIt)
{
    struct Case
    {
        const char* name;
        int note, velocityByte, channel;
    };

    const Case cases[] {
        { "middle C", 60, 100, 1 },
        { "lowest note, softest velocity", 0, 1, 1 },
        { "highest note, loudest velocity, channel 16", 127, 127, 16 },
        { "A0 on channel 10", 21, 64, 10 },
        { "F sharp 4 on channel 3", 66, 90, 3 },
        { "C8", 108, 33, 2 },
    };

    for (const auto& c : cases)
    {
        // A fresh processor for each case, so that a note left held by the case before cannot
        // satisfy or upset the checks.
        KeyprismProcessor processor;
        midi::process (processor, { midi::noteOn (c.note, c.velocityByte, c.channel) });

        const auto n = (size_t) c.note;
        EXPECT_EQ (processor.slots[n], held (c.note, c.velocityByte)) << c.name;
        // The index holds the address of the slot itself, not of a copy, so a change to the slot
        // is seen through activeNotes as well.
        EXPECT_EQ (processor.activeNotes[n], &processor.slots[n]) << c.name;
        EXPECT_TRUE (processor.fadingNotes.empty()) << c.name;
        expectIndexMatchesSlots (processor, c.name);
    }
}

TEST (NoteCapture, EveryNoteTakesItsPitchClassHue)
{
    KeyprismProcessor processor;
    juce::MidiBuffer buffer;

    // One event per sample keeps the 128 presses in note order within a single block. The last,
    // note 127, has 127 % 12 = 7 and so takes hue 0.58.
    for (int n = 0; n < 128; ++n)
        buffer.addEvent (midi::noteOn (n, 64), n);

    midi::process (processor, buffer);

    for (size_t n = 0; n < 128; ++n)
        EXPECT_EQ (processor.slots[n].hue, expectedHues[n % 12]) << "note " << n;

    // Ties the processor's public table to the literal values above, so a change of colour has to
    // be made in both places.
    EXPECT_EQ (KeyprismProcessor::pitchClassHues, expectedHues);
}

// A release is matched by note number alone: its channel and release velocity play no part, so a
// note pressed on channel 1 ends on a note-off from channel 5.
TEST (NoteCapture, ReleaseMovesACopyOfTheRecordToFading)
{
    struct Case
    {
        const char* name;
        juce::MidiMessage release;
    };

    const Case cases[] {
        { "note-off", midi::noteOff (60) },
        { "note-off with a release velocity", midi::noteOff (60, 1, 99) },
        { "note-on with velocity 0", midi::noteOn (60, 0) },
        { "note-off on channel 5 for a note from channel 1", midi::noteOff (60, 5) },
        { "velocity-0 note-on on channel 16", midi::noteOn (60, 0, 16) },
        { "all notes off (CC 123)", midi::controller (123) },
        { "all sound off (CC 120)", midi::controller (120) },
        { "all notes off on channel 9", midi::controller (123, 9) },
        { "all sound off on channel 14", midi::controller (120, 14) },
    };

    for (const auto& c : cases)
    {
        // Within one block the release has to find the press that came just before it, which fails
        // if messages are not applied one by one in buffer order.
        for (const bool sameBlock : { false, true })
        {
            const auto context = std::string (c.name) + (sameBlock ? ", same block" : ", next block");
            KeyprismProcessor processor;

            if (sameBlock)
            {
                midi::process (processor, { midi::noteOn (60, 80), c.release });
            }
            else
            {
                midi::process (processor, { midi::noteOn (60, 80) });
                midi::process (processor, { c.release });
            }

            EXPECT_EQ (processor.activeNotes[60], nullptr) << context;
            EXPECT_EQ (processor.slots[60], released (60, 80)) << context << ": the slot keeps its values";
            EXPECT_EQ (processor.fadingNotes, std::vector<NoteSlot> { released (60, 80) }) << context;
        }
    }
}

TEST (NoteCapture, SecondNoteOnRefreshesTheHeldRecordWithoutFading)
{
    KeyprismProcessor processor;
    midi::process (processor, { midi::noteOn (60, 40) });

    // Proves the record is rewritten whole, brightness included.
    processor.slots[60].brightness = 0.25f;

    // Velocity goes from 40 to 110 and brightness from 0.25 back to 1.0. The press comes on
    // another channel yet lands in the same slot, since slots are kept by note only.
    midi::process (processor, { midi::noteOn (60, 110, 2) });

    EXPECT_EQ (processor.slots[60], held (60, 110));
    EXPECT_EQ (processor.activeNotes[60], &processor.slots[60]);
    EXPECT_TRUE (processor.fadingNotes.empty());
}

TEST (NoteCapture, NotePressedAgainWhileFadingIsHeldAndFadingAtOnce)
{
    KeyprismProcessor processor;
    // The first press leaves a fading copy with velocity 50 before the second overwrites the slot
    // with 90. A list that referred to the slot instead of copying it would show 90 for the old
    // release.
    midi::process (processor, { midi::noteOn (60, 50), midi::noteOff (60), midi::noteOn (60, 90) });

    EXPECT_EQ (processor.slots[60], held (60, 90));
    EXPECT_EQ (processor.activeNotes[60], &processor.slots[60]);
    EXPECT_EQ (processor.fadingNotes, std::vector<NoteSlot> { released (60, 50) });

    midi::process (processor, { midi::noteOff (60) });

    EXPECT_EQ (processor.activeNotes[60], nullptr);
    // One note may stand in the list more than once, the earlier release first; a new release does
    // not replace the old record.
    EXPECT_EQ (processor.fadingNotes, (std::vector<NoteSlot> { released (60, 50), released (60, 90) }));
}

TEST (NoteCapture, AllNotesOffReleasesHeldNotesInAscendingOrder)
{
    const std::pair<const char*, juce::MidiMessage> cases[] {
        { "CC 123", midi::controller (123) },
        { "CC 120", midi::controller (120, 7) },
    };

    for (const auto& [name, clear] : cases)
    {
        KeyprismProcessor processor;
        // Pressed as 64, 60, 67 on three channels. The expected order 60, 64, 67 can then come
        // only from walking the note numbers, and one clear on a single channel has to reach all
        // three notes.
        midi::process (processor, { midi::noteOn (64, 10), midi::noteOn (60, 20, 3), midi::noteOn (67, 30, 16) });
        midi::process (processor, { clear });

        EXPECT_EQ (processor.fadingNotes, (std::vector<NoteSlot> { released (60, 20), released (64, 10), released (67, 30) }))
            << name;

        for (size_t n = 0; n < 128; ++n)
            EXPECT_EQ (processor.activeNotes[n], nullptr) << name << ": note " << n;

        // A second clear has nothing left to release.
        midi::process (processor, { clear });
        EXPECT_EQ (processor.fadingNotes.size(), 3u) << name;
    }
}

namespace
{
// Notes 64 held and 60 already released: the messages under test must leave both as they are.
void expectBlockChangesNothing (const char* name, juce::MidiBuffer buffer)
{
    KeyprismProcessor processor;
    // Gives the message under test three situations to disturb: a held note, a fading record and
    // 126 idle notes.
    midi::process (processor, { midi::noteOn (60, 70), midi::noteOn (64, 100), midi::noteOff (60) });
    const auto before = NoteState::of (processor);

    midi::process (processor, buffer);

    EXPECT_TRUE (NoteState::of (processor) == before) << name;
    // Compares the address too: the held note must still be indexed at its own slot, not merely
    // look equal in value.
    EXPECT_EQ (processor.activeNotes[64], &processor.slots[64]) << name;
}
} // namespace

// Of the channel mode controllers only 120 and 123 release notes here. The MIDI standard also lets
// 124 to 127 end sounding notes, but this processor leaves held notes alone on them.
TEST (NoteCapture, ReleasesOfIdleNotesAndOtherMessagesChangeNothing)
{
    const std::pair<const char*, juce::MidiMessage> cases[] {
        { "note-off of a note never played", midi::noteOff (61) },
        { "note-off of a note already released", midi::noteOff (60) },
        { "velocity-0 note-on of a note already released", midi::noteOn (60, 0) },
        { "CC 121 reset all controllers", midi::controller (121) },
        { "CC 122 local control", midi::controller (122) },
        { "CC 124 omni off", midi::controller (124) },
        { "CC 125 omni on", midi::controller (125) },
        { "CC 126 mono on", midi::controller (126) },
        { "CC 127 poly on", midi::controller (127) },
        { "CC 64 sustain pedal up", midi::controller (64) },
        { "CC 0 bank select on channel 16", midi::controller (0, 16, 127) },
        { "poly aftertouch on the held note", juce::MidiMessage::aftertouchChange (1, 64, 0) },
        { "channel pressure 0", juce::MidiMessage::channelPressureChange (1, 0) },
        { "pitch wheel", juce::MidiMessage::pitchWheel (1, 0) },
        { "program change", juce::MidiMessage::programChange (1, 0) },
        { "MIDI clock", juce::MidiMessage::midiClock() },
        { "GM System On SysEx", juce::MidiMessage::createSysExMessage ("\x7e\x7f\x09\x01", 4) },
        { "SysEx longer than a short message", juce::MidiMessage::createSysExMessage ("\x7d\x01\x02\x03\x04\x05\x06\x07\x08\x09", 10) },
    };

    for (const auto& [name, message] : cases)
        expectBlockChangesNothing (name, midi::bufferOf ({ message }));

    expectBlockChangesNothing ("empty block", {});
}

// Data bytes run from 0 to 127, and a message with a larger or missing byte is dropped whole. So
// velocity byte 200 must not refresh held note 64, and a note-off for 64 that lacks its velocity
// must not release it.
TEST (NoteCapture, InvalidDataBytesAndShortMessagesAreIgnored)
{
    // 0xc0 is 64 with the top bit set: masking the byte instead of ignoring it would touch the held note 64.
    const std::pair<const char*, std::vector<juce::uint8>> cases[] {
        { "note-on, note byte 128", { 0x90, 0x80, 100 } },
        { "note-on, note byte 255", { 0x9f, 0xff, 100 } },
        { "note-on, note byte 64 + 128", { 0x90, 0xc0, 100 } },
        { "note-on, velocity byte 128", { 0x90, 61, 0x80 } },
        { "note-on, velocity byte 255", { 0x90, 61, 0xff } },
        { "note-on of the held note, velocity byte 200", { 0x90, 64, 200 } },
        { "note-off, note byte 64 + 128", { 0x80, 0xc0, 0 } },
        { "note-off of the held note, velocity byte 128", { 0x80, 64, 0x80 } },
        { "velocity-0 note-on, note byte 64 + 128", { 0x90, 0xc0, 0 } },
        { "note-on without its velocity byte", { 0x90, 61 } },
        { "note-off of the held note without its velocity byte", { 0x80, 64 } },
        { "status byte of a note-on alone", { 0x90 } },
        { "CC 123 without its value byte", { 0xb0, 123 } },
    };

    for (const auto& [name, bytes] : cases)
        expectBlockChangesNothing (name, midi::rawBufferOf (bytes));
}

TEST (NoteCapture, FadingListKeepsTheNewestReleasesInReleaseOrder)
{
    constexpr auto bound = (int) KeyprismProcessor::maxFadingNotes;

    // The counts cover a list one short of full, exactly full with nothing dropped yet, the first
    // drop, and repeated drops.
    for (const int releases : { bound - 1, bound, bound + 1, bound + 300, 3 * bound })
    {
        KeyprismProcessor processor;

        // Uneven block sizes, so the oldest records are dropped both across and within blocks.
        for (int i = 0; i < releases;)
        {
            juce::MidiBuffer buffer;
            // A block carries 1 + i % 97 releases, so from i = 0 the sizes run 1, 2, 4, 8, 16, 32,
            // 64, 31 and so on, never more than 97. The min stops the last block at the requested
            // count.
            const auto end = std::min (releases, i + 1 + i % 97);

            for (int sample = 0; i < end; ++i)
            {
                // Consecutive sample positions keep each press ahead of its release. A note is
                // released before its number comes round again, so no press here refreshes a held
                // note.
                buffer.addEvent (midi::noteOn (noteOf (i), velocityByteOf (i)), sample++);
                buffer.addEvent (midi::noteOff (noteOf (i)), sample++);
            }

            midi::process (processor, buffer);
        }

        // A release that finds the list full first drops its oldest quarter.
        int kept = 0;

        // Replays the list's length only. With a bound of 8 and 2 dropped, for example, the ninth
        // release finds 8 records, leaves 6 and adds itself, so 7 are kept.
        for (int i = 0; i < releases; ++i)
            kept = (kept == bound ? kept - (int) KeyprismProcessor::fadingNotesDroppedWhenFull : kept) + 1;

        ASSERT_EQ (processor.fadingNotes.size(), (size_t) kept) << releases << " releases";

        for (int k = 0; k < kept; ++k)
        {
            // Drops come off the front, so the survivors are the last releases in a row. In the
            // example of 9 releases with 7 kept, index 0 holds release 9 - 7 + 0 = 2.
            const auto i = releases - kept + k;
            ASSERT_EQ (processor.fadingNotes[(size_t) k], released (noteOf (i), velocityByteOf (i))) << releases << " releases, record " << k;
        }
    }
}

TEST (NoteCapture, RandomTrafficKeepsIndexAndSlotsInStep)
{
    // A model of the note table written from the rules alone: held records by note, fading copies in order.
    std::array<std::optional<NoteSlot>, 128> modelHeld;
    std::vector<NoteSlot> modelFading;

    // The note must be held when this is called, because the optional is dereferenced without a
    // check; each caller tests it first.
    const auto modelRelease = [&] (int note)
    {
        auto record = *modelHeld[(size_t) note];
        record.isActive = false;

        if (modelFading.size() == KeyprismProcessor::maxFadingNotes)
            modelFading.erase (modelFading.begin(), modelFading.begin() + (std::ptrdiff_t) KeyprismProcessor::fadingNotesDroppedWhenFull);

        modelFading.push_back (record);
        modelHeld[(size_t) note].reset();
    };

    KeyprismProcessor processor;
    // The fixed seed repeats the same traffic on every run, so a failing block number can be
    // reproduced.
    juce::Random random (2024);

    for (int block = 0; block < 600; ++block)
    {
        juce::MidiBuffer buffer;
        const auto events = random.nextInt (24);

        for (int e = 0; e < events; ++e)
        {
            // Notes stay within two octaves so that presses and releases meet often.
            const auto note = 48 + random.nextInt (24);
            const auto channel = 1 + random.nextInt (16);
            // Of 100 values, 45 give a note-on, 45 a note-off, 3 CC 123, 2 CC 120 and 5 CC 121,
            // which must change nothing.
            const auto kind = random.nextInt (100);
            juce::MidiMessage message;

            if (kind < 45)
            {
                const auto velocity = random.nextInt (128);
                message = midi::noteOn (note, velocity, channel);

                // Pressing a held note overwrites its record and leaves no fading copy. Velocity 0
                // releases instead, and does nothing if the note is idle.
                if (velocity > 0)
                    modelHeld[(size_t) note] = held (note, velocity);
                else if (modelHeld[(size_t) note])
                    modelRelease (note);
            }
            else if (kind < 90)
            {
                message = midi::noteOff (note, channel, random.nextInt (128));

                if (modelHeld[(size_t) note])
                    modelRelease (note);
            }
            else if (kind < 95)
            {
                message = midi::controller (kind < 93 ? 123 : 120, channel);

                // Ascending order matters, because the fading lists are later compared record by
                // record.
                for (int n = 0; n < 128; ++n)
                    if (modelHeld[(size_t) n])
                        modelRelease (n);
            }
            else
            {
                message = midi::controller (121, channel);
            }

            // Using e as the sample position keeps the buffer in the order in which the model was
            // updated.
            buffer.addEvent (message, e);
        }

        midi::process (processor, buffer);

        const auto context = "block " + std::to_string (block);
        expectIndexMatchesSlots (processor, context);

        for (size_t n = 0; n < 128; ++n)
        {
            if (modelHeld[n])
            {
                ASSERT_EQ (processor.slots[n], *modelHeld[n]) << context << ", note " << n;
            }
            else
            {
                // An idle note is checked by its index entry only: its slot keeps the values of
                // the last press, which the model no longer holds.
                ASSERT_EQ (processor.activeNotes[n], nullptr) << context << ", note " << n;
            }
        }

        ASSERT_EQ (processor.fadingNotes, modelFading) << context;
    }

    // Keeps the test from passing on traffic with hardly any releases. The length after drops can
    // only understate how many there were.
    EXPECT_GT (modelFading.size(), 1000u) << "the traffic should release many notes";
}

TEST (NoteCapture, LifecycleCallsAndBypassedBlocksLeaveStateAlone)
{
    KeyprismProcessor processor;
    TestPlayHead playHead;
    // In 4/4, quarter 7.5 is bar 1 + 7.5 / 4 = 2.875, and quarter 40, set further down, is bar 11.
    playHead.position = TestPlayHead::at (7.5);
    processor.setPlayHead (&playHead);
    midi::process (processor, { midi::noteOn (60, 70), midi::noteOn (64, 100), midi::noteOff (60) });

    const auto before = NoteState::of (processor);
    // Moved ahead of the lifecycle calls, so that a bar read during the bypassed block or
    // releaseResources would show as 11 instead of 2.875.
    playHead.position = TestPlayHead::at (40.0);

    processor.prepareToPlay (48000.0, 512);
    EXPECT_TRUE (NoteState::of (processor) == before) << "prepareToPlay";

    // The framework's bypass path does not call processBlock: held notes stay held, the bar stays put.
    juce::AudioBuffer<float> audio (2, 64);
    audio.clear();
    // Each message would leave a trace if it were handled: 64 released, 61 pressed, then the rest
    // cleared.
    auto buffer = midi::bufferOf ({ midi::noteOff (64), midi::noteOn (61, 90), midi::controller (123) });
    processor.processBlockBypassed (audio, buffer);
    EXPECT_TRUE (NoteState::of (processor) == before) << "bypassed block";
    EXPECT_EQ (processor.currentBar.load(), 2.875) << "bypassed block";

    processor.releaseResources();
    EXPECT_TRUE (NoteState::of (processor) == before) << "releaseResources";
    EXPECT_EQ (processor.currentBar.load(), 2.875) << "releaseResources";

    // An ordinary block still finds note 64 held, releases it and picks up the new position, so
    // the state was kept and not frozen.
    midi::process (processor, { midi::noteOff (64) });
    EXPECT_EQ (processor.activeNotes[64], nullptr) << "processing resumed";
    EXPECT_EQ (processor.currentBar.load(), 11.0) << "processing resumed";
}

// A block takes noteLock only for a complete, valid note-on, note-off, CC 120 or CC 123, so the
// editor cannot hold up other blocks. The choice goes by the message, not by the note's state: a
// note-off for idle note 61 waits too.
TEST (NoteCapture, OnlyABlockWithAMessageItActsOnWaitsForNoteLock)
{
    const struct
    {
        const char* what;
        // Each inner vector is the raw bytes of one message; an empty outer vector makes an empty
        // block.
        std::vector<std::vector<juce::uint8>> events;
        bool waits;
    } cases[] = {
        { "an empty block", {}, false },
        { "a volume controller and a pitch bend", { { 0xb0, 7, 100 }, { 0xe0, 0, 64 } }, false },
        { "a short note-on", { { 0x90, 60 } }, false },
        { "a note-on with a bad data byte", { { 0x90, 0x80, 100 } }, false },
        { "a sysex", { { 0xf0, 0x7e, 0x01, 0x02, 0xf7 } }, false },
        { "a note-on after others", { { 0xb0, 7, 100 }, { 0x90, 60, 100 } }, true },
        { "a note-off of a note never held", { { 0x80, 61, 0 } }, true },
        { "all notes off", { { 0xb3, 123, 0 } }, true },
        { "all sound off", { { 0xb0, 120, 0 } }, true },
    };

    for (const auto& c : cases)
    {
        KeyprismProcessor processor;
        TestPlayHead playHead;
        playHead.position = TestPlayHead::at (8.0);
        processor.setPlayHead (&playHead);
        juce::MidiBuffer midi;

        for (const auto& e : c.events)
            midi::addRaw (midi, e);

        std::atomic<bool> done { false };
        std::thread audio;

        {
            // The editor's tick holds the lock; the block runs meanwhile on another thread.
            const juce::ScopedLock tick (processor.noteLock);
            // The block needs a thread of its own: JUCE's CriticalSection is re-entrant, so on
            // this thread processBlock would get the lock at once and the test would prove
            // nothing.
            audio = std::thread ([&]
                                 {
                                     juce::AudioBuffer<float> buffer (2, 64);
                                     buffer.clear();
                                     processor.processBlock (buffer, midi);
                                     done = true; });

            // A block expected to wait must still be stuck after 50 ms. One expected to pass gets
            // up to 5 seconds, so a slow machine does not fail it, and the loop ends as soon as it
            // is done.
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (c.waits ? 50 : 5000);

            while (! done && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));

            EXPECT_EQ (done.load(), ! c.waits) << c.what;
        }

        // Joined only after the lock's scope has ended: a waiting block can finish only then, and
        // joining inside the scope would deadlock.
        audio.join();
        // Quarter 8 is bar 1 + 8 / 4 = 3, in the cases that wait and in those that do not.
        EXPECT_DOUBLE_EQ (processor.currentBar.load(), 3.0) << c.what << ": the bar is read without the lock";
    }
}
