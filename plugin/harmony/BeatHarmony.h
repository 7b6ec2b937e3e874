#pragma once

#include "ChordNamer.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <map>
#include <vector>

/** The harmony of a song beat by beat, for a chord chart. Times are bar positions (1-based,
    fractional, as the chord list holds them); each bar is split into its beats. Message thread
    only: it keeps growing lists. */
namespace harmony
{
using NoteSet = std::bitset<128>;

constexpr int numChannels = 16;

/** What sounds, keyed by channel and key: held keys, and those that a channel's sustain pedal
    (or its sostenuto, for the keys held when it went down) keeps sounding after release. */
class SoundingNotes
{
public:
    /** Each returns true where the set of sounding notes changes. Channels are 0 to 15. */
    bool press (int channel, int note) noexcept;
    bool release (int channel, int note) noexcept;
    bool setPedal (int channel, bool down) noexcept;
    bool setSostenuto (int channel, bool down) noexcept;
    void clear() noexcept;

    /** Every channel's sounding notes together, and those of them that only a pedal holds. */
    const NoteSet& sounding() const noexcept
    {
        gather();
        return all;
    }

    const NoteSet& ringingOnly() const noexcept
    {
        gather();
        return ringing;
    }

    bool isSounding (int channel, int note) const noexcept { return channels[(size_t) channel].sounding.test ((size_t) note); }
    bool isHeld (int channel, int note) const noexcept { return channels[(size_t) channel].held.test ((size_t) note); }
    bool pedalDown (int channel) const noexcept { return channels[(size_t) channel].pedal; }
    bool sostenutoDown (int channel) const noexcept { return channels[(size_t) channel].sostenuto; }

private:
    struct Channel
    {
        NoteSet held, sounding, caught; // caught: the keys the sostenuto holds
        bool pedal = false, sostenuto = false;
    };

    bool settle (Channel& c) noexcept;
    void gather() const noexcept;

    std::array<Channel, numChannels> channels;
    mutable NoteSet all, ringing; // gathered from the channels when read
    mutable bool dirty = false;
};

/** One beat's evidence: each pitch class's sounding time in beats (a key held counts fully, a
    key only the pedal holds half, the lowest note half as a chord tone since a bass line walks
    through passing notes) and a quarter beat for each onset; and how long each was the bass. */
struct BeatEvidence
{
    double start = 0.0;
    double end = 0.0;
    Evidence evidence;
    float lineOnly = 0.0f;         // the tone the lowest note's pitch class had only as the bass line
    std::int16_t lowest = -1;      // the lowest note that sounded in the beat, or -1 (short: a long take
                                   // keeps every beat, and Learn's slowest drain is copying them)
    PitchClassSet chordal = 0xfff; // the pitch classes that sounded other than as a tune's passing notes
    bool barStart = false;
    bool strong = false; // the first beat of a bar or of its second half

    /** The pitch class of the beat's lowest note, or -1 for none. */
    int bass() const noexcept { return lowest < 0 ? -1 : lowest % 12; }
};

/** Follows the notes of one stretch of playing and sums each beat's evidence. */
class BeatRecorder
{
public:
    /** Starts at this time with these notes sounding; the first beat is the one holding it. */
    void start (double bar, const NoteSet& soundingNow, const NoteSet& ringingNow = {});

    /** The bar's number of beats, from its meter; a bar without one takes the last one given. */
    void setBeatsInBar (int barNumber, int beats);

    /** Moves the time on to bar, completing every beat that ends by then; then sets what sounds
        from there on. A note that joins the set is an onset. */
    void advance (double bar);
    void setSounding (double bar, const NoteSet& soundingNow, const NoteSet& ringingNow = {});

    /** Completes the beat in progress at this time, if the time lies inside it, as if what
        sounded in it had gone on to its end, and stops. */
    void finish (double bar);

    const std::vector<BeatEvidence>& beats() const noexcept { return completed; }

    /** Hands over the beats completed since the last call, or since the start: beats() then
        holds only those completed after it. A long take keeps no list of all its beats. */
    void takeBeats (std::vector<BeatEvidence>& into)
    {
        into.clear();
        std::swap (into, completed);
    }
    bool isStarted() const noexcept { return started; }
    double startOfFirstBeat() const noexcept { return firstBeatStart; }

    /** The beat holding this time: its start and end. */
    std::pair<double, double> beatAround (double bar) const;

private:
    int beatsIn (int barNumber) const;
    void integrateTo (double bar);
    void closeBeat (double scale);
    void openBeatAt (double beatStart);
    void onsets (const NoteSet& struck);
    void followBass (const NoteSet& struck);
    void followTune (const NoteSet& struck);
    void markChordal (const NoteSet& heardNotes) noexcept;
    void strikeInBeat (const NoteSet& struck, float onsetWeight);
    bool judging (int note) const noexcept;
    NoteSet heard() const { return sounding & ~(faded & ringing); }

