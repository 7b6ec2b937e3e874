// The reader against JUCE's own parser on inputs that parser reads safely: the seed corpus,
// states our writer produces, and documents written by hand the way a user might edit one.

#include "StateTestHelpers.h"

#include <cmath>

namespace
{
/** JUCE's reading of a trusted blob, with each kept entry's bar text beside it. */
struct JuceReading
{
    // Its chords and barTexts run in parallel: entry i of one describes entry i of the other,
    // which is how a caller finds the source text of a bar.
    KeyprismProcessor::LoadedState state;
    std::vector<std::optional<std::string>> barTexts; // nothing where the attribute is missing
};

std::optional<JuceReading> readWithJuce (const Blob& blob)
{
    const auto loaded = loadWithJuceParser (blob);

    // Leaving here matters because the xml pointer below is dereferenced unchecked, relying on a
    // blob that has loaded once to parse again.
    if (! loaded.has_value())
        return std::nullopt;

    JuceReading reading { *loaded, {} };
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.data(), (int) blob.size());

    // The filter has to match what the reference load keeps, or barTexts shifts against
    // state.chords. An entry needs a symbol that is not empty and a storable bar, with 1.0
    // standing in for a missing one; its tag name plays no part. Direct children of one Chords
    // element are visited, so deeper chords add nothing.
    if (const auto* chordsElement = xml->getChildByName ("Chords"))
        for (const auto* child : chordsElement->getChildIterator())
            if (child->getStringAttribute ("symbol").isNotEmpty() && ChordList::isStorableBar (child->getDoubleAttribute ("bar", 1.0)))
                reading.barTexts.push_back (child->hasAttribute ("bar") ? std::optional (child->getStringAttribute ("bar").toStdString()) : std::nullopt);

    return reading;
}

/** Both readers agree: the same colour mode, the same symbols exactly, bars within JUCE's
    rounding (it keeps 18 digits, zeros after the point among them), and the reader's bars are
    the correctly rounded values of their texts. */
void expectSameAsJuce (const Blob& blob, const std::string& name)
{
    // The name joins each failure message below, which is how a failing random document shows its
    // own text.
    SCOPED_TRACE (name);
    const auto juceReading = readWithJuce (blob);
    const auto loaded = KeyprismProcessor::readStateBlob (blob.data(), (int) blob.size());

    // These assertions return from this function alone, so the dereferences after them are guarded
    // while a caller's loop still goes on to its next input.
    ASSERT_TRUE (juceReading.has_value()) << "JUCE's parser refuses the input, so it cannot serve as a reference";
    ASSERT_TRUE (loaded.has_value()) << xmlTextOf (blob);

    const auto& expected = juceReading->state;
    EXPECT_EQ (loaded->colourMode, expected.colourMode);
    // Equal sizes are asserted before the loop because it indexes both lists with one counter.
    // Entries are paired in document order, so a reader that sorted or merged them would fail
    // here.
    ASSERT_EQ (loaded->chords.size(), expected.chords.size()) << xmlTextOf (blob);

    for (size_t i = 0; i < expected.chords.size(); ++i)
    {
        const auto barText = juceReading->barTexts[i].value_or ("(none)");
        const auto bar = loaded->chords[i].bar;

        EXPECT_EQ (loaded->chords[i].symbol, expected.chords[i].symbol) << "entry " << i;
        // The tolerance is relative: a bar of 1000000 may differ by 1e-7, while a bar of 0 has to
        // match exactly.
        EXPECT_NEAR (bar, expected.chords[i].bar, std::abs (expected.chords[i].bar) * 1.0e-13) << "entry " << i << ", bar \"" << barText << '"';
        // The exact check uses the text and not JUCE's number, since JUCE's own rounding may be
        // slightly off. An entry without a bar attribute has to read as exactly 1.0.
        EXPECT_EQ (bar, juceReading->barTexts[i].has_value() ? exactValueOf (barText) : 1.0) << "entry " << i << ", bar \"" << barText << '"';
    }
}

// Goes through a real processor, so the blob holds what the plug-in stores and writes, after its
// own ordering and cutting of the fields.
Blob saved (const SavedFields& fields)
{
    KeyprismProcessor processor;
    fields.applyTo (processor);
    return saveState (processor);
}

juce::String randomSymbol (juce::Random& random)
{
    // These are plain characters, not XML source: the piece "&amp;" is five literal characters, so
    // the writer has to escape its ampersand for the symbol to come back unchanged.
    static const juce::String pieces[] = {
        "C", "D#", "Gb", "m7", "maj9", "sus4", "/E", "(b5)", "&", "<", ">", "\"", "'", "&amp;", "&#9837;", "&#x266D;",
        juce::String::fromUTF8 ("\xc3\xa9"), juce::String::fromUTF8 ("\xe2\x99\xad"), juce::String::fromUTF8 ("\xe5\x92\x8c"),
        juce::String::fromUTF8 ("\xf0\x9f\x8e\xb9"), " ", "\t", "\n", "\r\n", juce::String::fromUTF8 ("\x01"),
        juce::String::fromUTF8 ("\x1f"), juce::String::fromUTF8 ("\xef\xbf\xbe")
    };

    juce::String symbol;

    // One to four pieces, never none, because an entry with an empty symbol would be dropped by
    // the reading.
    for (int i = 0, n = 1 + random.nextInt (4); i < n; ++i)
        symbol << pieces[random.nextInt ((int) std::size (pieces))];

    return symbol;
}

