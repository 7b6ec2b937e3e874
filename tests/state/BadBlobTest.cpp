#include "StateTestHelpers.h"

#include <limits>

namespace
{
SavedFields afterLoading (const Blob& blob)
{
    KeyprismProcessor processor;
    distinctiveState().applyTo (processor);
    loadState (processor, blob);
    return SavedFields::of (processor);
}

Blob prefixOf (const Blob& blob, size_t length) { return Blob (blob.begin(), blob.begin() + (std::ptrdiff_t) length); }
} // namespace

// JUCE's parser accepts two kinds of cut-off document. One that stops inside the root's start
// tag gives the root with the attributes read so far and no children. One that stops inside a
// closing tag, after its "</", closes every element still open (a closing tag's name is never
// checked). Every other cut leaves the state alone.
TEST (BadBlobs, EveryTruncationLeavesTheStateOrLoadsWhatTheParserAccepts)
{
    KeyprismProcessor withChords;
    withChords.colourMode = 2;
    withChords.addChord (1.0, "C");
    withChords.addChord (2.5, "G7");
    withChords.addChord (4.0, juce::String::fromUTF8 ("B\xe2\x99\xad"));

    KeyprismProcessor emptyList;
    emptyList.colourMode = 3;

    struct Source
    {
        KeyprismProcessor* processor;
        int cutsLoadingAll;  // "</" to "</Chords", "</" to "</KeyprismState", the whole text twice
        int cutsLoadingRoot; // "<K" to "<KeyprismState ", then ' colourMode=', ' colourMode="', ' colourMode="n"'
    };

    for (const auto& source : { Source { &withChords, 7 + 14 + 2, 14 + 3 }, Source { &emptyList, 14 + 2, 14 + 3 } })
    {
        const auto blob = saveState (*source.processor);
        const auto full = SavedFields::of (*source.processor);
        const auto text = xmlTextOf (blob);
        const auto rootStart = text.find ("<KeyprismState");
        const auto startTag = text.substr (0, rootStart + std::string ("<KeyprismState").size());
        int loadedAll = 0, loadedRoot = 0;

        for (size_t length = 0; length <= blob.size(); ++length)
        {
            auto expected = distinctiveState();

            if (length > 8)
            {
                const auto prefix = text.substr (0, std::min (length - 8, text.size()));
                const auto lastTag = prefix.rfind ('<');
                const auto insideClosingTag = prefix.compare (lastTag, 2, "</") == 0 && prefix.find ('>', lastTag) == std::string::npos;

                if (prefix == text || insideClosingTag)
                {
                    expected = full;
                    ++loadedAll;
                }
                else if ((prefix.size() > rootStart + 1 && prefix.size() <= startTag.size()) || prefix == startTag + " " || prefix == startTag + " colourMode=" || prefix == startTag + " colourMode=\"")
                {
                    expected = SavedFields {};
                    ++loadedRoot;
                }
                else if (prefix == startTag + " colourMode=\"" + std::to_string (full.colourMode) + "\"")
                {
                    expected = SavedFields { full.colourMode, {} };
                    ++loadedRoot;
                }
            }

            EXPECT_EQ (afterLoading (prefixOf (blob, length)), expected)
                << "first " << length << " of " << blob.size() << " bytes: " << std::string (blob.begin() + (std::ptrdiff_t) std::min<size_t> (8, length), blob.begin() + (std::ptrdiff_t) length);
        }

        EXPECT_EQ (loadedAll, source.cutsLoadingAll) << text;
        EXPECT_EQ (loadedRoot, source.cutsLoadingRoot) << text;
    }
}

TEST (BadBlobs, XmlThatDoesNotParseChangesNothing)
{
    const char* texts[] = {
        "<KeyprismState colourMode=\"2\"><Chords>",
        "<KeyprismState colourMode=\"2\"><Chords><Chord bar=\"1\" symbol=\"C\"/></Chords>",
        "<KeyprismState colourMode=\"2\"><Chords><Chord bar=\"1\" symbol=\"C\"/",
        "<KeyprismState colourMode=\"2",
        "<KeyprismState colourMode><Chords/></KeyprismState>",
        "<KeyprismState %><Chords/></KeyprismState>",
        "<>",
        "< >",
        "<",
        "<?xml version=\"1.0\"",
        "<!DOCTYPE x <Chords/>",
        "<KeyprismState><![CDATA[abc</KeyprismState>",
        "<KeyprismState><!-- no end</KeyprismState>",
        "<KeyprismState>text &amp; no end",
        "<KeyprismState><Chords><Chord symbol=\"&#",
        "plain text",
        "&lt;KeyprismState/&gt;",
        "   \n\t ",
    };

    for (const auto* text : texts)
        EXPECT_EQ (afterLoading (blobOf (text)), distinctiveState()) << text;
}