    static constexpr double innerVoiceBeats = 2.0, figureStepBeats = 0.75;

    std::map<int, int> beatsPerBar;
    std::vector<BeatEvidence> completed;
    NoteSet sounding, ringing;
    NoteSet melody, faded; // the notes struck as a tune's, and those of them a newer one has taken over
    NoteSet passing;       // the tune's notes struck a step from the one before
    PitchClassSet chordalInBeat = 0;
    int lastTune = -1, candidate = -1;             // the last tune note; a top note not yet judged
    static constexpr double togetherBeats = 0.125; // notes struck this close are struck together
    double lastTuneAt = 0.0;
    int tuneBefore = -1; // the tune note before the last, while the last may yet be a chord's
    double tuneBeforeAt = 0.0;
    std::array<double, 128> struckAt {};
    Evidence inBeat;
    std::array<float, 12> lineInBeat {};
    int lowestInBeat = -1;               // of the notes struck in the beat
    int bassNote = -1, innerLowest = -1; // the bass line's note; the lowest when it is not the bass
    int lastLowest = -1;                 // the last note struck as the lowest, and whether it was a voice above
    double lastLowestOnset = 0.0;
    bool lastLowestVoice = false; // whether it was a voice of the chord
    double bassOnset = 0.0;
    std::array<float, 128> lowestFor {}; // beats each note was the lowest, in this beat
    NoteSet early;                       // a bass struck a moment before the next beat: that beat's
    double now = 0.0, beatStart = 0.0, beatEnd = 0.0, firstBeatStart = 0.0;
    bool started = false;
};

struct ChartEntry
{
    double bar = 1.0;
    Chord chord;
};

/** The chord chart of a run of beats, built as the beats come: boundaries and names are chosen
    together (the best sum over segments of their length times how well one chord fits them, less
    a cost for each change, lower on a bar line and the middle of a bar than on other beats).
    Segments further back than a few bars are settled and never change again, so a long take
    costs the same per beat at its end as at its start. */
class ChartBuilder
{
public:
    void addBeat (const BeatEvidence& beat);

    /** Settles everything: the take is over. */
    void finish();

    /** The entries settled so far, in order; equal neighbours are merged. */
    const std::vector<ChartEntry>& settled() const noexcept { return settledEntries; }

    /** Where the entries that may still change begin, and those entries. */
    double unsettledFrom() const noexcept;
    std::vector<ChartEntry> unsettled() const;

    static constexpr int longestSegment = 8; // beats
    static constexpr int settleLag = 16;     // beats behind the last one

private:
    struct Step
    {
        double best = 0.0;
        int from = 0;
        std::optional<Chord> chord;
    };

    void solve (size_t end);
    bool dropApproachNote (size_t beat);
    std::optional<Chord> writtenChord (size_t from, size_t to, const Chord& fit) const;
    double missingInBars (size_t from, size_t to, const Chord& chord) const;
    std::vector<std::pair<size_t, std::optional<Chord>>> path() const; // (segment start, chord), in order
    void settleUpTo (size_t boundary);

    // Beat i of the take is beats[i - dropped], and steps[j - dropped] the best chart of beats
    // [base, j): those before base are dropped once settled.
    size_t count() const noexcept { return dropped + beats.size(); }
    BeatEvidence& at (size_t i) noexcept { return beats[i - dropped]; }
    const BeatEvidence& at (size_t i) const noexcept { return beats[i - dropped]; }
    Step& stepAt (size_t j) noexcept { return steps[j - dropped]; }
    const Step& stepAt (size_t j) const noexcept { return steps[j - dropped]; }

    std::vector<BeatEvidence> beats;
    std::vector<Step> steps { Step {} };
    size_t base = 0, dropped = 0;
    double lastEnd = 0.0;
    std::vector<ChartEntry> settledEntries;
    std::optional<Chord> lastSettled;
};

/** The chart of a whole run of beats at once. */
std::vector<ChartEntry> chartFromBeats (const std::vector<BeatEvidence>& beats);

/** The note view's name of what sounds now: the evidence of about the last beat, decaying, so a
    broken chord is named while it plays; a new name shows once it has been the best for a few
    frames, so the name does not flicker between readings. */
class LiveChord
{
public:
    /** One frame: the seconds since the last, a beat's length in seconds, what sounds, the keys
        struck since the last frame, and whether everything was silenced (all notes off) since. */
    void tick (double seconds, double beatSeconds, const NoteSet& soundingNow, const NoteSet& ringingNow, const NoteSet& struck, bool silenced);

    const std::optional<Chord>& shown() const noexcept { return current; }

    static constexpr int framesToChange = 3;

private:
    Evidence evidence;
    std::optional<Chord> current, candidate;
    int candidateFrames = 0;
};

} // namespace harmony
