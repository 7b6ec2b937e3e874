#include "StateTestHelpers.h"

#include <limits>

namespace
{
const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

void expectFraming (const Blob& blob, const std::string& context)
{
    // Guards the indexing below. ASSERT leaves just this function, so the calling test still goes
    // on to its own checks.
    ASSERT_GT (blob.size(), 9u) << context;
    EXPECT_EQ (blob[0], 0x56) << context;
    EXPECT_EQ (blob[1], 0x43) << context;
    EXPECT_EQ (blob[2], 0x32) << context;
    EXPECT_EQ (blob[3], 0x21) << context;
    // The 9 bytes outside the count are the four checked above, the length field itself and the
    // trailing 0: a 100-byte blob stores 91.
    EXPECT_EQ (readLittleEndian32 (blob, 4), blob.size() - 9) << context;
    EXPECT_EQ (blob.back(), 0) << context;
}
} // namespace

TEST (SavedBlob, TwoChordsInModeTwoHaveTheExactBytes)
{
    KeyprismProcessor processor;
    processor.colourMode = 2;
    // Added out of order on purpose: the expected text has bar 1.0 first, so the list is saved in
    // bar order.
    processor.addChord (2.5, "G7");
    processor.addChord (1.0, "C");

    const auto blob = saveState (processor);

    expectFraming (blob, "[1 C, 2.5 G7]");
    EXPECT_EQ (xmlTextOf (blob),
               declaration + "<KeyprismState colourMode=\"2\"><Chords><Chord bar=\"1.0\" symbol=\"C\"/>"
                             "<Chord bar=\"2.5\" symbol=\"G7\"/></Chords></KeyprismState>");
}

TEST (SavedBlob, AnEmptyListStillWritesAnEmptyChordsElement)
{
    KeyprismProcessor processor;

    const auto blob = saveState (processor);

    expectFraming (blob, "empty list");
    EXPECT_EQ (xmlTextOf (blob), declaration + "<KeyprismState colourMode=\"0\"><Chords/></KeyprismState>");
}

TEST (SavedBlob, BarsAreWrittenAsDoublesAndModesAsIntegers)
{
    struct Case
    {
        double bar;
        const char* text;
    };

    const Case cases[] = { { 3.0, "3.0" }, { 2.5, "2.5" }, { 1.0000001, "1.0000001" }, { 1.0e6, "1.0e6" }, { 0.5, "0.5" }, { -2.0, "-2.0" } };

    for (int mode = 0; mode < 4; ++mode)
    {
        for (const auto& c : cases)
        {
            KeyprismProcessor processor;
            processor.colourMode = mode;
            processor.addChord (c.bar, "Am");

            const auto blob = saveState (processor);

            expectFraming (blob, c.text);
            EXPECT_EQ (xmlTextOf (blob), declaration + "<KeyprismState colourMode=\"" + std::to_string (mode) + "\"><Chords><Chord bar=\"" + c.text + "\" symbol=\"Am\"/></Chords></KeyprismState>")
                << "bar " << c.text << ", mode " << mode;
        }
    }
}

TEST (SavedBlob, SymbolsAreEscapedOnOneLineOfAsciiText)
{
    KeyprismProcessor processor;
    // The last two characters take two and four bytes in UTF-8, yet each must come out as one
    // decimal reference: U+00E9 as 233, U+1F3B9 as 127929.
    processor.addChord (1.0, juce::String::fromUTF8 ("<a&b\"c'>\xc3\xa9\xf0\x9f\x8e\xb9\n"));

    const auto blob = saveState (processor);
    const auto text = xmlTextOf (blob);

    expectFraming (blob, "escaped symbol");
    // Non-ASCII characters and line breaks go out as character references, so nothing in the
    // text depends on how a host stores the bytes.
    EXPECT_NE (text.find ("symbol=\"&lt;a&amp;b&quot;c'&gt;&#233;&#127929;&#10;\""), std::string::npos) << text;

    for (const auto byte : text)
    {
        // Without the cast, a signed char would make bytes from 0x80 up negative, and they would
        // pass the upper check.
        EXPECT_GT ((unsigned char) byte, 0x1f) << text;
        EXPECT_LT ((unsigned char) byte, 0x80) << text;
    }
}

TEST (SavedBlob, SavingReplacesWhatTheBlockHeld)
{
    KeyprismProcessor processor;
    processor.addChord (1.0, "C");

    // Larger than the saved state, so leftover or appended bytes would show in the comparison.
    juce::MemoryBlock block (5000, true);
    processor.getStateInformation (block);
    const auto* bytes = static_cast<const std::uint8_t*> (block.getData());

    EXPECT_EQ (Blob (bytes, bytes + block.getSize()), saveState (processor));
}

