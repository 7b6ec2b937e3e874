#include "BeatHarmony.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace harmony
{
bool SoundingNotes::press (int note) noexcept
{
    const auto before = soundingNotes;
    held.set ((size_t) note);
    soundingNotes.set ((size_t) note);
    return before != soundingNotes;
}

bool SoundingNotes::release (int note) noexcept
{
    held.reset ((size_t) note);

    if (pedal || ! soundingNotes.test ((size_t) note))
        return false;

    soundingNotes.reset ((size_t) note);
    return true;
}

bool SoundingNotes::setPedal (bool down) noexcept
{
    pedal = down;

    if (down || soundingNotes == held)
        return false;

    soundingNotes = held;
    return true;
}

void SoundingNotes::clear() noexcept
{
    held.reset();
    soundingNotes.reset();
    pedal = false;
}

void BeatRecorder::setBeatsInBar (int barNumber, int beats)
{
    if (beats > 0)
        beatsPerBar[barNumber] = beats;
}

int BeatRecorder::beatsIn (int barNumber) const
{
    auto it = beatsPerBar.upper_bound (barNumber);

    if (it == beatsPerBar.begin())
        return beatsPerBar.empty() ? 4 : beatsPerBar.begin()->second;

    return std::prev (it)->second;
}

std::pair<double, double> BeatRecorder::beatAround (double bar) const
{
    const auto barStart = std::floor (bar);
    const auto beats = beatsIn ((int) barStart);
    const auto beat = std::floor ((bar - barStart) * beats + 1.0e-9);
    return { barStart + beat / beats, barStart + (beat + 1.0) / beats };
}

void BeatRecorder::openBeatAt (double start)
{
    const auto [s, e] = beatAround (start);
    beatStart = s;
    beatEnd = e;
    soundedInBeat.fill (0.0);

    for (size_t n = 0; n < 128; ++n)
        if (sounding.test (n))
            since[n] = beatStart;
}

void BeatRecorder::start (double bar, const NoteSet& soundingNow)
{
    completed.clear();
    sounding = soundingNow;
    now = bar;
    openBeatAt (bar);
    firstBeatStart = beatStart;
    started = true;
}

void BeatRecorder::closeBeat()
{
    const auto length = beatEnd - beatStart;

    BeatNotes beat { beatStart, beatEnd, {} };

    for (size_t n = 0; n < 128; ++n)
    {
        auto sounded = soundedInBeat[n];

        if (sounding.test (n))
            sounded += beatEnd - since[n];

        if (sounded > length * 0.5 + 1.0e-9)
            beat.notes.set (n);
    }

    completed.push_back (beat);
    openBeatAt (beatEnd + 1.0e-9);
}

void BeatRecorder::advance (double bar)
{
    if (! started || bar <= now)
        return;

    for (;;)
    {
        if (bar < beatEnd - 1.0e-9)
            break;

        closeBeat();
    }

    now = bar;
}

void BeatRecorder::setSounding (double bar, const NoteSet& soundingNow)
{
    if (! started)
        return;

    advance (bar);
    const auto t = std::max (now, beatStart);

    for (size_t n = 0; n < 128; ++n)
    {
        const auto was = sounding.test (n), is = soundingNow.test (n);

        if (was && ! is)
            soundedInBeat[n] += t - since[n];
        else if (! was && is)
            since[n] = t;
    }

    sounding = soundingNow;
}

void BeatRecorder::finish (double bar)
{
    if (! started)
        return;

    advance (bar);

    // A stop well inside a beat still completes it: the last chord of a take is usually held
    // into its last beat, not past it.
    if (bar > beatStart + (beatEnd - beatStart) * 0.5)
    {
        const auto end = beatEnd;
        advance (end);
    }

    started = false;
}

namespace
{
struct Reading
{
    std::optional<Chord> chord;
    PitchClassSet pitchClasses = 0;
    int lowest = 128;
};

Reading readNotes (const NoteSet& notes)
{
    Reading r;

    for (int n = 0; n < 128; ++n)
        if (notes.test ((size_t) n))
        {
            r.pitchClasses = (PitchClassSet) (r.pitchClasses | pitchClassBit (n));
            r.lowest = n < r.lowest ? n : r.lowest;
        }

    if (r.lowest < 128)
    {
        PitchClassSet above = 0;

        for (int n = r.lowest + 1; n < 128; ++n)
            if (notes.test ((size_t) n))
                above = (PitchClassSet) (above | pitchClassBit (n));

        r.chord = nameChord (above, r.lowest);
    }

    return r;
}

PitchClassSet soundOf (const Chord& chord) { return (PitchClassSet) (chordPitchClasses (chord) | pitchClassBit (chord.bass)); }

bool within (PitchClassSet part, PitchClassSet whole) { return (part & ~whole) == 0; }

struct Segment
{
    double start = 0.0;
    NoteSet notes;
    Reading reading;
    int beats = 1;
};
} // namespace

std::optional<Chord> nameNotes (const NoteSet& notes) { return readNotes (notes).chord; }

std::vector<ChartEntry> chartFromBeats (const std::vector<BeatNotes>& beats)
{
    std::vector<ChartEntry> chart;
    std::optional<Segment> current;

    const auto emit = [&chart] (const Segment& s)
    {
        // Two notes for a single beat are a fragment; a power chord is held longer.
        if (! s.reading.chord.has_value() || (std::bitset<12> (s.reading.pitchClasses).count() < 3 && s.beats < 2))
            return;

        if (! chart.empty() && chart.back().chord == *s.reading.chord)
            return;

        chart.push_back ({ s.start, *s.reading.chord });
    };

    for (const auto& beat : beats)
    {
        if (beat.notes.none())
            continue;

        const auto own = readNotes (beat.notes);

        if (! current.has_value())
        {
            current = Segment { beat.start, beat.notes, own, 1 };
            continue;
        }

        const auto joined = readNotes (current->notes | beat.notes);
        auto& seg = *current;

        const auto full = [] (const Reading& r)
        { return r.chord.has_value() && std::bitset<12> (r.pitchClasses).count() >= 3; };
        const auto newBass = own.lowest < seg.reading.lowest + 12 && (! seg.reading.chord.has_value() || own.lowest % 12 != seg.reading.chord->bass);
        const auto sameBar = (long long) std::floor (beat.start + 1.0e-9) == (long long) std::floor (seg.start + 1.0e-9);
        bool join = false, takeUnion = ! full (seg.reading);

        if (full (seg.reading))
        {
            const auto sound = soundOf (*seg.reading.chord);

            // The chord again, or part of it without a new bass under it: an oom-pah's chord
            // after its bass, or the upper notes of a broken chord.
            if (own.chord.has_value() && *own.chord == *seg.reading.chord)
                join = true;
            else if (within (own.pitchClasses, sound))
                // A chord of its own inside this one is a change when a new bar brings it.
                join = ! newBass && (! full (own) || sameBar);
            else if (sameBar && full (own) && own.chord->bass == seg.reading.chord->bass && within (sound, soundOf (*own.chord)) && joined.chord.has_value() && *joined.chord == *own.chord)
                // A broken chord whose seventh comes later in the bar is that seventh chord.
                join = takeUnion = true;
        }
        else if (full (joined))
        {
            // Part of a chord followed by the rest of it, such as a bass alone (or with its
            // fifth) and then the chord above it; a melody note before a chord stays out of it.
            join = within (seg.reading.pitchClasses, soundOf (*joined.chord)) && (! full (own) || seg.reading.lowest <= own.lowest);
        }
        else
        {
            // Fragments of a broken chord gather, within their bar, until they form one.
            join = ! full (own) && sameBar && std::bitset<12> (joined.pitchClasses).count() <= 4;
        }

        if (join)
        {
            ++seg.beats;

            if (takeUnion)
            {
                seg.notes |= beat.notes;
                seg.reading = joined;
            }

            continue;
        }

        emit (seg);
        current = Segment { beat.start, beat.notes, own, 1 };
    }

    if (current.has_value())
        emit (*current);

    return chart;
}

} // namespace harmony
