/*
 * Checks that KeyprismProcessor::processBlock makes no heap call, by counting allocations and
 * deallocations on the calling thread around each call. makeWorkload builds MIDI blocks, transport
 * positions and play head flags up front, and runCounted feeds them through one by one and sums
 * the counts. touchedNoHeap turns that sum into a test result, while further expectations confirm
 * that the input was heavy enough to mean something. The first test proves that the counter sees
 * real heap calls, without which a zero in the others would say nothing.
 */
#include "AllocationCounter.h"
#include "MidiTestHelpers.h"
#include "TestPlayHead.h"

#include "editor/KeyprismEditor.h"
#include "processor/KeyprismProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace
{
using PositionInfo = juce::AudioPlayHead::PositionInfo;

/** Blocks and transport states built before anything is counted, so only processBlock is measured. */
struct Workload
{
    // The three vectors run in parallel: runCounted reads index b from each, so a workload built
    // by hand must give all three the same length.
    std::vector<juce::MidiBuffer> blocks;
    std::vector<juce::Optional<PositionInfo>> positions;
    std::vector<bool> hasPlayHead;
    // Tallies kept by makeWorkload for expectWorkloadWasHeavy; they play no part in the run
    // itself.
    int noteOns = 0;
    int noteOffs = 0;
    int clears = 0;
};

// The same seed gives the same workload, so a failure repeats exactly.
Workload makeWorkload (int numBlocks, int seed)
{
    juce::Random random (seed);
    Workload workload;
    workload.blocks.resize ((size_t) numBlocks);

    for (int b = 0; b < numBlocks; ++b)
    {
        auto& buffer = workload.blocks[(size_t) b];
        // Each three-byte event takes nine bytes in a MidiBuffer with its time and size, so 48 of
        // them need 432 and leave room for events a test adds later.
        buffer.ensureSize (2048);

        for (int e = 0; e < 48; ++e)
        {
            const auto note = random.nextInt (128);
            const auto channel = 1 + random.nextInt (16);
            // A draw from 0 to 99 sets the mix: 44 note-ons, 44 note-offs, 4 clears, 3 of
            // controller 121, 2 pitch wheels and 3 malformed messages in a hundred.
            const auto kind = random.nextInt (100);

            if (kind < 44)
            {
                buffer.addEvent (midi::noteOn (note, 1 + random.nextInt (127), channel), e);
                ++workload.noteOns;
            }
            else if (kind < 88)
            {
                // Half of the note-offs are sent as note-ons of velocity 0, which MIDI treats as a
                // release.
                buffer.addEvent (kind < 66 ? midi::noteOff (note, channel) : midi::noteOn (note, 0, channel), e);
                ++workload.noteOffs;
            }
            else if (kind < 92)
            {
                buffer.addEvent (midi::controller (kind < 90 ? 123 : 120, channel), e);
                ++workload.clears;
            }
            else if (kind < 95)
            {
                buffer.addEvent (midi::controller (121, channel), e);
            }
            else if (kind < 97)
            {
                buffer.addEvent (juce::MidiMessage::pitchWheel (channel, random.nextInt (16384)), e);
            }
            else
            {
                // A data byte must stay below 128, but this one has its top bit set: note 60
                // becomes 0xBC. Malformed input is thus measured too.
                midi::addRaw (buffer, { 0x90, (juce::uint8) (0x80 | note), 100 }, e);
            }
        }

        juce::Optional<PositionInfo> position;

        // Cycles through 4/4, 3/4, a numerator of 0, a position with no fields set and, by
        // default, an Optional left empty.
        switch (b % 5)
        {
            case 0:
                position = TestPlayHead::at (b * 0.25, 4, 4);
                break;
            case 1:
                position = TestPlayHead::at (b * 0.5, 3, 4);
                break;
            case 2:
                position = TestPlayHead::at (b * 1.0, 0, 4);
                break;
            case 3:
                position = PositionInfo {};
                break;
            default:
                break;
        }

        workload.positions.push_back (position);
        // Every seventh block has no play head. As 7 and 5 share no factor, each of the five
        // positions above meets both states within 35 blocks.
        workload.hasPlayHead.push_back (b % 7 != 6);
    }

    return workload;
}

/** Feeds every block through processBlock, counting only inside it; betweenBlocks runs uncounted. */
AllocationCounts runCounted (KeyprismProcessor& processor, Workload& workload, const std::function<void()>& betweenBlocks = {})
{
    TestPlayHead playHead;
    juce::AudioBuffer<float> audio (2, 256);
    audio.clear();
    AllocationCounts total;

    for (size_t b = 0; b < workload.blocks.size(); ++b)
    {
        playHead.position = workload.positions[b];
        // Position and play head are set before counting starts, so their cost is not charged to
        // processBlock.
        processor.setPlayHead (workload.hasPlayHead[b] ? &playHead : nullptr);

        // The lambda goes straight into the template; wrapping it in a std::function here could
        // add an allocation of its own.
        total += countAllocations ([&]
                                   { processor.processBlock (audio, workload.blocks[b]); });

        // Calling an empty std::function would throw, so the default argument has to be tested
        // for.
        if (betweenBlocks)
            betweenBlocks();
    }

    // The play head is a local of this function, so the processor must let go of it before it is
    // destroyed.
    processor.setPlayHead (nullptr);
    return total;
}

/** Neither an allocation nor a deallocation was counted. */
testing::AssertionResult touchedNoHeap (const AllocationCounts& counts)
{
    if (counts.allocations == 0 && counts.deallocations == 0)
        return testing::AssertionSuccess();

    return testing::AssertionFailure() << counts.allocations << " allocations and " << counts.deallocations << " deallocations were counted";
}

/** The workload filled the fading list, and the list kept to its bound. */
void expectFadingNotesAtTheirBound (const KeyprismProcessor& processor)
{
    // Both limits are needed: the upper one catches growth past the bound, the lower one a
    // workload too light to get near it. With a bound of 100 and a drop of 10, sizes 91 to 100
    // would pass.
    EXPECT_LE (processor.fadingNotes.size(), KeyprismProcessor::maxFadingNotes);
    EXPECT_GT (processor.fadingNotes.size(), KeyprismProcessor::maxFadingNotes - KeyprismProcessor::fadingNotesDroppedWhenFull)
        << "the bound must have been reached";
}

void expectWorkloadWasHeavy (const Workload& workload)
{
    // 240 blocks of 48 events make 11520, of which 44 in 100 is about 5069. That is barely over
    // the limit, so another seed or mix can fail here.
    EXPECT_GT (workload.noteOns, 5000);
    EXPECT_GT (workload.noteOffs, 5000);
    EXPECT_GT (workload.clears, 100);
}

// Stores through a volatile pointer keep the compiler from eliding the allocations below.
void* volatile sink = nullptr;

// An alignment of 64 is beyond what plain operator new promises on common platforms, so the
// compiler calls the overload that takes an alignment.
struct alignas (64) WideRecord
{
    char bytes[64];
};

void newAndDelete()
{
    sink = new int (1);
    delete static_cast<int*> (sink);
}

void arrayNewAndDelete()
{
    sink = new int[16];
    delete[] static_cast<int*> (sink);
}

void nothrowNew()
{
    sink = new (std::nothrow) int (2);
    delete static_cast<int*> (sink);
}

void alignedNew()
{
    sink = new WideRecord();
    delete static_cast<WideRecord*> (sink);
}

// The destructor frees the storage as the function returns, still within the count.
void vectorGrowth()
{
    std::vector<int> values (1000, 3);
    sink = values.data();
}

void mallocAndFree()
{
    sink = std::malloc (24);
    std::free (sink);
}

void callocAndRealloc()
{
    sink = std::calloc (4, 8);
    sink = std::realloc (sink, 4096);
    std::free (sink);
}

// JUCE's MidiBuffer grows through malloc and realloc rather than new, so its row needs malloc
// counting.
void midiBufferGrowth()
{
    juce::MidiBuffer buffer;
    buffer.addEvent (midi::noteOn (60, 1), 0);
    sink = &buffer;
}

// What processBlock must never do: a MidiMessage holding more than eight bytes lives on the heap.
void longSysExMessage()
{
    const juce::uint8 bytes[] { 0xf0, 0x7d, 1, 2, 3, 4, 5, 6, 7, 8, 0xf7 };
    const juce::MidiMessage message (bytes, (int) sizeof (bytes));
    sink = const_cast<juce::uint8*> (message.getRawData());
}
} // namespace

