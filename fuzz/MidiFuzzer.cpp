// Drives processBlock with hostile MIDI and play-head values and checks the processor's
// invariants after every block.

#include "FuzzCheck.h"
#include "MidiFuzzInput.h"

#include "processor/KeyprismProcessor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace
{
using namespace midifuzz;

struct FuzzPlayHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> position;

    juce::Optional<PositionInfo> getPosition() const override { return position; }
};

// One byte modulo 8 picks the value, so no input is refused. The tempo and the last bar start are
// read through here too, which gives them the same NaN, infinities and extremes.
double ppqFromKind (Reader& in)
{
    switch (in.next() % 8)
    {
        case 0:
            return std::numeric_limits<double>::quiet_NaN();
        case 1:
            return std::numeric_limits<double>::infinity();
        case 2:
            return -std::numeric_limits<double>::infinity();
        case 3:
            return std::numeric_limits<double>::max();
        case 4:
            return -0.0;
        case 5:
        {
            std::uint64_t bits = 0;

            for (int i = 0; i < 8; ++i)
                bits |= (std::uint64_t) in.next() << (8 * i);

            double value;
            std::memcpy (&value, &bits, sizeof (value));
            return value;
        }
        case 6:
        {
            // The low byte needs a statement of its own: the operands of | may be evaluated in
            // either order, so two calls to next() there could swap the bytes. Bytes 0xe0 and 1
            // make 480, which gives 120.0; 0xff twice makes -1, which gives -0.25.
            const auto low = in.next();
            return (double) (std::int16_t) (low | (in.next() << 8)) / 4.0;
        }
        default:
            return std::numeric_limits<double>::denorm_min();
    }
}

// Small values cost one byte: 0xfd is -3. The byte 0x7f announces four more, lowest first, so 0x7f
// 0 0 0 0x80 gives the smallest int, and 127 itself needs the long form.
int signedByteOrInt (Reader& in)
{
    const auto byte = in.next();

    if (byte != 0x7f)
        return (int) (signed char) byte;

    std::uint32_t value = 0;

    for (int i = 0; i < 4; ++i)
        value |= (std::uint32_t) in.next() << (8 * i);

    return (int) value;
}

/** Reads one block's play head, or none; returns the bar it implies when it implies one. */
juce::Optional<double> readPlayHead (Reader& in, KeyprismProcessor& processor, FuzzPlayHead& playHead)
{
    const auto head = in.next();

    if ((head & 3) == 0)
    {
        processor.setPlayHead (nullptr);
        return {};
    }

    processor.setPlayHead (&playHead);
    // The play head outlives the block, so its position is emptied first; otherwise a head with
    // low bits 1 would show the processor the previous block's position.
    playHead.position = {};

    if ((head & 3) == 1)
        return {};

    juce::AudioPlayHead::PositionInfo info;
    juce::Optional<double> ppq;
    int numerator = 4, denominator = 4;

    if ((head & 4) != 0)
    {
        ppq = ppqFromKind (in);
        info.setPpqPosition (*ppq);
    }

    if ((head & 8) != 0)
    {
        numerator = signedByteOrInt (in);
        denominator = (int) (signed char) in.next();
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { numerator, denominator });
    }

    if ((head & 16) != 0)
        info.setBpm (ppqFromKind (in));

    if ((head & 32) != 0)
        info.setBarCount ((juce::int64) signedByteOrInt (in));

    if ((head & 64) != 0)
        info.setPpqPositionOfLastBarStart (ppqFromKind (in));

    playHead.position = info;

    // Without a ppq, or with a signature part of zero or less, there is no bar to work out; the
    // empty result makes the caller expect the previous bar to stay.
    if (! ppq.hasValue() || numerator <= 0 || denominator <= 0)
        return {};

    // With the host's bars the bar is whatever the processor's rule makes of them, as long as it
    // is finite; without them it is the quarter-note position over the bar's length.
    if ((head & (32 | 64)) != 0)
    {
        const auto bar = KeyprismProcessor::barPosition (info);
        KEYPRISM_FUZZ_CHECK (! bar.has_value() || std::isfinite (*bar));
        return bar.has_value() ? juce::Optional<double> (*bar) : juce::Optional<double>();
    }

    // A bar lasts numerator * 4 / denominator quarter notes and bars count from 1: 7.5 quarters in
    // 4/4 give 7.5 / 4 + 1 = 2.875. The caller compares for exact equality, so the order of these
    // operations matters. A NaN or infinite ppq passes through and is filtered there.
    return *ppq / (numerator * 4.0 / denominator) + 1.0;
}

