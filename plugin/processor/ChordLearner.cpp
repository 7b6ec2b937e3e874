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
}

ChordLearner::~ChordLearner()
{
    cancelPendingUpdate();
    stopTimer();
}

void ChordLearner::setEnabled (bool on) noexcept
{
    enabled.store (on, std::memory_order_relaxed);

    if (! on)
        return;

    // The timer's own state is the message thread's: any other thread asks it there.
    if (juce::MessageManager::existsAndIsCurrentThread())
        startTimer (drainIntervalMs);
    else
        triggerAsyncUpdate();
}

void ChordLearner::handleAsyncUpdate()
{
    if (isEnabled())
        startTimer (drainIntervalMs);
}

void ChordLearner::timerCallback()
{
    drain();

    // Off, nothing queued and no take left open: nothing for the timer to do until Learn is
    // switched on again. A record the audio thread queues later (the stop of a block under way
    // when Learn went off) is no part of any take and is read at the next switch-on.
    if (! isEnabled() && fifo.getNumReady() == 0 && ! inTake)
        stopTimer();
}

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

void ChordLearner::beginBlock (int numSamples, const std::optional<juce::AudioPlayHead::PositionInfo>& position) noexcept
{
    const auto ppq = position.has_value() ? position->getPpqPosition() : juce::Optional<double>();
    capturing = isEnabled() && position.has_value() && position->getIsPlaying() && ppq.hasValue();
    hearsChannel10 = countsChannel10Now();

    if (position.has_value())
        if (const auto tempo = position->getBpm(); tempo.hasValue() && *tempo > 0.0)
            bpm.store (*tempo, std::memory_order_relaxed);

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

        if (const auto tempo = position->getBpm(); tempo.hasValue() && *tempo > 0.0 && processor.getSampleRate() > 0.0)
            block.ppqEnd = *ppq + numSamples * (*tempo / 60.0) / processor.getSampleRate();

        if (const auto meter = position->getTimeSignature())
        {
            block.numerator = meter->numerator;
            block.denominator = meter->denominator;
        }

        push (block);

        if (! wasCapturing)
        {
            // The notes already sounding when the take starts, each on its channel.
            for (int channel = 0; channel < harmony::numChannels; ++channel)
            {
                for (int note = 0; note < 128; ++note)
                    if (audioSounding.isSounding (channel, note))
                    {
                        Record on { Record::noteOn, (std::uint8_t) note, (std::uint8_t) channel };
                        push (on);

                        if (! audioSounding.isHeld (channel, note))
                        {
                            Record off { Record::noteOff, (std::uint8_t) note, (std::uint8_t) channel };
                            push (off);
                        }
                    }

                if (audioSounding.pedalDown (channel))
                    push ({ Record::pedal, 1, (std::uint8_t) channel });
            }
        }
    }

    wasCapturing = capturing;
    struckInBlock.reset();
}

void ChordLearner::capture (const MidiEvent& e, int sampleOffset) noexcept
{
    if (e.kind == MidiEvent::other || (e.isPercussion() && e.kind != MidiEvent::allOff && ! hearsChannel10))
        return;

    Record event;
    event.offset = sampleOffset;
    event.note = e.note;
    event.channel = e.channel;

    switch (e.kind)
    {
        case MidiEvent::noteOn:
            audioSounding.press (e.channel, e.note);
            struckInBlock.set (e.note);
            event.kind = Record::noteOn;
            break;
        case MidiEvent::noteOff:
            audioSounding.release (e.channel, e.note);
            event.kind = Record::noteOff;
            break;
        case MidiEvent::sustain:
            audioSounding.setPedal (e.channel, e.isDown());
            event.kind = Record::pedal;
            event.note = e.isDown() ? 1 : 0;
            break;
        case MidiEvent::sostenuto:
            audioSounding.setSostenuto (e.channel, e.isDown());
            event.kind = Record::sostenuto;
            event.note = e.isDown() ? 1 : 0;
            break;
        case MidiEvent::allOff:
            // Any channel's all notes off silences harmony, as it does the note view.
            audioSounding.clear();
            struckInBlock.reset();
            silenced.fetch_add (1, std::memory_order_relaxed);
            event.kind = Record::allOff;
            break;
        case MidiEvent::other:
            return;
    }

    if (capturing)
        push (event);
}

