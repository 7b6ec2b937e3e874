#include "BeatHarmony.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>

namespace harmony
{
bool SoundingNotes::settle (Channel& c) noexcept
{
    auto next = c.held;

    if (c.pedal)
        next |= c.sounding;

    if (c.sostenuto)
        next |= c.sounding & c.caught;

    const auto changed = next != c.sounding;
    c.sounding = next;
    dirty = true; // the held keys may have changed even where the sound did not
    return changed;
}

void SoundingNotes::gather() const noexcept
{
    if (! dirty)
        return;

    all.reset();
    NoteSet held;

    for (const auto& ch : channels)
    {
        all |= ch.sounding;
        held |= ch.held;
    }

    ringing = all & ~held;
    dirty = false;
}

// A press and a release touch one key, without settling the whole channel: they run on the
// audio thread for every note.
bool SoundingNotes::press (int channel, int note) noexcept
{
    auto& c = channels[(size_t) channel];
    const auto was = c.sounding.test ((size_t) note);
    c.held.set ((size_t) note);
    c.sounding.set ((size_t) note);
    dirty = true;
    return ! was;
}

bool SoundingNotes::release (int channel, int note) noexcept
{
    auto& c = channels[(size_t) channel];

    if (! c.held.test ((size_t) note))
        return false;

    c.held.reset ((size_t) note);
    dirty = true;

    if (c.pedal || (c.sostenuto && c.caught.test ((size_t) note)))
        return false;

    c.sounding.reset ((size_t) note);
    return true;
}

bool SoundingNotes::setPedal (int channel, bool down) noexcept
{
    auto& c = channels[(size_t) channel];
    c.pedal = down;
    return settle (c);
}

bool SoundingNotes::setSostenuto (int channel, bool down) noexcept
{
    auto& c = channels[(size_t) channel];

    if (down && ! c.sostenuto)
        c.caught = c.held;

    c.sostenuto = down;

    if (! down)
        c.caught.reset();

    return settle (c);
}

void SoundingNotes::clear() noexcept
{
    channels = {};
    all.reset();
    ringing.reset();
    dirty = false;
}

namespace
{
// A key that only a pedal holds has faded, and the lowest note is often a bass line walking
// through passing notes: each counts half as a chord tone. An onset counts a quarter beat.
constexpr float ringingWeight = 0.5f, bassLineWeight = 0.5f;

// An onset on the beat carries the harmony; one between beats is often a passing note.
constexpr float onBeatOnset = 0.4f, offBeatOnset = 0.15f;

/** What sounds, by pitch class, as the evidence needs it. */
struct SoundShape
{
    PitchClassSet heldAbove = 0, ringingAbove = 0;
    int lowest = -1; // note number
    bool lowestRinging = false;

    /** lowestIsBass false: the lowest note is a voice of the chord above, not a bass. */
    SoundShape (const NoteSet& sounding, const NoteSet& ringing, bool lowestIsBass = true) noexcept
    {
        for (int n = 0; n < 128; ++n)
        {
            if (! sounding.test ((size_t) n))
                continue;

            if (lowest < 0 && lowestIsBass)
            {
                lowest = n;
                lowestRinging = ringing.test ((size_t) n);
                lowestIsBass = false;
                continue;
            }

            if (ringing.test ((size_t) n))
                ringingAbove = (PitchClassSet) (ringingAbove | pitchClassBit (n));
            else
                heldAbove = (PitchClassSet) (heldAbove | pitchClassBit (n));
        }
    }

    void accumulate (Evidence& e, float beats, std::array<float, 12>* line = nullptr) const noexcept
    {
        for (int pc = 0; pc < 12; ++pc)
        {
            const auto bit = pitchClassBit (pc);

            if ((heldAbove & bit) != 0)
                e.tone[(size_t) pc] += beats;
            else if ((ringingAbove & bit) != 0)
                e.tone[(size_t) pc] += beats * ringingWeight;
        }

        if (lowest < 0)
            return;

        const auto pc = (size_t) (lowest % 12);
        const auto weight = beats * (lowestRinging ? ringingWeight : 1.0f);
        e.bass[pc] += weight;

        if (((heldAbove | ringingAbove) & pitchClassBit (lowest)) == 0)
        {
            e.tone[pc] += weight * bassLineWeight;

            if (line != nullptr)
                (*line)[pc] += weight * bassLineWeight;
        }
    }

