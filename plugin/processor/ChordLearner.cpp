#include "ChordLearner.h"

#include "KeyprismProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
/** A compound meter (6/8, 9/8, 12/8) is felt in dotted beats of three. */
int beatsInMeter (int numerator, int denominator)
{
    if (numerator <= 0)
        return 4;

    if (denominator >= 8 && numerator >= 6 && numerator % 3 == 0)
        return numerator / 3;

    return numerator;
}
} // namespace

ChordLearner::ChordLearner (KeyprismProcessor& owner)
    : processor (owner)
{
    pendingEvents.reserve (256);
    startTimer (40);
}

ChordLearner::~ChordLearner() { stopTimer(); }

bool ChordLearner::push (const Record& r) noexcept
{
    if (overflowed)
        return false;

    const auto scope = fifo.write (1);

    if (scope.blockSize1 + scope.blockSize2 == 0)
    {
        overflowed = true;
        lost.fetch_add (1, std::memory_order_relaxed);
        return false;
    }

    records[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = r;
    return true;
}

void ChordLearner::captureBlock (const juce::MidiBuffer& midi, int numSamples, const std::optional<juce::AudioPlayHead::PositionInfo>& position) noexcept
{
    const auto ppq = position.has_value() ? position->getPpqPosition() : juce::Optional<double>();
    const auto capturing = isEnabled() && position.has_value() && position->getIsPlaying() && ppq.hasValue();

    if (! capturing && wasCapturing)
        push ({ Record::stopped });

    // An overflow is reported once the FIFO has room again; the message thread then starts afresh,
    // and is told again what sounds.
    if (overflowed && fifo.getFreeSpace() > fifoSize / 2)
    {
        overflowed = false;
        push ({ Record::overflow });
        wasCapturing = false;
    }

    if (capturing)
    {
        Record block { Record::block };
        block.numSamples = numSamples;
        block.ppq = *ppq;
        block.ppqEnd = *ppq;
        block.bar = processor.currentBar.load (std::memory_order_relaxed);

        if (const auto bpm = position->getBpm(); bpm.hasValue() && *bpm > 0.0 && processor.getSampleRate() > 0.0)
            block.ppqEnd = *ppq + numSamples * (*bpm / 60.0) / processor.getSampleRate();

        if (const auto meter = position->getTimeSignature())
        {
            block.numerator = meter->numerator;
            block.denominator = meter->denominator;
        }

        if (! wasCapturing)
        {
            // The notes already sounding when the take starts.
            push (block);

            for (int note = 0; note < 128; ++note)
                if (audioSounding.sounding().test ((size_t) note))
                    push ({ Record::noteOn, (std::uint8_t) note });

            if (audioSounding.pedalDown())
                push ({ Record::pedal, 1 });
        }
        else
        {
            push (block);
        }
    }

    wasCapturing = capturing;

    for (const auto metadata : midi)
    {
        if (metadata.numBytes < 3)
            continue;

        const auto* data = metadata.data;
        const auto status = data[0] & 0xf0;

        if ((data[1] & 0x80) != 0 || (data[2] & 0x80) != 0)
            continue;

        Record event;
        event.offset = metadata.samplePosition;
        event.note = data[1];

        if (status == 0x90 && data[2] != 0)
        {
            audioSounding.press (data[1]);
            event.kind = Record::noteOn;
        }
        else if (status == 0x80 || status == 0x90)
        {
            audioSounding.release (data[1]);
            event.kind = Record::noteOff;
        }
        else if (status == 0xb0 && data[1] == 64)
        {
            audioSounding.setPedal (data[2] >= 64);
            event.kind = Record::pedal;
            event.note = data[2] >= 64 ? 1 : 0;
        }
        else if (status == 0xb0 && (data[1] == 123 || data[1] == 120))
        {
            audioSounding.clear();
            event.kind = Record::allOff;
        }
        else
        {
            continue;
        }

        if (capturing)
            push (event);
    }

    for (size_t half = 0; half < 2; ++half)
    {
        std::uint64_t bits = 0;

        for (size_t i = 0; i < 64; ++i)
            if (audioSounding.sounding().test (half * 64 + i))
                bits |= std::uint64_t { 1 } << i;

        soundingBits[half].store (bits, std::memory_order_relaxed);
    }
}

harmony::NoteSet ChordLearner::soundingNow() const noexcept
{
    harmony::NoteSet notes;

    for (size_t half = 0; half < 2; ++half)
    {
        const auto bits = soundingBits[half].load (std::memory_order_relaxed);

        for (size_t i = 0; i < 64; ++i)
            if (((bits >> i) & 1u) != 0)
                notes.set (half * 64 + i);
    }

    return notes;
}

void ChordLearner::drain()
{
    const auto ready = fifo.getNumReady();

    if (ready > 0)
    {
        const auto scope = fifo.read (ready);

        for (int i = 0; i < scope.blockSize1; ++i)
            handle (records[(size_t) (scope.startIndex1 + i)]);

        for (int i = 0; i < scope.blockSize2; ++i)
            handle (records[(size_t) (scope.startIndex2 + i)]);
    }

    // Learn switched off, or the audio thread stopped calling: the take waits for its next
    // block, so only a switch-off ends it here.
    if (! isEnabled() && inTake)
    {
        resolvePendingBlock (nullptr);
        endTake();
    }
    else if (inTake)
    {
        writeTake (false);
    }
}

void ChordLearner::handle (const Record& r)
{
    switch (r.kind)
    {
        case Record::block:
        {
            if (haveBlock)
            {
                // Not where the last block ended: the host jumped (a loop, a locate) and a new take
                // starts there.
                const auto expected = pendingBlock.ppqEnd;
                auto continuous = std::abs (r.ppq - expected) <= 0.05 + 0.01 * std::abs (expected - pendingBlock.ppq) && r.bar >= pendingBlock.bar;

                // The bar leaping ahead while the ppq runs on (a host's bar count jumping) ends the
                // take too, rather than spreading the block's notes over the bars leapt over; a
                // change of meter changes the bar's pace far less than this.
                if (continuous && r.ppq - pendingBlock.ppq > 1.0e-9)
                {
                    const auto pace = (r.bar - pendingBlock.bar) / (r.ppq - pendingBlock.ppq);

                    if (barPace > 0.0 && (pace > barPace * 3.0 || pace < barPace / 3.0))
                        continuous = false;
                    else
                        barPace = pace;
                }

                resolvePendingBlock (continuous ? &r : nullptr);

                if (! continuous)
                    endTake();
            }

            if (! inTake)
            {
                inTake = true;
                barPace = 0.0;
                beatsWritten = 0;
                recorder = {};
                recorder.setBeatsInBar ((int) std::floor (r.bar), beatsInMeter (r.numerator, r.denominator));
                recorder.start (r.bar, sounding.sounding());
                takeStart = recorder.startOfFirstBeat();
            }

            recorder.setBeatsInBar ((int) std::floor (r.bar), beatsInMeter (r.numerator, r.denominator));
            pendingBlock = r;
            haveBlock = true;
            pendingEvents.clear();
            break;
        }
        case Record::stopped:
            // The audio thread hands over what sounds again when the next take starts.
            resolvePendingBlock (nullptr);
            endTake();
            sounding.clear();
            break;
        case Record::overflow:
            // Events are missing: what sounds is no longer known, so the take ends here.
            haveBlock = false;
            pendingEvents.clear();
            sounding.clear();
            endTake();
            break;
        case Record::noteOn:
        case Record::noteOff:
        case Record::pedal:
        case Record::allOff:
            if (haveBlock)
                pendingEvents.push_back (r);

            break;
    }
}

void ChordLearner::resolvePendingBlock (const Record* next)
{
    if (! haveBlock)
        return;

    const auto& b = pendingBlock;

    // Bars per quarter across this block, from where the next block starts; without one, the
    // pace so far, or a bar of numerator quarters, for the block's few milliseconds.
    double barsPerQuarter = barPace > 0.0 ? barPace : (b.numerator > 0 ? 1.0 / b.numerator : 0.25);

    if (next != nullptr && next->ppq > b.ppq)
        barsPerQuarter = (next->bar - b.bar) / (next->ppq - b.ppq);

    const auto timeOf = [&] (int offset)
    {
        const auto share = b.numSamples > 0 ? (double) offset / b.numSamples : 0.0;
        return b.bar + share * (b.ppqEnd - b.ppq) * barsPerQuarter;
    };

    for (const auto& e : pendingEvents)
    {
        const auto t = timeOf (e.offset);
        bool changed = false;

        switch (e.kind)
        {
            case Record::noteOn:
                // A key struck again ends its earlier sound there.
                if (sounding.sounding().test (e.note))
                {
                    auto without = sounding.sounding();
                    without.reset (e.note);
                    recorder.setSounding (t, without);
                    changed = true;
                }

                changed = sounding.press (e.note) || changed;
                break;
            case Record::noteOff:
                changed = sounding.release (e.note);
                break;
            case Record::pedal:
                changed = sounding.setPedal (e.note != 0);
                break;
            case Record::allOff:
                sounding.clear();
                changed = true;
                break;
            case Record::block:
            case Record::stopped:
            case Record::overflow:
                break;
        }

        if (changed)
            recorder.setSounding (t, sounding.sounding());
    }

    lastTime = timeOf (b.numSamples);
    recorder.advance (lastTime);
    pendingEvents.clear();
    haveBlock = next != nullptr;
}

void ChordLearner::endTake()
{
    if (! inTake)
        return;

    recorder.finish (lastTime);
    writeTake (true);
    inTake = false;
    haveBlock = false;
}

void ChordLearner::writeTake (bool finished)
{
    const auto& beats = recorder.beats();

    if (beats.size() == beatsWritten && ! finished)
        return;

    beatsWritten = beats.size();
    const auto chart = harmony::chartFromBeats (beats);
    const auto from = takeStart;
    const auto to = beats.empty() ? takeStart : beats.back().end;

    if (to <= from)
        return;

    const juce::ScopedLock lock (processor.chordLock);
    auto& list = processor.chords;
    list.erase (std::remove_if (list.begin(), list.end(), [from, to] (const ChordEntry& e)
                                { return e.bar >= from - 1.0e-9 && e.bar < to - 1.0e-9; }),
                list.end());

    // A full list takes no more, as an Add would refuse; the names are far below the symbol limit.
    for (const auto& entry : chart)
    {
        if (list.size() >= (size_t) KeyprismProcessor::maxChords)
            break;

        list.push_back ({ entry.bar, juce::String (harmony::chordSymbol (entry.chord).view().data()) });
    }

    KeyprismProcessor::sortChords (list);
}
