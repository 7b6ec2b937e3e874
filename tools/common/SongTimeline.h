#pragma once

#include "MidiFileCheck.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <vector>

// Header-only on purpose: the renderer compiles it against the plug-in's JUCE and the live host
// against its own hosting build of JUCE, and the two must never share an object file.

/** A Standard MIDI File laid out on a time line: its channel events in seconds, and the tempo map
    and time signatures that a host's play head reports for any moment of the song. */
class SongTimeline
{
public:
    /** Reads the file; returns an error message, or an empty string when the file was read. */
    juce::String load (const juce::File& file)
    {
        if (file.isDirectory())
            return file.getFullPathName() + " is a folder, not a MIDI file";

        if (! file.existsAsFile())
            return "MIDI file not found: " + file.getFullPathName();

        juce::FileInputStream stream (file);

        if (! stream.openedOk())
            return "cannot read MIDI file " + file.getFullPathName() + ": " + stream.getStatus().getErrorMessage();

        // JUCE's reader takes no more than this of a stream either; MIDI files are small.
        constexpr int maxFileBytes = 200 * 1024 * 1024;
        juce::MemoryBlock bytes;
        stream.readIntoMemoryBlock (bytes, maxFileBytes);

        if (stream.getStatus().failed())
            return "cannot read MIDI file " + file.getFullPathName() + ": " + stream.getStatus().getErrorMessage();

        juce::MidiFile midiFile;
        juce::MemoryInputStream memory (bytes, false);

        if (! midiFile.readFrom (memory, true) || midiFile.getNumTracks() == 0)
        {
            // A track chunk cut short is refused whole by JUCE; the check can still name it.
            if (const auto damage = MidiFileCheck::findDamage (bytes.getData(), bytes.getSize()); damage.isNotEmpty())
                return "damaged MIDI file " + file.getFullPathName() + ": " + damage;

            return "not a Standard MIDI File (or it is damaged): " + file.getFullPathName();
        }

        const auto ticksPerQuarter = midiFile.getTimeFormat();

        if (ticksPerQuarter == 0)
            return "the MIDI file's division is 0 ticks per quarter note, so its events have no time: " + file.getFullPathName();

        // SMPTE-timed files carry no quarter notes, so there would be no ppq to report.
        if (ticksPerQuarter < 0)
            return "SMPTE-timed MIDI files are not supported: " + file.getFullPathName();

        // JUCE keeps a track's events up to the first it cannot read, which would play a damaged
        // file as a shorter or empty song.
        if (const auto damage = MidiFileCheck::findDamage (bytes.getData(), bytes.getSize()); damage.isNotEmpty())
            return "damaged MIDI file " + file.getFullPathName() + ": " + damage;

        read (midiFile, (double) ticksPerQuarter);
        return {};
    }

    struct Event
    {
        double seconds = 0.0;
        juce::MidiMessage message;
    };

    struct TempoPoint
    {
        double seconds = 0.0;
        double ppq = 0.0;
        double secondsPerQuarter = 0.5;
    };

    struct MeterPoint
    {
        double ppq = 0.0;
        int numerator = 4;
        int denominator = 4;
    };

    const std::vector<Event>& getEvents() const noexcept { return events; }
    const std::vector<TempoPoint>& getTempoMap() const noexcept { return tempoMap; }
    const std::vector<MeterPoint>& getMeters() const noexcept { return meters; }

    /** Time of the last event of any kind, meta events included. */
    double getLengthSeconds() const noexcept { return lengthSeconds; }

    double ppqAt (double seconds) const
    {
        const auto& t = tempoAtSeconds (seconds);
        return t.ppq + (seconds - t.seconds) / t.secondsPerQuarter;
    }

    double secondsAt (double ppq) const
    {
        auto it = std::upper_bound (tempoMap.begin(), tempoMap.end(), ppq,
                                    [] (double p, const TempoPoint& point)
                                    { return p < point.ppq; });
        const auto& t = it == tempoMap.begin() ? tempoMap.front() : *std::prev (it);
        return t.seconds + (ppq - t.ppq) * t.secondsPerQuarter;
    }

    MeterPoint meterAt (double ppq) const
    {
        auto it = std::upper_bound (meters.begin(), meters.end(), ppq,
                                    [] (double p, const MeterPoint& point)
                                    { return p < point.ppq; });
        return it == meters.begin() ? MeterPoint {} : *std::prev (it);
    }