// The span of the chord view is written only while it is not the default of 7 bars, so a state
// in the default stays byte for byte what it was; it reads back, and a value the menu does not
// offer reads as 7.
TEST (SavedBlob, TheChordViewSpanIsWrittenOnlyWhenItIsNotSeven)
{
    const struct
    {
        int bars;
        const char* attribute; // in the root element, after the colour mode
    } cases[] = { { 7, "" }, { 4, " chordViewBars=\"4\"" }, { 2, " chordViewBars=\"2\"" } };

    for (const auto& c : cases)
    {
        KeyprismProcessor processor;
        processor.chordViewBars = c.bars;
        const auto blob = saveState (processor);
        EXPECT_EQ (xmlTextOf (blob), declaration + "<KeyprismState colourMode=\"0\"" + c.attribute + "><Chords/></KeyprismState>") << c.bars << " bars";

        KeyprismProcessor loaded;
        loaded.chordViewBars = c.bars == 4 ? 2 : 4;
        loadState (loaded, blob);
        EXPECT_EQ (loaded.chordViewBars.load(), c.bars) << c.bars << " bars";
    }

    for (const auto* text : { "5", "40", "", "-4", "4.0", " 4", "x" })
    {
        KeyprismProcessor loaded;
        loaded.chordViewBars = 2;
        loadState (loaded, blobOf ("<KeyprismState colourMode=\"0\" chordViewBars=\"" + std::string (text) + "\"><Chords/></KeyprismState>"));
        EXPECT_EQ (loaded.chordViewBars.load(), 7) << "chordViewBars=\"" << text << "\"";
    }
}

namespace
{
juce::File goldenBlobFile (const char* name)
{
    return juce::File (KEYPRISM_SOURCE_DIR).getChildFile ("tests/state/golden").getChildFile (name);
}

/** Every root attribute on, and chords that take every path of the list's writers: out of order,
    sharing a bar, escaped, cut to the symbol limit, at the far bars, and a refused one. */
void fillEveryField (KeyprismProcessor& processor)
{
    processor.colourMode = 3;
    processor.showChordNames = true;
    processor.learner->setEnabled (true);
    processor.chordViewBars = 4;
    processor.learner->setCountsChannel10 (true);

    processor.addChord (4.0, "G7");
    processor.addChord (1.0, "C");
    processor.addChord (2.5, "F#m7b5");
    processor.addChord (2.5, "Bb/D");
    processor.addChord (1.0000001, juce::String::fromUTF8 ("<a&b\"c'>\xc3\xa9\xf0\x9f\x8e\xb9\n"));
    processor.addChord (1.0e300, "E");
    processor.addChord (-2.0, "Dm");
    processor.addChord (3.0, juce::String::repeatedString ("Cmaj7", 20));
    processor.addChord (std::numeric_limits<double>::quiet_NaN(), "A");
    processor.addChord (2.5, "Ab");
    processor.removeChord (3);
}

// A state restored from text out of order, with bars shared, sorted as a restore sorts it.
const std::string restoredText = "<KeyprismState colourMode=\"1\" learn=\"1\"><Chords>"
                                 "<Chord bar=\"9\" symbol=\"A\"/><Chord bar=\"2\" symbol=\"B\"/><Chord bar=\"2\" symbol=\"C\"/>"
                                 "<Chord bar=\"1.5\" symbol=\"D\"/><Chord bar=\"9\" symbol=\"E\"/><Chord bar=\"2\" symbol=\"F\"/>"
                                 "<Chord symbol=\"G\"/><Chord bar=\"7.25\" symbol=\"H\"/><Chord bar=\"2\" symbol=\"I\"/>"
                                 "</Chords></KeyprismState>";
} // namespace

// The bytes below were saved by the build that first kept them: any change to what a state
// writes shows here, whoever owns the list.
TEST (SavedBlob, FixedStatesSaveTheBytesKeptInTheirGoldenFiles)
{
    KeyprismProcessor everyField;
    fillEveryField (everyField);

    KeyprismProcessor restored;
    loadState (restored, blobOf (restoredText));

    const struct
    {
        const char* file;
        KeyprismProcessor& processor;
    } cases[] = { { "every-field.bin", everyField }, { "restored.bin", restored } };

    for (const auto& c : cases)
    {
        const auto golden = goldenBlobFile (c.file);
        ASSERT_TRUE (golden.existsAsFile()) << golden.getFullPathName();
        const auto saved = saveState (c.processor);
        const auto kept = blobFromFile (golden);
        ASSERT_GT (kept.size(), 9u) << c.file;

        // The text first, for a readable difference; then every byte, the framing too.
        EXPECT_EQ (xmlTextOf (saved), xmlTextOf (kept)) << c.file;
        EXPECT_TRUE (saved == kept) << c.file << ": the bytes differ";
    }
}