TEST (AllocationCounter, SeesHeapCallsOnThisThread)
{
    struct Case
    {
        const char* name;
        bool needsMallocCounting;
        // False for addChord, whose entry stays in the processor after counting has stopped.
        bool frees;
        std::function<void()> allocate;
    };

    KeyprismProcessor processor;

    const Case cases[] {
        { "new and delete", false, true, newAndDelete },
        { "new[] and delete[]", false, true, arrayNewAndDelete },
        { "nothrow new", false, true, nothrowNew },
        { "aligned new", false, true, alignedNew },
        { "std::vector growth", false, true, vectorGrowth },
        { "KeyprismProcessor::addChord into an empty list", false, false, [&processor]
          { processor.addChord (2.0, "F"); } },
        { "std::malloc and std::free", true, true, mallocAndFree },
        { "std::calloc and std::realloc", true, true, callocAndRealloc },
        { "juce::MidiBuffer growth", true, true, midiBufferGrowth },
        { "juce::MidiMessage of a long SysEx", true, true, longSysExMessage },
    };

    for (const auto& c : cases)
    {
        // Where the malloc family is not counted, these rows would report zero and fail for no
        // reason.
        if (c.needsMallocCounting && ! countsMallocFamily())
            continue;

        const auto counts = countAllocations (c.allocate);
        EXPECT_GT (counts.allocations, 0) << c.name;

        if (c.frees)
        {
            EXPECT_GT (counts.deallocations, 0) << c.name;
        }
    }
}