    void onsets (Evidence& e, const NoteSet& struck, float onsetWeight, std::array<float, 12>* line = nullptr) const noexcept
    {
        for (int n = 0; n < 128; ++n)
        {
            if (! struck.test ((size_t) n))
                continue;

            const auto pc = (size_t) (n % 12);

            if (n == lowest)
            {
                e.tone[pc] += onsetWeight * bassLineWeight;
                e.bass[pc] += onsetWeight;

                if (line != nullptr && ((heldAbove | ringingAbove) & pitchClassBit (n)) == 0)
                    (*line)[pc] += onsetWeight * bassLineWeight;
            }
            else
            {
                e.tone[pc] += onsetWeight;
            }
        }
    }
};
} // namespace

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
    inBeat = {};
    lineInBeat.fill (0.0f);
    lowestInBeat = -1;
    lowestFor.fill (0.0f);
    chordalInBeat = 0;
    markChordal (heard());

    // A bass struck a moment early is played on this beat: a walking bass pushed ahead of it.
    if (early.any())
    {
        const auto struck = early & sounding;
        early.reset();
        strikeInBeat (struck, onBeatOnset);
    }
}

void BeatRecorder::strikeInBeat (const NoteSet& struck, float onsetWeight)
{
    if (struck.none())
        return;

    for (int n = 0; n < 128 && innerLowest < 0 && (lowestInBeat < 0 || n < lowestInBeat); ++n)
        if (struck.test ((size_t) n))
            lowestInBeat = n;

    SoundShape (heard(), ringing, innerLowest < 0).onsets (inBeat, struck, onsetWeight, &lineInBeat);
}

void BeatRecorder::start (double bar, const NoteSet& soundingNow, const NoteSet& ringingNow)
{
    completed.clear();
    early.reset();
    sounding = soundingNow;
    ringing = ringingNow & soundingNow;
    now = bar;
    openBeatAt (bar);
    firstBeatStart = beatStart;
    started = true;

    bassNote = innerLowest = lastLowest = -1;
    lastLowestVoice = false;
    melody.reset();
    faded.reset();
    passing.reset();
    lastTune = tuneBefore = candidate = -1;
    followBass (sounding);

    // What already sounds is struck, for this take.
    const SoundShape shape (sounding, ringing, innerLowest < 0);
    shape.onsets (inBeat, sounding, onBeatOnset, &lineInBeat);
    lowestInBeat = shape.lowest;
}

void BeatRecorder::followBass (const NoteSet& struck)
{
    // In a broken chord the bass is let go and the figure's next note is for a moment the lowest
    // (C, then G E G of an Alberti bar; a stride chord after its bass): a note struck as the
    // lowest more than a step above a bass struck less than two beats before, quicker than the
    // beat after the last such note, is a voice of the chord above it. A bass line moves in
    // beats, and its notes fall on the bar lines: a step, a note below, a note a beat or more
    // after the last, or one on a bar line is the bass. The bass's own fifth and octaves in such
    // a figure (root, fifth, octave) count as the bass line's, without taking over the bass.
    int lowest = -1;

    for (int n = 0; n < 128 && lowest < 0; ++n)
        if (sounding.test ((size_t) n))
            lowest = n;

    if (lowest < 0)
        return;

    const auto beat = beatEnd - beatStart;
    const auto sinceBass = (now - bassOnset) / beat;
    const auto aboveBass = bassNote >= 0 && lowest > bassNote + 2 && sinceBass < innerVoiceBeats;

    if (! struck.test ((size_t) lowest))
    {
        // Lowest because what lay below was let go.
        if (lowest == bassNote || lowest == innerLowest)
            return;

        // The last note struck as the lowest keeps the role it was given then; any other is
        // taken as the bass line, as it sounds for the moment.
        innerLowest = lowest == lastLowest && lastLowestVoice ? lowest : -1;

        if (innerLowest < 0 && ! aboveBass)
        {
            bassNote = lowest;
            bassOnset = now;
        }

        return;
    }

    const auto sinceLast = (now - lastLowestOnset) / beat;
    const auto intoBar = now - std::floor (now);
    const auto onBarLine = intoBar < 0.03 || intoBar > 0.97;
    // A chord struck over an octave above the bass, within a bar of it, is the chord's however
    // long after the bass it comes: stride's chord on 2 and 4, a band's comp above its bass.
    const auto farAbove = bassNote >= 0 && lowest > bassNote + 12 && sinceBass < beatsIn ((int) std::floor (now));
    const auto figure = lowest != bassNote && ! onBarLine && ((aboveBass && lastLowest >= 0 && sinceLast < figureStepBeats) || farAbove);
    const auto ownFigure = bassNote >= 0 && ((lowest - bassNote) % 12 == 0 || (lowest - bassNote) % 12 == 7);
    const auto inner = figure && ! ownFigure;

    lastLowest = lowest;
    lastLowestOnset = now;
    lastLowestVoice = inner;
    innerLowest = inner ? lowest : -1;

    if (! figure)
    {
        bassNote = lowest;
        bassOnset = now;
    }
}

