#pragma once

#include "ChordNamer.h"

#include <array>
#include <bitset>
#include <map>
#include <vector>

/** The harmony of a song beat by beat, for a chord chart. Times are bar positions (1-based,
    fractional, as the chord list holds them); each bar is split into its beats. Message thread
    only: it keeps growing lists. */
namespace harmony
{
using NoteSet = std::bitset<128>;

/** The notes that count in one beat: those sounding for more than half of it, so a melody's
    passing tones and short notes on the beat are left out, and a broken chord held by the pedal,
    or a chord struck a little late, is not. */
struct BeatNotes
{
    double start = 0.0;
    double end = 0.0;
    NoteSet notes;
};

/** What sounds: held keys and, while the sustain pedal is down, the keys released under it. */
class SoundingNotes
{
public:
    /** Each returns true where the set of sounding notes changes. */
    bool press (int note) noexcept;
    bool release (int note) noexcept;
    bool setPedal (bool down) noexcept;
    void clear() noexcept;

    const NoteSet& sounding() const noexcept { return soundingNotes; }
    bool pedalDown() const noexcept { return pedal; }

private:
    NoteSet held, soundingNotes;
    bool pedal = false;
};

/** Follows the notes of one stretch of playing and summarises each beat it completes. */
class BeatRecorder
{
public:
    /** Starts at this time with these notes sounding; the first beat is the one holding it. */
    void start (double bar, const NoteSet& soundingNow);

    /** The bar's number of beats, from its meter; a bar without one takes the last one given. */
    void setBeatsInBar (int barNumber, int beats);

    /** Moves the time on to bar, completing every beat that ends by then, and then sets what
        sounds from there on. */
    void advance (double bar);
    void setSounding (double bar, const NoteSet& soundingNow);

    /** Completes the beat in progress at this time, if the time lies inside it, and stops. */
    void finish (double bar);

    const std::vector<BeatNotes>& beats() const noexcept { return completed; }
    bool isStarted() const noexcept { return started; }
    double startOfFirstBeat() const noexcept { return firstBeatStart; }

    /** The beat holding this time: its start and end. */
    std::pair<double, double> beatAround (double bar) const;

private:
    int beatsIn (int barNumber) const;
    void closeBeat();
    void openBeatAt (double beatStart);

    std::map<int, int> beatsPerBar;
    std::vector<BeatNotes> completed;
    NoteSet sounding;
    std::array<double, 128> since {}, soundedInBeat {};
    double now = 0.0, beatStart = 0.0, beatEnd = 0.0, firstBeatStart = 0.0;
    bool started = false;
};

/** The chord these notes form, the lowest being the bass. */
std::optional<Chord> nameNotes (const NoteSet& notes);

struct ChartEntry
{
    double bar = 1.0;
    Chord chord;
};

/** The chord chart of a run of beats: a chord enters where it holds for at least a beat, a beat
    that only repeats part of the chord around it belongs to that chord, and equal neighbours
    merge. */
std::vector<ChartEntry> chartFromBeats (const std::vector<BeatNotes>& beats);

} // namespace harmony