TEST (BadBlobs, RandomBytesChangeNothing)
{
    juce::Random random (1234);

    for (int i = 0; i < 3000; ++i)
    {
        Blob blob ((size_t) random.nextInt (300));

        for (auto& byte : blob)
            byte = (std::uint8_t) random.nextInt (256);

        // Half of them get past the magic number and the length field to the parser. Without a
        // '<' no text can hold an element.
        if (i % 2 == 0 && blob.size() >= 8)
        {
            const auto valid = blobWithLength ("", random.nextInt ({ -10, 400 }), false);
            std::copy (valid.begin(), valid.end(), blob.begin());

            for (auto it = blob.begin() + 8; it != blob.end(); ++it)
                if (*it == '<')
                    *it = '>';
        }

        ASSERT_EQ (afterLoading (blob), distinctiveState()) << "random blob " << i << " of " << blob.size() << " bytes";
    }
}

TEST (BadBlobs, HugeLengthFieldsAreReadAsSignedAndBoundedByTheData)
{
    const auto text = std::string ("<KeyprismState colourMode=\"1\"><Chords/></KeyprismState>");

    for (const std::int64_t length : { (std::int64_t) 0xffffffff, (std::int64_t) 0x80000000, (std::int64_t) 0xfffffff7 })
        EXPECT_EQ (afterLoading (blobWithLength (text, length)), distinctiveState()) << "length field " << length;

    EXPECT_EQ (afterLoading (blobWithLength (text, 0x7fffffff)), (SavedFields { 1, {} }));
    EXPECT_EQ (afterLoading (blobWithLength (text + " and more bytes", 0x7fffffff, false)), (SavedFields { 1, {} }));
}

TEST (BadBlobs, BlobsEndingInsideAMultiByteCharacterChangeNothing)
{
    // No trailing 0 and the length field covers the last byte, so the UTF-8 decoder meets a
    // lead byte with nothing after it.
    for (const char* text : { "<A colourMode=\"1\" symbol=\"\xe2", "<A colourMode=\"1\" symbol=\"\xf0\x9f", "\xc3" })
        EXPECT_EQ (afterLoading (blobWithLength (text, (std::int64_t) std::string (text).size(), false)), distinctiveState()) << text;
}

TEST (BadBlobs, NullDataOrANegativeSizeChangesNothing)
{
    KeyprismProcessor processor;
    distinctiveState().applyTo (processor);
    const auto blob = saveState (processor);

    processor.setStateInformation (nullptr, 0);
    processor.setStateInformation (blob.data(), -1);
    processor.setStateInformation (blob.data(), 8);

    EXPECT_EQ (SavedFields::of (processor), distinctiveState());
}

// JUCE's parser reads past the end of these texts, or never finishes them; none of them is
// anything our own writer produces, so they are refused whole. A finished hex reference loads.
TEST (BadBlobs, TextsTheParserCannotReadSafelyChangeNothing)
{
    const std::pair<const char*, std::string> refused[] {
        { "broken UTF-8 in an attribute", "<KeyprismState colourMode=\"1\"><Chords><Chord symbol=\"\xeb <\"/></Chords></KeyprismState>" },
        { "broken UTF-8 at the end", "<KeyprismState colourMode=\"1\"/>\xe2\x99" },
        { "a hex reference cut off at the end", "<KeyprismState colourMode=\"1\"><Chords><Chord symbol=\"&#x26" },
        { "a bare &#x at the end", "<KeyprismState colourMode=\"1\"><Chords><Chord symbol=\"&#x" },
        { "a processing instruction before text", "<a><?x?>b</a>" },
    };

    for (const auto& [name, text] : refused)
        EXPECT_EQ (afterLoading (blobOf (text)), distinctiveState()) << name;

    const auto hexReference = afterLoading (blobOf ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <KeyprismState colourMode=\"1\">"
                                                    "<Chords><Chord bar=\"2\" symbol=\"C&#x266F;\"/></Chords></KeyprismState>"));
    EXPECT_EQ (hexReference, (SavedFields { 1, { { 2.0, juce::String::fromUTF8 ("C\xe2\x99\xaf") } } }));
}