// There is no warm-up, so even the very first processBlock call has to do without the heap.
TEST (ProcessBlockAllocation, NoneWithoutAnEditor)
{
    KeyprismProcessor processor;
    auto workload = makeWorkload (240, 1);
    expectWorkloadWasHeavy (workload);

    const auto counts = runCounted (processor, workload);

    EXPECT_TRUE (touchedNoHeap (counts));
    expectFadingNotesAtTheirBound (processor);
}

// State left behind by a closed editor must not make later blocks allocate or free. The inner
// scope destroys the editor before the counted run.
TEST (ProcessBlockAllocation, NoneAfterAnEditorCameAndWent)
{
    KeyprismProcessor processor;
    auto warmUp = makeWorkload (20, 2);
    runCounted (processor, warmUp);

    {
        // The caller owns the editor that createEditorIfNeeded returns, and it must go before its
        // processor.
        const std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        auto* keyprismEditor = dynamic_cast<KeyprismEditor*> (editor.get());
        ASSERT_NE (keyprismEditor, nullptr);

        // Ticks are called by hand, so no message loop has to run.
        for (int tick = 0; tick < 5; ++tick)
            keyprismEditor->timerCallback();
    }

    ASSERT_FALSE (processor.fadingNotes.empty()) << "the ticks should have left records fading";

    auto workload = makeWorkload (240, 3);
    const auto counts = runCounted (processor, workload);

    EXPECT_TRUE (touchedNoHeap (counts));
    expectFadingNotesAtTheirBound (processor);
}

// The ticks run on the counted thread but in the gap between counts, so the editor itself may use
// the heap.
TEST (ProcessBlockAllocation, NoneWhileAnEditorTicksBetweenBlocks)
{
    KeyprismProcessor processor;
    const std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    auto* keyprismEditor = dynamic_cast<KeyprismEditor*> (editor.get());
    ASSERT_NE (keyprismEditor, nullptr);

    auto workload = makeWorkload (240, 4);
    const auto counts = runCounted (processor, workload, [keyprismEditor]
                                    { keyprismEditor->timerCallback(); });

    EXPECT_TRUE (touchedNoHeap (counts));
}

TEST (ProcessBlockAllocation, NoneForSysExLongerThanEightBytes)
{
    KeyprismProcessor processor;
    Workload workload;
    workload.blocks.resize (1);
    const juce::uint8 payload[] { 0x7d, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };
    // With the 0xf0 and 0xf7 that JUCE adds, the 12 payload bytes become 14, too long for a
    // MidiMessage to hold inline.
    workload.blocks[0].addEvent (juce::MidiMessage::createSysExMessage (payload, (int) sizeof (payload)), 0);
    workload.blocks[0].addEvent (midi::noteOn (60, 100), 1);
    workload.positions.push_back (TestPlayHead::at (1.0));
    workload.hasPlayHead.push_back (true);

    const auto counts = runCounted (processor, workload);

    EXPECT_TRUE (touchedNoHeap (counts));
    // The note-on behind the SysEx took effect, so the block was read to its end.
    EXPECT_EQ (processor.activeNotes[60], &processor.slots[60]);
}

TEST (ProcessBlockAllocation, NoneWithLearnOnWhileTheTransportPlays)
{
    KeyprismProcessor processor;
    processor.setPlayConfigDetails (2, 2, 48000.0, 256);
    processor.learner->setEnabled (true);

    // The same events with the pedal going down and up, under a transport that plays on, jumps
    // back now and then, and stops.
    auto workload = makeWorkload (240, 5);

    for (size_t b = 0; b < workload.blocks.size(); ++b)
    {
        workload.blocks[b].addEvent (midi::controller (64, 1, b % 3 == 0 ? 0 : 127), 40);
        // The position climbs from 0 to 1.58 quarters over 80 blocks and then falls back to 0, at
        // blocks 80 and 160. The meter turns from 4/4 to 6/8 at block 120.
        auto position = TestPlayHead::at ((double) (b % 80) * 0.02, b < 120 ? 4 : 6, b < 120 ? 4 : 8);
        position.setBpm (120.0);
        // Stops for one block in fifty: 49, 99, 149 and 199.
        position.setIsPlaying (b % 50 != 49);
        workload.positions[b] = position;
        workload.hasPlayHead[b] = true;
    }

    // Drained between blocks as the timer would, then not at all, so the FIFO fills up.
    const auto drained = runCounted (processor, workload, [&processor]
                                     { processor.learner->drain(); });
    EXPECT_TRUE (touchedNoHeap (drained));

    for (int pass = 0; pass < 4; ++pass)
    {
        const auto undrained = runCounted (processor, workload);
        EXPECT_TRUE (touchedNoHeap (undrained)) << "pass " << pass;
    }

    // Shows that the 960 undrained blocks covered the full queue as well, where records are lost
    // instead of stored.
    EXPECT_GT (processor.learner->lostRecords(), 0) << "the FIFO should have filled";
}