    /** What a playing host's play head reports at this moment of the song. */
    juce::AudioPlayHead::PositionInfo positionAt (double seconds, double sampleRate) const
    {
        const auto ppq = ppqAt (seconds);
        const auto meter = meterAt (ppq);

        // Bars are counted through every time-signature change, as a host's bar ruler does; a
        // change in the middle of a bar starts a new bar.
        double segmentStart = 0.0;
        juce::int64 bars = 0;
        MeterPoint current;

        for (const auto& next : meters)
        {
            if (next.ppq > ppq)
                break;

            bars += (juce::int64) std::ceil ((next.ppq - segmentStart) / barLengthOf (current) - 1.0e-9);
            segmentStart = next.ppq;
            current = next;
        }

        const auto barsInSegment = std::floor ((ppq - segmentStart) / barLengthOf (current) + 1.0e-9);

        juce::AudioPlayHead::PositionInfo info;
        info.setIsPlaying (true);
        info.setTimeInSeconds (seconds);
        info.setTimeInSamples ((juce::int64) std::llround (seconds * sampleRate));
        info.setPpqPosition (ppq);
        info.setBpm (60.0 / tempoAtSeconds (seconds).secondsPerQuarter);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { meter.numerator, meter.denominator });
        info.setBarCount (bars + (juce::int64) barsInSegment);
        info.setPpqPositionOfLastBarStart (segmentStart + barsInSegment * barLengthOf (current));
        return info;
    }

    /** Adds the events of the samples [startSample, startSample + numSamples) at their offsets. */
    void addEventsInBlock (juce::MidiBuffer& buffer, juce::int64 startSample, int numSamples, double sampleRate) const
    {
        const auto sampleOf = [sampleRate] (const Event& e)
        { return (juce::int64) std::llround (e.seconds * sampleRate); };

        auto it = std::lower_bound (events.begin(), events.end(), startSample,
                                    [&] (const Event& e, juce::int64 sample)
                                    { return sampleOf (e) < sample; });

        for (; it != events.end() && sampleOf (*it) < startSample + numSamples; ++it)
            buffer.addEvent (it->message, (int) (sampleOf (*it) - startSample));
    }

private:
    static double barLengthOf (const MeterPoint& meter) { return meter.numerator * 4.0 / meter.denominator; }

    void read (const juce::MidiFile& midiFile, double ticksPerQuarter)
    {
        struct TempoChange
        {
            double ppq;
            double secondsPerQuarter;
        };

        std::vector<TempoChange> tempoChanges;
        std::vector<std::pair<double, juce::MidiMessage>> channelEvents;
        double lastPpq = 0.0;

        for (int track = 0; track < midiFile.getNumTracks(); ++track)
        {
            const auto& sequence = *midiFile.getTrack (track);

            for (const auto* holder : sequence)
            {
                const auto& m = holder->message;
                const auto ppq = m.getTimeStamp() / ticksPerQuarter;
                lastPpq = std::max (lastPpq, ppq);

                if (m.isTempoMetaEvent())
                {
                    if (m.getTempoSecondsPerQuarterNote() > 0.0)
                        tempoChanges.push_back ({ ppq, m.getTempoSecondsPerQuarterNote() });
                }
                else if (m.isTimeSignatureMetaEvent())
                {
                    int numerator = 4, denominator = 4;
                    m.getTimeSignatureInfo (numerator, denominator);

                    if (numerator > 0 && denominator > 0)
                        meters.push_back ({ ppq, numerator, denominator });
                }
                else if (! m.isMetaEvent())
                {
                    channelEvents.emplace_back (ppq, m);
                }
            }
        }

        // Stable sorts keep a file's own order for events at the same tick (a track's note-off
        // before the next note-on at that tick, and track order between tracks).
        std::stable_sort (tempoChanges.begin(), tempoChanges.end(), [] (auto& a, auto& b)
                          { return a.ppq < b.ppq; });
        std::stable_sort (meters.begin(), meters.end(), [] (auto& a, auto& b)
                          { return a.ppq < b.ppq; });
        std::stable_sort (channelEvents.begin(), channelEvents.end(), [] (auto& a, auto& b)
                          { return a.first < b.first; });

        tempoMap.push_back ({ 0.0, 0.0, 0.5 }); // 120 bpm until the file says otherwise

        for (const auto& change : tempoChanges)
        {
            const auto& last = tempoMap.back();
            const TempoPoint point { last.seconds + (change.ppq - last.ppq) * last.secondsPerQuarter,
                                     change.ppq, change.secondsPerQuarter };

            if (point.ppq <= last.ppq) // two tempo events at one tick: the later wins
                tempoMap.back() = point;
            else
                tempoMap.push_back (point);
        }

        for (auto& [ppq, message] : channelEvents)
        {
            const auto seconds = secondsAt (ppq);
            message.setTimeStamp (seconds);
            events.push_back ({ seconds, message });
        }

        lengthSeconds = secondsAt (lastPpq);
    }

    const TempoPoint& tempoAtSeconds (double seconds) const
    {
        auto it = std::upper_bound (tempoMap.begin(), tempoMap.end(), seconds,
                                    [] (double s, const TempoPoint& point)
                                    { return s < point.seconds; });
        return it == tempoMap.begin() ? tempoMap.front() : *std::prev (it);
    }

    std::vector<Event> events;
    std::vector<TempoPoint> tempoMap;
    std::vector<MeterPoint> meters;
    double lengthSeconds = 0.0;
};