void ChordLearner::endBlock() noexcept
{
    storeBits (soundingBits, audioSounding.sounding());
    storeBits (ringingBits, audioSounding.ringingOnly());

    if (struckInBlock.any())
        for (size_t half = 0; half < 2; ++half)
            struckBits[half].fetch_or (halfOf (struckInBlock, half), std::memory_order_relaxed);
}

std::uint64_t ChordLearner::halfOf (const harmony::NoteSet& notes, size_t half) noexcept
{
    // Whole words at a time: this runs on the audio thread every block.
    return ((notes >> (half * 64)) & harmony::NoteSet (~std::uint64_t { 0 })).to_ullong();
}

void ChordLearner::storeBits (std::array<std::atomic<std::uint64_t>, 2>& to, const harmony::NoteSet& notes) noexcept
{
    for (size_t half = 0; half < 2; ++half)
        to[half].store (halfOf (notes, half), std::memory_order_relaxed);
}

harmony::NoteSet ChordLearner::loadBits (const std::array<std::atomic<std::uint64_t>, 2>& from) noexcept
{
    return (harmony::NoteSet (from[1].load (std::memory_order_relaxed)) << 64) | harmony::NoteSet (from[0].load (std::memory_order_relaxed));
}

harmony::NoteSet ChordLearner::soundingNow() const noexcept { return loadBits (soundingBits); }

harmony::NoteSet ChordLearner::ringingNow() const noexcept { return loadBits (ringingBits); }

harmony::NoteSet ChordLearner::takeStruck() noexcept
{
    return (harmony::NoteSet (struckBits[1].exchange (0, std::memory_order_relaxed)) << 64) | harmony::NoteSet (struckBits[0].exchange (0, std::memory_order_relaxed));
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
                recorder = {};
                chart = {};
                recorder.setBeatsInBar ((int) std::floor (r.bar), beatsInMeter (r.numerator, r.denominator));
                recorder.start (r.bar, sounding.sounding(), sounding.ringingOnly());
                takeStart = recorder.startOfFirstBeat();
                rewritableFrom = chartedTo = takeStart;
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
        case Record::sostenuto:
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

        switch (e.kind)
        {
            case Record::noteOn:
                // A key struck again ends its earlier sound there, and strikes anew.
                if (sounding.isSounding (e.channel, e.note))
                {
                    sounding.release (e.channel, e.note);
                    auto without = sounding.sounding();
                    without.reset (e.note);
                    recorder.setSounding (t, without, sounding.ringingOnly());
                }

                sounding.press (e.channel, e.note);
                break;
            case Record::noteOff:
                sounding.release (e.channel, e.note);
                break;
            case Record::pedal:
                sounding.setPedal (e.channel, e.note != 0);
                break;
            case Record::sostenuto:
                sounding.setSostenuto (e.channel, e.note != 0);
                break;
            case Record::allOff:
                sounding.clear();
                break;
            case Record::block:
            case Record::stopped:
            case Record::overflow:
                break;
        }

        recorder.setSounding (t, sounding.sounding(), sounding.ringingOnly());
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
    recorder.takeBeats (newBeats);

    if (newBeats.empty() && ! finished)
        return;

    // Only the beats new since the last drain are charted, and only the entries that may still
    // change are written again: a drain costs the same two hours into a take as at its start.
    for (const auto& beat : newBeats)
        chart.addBeat (beat);

    if (! newBeats.empty())
        chartedTo = newBeats.back().end;

    if (finished)
        chart.finish();

    const auto from = rewritableFrom;
    const auto to = chartedTo;

    if (to <= from)
        return;

    std::vector<harmony::ChartEntry> entries;
    const auto& settled = chart.settled();

    // The settled entries not yet final in the list: those from where the last write could
    // still change things.
    auto first = std::lower_bound (settled.begin(), settled.end(), from - 1.0e-9, [] (const harmony::ChartEntry& e, double bar)
                                   { return e.bar < bar; });
    entries.assign (first, settled.end());

    if (! finished)
        for (const auto& e : chart.unsettled())
            entries.push_back (e);

    rewritableFrom = finished ? to : std::max (from, chart.unsettledFrom());

    // The list's own bound keeps a full list from taking more, as an Add would refuse; the names
    // are far below the symbol limit.
    std::vector<ChordEntry> written;
    written.reserve (entries.size());

    for (const auto& entry : entries)
        written.push_back ({ entry.bar, juce::String (harmony::chordSymbol (entry.chord).view().data()) });

    processor.chordList.replaceRange (from - 1.0e-9, to - 1.0e-9, std::move (written));
}
