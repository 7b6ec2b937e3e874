// Drives processBlock with hostile MIDI and play-head values and checks the processor's
// invariants after every block.

#include "FuzzCheck.h"
#include "MidiFuzzInput.h"

#include "processor/KeyprismProcessor.h"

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
            const auto low = in.next();
            return (double) (std::int16_t) (low | (in.next() << 8)) / 4.0;
        }
        default:
            return std::numeric_limits<double>::denorm_min();
    }
}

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
    playHead.position = {};

    if ((head & 3) == 1)
        return {};

    juce::AudioPlayHead::PositionInfo info;
    juce::Optional<double> ppq;
    double beatsPerBar = 4.0;

    if ((head & 4) != 0)
    {
        ppq = ppqFromKind (in);
        info.setPpqPosition (*ppq);
    }

    if ((head & 8) != 0)
    {
        const auto numerator = signedByteOrInt (in);
        const auto denominator = (int) (signed char) in.next();
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { numerator, denominator });
        beatsPerBar = numerator;
    }

    if ((head & 16) != 0)
        info.setBpm (ppqFromKind (in));

    playHead.position = info;

    if (! ppq.hasValue() || beatsPerBar <= 0.0)
        return {};

    return *ppq / beatsPerBar + 1.0;
}

void addEvent (Reader& in, juce::MidiBuffer& midi)
{
    const auto type = in.next();
    const auto channel = (unsigned char) (type >> 4);
    std::vector<unsigned char> bytes;

    switch (type % 8)
    {
        case rawShort:
            for (int i = 0, n = 1 + (type >> 3) % 3; i < n; ++i)
                bytes.push_back (in.next());
            break;
        case noteOn:
        case noteOff:
            bytes = { (unsigned char) ((type % 8 == noteOn ? 0x90 : 0x80) | channel), in.next(), in.next() };
            break;
        case clearingController:
            bytes = { (unsigned char) (0xb0 | channel), (unsigned char) ((type & 8) != 0 ? 123 : 120), in.next() };
            break;
        case runningStatus:
            for (int i = 0, n = 1 + (type >> 3) % 2; i < n; ++i)
                bytes.push_back ((unsigned char) (in.next() & 0x7f));
            break;
        case sysex:
        {
            bytes.push_back (0xf0);

            for (int i = 0, n = in.next(); i < n; ++i)
                bytes.push_back (in.next());

            if ((type & 8) != 0)
                bytes.push_back (0xf7);
            break;
        }
        case rawLong:
            for (int i = 0, n = 1 + in.next(); i < n; ++i)
                bytes.push_back (in.next());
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

            return;
        }
    }

    midi.addEvent (bytes.data(), (int) bytes.size(), (int) in.next());
}

void checkNotes (KeyprismProcessor& processor)
{
    const juce::ScopedLock lock (processor.noteLock);

    for (size_t n = 0; n < 128; ++n)
    {
        const auto& slot = processor.slots[n];
        KEYPRISM_FUZZ_CHECK (processor.activeNotes[n] == (slot.isActive ? &slot : nullptr));

        if (slot.isActive)
        {
            KEYPRISM_FUZZ_CHECK (slot.noteNumber == (int) n);
            KEYPRISM_FUZZ_CHECK (slot.velocity > 0.0f && slot.velocity <= 1.0f);
        }
    }

    KEYPRISM_FUZZ_CHECK (processor.fadingNotes.size() <= KeyprismProcessor::maxFadingNotes);

    for (const auto& record : processor.fadingNotes)
        KEYPRISM_FUZZ_CHECK (! record.isActive && record.noteNumber >= 0 && record.noteNumber < 128);
}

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
    KeyprismProcessor processor;
    FuzzPlayHead playHead;
    Reader in { data, size };
    constexpr int blockSizes[] = { 0, 1, 64, 256 };

    for (int block = 0; block < 256 && ! in.atEnd(); ++block)
    {
        const auto expectedBar = readPlayHead (in, processor, playHead);
        const auto barBefore = processor.currentBar.load();

        juce::AudioBuffer<float> audio (2, blockSizes[block % 4]);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.setSample (channel, i, (float) ((block * 31 + i * 7 + channel) % 200 - 100) / 64.0f);

        const juce::AudioBuffer<float> audioBefore (audio);

        juce::MidiBuffer midi;

        for (int i = 0, events = in.next() % 48; i < events; ++i)
            addEvent (in, midi);

        const auto midiBefore = midi.data;

        processor.processBlock (audio, midi);

        checkNotes (processor);

        const auto bar = processor.currentBar.load();
        KEYPRISM_FUZZ_CHECK (std::isfinite (bar));

        // A finite bar from the play head is taken; anything else keeps the last one.
        if (expectedBar.hasValue() && std::isfinite (*expectedBar))
            KEYPRISM_FUZZ_CHECK (std::equal_to<double>() (bar, *expectedBar));
        else
            KEYPRISM_FUZZ_CHECK (std::equal_to<double>() (bar, barBefore));

        KEYPRISM_FUZZ_CHECK (sameBits (audio, audioBefore));
        KEYPRISM_FUZZ_CHECK (midi.data == midiBefore);
    }

    processor.setPlayHead (nullptr);
    return 0;
}
