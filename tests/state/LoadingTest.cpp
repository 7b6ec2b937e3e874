/*
 * Feeds hand-built state blobs to a processor and checks which colour mode and chords it holds
 * afterwards. In the table-driven tests, document() and its helpers build the XML text, blobOf()
 * or blobWithLength() frames it, and runCases() loads it over distinctiveState(). A blob that is
 * refused must therefore leave that earlier state untouched, while one that is accepted must
 * replace it. The last test runs its own loop, because SavedFields does not carry the Learn and
 * chord-name switches it checks.
 */
#include "StateTestHelpers.h"

#include <limits>
#include <optional>

namespace
{
std::string document (const std::string& rootAttributes, const std::string& children, const std::string& rootTag = "KeyprismState")
{
    // The attributes are joined straight onto the tag name, so a non-empty rootAttributes must
    // begin with its own space, as in " colourMode=\"7\"".
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + rootTag + rootAttributes + ">" + children + "</" + rootTag + ">";
}

std::string chords (const std::string& inner) { return "<Chords>" + inner + "</Chords>"; }

// Both values go in unescaped, so a case can hand the parser an entity or a raw line break exactly
// as typed. A double quote in either would end the attribute early; the case that needs one writes
// its element out by hand.
std::string chord (const std::string& bar, const std::string& symbol)
{
    return "<Chord bar=\"" + bar + "\" symbol=\"" + symbol + "\"/>";
}

struct LoadCase
{
    const char* name;
    Blob blob;
    std::optional<SavedFields> expected; // nothing: the state must stay as it was
};

// An empty expected value stands for a refused blob and is compared with distinctiveState(). That
// is different from an expected SavedFields { 2, {} }, where the load succeeds and clears the
// chords.
void runCases (const std::vector<LoadCase>& cases)
{
    for (const auto& c : cases)
        EXPECT_EQ (afterLoading (c.blob), c.expected.value_or (distinctiveState())) << c.name;
}

// Differs from both chords of distinctiveState(), so finding D at bar 2 as the sole entry proves
// that the load took place, even where the expected mode equals the earlier mode 1.
const std::string oneChord = chords (chord ("2.0", "D"));
} // namespace

// The number is read from the front and the rest is ignored: "2.9" gives 2, "3rd" gives 3, and
// "blue" has no digits and gives 0. The result is then held within 0 to 3, so 7 becomes 3 and -1
// becomes 0. A missing attribute, or one spelled in another case, also gives 0. No case expects 1,
// the mode held before loading, so a mode left unchanged would show.
TEST (StateLoading, ColourModeIsReadAsAnIntegerAndClamped)
{
    runCases ({
        { "mode 7", blobOf (document (" colourMode=\"7\"", oneChord)), SavedFields { 3, { { 2.0, "D" } } } },
        { "mode 3", blobOf (document (" colourMode=\"3\"", oneChord)), SavedFields { 3, { { 2.0, "D" } } } },
        { "mode -1", blobOf (document (" colourMode=\"-1\"", oneChord)), SavedFields { 0, { { 2.0, "D" } } } },
        { "mode 2.9", blobOf (document (" colourMode=\"2.9\"", oneChord)), SavedFields { 2, { { 2.0, "D" } } } },
        { "mode text", blobOf (document (" colourMode=\"blue\"", oneChord)), SavedFields { 0, { { 2.0, "D" } } } },
        { "mode missing", blobOf (document ("", oneChord)), SavedFields { 0, { { 2.0, "D" } } } },
        { "mode with blanks and a sign", blobOf (document (" colourMode=\"  +2\"", oneChord)), SavedFields { 2, { { 2.0, "D" } } } },
        { "mode 3 then letters", blobOf (document (" colourMode=\"3rd\"", oneChord)), SavedFields { 3, { { 2.0, "D" } } } },
        { "mode in another case", blobOf (document (" colourmode=\"2\"", oneChord)), SavedFields { 0, { { 2.0, "D" } } } },
    });
}

