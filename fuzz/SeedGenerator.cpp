// Writes the seed corpora: blobs saved by the processor, and MIDI inputs in the layout of
// MidiFuzzInput.h. Run it once after changing either format and commit the files.
// Usage: keyprism_fuzz_seeds <corpus directory>

#include "MidiFuzzInput.h"

#include "processor/KeyprismProcessor.h"

#include <cstdio>
#include <initializer_list>
#include <vector>

namespace
{
using Bytes = std::vector<unsigned char>;

// Replaces an existing seed of the same name. A failed write is reported on stderr and the run
// goes on to the next seed.
void write (const juce::File& folder, const juce::String& name, const void* data, size_t size)
{
    folder.createDirectory();
    const auto file = folder.getChildFile (name);

    if (! file.replaceWithData (data, size))
        std::fprintf (stderr, "could not write %s\n", file.getFullPathName().toRawUTF8());
}

// Goes through addChord and getStateInformation, so the seed has whatever shape the processor
// saves. Symbols need fromUTF8 because juce::String's plain char constructor expects ASCII.
void writeState (const juce::File& folder, const juce::String& name, int colourMode,
                 std::initializer_list<std::pair<double, const char*>> chords)
{
    KeyprismProcessor processor;
    processor.colourMode = colourMode;

    for (const auto& [bar, symbol] : chords)
        processor.addChord (bar, juce::String::fromUTF8 (symbol));

    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    write (folder, name, blob.getData(), blob.getSize());
}

// Wraps hand-written XML in JUCE's binary form without going through a processor, so a seed can
// choose its own spellings and shape. The text must be well-formed, as the parse result is
// dereferenced at once.
void writeStateText (const juce::File& folder, const juce::String& name, const juce::String& text)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (text), blob);
    write (folder, name, blob.getData(), blob.getSize());
}

// Appends bytes in call order and counts nothing: each event count is written by hand and must
// match the events after it, or the reader takes event bytes for the next block's head.
struct MidiWriter
{
    // The braces make a vector holding the one fill byte; parentheses would ask for that many
    // zeros.
    explicit MidiWriter (unsigned char fill = 0)
        : bytes { fill }
    {
    }

    Bytes bytes;