void BeatRecorder::followTune (const NoteSet& struck)
{
    // A tune is the top voice struck on its own over a voice struck with it, or over a chord held
    // lower down: not the top of a chord struck together, and not the next note of a broken chord
    // over a held bass. Under the pedal its notes ring on, but a struck string fades and the ear
    // follows the newest note: a tune's note no longer counts, once ringing, after the next one
    // a step from it is struck. And a tune's note a step from the last passes through the
    // harmony: it is no colour tone of the chord. The voice struck with it may come a moment
    // after it, so the top note is judged until then.
    for (int n = 0; n < 128; ++n)
        if (struck.test ((size_t) n))
            struckAt[(size_t) n] = now;

    faded &= sounding & ~struck;
    melody &= sounding & ~struck;
    passing &= sounding & ~struck;

    const auto held = sounding & ~ringing;
    int top = -1;

    for (int n = 127; n >= 0 && top < 0; --n)
        if (held.test ((size_t) n))
            top = n;

    if (top < 0 || struck.test ((size_t) top))
        candidate = top;

    if (top < 0 || candidate != top || ! judging (top))
        return;

    int withIt = 0, moving = 0, heldBelow = 0;

    for (int n = 0; n < top; ++n)
    {
        if (! held.test ((size_t) n))
            continue;

        const auto together = std::abs (struckAt[(size_t) n] - struckAt[(size_t) top]) < togetherBeats * (beatEnd - beatStart);
        withIt += together ? 1 : 0;
        moving += together && n + 2 < top ? 1 : 0;
        heldBelow += n + 2 < top ? 1 : 0;
    }

    if (withIt >= 2)
    {
        // The top of a chord: it and the notes struck with it, judged a moment ago as they
        // came (a rolled chord's), are the chord's.
        candidate = -1;

        for (int n = 0; n <= top; ++n)
            if (held.test ((size_t) n) && melody.test ((size_t) n) && std::abs (struckAt[(size_t) n] - struckAt[(size_t) top]) < togetherBeats * (beatEnd - beatStart))
            {
                melody.reset ((size_t) n);
                passing.reset ((size_t) n);

                if (n == lastTune)
                {
                    lastTune = tuneBefore;
                    lastTuneAt = tuneBeforeAt;
                }
            }

        return;
    }

    // Judged a tune's, it is judged again while notes struck with it may still come.
    if ((moving == 0 && heldBelow < 2) || melody.test ((size_t) top))
        return;

    for (int n = std::max (0, top - 2); n <= std::min (127, top + 2); ++n)
        if (n != top && melody.test ((size_t) n))
            faded.set ((size_t) n);

    const auto step = std::abs (top - lastTune);

    if (lastTune >= 0 && step >= 1 && step <= 2 && struckAt[(size_t) top] - lastTuneAt <= beatEnd - beatStart + 1.0e-9)
        passing.set ((size_t) top);

    melody.set ((size_t) top);
    tuneBefore = lastTune;
    tuneBeforeAt = lastTuneAt;
    lastTune = top;
    lastTuneAt = struckAt[(size_t) top];
}

bool BeatRecorder::judging (int note) const noexcept
{
    return note == candidate && now - struckAt[(size_t) note] < togetherBeats * (beatEnd - beatStart);
}

void BeatRecorder::markChordal (const NoteSet& heardNotes) noexcept
{
    // A top note still being judged is marked once it is known not to be a tune's passing note.
    for (int n = 0; n < 128; ++n)
        if (heardNotes.test ((size_t) n) && ! passing.test ((size_t) n) && ! judging (n))
            chordalInBeat = (PitchClassSet) (chordalInBeat | pitchClassBit (n));
}