// The root may have any name, and the chord list is found whatever the case of its tag. Just the
// first such list counts, and its direct children are entries whatever their tag, so Foo at bar 2
// loads and is sorted behind C at bar 1. Without a list the load still succeeds and empties the
// chords. The ISO-8859-1 case expects one character from two bytes: the text is read as UTF-8
// despite its declaration.
TEST (StateLoading, DocumentShapeRules)
{
    runCases ({
        { "another root tag", blobOf (document (" colourMode=\"1\"", oneChord, "SomethingElse")), SavedFields { 1, { { 2.0, "D" } } } },
        { "no declaration", blobOf ("<KeyprismState colourMode=\"1\">" + oneChord + "</KeyprismState>"), SavedFields { 1, { { 2.0, "D" } } } },
        { "lower-case chords", blobOf (document (" colourMode=\"1\"", "<chords>" + chord ("2.0", "D") + "</chords>")), SavedFields { 1, { { 2.0, "D" } } } },
        { "upper-case chords", blobOf (document (" colourMode=\"1\"", "<CHORDS>" + chord ("2.0", "D") + "</CHORDS>")), SavedFields { 1, { { 2.0, "D" } } } },
        { "chords after another child", blobOf (document (" colourMode=\"1\"", "<Other symbol=\"Z\"/>" + oneChord)), SavedFields { 1, { { 2.0, "D" } } } },
        { "second chords ignored", blobOf (document (" colourMode=\"1\"", chords (chord ("3.0", "A")) + chords (chord ("1.0", "B")))), SavedFields { 1, { { 3.0, "A" } } } },
        { "no chords element", blobOf (document (" colourMode=\"2\"", "<Other/>")), SavedFields { 2, {} } },
        { "empty root", blobOf ("<KeyprismState colourMode=\"2\"/>"), SavedFields { 2, {} } },
        { "empty chords element", blobOf (document (" colourMode=\"2\"", "<Chords/>")), SavedFields { 2, {} } },
        { "other child tags load", blobOf (document ("", chords ("<Foo bar=\"2.0\" symbol=\"E\"/>" + chord ("1.0", "C")))), SavedFields { 0, { { 1.0, "C" }, { 2.0, "E" } } } },
        { "text between chords", blobOf (document ("", chords ("text" + chord ("1.0", "C") + "<![CDATA[x]]>"))), SavedFields { 0, { { 1.0, "C" } } } },
        { "grandchildren ignored", blobOf (document ("", chords ("<Chord bar=\"1.0\" symbol=\"A\">" + chord ("2.0", "B") + "</Chord>"))), SavedFields { 0, { { 1.0, "A" } } } },
        { "a comment and white space after the root", blobOf (document (" colourMode=\"1\"", oneChord) + " <!-- end -->\n"), SavedFields { 1, { { 2.0, "D" } } } },
        { "another encoding declared", blobOf ("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><K colourMode=\"1\"><Chords><Chord symbol=\"\xc3\xa9\"/></Chords></K>"), SavedFields { 1, { { 1.0, juce::String::fromUTF8 ("\xc3\xa9") } } } },
        { "comment before the root", blobOf ("<!-- saved --><KeyprismState colourMode=\"1\"/>"), SavedFields { 1, {} } },
    });
}

// Well-formed documents that JUCE's parser refused or never finished reading load as any other.
TEST (StateLoading, WellFormedDocumentsJuceCouldNotReadLoad)
{
    // Each unusual piece stands ahead of the D chord, so the expected result also shows that
    // parsing carried on past it and made no entry from it.
    runCases ({
        { "a byte-order mark first", blobOf ("\xef\xbb\xbf" + document (" colourMode=\"1\"", oneChord)), SavedFields { 1, { { 2.0, "D" } } } },
        { "a tag name beyond ASCII", blobOf (document (" colourMode=\"1\"", "<Akkord\xc3\xa9/>" + oneChord)), SavedFields { 1, { { 2.0, "D" } } } },
        { "a processing instruction among the chords", blobOf (document (" colourMode=\"1\"", chords ("<?note x?>text" + chord ("2.0", "D")))), SavedFields { 1, { { 2.0, "D" } } } },
    });
}