    MidiWriter& block (unsigned char head) { return add ({ head }); }
    MidiWriter& add (std::initializer_list<unsigned char> values)
    {
        bytes.insert (bytes.end(), values);
        return *this;
    }
};
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <corpus directory>\n", argv[0]);
        return 2;
    }

    const juce::File root (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const auto state = root.getChildFile ("keyprism_fuzz_state");
    const auto midi = root.getChildFile ("keyprism_fuzz_midi");

    writeState (state, "empty.blob", 0, {});
    writeState (state, "two-chords.blob", 2, { { 1.0, "C" }, { 2.5, "G7" } });
    writeState (state, "escaped-symbols.blob", 3, { { 1.0, "<&\"'>" }, { 1.0, " " }, { 1.0e6, "\xe5\x92\x8c\xf0\x9f\x8e\xb9" }, { 1.0000001, "F#m7b5" } });
    writeState (state, "song.blob", 1, { { 1, "C" }, { 2, "Am" }, { 3, "F" }, { 4, "G7" }, { 5, "Cmaj7" }, { 5.5, "E7" }, { 6, "Am7" }, { 7, "Dm7" }, { 7.5, "G7" }, { 9, "C" } });
    writeStateText (state, "awkward-values.blob",
                    "<KeyprismState colourMode=\" +2\"><Chords><Chord bar=\"0.00006999999999999999\" symbol=\"G7\"/>"
                    "<Chord bar=\" -0\" symbol=\"&#1;&#xFFFE;\"/><Chord bar=\"7x\" symbol=\"a&#9;b\"/><Chord bar=\"1e2\" symbol=\"&#xD834;\"/></Chords></KeyprismState>");
    writeStateText (state, "loose-shape.blob",
                    "<Other colourMode=\" +2.9\"><Junk/><chords><Foo bar=\"x\" symbol=\"D\"/><Chord symbol=\"E\"/>"
                    "<Chord bar=\"nan\" symbol=\"N\"/><Chord bar=\"3\" symbol=\"\"/></chords><Chords/></Other>");

    using namespace midifuzz;
    // These repeat the head bits and value kinds that readPlayHead and ppqFromKind decode, and
    // have to change with them.
    constexpr unsigned char position = 2, hasPpq = 4, hasTimeSignature = 8, hasTempo = 16;
    constexpr unsigned char ppqNaN = 0, ppqInfinite = 1, ppqQuarters = 6;

    // A chord held and released in 4/4, then notes cleared by a controller on another channel.
    MidiWriter playing;
    // The first block reads 30 / 4 = 7.5 quarters in 4/4, so bar 2.875. The last reads 16 quarters
    // in 3/4 and a tempo of 0x01e0 / 4 = 120; its type byte 0x5b has 5 as channel bits and bit 3
    // set, which selects CC 123.
    playing.block (position | hasPpq | hasTimeSignature).add ({ ppqQuarters, 30, 0, 4, 4, 3 }).add ({ noteOn, 60, 100, 0, noteOn, 64, 90, 1, noteOn, 67, 80, 2 }).block (position | hasPpq).add ({ ppqQuarters, 40, 0, 2 }).add ({ noteOff, 64, 0, 0, noteOn | 0x40, 72, 0, 1 }).block (position | hasPpq | hasTimeSignature | hasTempo).add ({ ppqQuarters, 64, 0, 3, 4, ppqQuarters, 0xe0, 1, 1 }).add ({ clearingController | 0x58, 0, 5 });
    write (midi, "playing.bin", playing.bytes.data(), playing.bytes.size());

    // Play-head values no host should send, with notes in between.
    MidiWriter hostile;
    hostile.block (position | hasPpq | hasTimeSignature).add ({ ppqNaN, 4, 4, 1, noteOn, 50, 1, 0 }).block (position | hasPpq | hasTimeSignature).add ({ ppqInfinite, 0, 4, 1, noteOn, 51, 127, 0 }).block (position | hasPpq | hasTimeSignature).add ({ ppqQuarters, 8, 0, 0xfd, 0, 1, noteOff, 50, 64, 0 }).block (position | hasPpq | hasTimeSignature).add ({ ppqQuarters, 8, 0, 0x7f, 0, 0, 0, 0x80, 4, 0 }).block (position | hasTimeSignature | hasTempo).add ({ 3, 4, ppqNaN, 0 }).block (1).add ({ 0 }).block (0).add ({ 1, noteOff, 51, 0, 0 });
    write (midi, "hostile-transport.bin", hostile.bytes.data(), hostile.bytes.size());

    // Bytes that are not note messages: data bytes of 128 and more, short and running-status
    // fragments, sysex with and without its end, and a long raw event.
    MidiWriter odd;
    // rawShort | 0x08 has a length of 1 + 1 % 3 = 2, a note-on cut off before its velocity. The
    // rawLong length of 5 takes six bytes, up to 0x2f, and the final 0 is the sample position.
    odd.block (0).add ({ 9 }).add ({ noteOn, 200, 100, 0, noteOn, 60, 200, 0, noteOff, 0xff, 0, 0 }).add ({ rawShort | 0x08, 0x90, 60, 0, runningStatus | 0x08, 62, 100, 0, runningStatus, 64, 0 }).add ({ sysex | 0x08, 4, 0x7e, 0x7f, 0x09, 0x01, 0, sysex, 2, 0x90, 0x40, 0 }).add ({ rawLong, 5, 0x90, 61, 100, 0xf7, 0xff, 0x2f, 0 });
    write (midi, "odd-bytes.bin", odd.bytes.data(), odd.bytes.size());

    // A fading list that starts nearly full, then presses and clears that run it past its cap.
    MidiWriter flood (250);

    // The fill of 250 gives 2000 records, 48 short of the cap, while the four rounds press 120
    // notes.
    for (int round = 0; round < 4; ++round)
    {
        // Thirty presses and one clear. The presses count 30 messages, under the limit of 32, so
        // the clear is still read; after 32 presses it would not be.
        flood.block (0).add ({ 31 });

        for (unsigned char note = 0; note < 30; ++note)
            flood.add ({ (unsigned char) (noteOn | (note % 16) << 4), (unsigned char) (note + round), (unsigned char) (1 + note), note });

        // MidiBuffer orders events by sample position, so this clear at 0 lands behind the press
        // at 0 and ahead of those at 1 to 29, which leaves them for the next round's clear. Bit 3
        // alternates CC 120 and 123.
        flood.add ({ (unsigned char) (everyChannel | (round % 2 == 0 ? 0 : 8)), 0 });
    }

    write (midi, "flood.bin", flood.bytes.data(), flood.bytes.size());
    return 0;
}