void BeatRecorder::closeBeat (double scale)
{
    // The beat's lowest note: struck in it, or the lowest for a quarter of it; not a note of the
    // last beat that rings on into this one for a moment.
    auto lowest = lowestInBeat;

    for (int n = 0; n < 128 && (lowest < 0 || n < lowest); ++n)
        if (lowestFor[(size_t) n] >= 0.25f)
            lowest = n;

    markChordal (heard());

    BeatEvidence beat { beatStart, beatEnd, inBeat, lowest < 0 ? 0.0f : lineInBeat[(size_t) (lowest % 12)] * (float) scale, (std::int16_t) lowest, chordalInBeat, false, false };

    for (size_t pc = 0; pc < 12; ++pc)
    {
        beat.evidence.tone[pc] *= (float) scale;
        beat.evidence.bass[pc] *= (float) scale;
    }

    const auto barNumber = std::floor (beatStart + 1.0e-9);
    const auto beats = beatsIn ((int) barNumber);
    const auto index = (int) std::floor ((beatStart - barNumber) * beats + 0.5);
    beat.barStart = index == 0;
    beat.strong = index == 0 || (beats >= 4 && beats % 2 == 0 && index == beats / 2);

    completed.push_back (beat);
    openBeatAt (beatEnd + 1.0e-9);
}

void BeatRecorder::integrateTo (double bar)
{
    const SoundShape shape (heard(), ringing, innerLowest < 0);

    while (bar > now)
    {
        const auto until = std::min (bar, beatEnd);
        const auto beats = (float) ((until - now) / (beatEnd - beatStart));
        shape.accumulate (inBeat, beats, &lineInBeat);

        if (shape.lowest >= 0)
            lowestFor[(size_t) shape.lowest] += beats;

        now = until;

        if (now < beatEnd - 1.0e-9)
            break;

        closeBeat (1.0);
        now = std::max (now, beatStart);
    }
}

void BeatRecorder::advance (double bar)
{
    if (! started || bar <= now)
        return;

    integrateTo (bar);
}

void BeatRecorder::setSounding (double bar, const NoteSet& soundingNow, const NoteSet& ringingNow)
{
    if (! started)
        return;

    advance (bar);
    const auto struck = soundingNow & ~sounding;
    markChordal (heard()); // what sounded until now

    const auto bassBefore = bassNote;
    sounding = soundingNow;
    ringing = ringingNow & soundingNow;
    followBass (struck);
    followTune (struck);

    if (struck.any())
    {
        const auto intoBeat = (now - beatStart) / (beatEnd - beatStart);

        // A new bass struck a moment before the beat, under notes that sound on, is that beat's:
        // a walking bass pushed ahead of the beat. (A note struck alone there is only the lowest
        // for the moment: a tune's note between the figures of a broken chord.)
        auto inThisBeat = struck;

        if (intoBeat > 0.97 && innerLowest < 0 && bassNote >= 0 && bassNote != bassBefore && struck.test ((size_t) bassNote) && (sounding & ~struck).any())
        {
            early.set ((size_t) bassNote);
            inThisBeat.reset ((size_t) bassNote);
        }

        strikeInBeat (inThisBeat, intoBeat < 0.125 || intoBeat > 0.97 ? onBeatOnset : offBeatOnset);
    }
}

void BeatRecorder::finish (double bar)
{
    if (! started)
        return;

    advance (bar);

    // A stop inside a beat still completes it, as if what sounded went on to its end: the last
    // chord of a take is usually struck on its last beat and left there.
    if (bar > beatStart + 1.0e-9)
    {
        const auto share = std::max (0.25, (bar - beatStart) / (beatEnd - beatStart));
        closeBeat (1.0 / share);
    }

    started = false;
}