TEST (StateLoading, ChordEntriesRules)
{
    // Symbols must arrive unaltered. XML's usual attribute rules would turn a typed tab or line
    // break into spaces, and XML 1.0 forbids references such as &#1;, yet the loader is expected
    // to keep the former and accept the latter.
    runCases ({
        { "symbol missing", blobOf (document ("", chords ("<Chord bar=\"2.0\"/>" + chord ("1.0", "C")))), SavedFields { 0, { { 1.0, "C" } } } },
        { "symbol empty", blobOf (document ("", chords (chord ("2.0", "") + chord ("1.0", "C")))), SavedFields { 0, { { 1.0, "C" } } } },
        { "symbol a single space", blobOf (document ("", chords (chord ("2.0", " ")))), SavedFields { 0, { { 2.0, " " } } } },
        { "symbol as an entity", blobOf (document ("", chords (chord ("2.0", "&#x266F;&amp;")))), SavedFields { 0, { { 2.0, juce::String::fromUTF8 ("\xe2\x99\xaf&") } } } },
        { "symbol with a tab and a line break as typed", blobOf (document ("", chords (chord ("2.0", "a\tb\r\nc")))), SavedFields { 0, { { 2.0, "a\tb\r\nc" } } } },
        { "symbol with references to controls", blobOf (document ("", chords (chord ("2.0", "G&#1;&#x1F;")))), SavedFields { 0, { { 2.0, juce::String::fromUTF8 ("G\x01\x1f") } } } },
        { "symbol with zeros in a reference", blobOf (document ("", chords (chord ("2.0", "&#0000065;&#x0042;")))), SavedFields { 0, { { 2.0, "AB" } } } },
        { "attributes in single quotes and the other order", blobOf (document ("", chords ("<Chord symbol='say \"x\"' bar = '3'/>"))), SavedFields { 0, { { 3.0, "say \"x\"" } } } },
        { "attribute names in another case ignored", blobOf (document ("", chords ("<Chord Bar=\"3\" symbol=\"C\" Symbol=\"D\"/>"))), SavedFields { 0, { { 1.0, "C" } } } },
        { "bar missing", blobOf (document ("", chords ("<Chord symbol=\"C\"/>"))), SavedFields { 0, { { 1.0, "C" } } } },
        { "bar not a number", blobOf (document ("", chords (chord ("two", "C")))), SavedFields { 0, { { 0.0, "C" } } } },
        { "bar empty", blobOf (document ("", chords (chord ("", "C")))), SavedFields { 0, { { 0.0, "C" } } } },
        { "bar with blanks and a tail", blobOf (document ("", chords (chord (" 2.5x", "C")))), SavedFields { 0, { { 2.5, "C" } } } },
        { "bar with an exponent", blobOf (document ("", chords (chord ("3e1", "C")))), SavedFields { 0, { { 30.0, "C" } } } },
        { "bar below 1 kept", blobOf (document ("", chords (chord ("-4", "C")))), SavedFields { 0, { { -4.0, "C" } } } },
        { "unsorted input", blobOf (document ("", chords (chord ("3", "G") + chord ("1", "C") + chord ("2", "F")))), SavedFields { 0, { { 1.0, "C" }, { 2.0, "F" }, { 3.0, "G" } } } },
        { "duplicates kept", blobOf (document ("", chords (chord ("2", "F") + chord ("2", "F")))), SavedFields { 0, { { 2.0, "F" }, { 2.0, "F" } } } },
        { "non-finite bars dropped", blobOf (document ("", chords (chord ("nan", "N") + chord ("3", "G") + chord ("inf", "I") + chord ("-inf", "J") + chord ("1e999", "K") + chord ("-NaN", "L") + chord ("1", "C")))), SavedFields { 0, { { 1.0, "C" }, { 3.0, "G" } } } },
        { "only non-finite bars", blobOf (document (" colourMode=\"2\"", chords (chord ("INF", "I")))), SavedFields { 2, {} } },
    });
}