/** Adds one event of the input to the block's buffer; returns how many messages it added. */
int addEvent (Reader& in, juce::MidiBuffer& midi)
{
    const auto type = in.next();
    const auto channel = (unsigned char) (type >> 4);
    // The longest event is a sysex of 0xf0, 255 payload bytes and 0xf7, 257 in all; rawLong
    // reaches 256. append does not test the bound, so a longer kind needs a larger array.
    std::array<unsigned char, 258> bytes {};
    int size = 0;
    const auto append = [&] (unsigned char byte)
    { bytes[(size_t) size++] = byte; };

    switch (type % 8)
    {
        case rawShort:
            for (int i = 0, n = 1 + (type >> 3) % 3; i < n; ++i)
                append (in.next());
            break;
        case noteOn:
        case noteOff:
            append ((unsigned char) ((type % 8 == noteOn ? 0x90 : 0x80) | channel));
            append (in.next());
            append (in.next());
            break;
        case clearingController:
            append ((unsigned char) (0xb0 | channel));
            append ((unsigned char) ((type & 8) != 0 ? 123 : 120));
            append (in.next());
            break;
        case runningStatus:
            for (int i = 0, n = 1 + (type >> 3) % 2; i < n; ++i)
                append ((unsigned char) (in.next() & 0x7f));
            break;
        case sysex:
        {
            append (0xf0);

            for (int i = 0, n = in.next(); i < n; ++i)
                append (in.next());

            if ((type & 8) != 0)
                append (0xf7);
            break;
        }
        case rawLong:
            for (int i = 0, n = 1 + in.next(); i < n; ++i)
                append (in.next());
            break;
        default:
        {
            const auto number = (unsigned char) ((type & 8) != 0 ? 123 : 120);
            const auto samplePosition = (int) in.next();

            for (unsigned char c = 0; c < 16; ++c)
            {
                const unsigned char message[] = { (unsigned char) (0xb0 | c), number, 0 };
                midi.addEvent (message, 3, samplePosition);
            }

            return 16;
        }
    }

    // The position byte runs to 255 whatever the block size, so an event may lie beyond the
    // block's last sample.
    midi.addEvent (bytes.data(), size, (int) in.next());
    return 1;
}

void checkRecords (const std::vector<NoteSlot>& records, size_t from)
{
    for (auto i = from; i < records.size(); ++i)
        KEYPRISM_FUZZ_CHECK (! records[i].isActive && records[i].noteNumber >= 0 && records[i].noteNumber < 128);
}

/** Fading records never change once appended, so each block checks the ones it added. */
void checkNotes (KeyprismProcessor& processor, size_t& recordsChecked)
{
    const juce::ScopedLock lock (processor.noteLock);

    for (size_t n = 0; n < 128; ++n)
    {
        const auto& slot = processor.slots[n];
        // The pointer table and the slots describe one state twice: an active slot must be
        // reachable through its own entry and an inactive one must leave it null, because the
        // editor's timer finds held notes through the pointers.
        KEYPRISM_FUZZ_CHECK (processor.activeNotes[n] == (slot.isActive ? &slot : nullptr));

        if (slot.isActive)
        {
            KEYPRISM_FUZZ_CHECK (slot.noteNumber == (int) n);
            // A NaN velocity fails both comparisons, so it is caught too.
            KEYPRISM_FUZZ_CHECK (slot.velocity > 0.0f && slot.velocity <= 1.0f);
        }
    }

    const auto& fading = processor.fadingNotes;
    KEYPRISM_FUZZ_CHECK (fading.size() <= KeyprismProcessor::maxFadingNotes);

    // A full list dropped its oldest records, so the survivors moved: check them all again.
    checkRecords (fading, recordsChecked <= fading.size() ? recordsChecked : 0);
    recordsChecked = fading.size();
}