namespace
{
constexpr int powerChordQuality = 6;

/** What a change costs, in beats of a perfect fit: least on a bar line. */
double changeCost (const BeatEvidence& beat)
{
    return beat.barStart ? 0.3 : beat.strong ? 0.7
                                             : 1.1;
}

/** A little for a written bass that is the bass for much of the segment. */
constexpr double heldBassBonus = 0.1;

/** What a tone of the chord missing from a bar of its segment costs, per beat of that bar. */
constexpr double absentToneCost = 0.25;

PitchClassSet rotateUp (PitchClassSet set, int by)
{
    const unsigned bits = set;
    const auto r = (unsigned) (((by % 12) + 12) % 12);
    return (PitchClassSet) (((bits << r) | (bits >> (12u - r))) & 0xfffu);
}

/** What a beat of a single line (one pitch class clearly, or none) is worth as no chord. */
constexpr double lineAloneValue = 0.5;

bool soundsAsOneLine (const Evidence& e)
{
    float strongest = 0.0f;

    for (const auto t : e.tone)
        strongest = std::max (strongest, t);

    int clear = 0;

    for (const auto t : e.tone)
        clear += t >= 0.2f * strongest && t > 0.0f ? 1 : 0;

    return clear <= 1;
}
} // namespace

double ChartBuilder::missingInBars (size_t from, size_t to, const Chord& chord) const
{
    // A chord that spans a bar line or the middle of a bar must sound in each part: C and then
    // Am is not one C6.
    if (to - from < 2)
        return 0.0;

    const auto& quality = chordQualities[(size_t) chord.quality];
    const auto required = (PitchClassSet) (chordPitchClasses (chord) & ~rotateUp (quality.omittable, chord.root));
    double missing = 0.0;
    auto partStart = from;

    while (partStart < to)
    {
        auto partEnd = partStart + 1;

        while (partEnd < to && ! at (partEnd).strong)
            ++partEnd;

        if (partStart == from && partEnd == to)
            return 0.0;

        Evidence part;

        for (auto k = partStart; k < partEnd; ++k)
            part += at (k).evidence;

        auto sorted = part.tone;
        std::sort (sorted.begin(), sorted.end(), std::greater<float>());
        const auto reference = (sorted[0] + sorted[1] + sorted[2]) / 3.0f;
        int absent = 0;

        for (int pc = 0; pc < 12; ++pc)
            if ((required & pitchClassBit (pc)) != 0 && part.tone[(size_t) pc] < 0.15f * reference)
                ++absent;

        missing += absentToneCost * absent * (double) (partEnd - partStart);
        partStart = partEnd;
    }

    return missing;
}

std::optional<Chord> ChartBuilder::writtenChord (size_t from, size_t to, const Chord& fit) const
{
    auto chord = fit;
    const auto first = at (from).bass();

    if (const auto onBass = sameNotesOnBass (fit, first))
        chord = *onBass;

    if (first < 0 || first == chord.root)
        return chord;

    // The chord with its bass may read as a chord on the bass: C E G over A is Am7, not C/A.
    for (size_t q = 0; q < chordQualities.size(); ++q)
        if (chordPitchClasses (Chord { first, (int) q, first }) == (PitchClassSet) (chordPitchClasses (chord) | pitchClassBit (first)))
            return Chord { first, (int) q, first };

    // A bass note that sounds only as the bass, under a major or minor triad, is written under
    // it (C/B, Am/G), not taken into the chord (Cmaj7/B, C6/G).
    Evidence sum;

    for (auto k = from; k < to; ++k)
        sum += at (k).evidence;

    const auto b = (size_t) first;

    if ((chordPitchClasses (chord) & pitchClassBit (first)) != 0 && sum.tone[b] <= bassLineWeight * sum.bass[b] + 1.0e-3f)
    {
        auto above = sum;
        above.tone[b] = 0.0f;

        if (const auto triad = fitChord (above); triad.has_value() && triad->chord.quality <= 1)
            chord = triad->chord;
    }

    // A slash bass only where it holds or comes back on the segment's strong beats, not for a
    // passing note of a bass line. A segment with no strong beat after its first (a half bar, a
    // bar of three) keeps it while the bass is let go for the chord above (oom-pah), not where a
    // line moves on from it: a later beat's lowest note below it or a few semitones above (a
    // walking bass's E F# under D7 is no D7/E).
    int strongBeats = 1, onBass = 1;
    float bassTotal = 0.0f, onFirst = 0.0f;
    bool lineMovesOn = false;

    for (auto k = from; k < to; ++k)
    {
        const auto above = at (k).lowest - at (from).lowest;

        if (k != from && at (k).strong)
        {
            ++strongBeats;
            onBass += at (k).bass() == first ? 1 : 0;
        }

        if (k != from && at (k).lowest >= 0 && above != 0)
            lineMovesOn = lineMovesOn || above < 5;

        for (size_t pc = 0; pc < 12; ++pc)
            bassTotal += at (k).evidence.bass[pc];

        onFirst += at (k).evidence.bass[(size_t) first];
    }

    const auto holds = strongBeats > 1 ? onBass * 2 >= strongBeats : ! lineMovesOn;

    if (holds && onFirst >= 0.3f * bassTotal && first != chord.root)
        chord.bass = first;

    return chord;
}