// The four shapes are equally likely and none falls below 1.0. Sixteenths such as 1 + 37 + 8 /
// 16.0 = 38.5 are exact in binary, while most values with four decimals are not and so exercise
// the rounding.
double randomBar (juce::Random& random)
{
    switch (random.nextInt (4))
    {
        case 0:
            return 1.0 + random.nextDouble() * 999999.0; // any double in range
        case 1:
            return 1 + random.nextInt (1000000); // whole bars
        case 2:
            return 1 + random.nextInt (1000) + random.nextInt (16) / 16.0; // beats
        default:
            return (10000 + random.nextInt (100000000)) / 10000.0; // typed with 4 decimals
    }
}

/** A piece of a hand-edited document that both parsers read: markup JUCE's writer never
    produces, but that is well-formed XML without a DOCTYPE or processing instruction inside. */
std::string randomHandWrittenDocument (juce::Random& random)
{
    // Repeating a choice in the list raises its odds: "Chord" three times among six tags comes up
    // half the time.
    const auto pick = [&] (std::initializer_list<const char*> choices)
    { return std::string (choices.begin()[random.nextInt ((int) choices.size())]); };

    // Wraps a text as an attribute value in either kind of quote and escapes just that kind: a"b
    // becomes "a&quot;b" or 'a"b'. Ampersands are left alone, because the texts passed in may
    // already hold character references.
    const auto value = [&] (const std::string& text)
    {
        const auto singleQuoted = random.nextBool();
        auto quoted = text;

        // The search can resume at the same position because neither replacement contains a quote
        // character, so the loop ends.
        for (size_t at = quoted.find (singleQuoted ? '\'' : '"'); at != std::string::npos; at = quoted.find (singleQuoted ? '\'' : '"', at))
            quoted.replace (at, 1, singleQuoted ? "&apos;" : "&quot;");

        return pick ({ "=", " = ", "=\n" }) + (singleQuoted ? "'" + quoted + "'" : "\"" + quoted + "\"");
    };

    // Unlike the pieces of randomSymbol these are XML source, so "&amp;" here stands for a single
    // ampersand. Zero pieces are possible, which gives an empty symbol and an entry that both
    // readers have to drop.
    const auto symbolText = [&]
    {
        std::string text;

        for (int i = 0, n = random.nextInt (4); i < n; ++i)
            text += pick ({ "C", "Am7", "F#", "a\tb", "x\ny", "r\r\ns", "\r", " ", "&amp;", "&lt;", "&gt;", "&quot;", "&apos;",
                            "&#9837;", "&#x266d;", "&#0065;", "&#x0042;", "&#1;", "&#31;", "&#xD834;", "&#65535;",
                            "\xc3\xa9", "\xe2\x99\xaf", "\xf0\x9f\x8e\xb8", "'", "\"", ">" });

        return text;
    };

    // Plain numbers are mixed with signs, leading blanks, exponents, trailing characters and texts
    // that are no number, since the readers have to agree on how much of each counts.
    const auto barText = [&]
    {
        return pick ({ "2.5", " 3", "\t4.25", "+5", "-1", "6x", "7.", ".5", "1e2", "2E-1", "", "abc", "nan", "-inf", "1e3",
                       "0000012", "3.0000000000000004", "1.0e6", "12345.6789", "8,5", "9 10" });
    };

    const auto chord = [&]
    {
        std::string attributes;
        // One chord in five has no bar, which exercises the default of 1.0, and one in six has no
        // symbol, so it has to be dropped.
        const auto hasBar = random.nextInt (5) != 0, hasSymbol = random.nextInt (6) != 0, barFirst = random.nextBool();
        const auto bar = hasBar ? std::string (" bar") + value (barText()) : std::string();
        const auto symbol = hasSymbol ? std::string (" symbol") + value (symbolText()) : std::string();
        // Near misses of the real attribute names, differing in case or by an extra letter, must
        // not be taken for bar or symbol.
        const auto other = random.nextInt (4) == 0 ? pick ({ " Bar=\"9\"", " symbols=\"S\"", " data-x='1'", " xmlns:k=\"urn:k\"" }) : std::string();
        attributes = barFirst ? bar + other + symbol : symbol + bar + other;

        const auto tag = pick ({ "Chord", "Chord", "Chord", "chord", "Entry", "k:Chord" });
        // One chord in eight is followed by something that is not an element. The CDATA section
        // holds text that looks like a chord but must not be counted as one.
        return "<" + tag + attributes + pick ({ "/>", " />", "\n/>" }) + (random.nextInt (8) == 0 ? pick ({ "<!-- gap -->", "text &amp; more", "<![CDATA[<Chord symbol=\"no\"/>]]>", "\n  " }) : "");
    };

    const auto chords = [&]
    {
        std::string inner;

        // One entry in ten is a chord inside a chord. Only the outer one is a direct child of the
        // list, so "inner" must not appear in the result.
        for (int i = 0, n = random.nextInt (6); i < n; ++i)
            inner += random.nextInt (10) == 0 ? "<Chord bar=\"1\" symbol=\"outer\"><Chord bar=\"2\" symbol=\"inner\"/></Chord>" : chord();

        const auto tag = pick ({ "Chords", "Chords", "chords", "CHORDS" });
        return inner.empty() && random.nextBool() ? "<" + tag + "/>" : "<" + tag + ">" + inner + "</" + tag + ">";
    };

    std::string children;

    // The View decoy carries its own Chords element one level down, where a lookup among the
    // root's direct children must not find it.
    for (int i = 0, n = random.nextInt (3); i < n; ++i)
        children += pick ({ "<Other symbol=\"Z\"/>", "<!-- note -->", "<View zoom=\"2\"><Chords><Chord symbol=\"deep\"/></Chords></View>" });

    children += random.nextInt (6) == 0 ? std::string() : chords();

    // A second list may follow the first, and the readers have to agree on which one counts. When
    // the line above left the list out, this one is the only one.
    if (random.nextInt (4) == 0)
        children += chords();

    const auto mode = random.nextInt (5) == 0 ? std::string() : std::string (" colourMode") + value (pick ({ "0", "1", "2", "3", " 2", "+1", "3rd", "7", "-2", "2.9", "" }));
    // The root's name varies although expectSameAsJuce requires both readers to accept each
    // document, so a root other than KeyprismState has to load too.
    const auto root = pick ({ "KeyprismState", "State", "k:root" });

    return pick ({ "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ", "<?xml version='1.0'?>\n", "", "<!-- saved by hand -->\n" }) + "<" + root + mode + ">" + children + "</" + root + ">" + pick ({ "", "\n", " <!-- end -->" });
}
} // namespace