/** What every input starts from and compares against, built once rather than per block. */
struct Fixtures
{
    static constexpr int blockSizes[] = { 0, 1, 64, 256 };

    std::vector<juce::AudioBuffer<float>> audio, audioBefore;
    std::vector<NoteSlot> releasedRecords;

    Fixtures()
    {
        for (const auto samples : blockSizes)
        {
            juce::AudioBuffer<float> buffer (2, samples);

            // Values run from -100 / 64 to 99 / 64, past full scale, so clipping would show as
            // well as a gain change. The first sample of the 64-sample buffer is (1984 % 200 -
            // 100) / 64 = 1.3125.
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < samples; ++i)
                    buffer.setSample (channel, i, (float) ((samples * 31 + i * 7 + channel) % 200 - 100) / 64.0f);

            audio.push_back (buffer);
            audioBefore.push_back (buffer);
        }

        // The fill byte tops out at 255, so 255 * 8 = 2040 records cover the longest prefix an
        // input can ask for, still within the cap of 2048.
        for (int i = 0; i < 255 * fadingRecordsPerFillStep; ++i)
        {
            const auto note = (i * 37) % 128;
            releasedRecords.push_back ({ note, (float) (1 + i % 127) * (1.0f / 127.0f), 1.0f, false,
                                         KeyprismProcessor::pitchClassHues[(size_t) (note % 12)] });
        }
    }
};

// Compares bit patterns, so even 0.0 turned into -0.0 counts as a change. The loop takes its
// counts from a, so b must have the same shape.
bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        if (std::memcmp (a.getReadPointer (channel), b.getReadPointer (channel), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    static Fixtures fixtures;
    static juce::MidiBuffer midi;
    static std::vector<juce::uint8> midiBefore;

    // A new processor for each input keeps the held notes and the bar of one input out of the
    // next, so a crash can be replayed from its own bytes.
    KeyprismProcessor processor;
    FuzzPlayHead playHead;
    Reader in { data, size };

    const auto fill = (size_t) in.next() * fadingRecordsPerFillStep;
    processor.fadingNotes.assign (fixtures.releasedRecords.begin(), fixtures.releasedRecords.begin() + (std::ptrdiff_t) fill);
    size_t recordsChecked = fill;

    for (int block = 0; block < maxBlocks && ! in.atEnd(); ++block)
    {
        const auto expectedBar = readPlayHead (in, processor, playHead);
        const auto barBefore = processor.currentBar.load();

        // processBlock must leave the audio alone, so one buffer per size serves every block.
        auto& audio = fixtures.audio[(size_t) block % 4];

        midi.clear();

        // The message limit is tested before an event, not within it: with 31 messages counted, an
        // everyChannel event still adds its 16 and ends the block at 47.
        for (int i = 0, events = in.next() % 48, messages = 0; i < events && messages < maxMessagesPerBlock; ++i)
            messages += addEvent (in, midi);

        // Taken after the last event is added and before processBlock. The raw data holds each
        // message's position and length beside its bytes, so moving a message counts as a change.
        midiBefore.assign (midi.data.begin(), midi.data.end());

        processor.processBlock (audio, midi);

        checkNotes (processor, recordsChecked);

        const auto bar = processor.currentBar.load();
        KEYPRISM_FUZZ_CHECK (std::isfinite (bar));

        // A finite bar from the play head is taken; anything else keeps the last one.
        if (expectedBar.hasValue() && std::isfinite (*expectedBar))
            KEYPRISM_FUZZ_CHECK (std::equal_to<double>() (bar, *expectedBar));
        else
            KEYPRISM_FUZZ_CHECK (std::equal_to<double>() (bar, barBefore));

        KEYPRISM_FUZZ_CHECK (sameBits (audio, fixtures.audioBefore[(size_t) block % 4]));
        KEYPRISM_FUZZ_CHECK ((size_t) midi.data.size() == midiBefore.size() && std::equal (midiBefore.begin(), midiBefore.end(), midi.data.begin()));
    }

    // Locals are destroyed in reverse order, so playHead goes before the processor, which must not
    // be left pointing at it.
    processor.setPlayHead (nullptr);
    return 0;
}