void ChartBuilder::solve (size_t end)
{
    Step best { -1.0e300, (int) end - 1, std::nullopt };
    Evidence sum;
    float bassTotal = 0.0f;
    PitchClassSet chordal = 0;
    std::array<float, 12> strongBass {}; // strong beats each pitch class is lowest on

    for (auto from = end; from-- > base && end - from <= (size_t) longestSegment;)
    {
        sum += at (from).evidence;
        chordal = (PitchClassSet) (chordal | at (from).chordal);

        for (size_t pc = 0; pc < 12; ++pc)
            bassTotal += at (from).evidence.bass[pc];

        // The segment's bass: the lowest notes of its strong beats, its first beat counted as one.
        auto bass = strongBass;

        if (at (from).strong && at (from).lowest >= 0)
            strongBass[(size_t) at (from).bass()] += 1.0f;

        if (at (from).lowest >= 0)
            bass[(size_t) at (from).bass()] += 1.0f;

        const auto length = (double) (end - from);
        std::optional<Chord> chord;
        double value = 0.0;

        if (const auto fit = fitChord (sum, &bass, chordal); fit.has_value() && (fit->chord.quality != powerChordQuality || length >= 2.0))
        {
            chord = writtenChord (from, end, fit->chord);
            const auto bassShare = bassTotal > 0.0f ? sum.bass[(size_t) chord->bass] / bassTotal : 0.0f;
            value = length * (fit->score + heldBassBonus * bassShare) - missingInBars (from, end, fit->chord);
        }
        else if (soundsAsOneLine (sum))
        {
            // A melody or bass line alone is no chord, and a chord does not reach back over it.
            value = length * lineAloneValue;
        }

        // A chord that follows none is no change.
        const auto cost = from == base || ! stepAt (from).chord.has_value() ? 0.0 : changeCost (at (from));
        const auto total = stepAt (from).best + value - cost;

        if (total > best.best)
            best = { total, (int) from, chord };
    }

    stepAt (end) = best;
}

bool ChartBuilder::dropApproachNote (size_t beat)
{
    // A bass note of one weak beat a semitone from the next strong beat's bass is a chromatic
    // approach to it (Ab to G in a walk to Gm7), not a tone of the chord above it.
    if (beat < base || beat + 1 >= count())
        return false;

    auto& approach = at (beat);
    const auto& target = at (beat + 1);

    if (approach.strong || ! target.strong || approach.lowest < 0 || target.lowest < 0 || std::abs (approach.lowest - target.lowest) != 1)
        return false;

    // A bass held for more than the beat is a bass of its own (a line cliché's C B Bb A).
    if (beat > base && at (beat - 1).lowest == approach.lowest)
        return false;

    const auto pc = (size_t) approach.bass();

    if (approach.lineOnly <= 0.0f)
        return false;

    approach.evidence.tone[pc] = std::max (0.0f, approach.evidence.tone[pc] - approach.lineOnly);
    approach.lineOnly = 0.0f;
    return true;
}

void ChartBuilder::addBeat (const BeatEvidence& beat)
{
    beats.push_back (beat);
    steps.push_back ({});
    lastEnd = beat.end;

    // The beat before may turn out to hold an approach note: the segments ending after it are
    // solved again.
    if (count() >= 2 && dropApproachNote (count() - 2))
        solve (count() - 1);

    solve (count());

    // Settled in steps of a few bars, so the beats solved again after it cost little per beat.
    if (count() - base >= 2 * (size_t) settleLag)
    {
        const auto segments = path();
        size_t boundary = base;

        for (const auto& s : segments)
            if (s.first <= count() - (size_t) settleLag)
                boundary = s.first;

        if (boundary > base)
        {
            settleUpTo (boundary);

            for (auto end = base + 1; end <= count(); ++end)
                solve (end);
        }
    }
}