TEST (JuceParserComparison, TheSeedCorpusReadsTheSame)
{
    const auto files = fuzzFolder().getChildFile ("corpus/keyprism_fuzz_state").findChildFiles (juce::File::findFiles, false);
    // Without a minimum, a wrong or empty folder would skip the loop and let the test pass having
    // compared nothing.
    ASSERT_GE (files.size(), 5);

    for (const auto& file : files)
        expectSameAsJuce (blobFromFile (file), file.getFileName().toStdString());
}

TEST (JuceParserComparison, StatesTheTestsSaveReadTheSame)
{
    std::vector<ChordEntry> everySymbol;

    for (const auto& symbol : awkwardSymbols())
        everySymbol.push_back ({ 1.0 + (double) everySymbol.size() / 4.0, symbol });

    expectSameAsJuce (saved ({ 3, everySymbol }), "every awkward symbol");
    expectSameAsJuce (saved (distinctiveState()), "the distinctive state");
    expectSameAsJuce (saved ({}), "the empty state");

    for (const auto bar : exactBars())
        expectSameAsJuce (saved ({ 1, { { bar, "X" } } }), "bar " + juce::String (bar, 17).toStdString());

    // Bars that need 17 digits, which JUCE's writer rounds to 16 and its reader rounds again.
    for (const auto bar : { 0.1 + 0.2, 1.0 + std::numeric_limits<double>::epsilon(), 1.0 + 0.0017, 0.00007, 2.0e-308 })
        expectSameAsJuce (saved ({ 2, { { bar, "Y" } } }), "bar " + juce::String (bar, 17).toStdString());
}

TEST (JuceParserComparison, RandomChordListsReadTheSame)
{
    // A fixed seed repeats the same draws on each run, so a failing list can be found again by its
    // number.
    juce::Random random (20260101);

    for (int i = 0; i < 300; ++i)
    {
        SavedFields fields { random.nextInt (4), {} };

        // The count runs from 0 to 39, so empty lists are compared as well.
        for (int k = 0, n = random.nextInt (40); k < n; ++k)
            fields.chords.push_back ({ randomBar (random), randomSymbol (random) });

        expectSameAsJuce (saved (fields), "random list " + std::to_string (i));
    }
}

TEST (JuceParserComparison, HandWrittenDocumentsReadTheSame)
{
    juce::Random random (77);

    for (int i = 0; i < 300; ++i)
    {
        const auto text = randomHandWrittenDocument (random);
        // The whole document goes into the name, so a failure can be reproduced from the message
        // alone.
        expectSameAsJuce (blobOf (text), "document " + std::to_string (i) + ": " + text);
    }
}