// A blob is four magic bytes, a four-byte little-endian length, the text and normally a closing 0.
// A length of zero or below is refused, but one beyond the data falls back on the bytes that are
// there, so 100000 still loads. The closing 0 is optional, whereas a 0 in the middle of the text
// makes the load fail.
TEST (StateLoading, BlobFramingRules)
{
    const auto text = document (" colourMode=\"2\"", oneChord);
    const SavedFields loaded { 2, { { 2.0, "D" } } };
    // A complete document by itself. Its case appends an unclosed <Chords> but gives the length of
    // this part alone, so loading succeeds only if the reader stops where the length field says.
    const auto cut = std::string ("<KeyprismState colourMode=\"3\"/>");

    runCases ({
        { "as written", blobOf (text), loaded },
        { "8 bytes with valid magic", blobWithLength ("", 5, false), std::nullopt },
        { "8 bytes with length 0", blobWithLength ("", 0, false), std::nullopt },
        { "length field 0", blobWithLength (text, 0), std::nullopt },
        { "length field -1", blobWithLength (text, -1), std::nullopt },
        { "length field INT_MIN", blobWithLength (text, std::numeric_limits<std::int32_t>::min()), std::nullopt },
        { "wrong magic", [&]
          { auto b = blobOf (text); b[3] = 0x22; return b; }(),
          std::nullopt },
        { "length field larger than the data", blobWithLength (text, 100000), loaded },
        { "length field 0x7fffffff", blobWithLength (text, std::numeric_limits<std::int32_t>::max()), loaded },
        { "no trailing 0", blobWithLength (text, (std::int64_t) text.size(), false), loaded },
        { "length field shorter than the text", blobWithLength (cut + "<Chords>", (std::int64_t) cut.size()), SavedFields { 3, {} } },
        { "a 0 inside the text", [&]
          { auto t = text; t[t.find ("<Chords>")] = '\0'; return blobOf (t); }(),
          std::nullopt },
        { "9 bytes", blobWithLength ("<", 1, false), std::nullopt },
        { "only white space", blobOf ("   "), std::nullopt },
    });
}

// Both are written only when on, as "1"; any other value, as a hand-edited or foreign state may
// hold, leaves them off, and a loaded state sets them whatever they were before.
TEST (StateLoading, LearnAndChordNamesAreOnOnlyWhenOne)
{
    struct Case
    {
        const char* name;
        // Appended directly after colourMode="1", hence the leading space in each non-empty text.
        std::string rootAttributes;
        bool learn, showChordNames;
    };

    // The two rows that set one attribute alone show that neither switch follows the other.
    const Case cases[] {
        { "both 1", " learn=\"1\" showChordNames=\"1\"", true, true },
        { "learn 1 alone", " learn=\"1\"", true, false },
        { "names 1 alone", " showChordNames=\"1\"", false, true },
        { "both 0", " learn=\"0\" showChordNames=\"0\"", false, false },
        { "both empty", " learn=\"\" showChordNames=\"\"", false, false },
        { "both true", " learn=\"true\" showChordNames=\"true\"", false, false },
        { "both 2", " learn=\"2\" showChordNames=\"2\"", false, false },
        { "neither", "", false, false },
    };

    for (const auto& c : cases)
    {
        // Starting from on proves that a missing or different value switches off; starting from
        // off proves that "1" switches on.
        for (const auto before : { false, true })
        {
            KeyprismProcessor processor;
            processor.learner->setEnabled (before);
            processor.showChordNames.store (before);
            loadState (processor, blobOf (document (" colourMode=\"1\"" + c.rootAttributes, oneChord)));

            EXPECT_EQ (processor.learner->isEnabled(), c.learn) << c.name << ", Learn " << (before ? "on" : "off") << " before";
            EXPECT_EQ (processor.showChordNames.load(), c.showChordNames) << c.name << ", names " << (before ? "on" : "off") << " before";
            // Guards the rows that expect both switches off: with them off beforehand, a refused
            // document would pass the two checks above, but it could not bring in the D chord.
            EXPECT_EQ (SavedFields::of (processor), (SavedFields { 1, { { 2.0, "D" } } })) << c.name;
        }
    }
}
