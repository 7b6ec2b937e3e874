// Writes the demo song and its chord list: a MIDI file and a state blob exactly as the plug-in
// saves it, so that the renderer, the live host and the tests all show the same piece.
//
// Usage: keyprism-make-demo <out.mid> <out.state>

#include "processor/KeyprismProcessor.h"

#include <iostream>

namespace
{
constexpr int ticksPerQuarter = 480;

/** The song is written in quarter notes; the file stores ticks. */
constexpr double ticks (double quarters) { return quarters * ticksPerQuarter; }

struct Song
{
    juce::MidiMessageSequence conductor, chords, melody;

    static void note (juce::MidiMessageSequence& track, int note, int velocity, double start, double length)
    {
        track.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), ticks (start));
        track.addEvent (juce::MidiMessage::noteOff (1, note), ticks (start + length));
    }

    void chord (std::initializer_list<int> notes, int velocity, double start, double length)
    {
        for (const auto n : notes)
            note (chords, n, velocity, start, length);
    }
};

struct ChordMark
{
    double bar;
    const char* symbol;
};

/** The bar a DAW's ruler shows for a quarter-note position of this song: four bars of 4/4, then
    3/4 from quarter 16 (bar 5). */
double rulerBar (double quarters) { return quarters < 16.0 ? quarters / 4.0 + 1.0 : (quarters - 16.0) / 3.0 + 5.0; }

bool writeFile (const juce::File& file, const void* data, size_t size)
{
    if (! file.getParentDirectory().createDirectory())
        return false;

    juce::TemporaryFile temporary (file);

    {
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk() || ! out.write (data, size))
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: keyprism-make-demo <out.mid> <out.state>\n";
        return 2;
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto midiFile = cwd.getChildFile (argv[1]);
    const auto stateFile = cwd.getChildFile (argv[2]);

    Song song;

    // Four bars of 4/4 at 96 bpm, then 3/4 at 108 bpm: four waltz bars and a sustained chord.
    song.conductor.addEvent (juce::MidiMessage::tempoMetaEvent (625000), 0.0);
    song.conductor.addEvent (juce::MidiMessage::timeSignatureMetaEvent (4, 4), 0.0);
    song.conductor.addEvent (juce::MidiMessage::tempoMetaEvent (555556), ticks (16.0));
    song.conductor.addEvent (juce::MidiMessage::timeSignatureMetaEvent (3, 4), ticks (16.0));

    // The lowest key opens the song and the highest one (below) ends it, so the picture spans
    // the whole keyboard.
    Song::note (song.melody, 21, 90, 0.0, 1.0);

    // C, Am, F, G: whole-bar triads under a melody of eighths that swells from ppp to fff.
    const int triads[4][4] = { { 48, 52, 55, 60 }, { 45, 52, 57, 60 }, { 41, 53, 57, 60 }, { 43, 50, 55, 59 } };
    const int tune[32] = { 72, 76, 79, 76, 72, 74, 76, 79, 81, 76, 72, 76, 81, 84, 81, 76,
                           77, 81, 84, 81, 77, 76, 74, 72, 74, 79, 83, 86, 83, 79, 77, 74 };

    for (int bar = 0; bar < 4; ++bar)
    {
        const auto& t = triads[bar];
        song.chord ({ t[0], t[1], t[2], t[3] }, 72, bar * 4.0, 3.9);
    }

    for (int i = 0; i < 32; ++i)
        Song::note (song.melody, tune[i], 20 + (107 * i) / 31, i * 0.5, 0.45);

    // Dm7 and G7 in 3/4, two bars each: bass on the downbeat, the chord on beats two and three.
    const double waltz = 16.0;
    const int waltzChords[2][4] = { { 38, 53, 57, 60 }, { 43, 53, 59, 62 } };
    const int waltzTune[2][6] = { { 77, 76, 74, 72, 74, 77 }, { 79, 77, 74, 71, 74, 79 } };

    for (int bar = 0; bar < 4; ++bar)
    {
        const auto& c = waltzChords[bar / 2];
        const auto& m = waltzTune[bar / 2];
        const auto downbeat = waltz + bar * 3.0;
        const auto half = (bar % 2) * 3;

        Song::note (song.chords, c[0], 100, downbeat, 2.9);
        song.chord ({ c[1], c[2], c[3] }, 64, downbeat + 1.0, 0.9);
        song.chord ({ c[1], c[2], c[3] }, 52, downbeat + 2.0, 0.9);
        Song::note (song.melody, m[half], 96, downbeat, 1.5);
        Song::note (song.melody, m[half + 1], 80, downbeat + 1.5, 0.5);
        Song::note (song.melody, m[half + 2], 70, downbeat + 2.0, 0.9);
    }

    // Cmaj9, held for two bars of 3/4 while the top key rings out.
    const double ending = waltz + 12.0;
    song.chord ({ 36, 48, 55, 59, 64, 74 }, 110, ending, 6.0);
    Song::note (song.melody, 108, 90, ending + 3.0, 2.0);

    song.conductor.updateMatchedPairs();
    song.chords.updateMatchedPairs();
    song.melody.updateMatchedPairs();

    juce::MidiFile file;
    file.setTicksPerQuarterNote (ticksPerQuarter);
    file.addTrack (song.conductor);
    file.addTrack (song.chords);
    file.addTrack (song.melody);

    juce::MemoryOutputStream midiBytes;

    if (! file.writeTo (midiBytes, 1) || ! writeFile (midiFile, midiBytes.getData(), midiBytes.getDataSize()))
    {
        std::cerr << "keyprism-make-demo: cannot write " << midiFile.getFullPathName() << "\n";
        return 1;
    }

    const ChordMark marks[] = { { rulerBar (0.0), "C" },
                                { rulerBar (4.0), "Am" },
                                { rulerBar (8.0), "F" },
                                { rulerBar (12.0), "G" },
                                { rulerBar (waltz), "Dm7" },
                                { rulerBar (waltz + 6.0), "G7" },
                                { rulerBar (ending), "Cmaj9" } };

    KeyprismProcessor processor;
    processor.colourMode.store (1); // Purple Neon, so a restored state is told apart from a fresh one

    for (const auto& mark : marks)
        processor.addChord (mark.bar, mark.symbol);

    juce::MemoryBlock state;
    processor.getStateInformation (state);

    if (! writeFile (stateFile, state.getData(), state.getSize()))
    {
        std::cerr << "keyprism-make-demo: cannot write " << stateFile.getFullPathName() << "\n";
        return 1;
    }

    return 0;
}
