/*
 * Loads documents built to exhaust or confuse a parser and compares the fields that result. A
 * refused document must leave distinctiveState as it was; an accepted one must give exactly the
 * listed fields. Built documents and the size limit come first, then the kept files from the fuzz
 * folder, then well-formed documents that carry the same troublesome values past the parser.
 */
#include "StateTestHelpers.h"

#include <map>

namespace
{
std::string repeated (const std::string& text, int times)
{
    std::string result;

    for (int i = 0; i < times; ++i)
        result += text;

    return result;
}

// Each entity holds ten references to the one before it, so lol9 stands for 10^9 copies of "lol",
// about 3 GB of text from a document of about a kilobyte.
std::string billionLaughs()
{
    std::string dtd = "<!ENTITY lol0 \"lol\">";

    for (int i = 1; i < 10; ++i)
        dtd += "<!ENTITY lol" + std::to_string (i) + " \"" + repeated ("&lol" + std::to_string (i - 1) + ";", 10) + "\">";

    return "<?xml version=\"1.0\"?><!DOCTYPE KeyprismState [" + dtd + "]><KeyprismState colourMode=\"2\">"
                                                                      "<Chords><Chord bar=\"1\" symbol=\"&lol9;\"/></Chords></KeyprismState>";
}

// The root and Chords are levels 1 and 2, so depth - 2 further elements reach the wanted depth. It
// holds from depth 3 up, since the Chord already sits on level 3. That Chord comes first, so an
// accepted document shows that its content was read.
std::string nested (int depth)
{
    return "<KeyprismState colourMode=\"2\"><Chords><Chord bar=\"1\" symbol=\"C\"/>" + repeated ("<a>", depth - 2) + repeated ("</a>", depth - 2) + "</Chords></KeyprismState>";
}

struct HostileCase
{
    const char* name;
    Blob blob;
    std::optional<SavedFields> expected; // nothing: the state must stay as it was
};
} // namespace

TEST (HostileStates, AreRefusedWholeOrReadWithinTheirBytes)
{
    const SavedFields modeTwo { 2, { { 1.0, "C" } } };
    // The good chord in front tells three outcomes apart: distinctiveState means the whole
    // document was refused, modeTwo that just the second chord was dropped, and two chords that
    // both were read.
    const auto withChord = [] (const std::string& attributes)
    { return blobOf ("<KeyprismState colourMode=\"2\"><Chords><Chord bar=\"1\" symbol=\"C\"/><Chord " + attributes + "/></Chords></KeyprismState>"); };

    // Numbers out of range don't refuse a document: a huge exponent drops its chord, a tiny one
    // gives bar 0.0, which sorts before 1.0, and a colour mode is clamped to 0 or 3. A NUL ends
    // the text, so one inside the root leaves it unclosed and refused, while one after the root
    // hides the junk behind it. Roots named A or a load too, so the root's name is not checked.
    const HostileCase cases[] = {
        { "billion laughs", blobOf (billionLaughs()), std::nullopt },
        { "a DOCTYPE without entities", blobOf ("<!DOCTYPE KeyprismState><KeyprismState colourMode=\"2\"/>"), std::nullopt },
        { "an external entity", blobOf ("<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><x colourMode=\"2\"><Chords><Chord symbol=\"&e;\"/></Chords></x>"), std::nullopt },
        { "a parameter entity", blobOf ("<!DOCTYPE x [<!ENTITY % p SYSTEM \"http://example.invalid/p.dtd\"> %p;]><x colourMode=\"2\"/>"), std::nullopt },
        { "10,000 nested elements", blobOf (nested (10000)), std::nullopt },
        { "nested one deeper than the limit", blobOf (nested (KeyprismProcessor::maxStateDepth + 1)), std::nullopt },
        { "nested as deep as the limit", blobOf (nested (KeyprismProcessor::maxStateDepth)), modeTwo },
        { "a 100 MB length field with 20 bytes behind it", blobWithLength ("<A colourMode=\"1\"/>", 100000000), SavedFields { 1, {} } },
        { "a NUL inside the text", blobOf ("<KeyprismState colourMode=\"2\"><Chords>" + std::string (1, '\0') + "<Chord symbol=\"C\"/></Chords></KeyprismState>"), std::nullopt },
        { "a NUL after the root", blobOf ("<KeyprismState colourMode=\"2\"/>" + std::string (1, '\0') + "<junk"), SavedFields { 2, {} } },
        { "an exponent too large for an int", withChord ("bar=\"1e3080000000\" symbol=\"D\""), modeTwo },
        { "a negative exponent too large for an int", withChord ("bar=\"1e-3080000000\" symbol=\"D\""), SavedFields { 2, { { 0.0, "D" }, { 1.0, "C" } } } },
        { "a colour mode too large for an int", blobOf ("<KeyprismState colourMode=\"99999999999999999999\"/>"), SavedFields { 3, {} } },
        { "a colour mode too small for an int", blobOf ("<KeyprismState colourMode=\"-99999999999999999999\"/>"), SavedFields { 0, {} } },
        { "a processing instruction before text", blobOf ("<a><?x?>b</a>"), SavedFields { 0, {} } },
        { "a reference to character 0", withChord ("symbol=\"&#0;\""), std::nullopt },
        { "a reference beyond Unicode", withChord ("symbol=\"&#x110000;\""), std::nullopt },
        { "a reference with a thousand digits", withChord ("symbol=\"&#" + std::string (1000, '9') + ";\""), std::nullopt },
        { "a million unfinished references", blobOf ("<a symbol=\"" + repeated ("&#1", 1000000) + "\"/>"), std::nullopt },
    };

    // EXPECT rather than ASSERT, so one failing case doesn't hide those after it.
    for (const auto& c : cases)
        EXPECT_EQ (afterLoading (c.blob), c.expected.value_or (distinctiveState())) << c.name;
}