std::vector<std::pair<size_t, std::optional<Chord>>> ChartBuilder::path() const
{
    std::vector<std::pair<size_t, std::optional<Chord>>> segments;

    for (auto end = count(); end > base;)
    {
        const auto& step = stepAt (end);
        segments.push_back ({ (size_t) step.from, step.chord });
        end = (size_t) step.from;
    }

    std::reverse (segments.begin(), segments.end());
    return segments;
}

void ChartBuilder::settleUpTo (size_t boundary)
{
    for (const auto& [from, chord] : path())
    {
        if (from >= boundary)
            break;

        if (chord.has_value() && ! (lastSettled.has_value() && *lastSettled == *chord))
        {
            settledEntries.push_back ({ at (from).start, *chord });
            lastSettled = chord;
        }
    }

    base = boundary;

    // The settled beats are never read again: a long take keeps only the unsettled tail, so
    // adding a beat never copies the whole take.
    beats.erase (beats.begin(), beats.begin() + (std::ptrdiff_t) (base - dropped));
    steps.erase (steps.begin(), steps.begin() + (std::ptrdiff_t) (base - dropped));
    dropped = base;
}

void ChartBuilder::finish() { settleUpTo (count()); }

double ChartBuilder::unsettledFrom() const noexcept
{
    if (base < count())
        return at (base).start;

    return lastEnd;
}

std::vector<ChartEntry> ChartBuilder::unsettled() const
{
    std::vector<ChartEntry> entries;
    auto last = lastSettled;

    for (const auto& [from, chord] : path())
    {
        if (chord.has_value() && ! (last.has_value() && *last == *chord))
        {
            entries.push_back ({ at (from).start, *chord });
            last = chord;
        }
    }

    return entries;
}

std::vector<ChartEntry> chartFromBeats (const std::vector<BeatEvidence>& beats)
{
    ChartBuilder builder;

    for (const auto& beat : beats)
        builder.addBeat (beat);

    builder.finish();
    return builder.settled();
}

void LiveChord::tick (double seconds, double beatSeconds, const NoteSet& soundingNow, const NoteSet& ringingNow, const NoteSet& struck, bool silenced)
{
    // Below this much evidence (in beats) what sounded has died away.
    constexpr float leastEvidence = 0.25f;

    if (silenced)
    {
        evidence = {};
        current.reset();
        candidate.reset();
        candidateFrames = 0;
    }

    beatSeconds = std::max (0.1, beatSeconds);
    const auto decay = (float) std::exp (-seconds / beatSeconds);
    float total = 0.0f;

    for (size_t pc = 0; pc < 12; ++pc)
    {
        evidence.tone[pc] *= decay;
        evidence.bass[pc] *= decay;
    }

    const SoundShape shape (soundingNow, ringingNow & soundingNow);
    shape.accumulate (evidence, (float) (seconds / beatSeconds));
    shape.onsets (evidence, struck & soundingNow, onBeatOnset);

    for (const auto t : evidence.tone)
        total += t;

    std::optional<Chord> heard;

    if (total >= leastEvidence)
    {
        if (const auto fit = fitChord (evidence))
        {
            heard = fit->chord;

            // The lowest key sounding is the bass while it is the bass of most of what was heard.
            float bassTotal = 0.0f;

            for (const auto b : evidence.bass)
                bassTotal += b;

            if (shape.lowest >= 0 && evidence.bass[(size_t) (shape.lowest % 12)] >= 0.5f * bassTotal)
                heard->bass = shape.lowest % 12;
        }
    }

    // The name stays while it still fits well and nothing fits clearly better: the notes of a
    // broken chord between its fuller moments keep its name.
    constexpr float clearlyBetter = 0.2f;
    const auto currentScore = current.has_value() && total >= leastEvidence ? chordFitScore (evidence, *current) : std::nullopt;
    const auto heardScore = heard.has_value() ? chordFitScore (evidence, *heard) : std::nullopt;
    const auto stays = currentScore.has_value() && *currentScore >= minimumFit && (! heardScore.has_value() || *heardScore < *currentScore + clearlyBetter);

    if (heard == current || stays)
    {
        candidate.reset();
        candidateFrames = 0;
        return;
    }

    if (heard == candidate)
    {
        if (++candidateFrames >= framesToChange)
        {
            current = heard;
            candidate.reset();
            candidateFrames = 0;
        }

        return;
    }

    candidate = heard;
    candidateFrames = 1;
}

} // namespace harmony