TEST (HostileStates, TextBeyondTheSizeLimitIsRefusedWhole)
{
    const std::string root = "<KeyprismState colourMode=\"2\"/>";
    // Spaces after the root are legal XML, so length alone decides the outcome. The size must be
    // at least root.size(), or the unsigned subtraction wraps round.
    const auto padded = [&] (size_t size)
    { return root + std::string (size - root.size(), ' '); };

    // The limit is inclusive: text of exactly maxStateTextBytes loads, and one more space refuses
    // it.
    EXPECT_EQ (afterLoading (blobOf (padded ((size_t) KeyprismProcessor::maxStateTextBytes))), (SavedFields { 2, {} }));
    EXPECT_EQ (afterLoading (blobOf (padded ((size_t) KeyprismProcessor::maxStateTextBytes + 1))), distinctiveState());
}

// Every input that once broke the loader is kept, and each has a known outcome: none of the
// documents the fuzzer found is well-formed, so all but the two that are load nothing.
TEST (HostileStates, KeptCrashInputsLoadSafely)
{
    const std::map<juce::String, std::optional<SavedFields>> expected {
        { "bar-exponent-overflow.blob", std::nullopt },
        { "bar-exponent-overflow-in-ci.blob", std::nullopt },
        { "entity-in-text-overrun-1.blob", std::nullopt },
        { "entity-in-text-overrun-2.blob", std::nullopt },
        { "entity-in-text-overrun-3.blob", std::nullopt },
        { "small-bar-round-trip.blob", std::nullopt },
        { "hex-reference-at-end-overrun.blob", std::nullopt },
        { "invalid-utf8-header-overrun.blob", std::nullopt },
        { "invalid-utf8-text-overrun.blob", std::nullopt },
        { "largest-bar-saved-as-infinity.blob", SavedFields { 0, {} } },
        { "processing-instruction-then-text-hang.blob", SavedFields { 0, {} } },
    };

    const auto files = fuzzFolder().getChildFile ("regressions/keyprism_fuzz_state").findChildFiles (juce::File::findFiles, false);
    // Catches a listed file that is gone, and an empty or missing folder, for which the loop below
    // would check nothing.
    EXPECT_EQ (files.size(), (int) expected.size());

    for (const auto& file : files)
    {
        const auto entry = expected.find (file.getFileName());

        if (entry == expected.end())
        {
            ADD_FAILURE() << "no expected outcome for " << file.getFileName();
            // There is no entry to dereference below, but the remaining files are still checked.
            continue;
        }

        EXPECT_EQ (afterLoading (blobFromFile (file)), entry->second.value_or (distinctiveState())) << file.getFileName();
    }
}

// The faults behind the kept inputs, in documents that are well-formed, so that they are read.
TEST (HostileStates, TheFaultsBehindTheKeptInputsLoadAsDefined)
{
    // Mode 3 in the result shows that the document was read, even where a chord in it is dropped.
    const auto document = [] (const std::string& chords)
    { return blobOf ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <KeyprismState colourMode=\"3\"><Chords>" + chords + "</Chords></KeyprismState>"); };

    // The exponent that overflowed JUCE's conversion gives infinity, which is dropped.
    EXPECT_EQ (afterLoading (document ("<Chord bar=\"1.0\" symbol=\" \"/><Chord bar=\"1.1111111e3081111111111111111111111111111111111000e6\" symbol=\"X\"/>")),
               (SavedFields { 3, { { 1.0, " " } } }));

    // Entities in text between the chords are read by expat and ignored.
    EXPECT_EQ (afterLoading (document ("&lt;&amp;&quot;<Chord bar=\"2\" symbol=\"G\"/>&#127929;")), (SavedFields { 3, { { 2.0, "G" } } }));

    // The bar that did not survive a round trip: its saved text reads back as one double that
    // every later save keeps.
    KeyprismProcessor source;
    source.addChord (0.00007, "G7");
    const auto saved = saveState (source);
    // The steps below depend on this text, which lies just under 0.00007; if the writer gave
    // another, they would no longer cover this case.
    ASSERT_NE (xmlTextOf (saved).find ("bar=\"0.00006999999999999999\""), std::string::npos) << xmlTextOf (saved);

    // The first load may shift the bar slightly; the second, from a fresh save of the first, must
    // not shift it again.
    KeyprismProcessor once;
    loadState (once, saved);
    KeyprismProcessor twice;
    loadState (twice, saveState (once));

    ASSERT_EQ (SavedFields::of (once).chords.size(), 1u);
    // Doubles near 0.00007 lie about 1.36e-20 apart and the tolerance is 1.4e-20, so the bar may
    // land on a neighbouring double but no further.
    EXPECT_NEAR (SavedFields::of (once).chords[0].bar, 0.00007, 0.00007 * 2.0e-16);
    EXPECT_EQ (SavedFields::of (twice), SavedFields::of (once));
}
