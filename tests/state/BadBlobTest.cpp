#include "StateTestHelpers.h"

#include <limits>

namespace
{
Blob prefixOf (const Blob& blob, size_t length) { return Blob (blob.begin(), blob.begin() + (std::ptrdiff_t) length); }
} // namespace

// A cut-off document is refused whole, wherever the cut falls; only the whole text loads, with
// or without its trailing 0. (JUCE's parser loaded a root cut off in its start tag, and one cut
// inside a closing tag, whose name it never checked.)
TEST (BadBlobs, EveryTruncationLeavesTheStateUnlessTheDocumentIsWhole)
{
    KeyprismProcessor withChords;
    withChords.colourMode = 2;
    withChords.addChord (1.0, "C");
    withChords.addChord (2.5, "G7");
    withChords.addChord (4.0, juce::String::fromUTF8 ("B\xe2\x99\xad"));

    KeyprismProcessor emptyList;
    emptyList.colourMode = 3;

    for (auto* source : { &withChords, &emptyList })
    {
        const auto blob = saveState (*source);
        const auto full = SavedFields::of (*source);

        for (size_t length = 0; length <= blob.size(); ++length)
        {
            const auto whole = length + 1 >= blob.size();
            EXPECT_EQ (afterLoading (prefixOf (blob, length)), whole ? full : distinctiveState())
                << "first " << length << " of " << blob.size() << " bytes: " << std::string (blob.begin() + (std::ptrdiff_t) std::min<size_t> (8, length), blob.begin() + (std::ptrdiff_t) length);
        }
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
        "<KeyprismState><Chords><Chord symbol=\"R&B\"/></Chords></KeyprismState>",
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
    EXPECT_EQ (afterLoading (blobWithLength (text + " <!-- and more bytes -->", 0x7fffffff, false)), (SavedFields { 1, {} }));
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
    processor.setStateInformation (nullptr, 100);
    processor.setStateInformation (nullptr, -1);
    processor.setStateInformation (blob.data(), 0);
    processor.setStateInformation (blob.data(), -1);
    processor.setStateInformation (blob.data(), std::numeric_limits<int>::min());

    // Up to the header's size, each given exactly that many bytes so that a read past them shows.
    for (size_t size = 1; size <= 8; ++size)
        processor.setStateInformation (prefixOf (blob, size).data(), (int) size);

    EXPECT_EQ (SavedFields::of (processor), distinctiveState());
}

// Text that is not well-formed UTF-8, or ends inside a reference, is refused; JUCE's parser read
// past the end of both. A finished hex reference loads.
TEST (BadBlobs, BrokenCharactersAndCutReferencesChangeNothing)
{
    expectRefused ({
        { "broken UTF-8 in an attribute", "<KeyprismState colourMode=\"1\"><Chords><Chord symbol=\"\xeb <\"/></Chords></KeyprismState>" },
        { "broken UTF-8 at the end", "<KeyprismState colourMode=\"1\"/>\xe2\x99" },
        { "an overlong encoding", "<KeyprismState colourMode=\"1\"><Chords><Chord symbol=\"\xc0\xbc\"/></Chords></KeyprismState>" },
        { "an encoded surrogate", "<KeyprismState colourMode=\"1\"><Chords><Chord symbol=\"\xed\xa0\x80\"/></Chords></KeyprismState>" },
        { "a hex reference cut off at the end", "<KeyprismState colourMode=\"1\"><Chords><Chord symbol=\"&#x26" },
        { "a bare &#x at the end", "<KeyprismState colourMode=\"1\"><Chords><Chord symbol=\"&#x" },
    });

    const auto hexReference = afterLoading (blobOf ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <KeyprismState colourMode=\"1\">"
                                                    "<Chords><Chord bar=\"2\" symbol=\"C&#x266F;\"/></Chords></KeyprismState>"));
    EXPECT_EQ (hexReference, (SavedFields { 1, { { 2.0, juce::String::fromUTF8 ("C\xe2\x99\xaf") } } }));
}

// Documents JUCE's parser read although they are not XML, each of which it loaded; they are
// refused whole now. Nothing our writer produces looks like any of them.
TEST (BadBlobs, MarkupThatIsNotXmlChangesNothing)
{
    expectRefused ({
        { "a closing tag of another name", "<KeyprismState colourMode=\"1\"><Chords><Chord bar=\"2\" symbol=\"C\"/></Cords></KeyprismState>" },
        { "text after the root", "<KeyprismState colourMode=\"1\"/><Junk" },
        { "a second root", "<KeyprismState colourMode=\"1\"/><KeyprismState colourMode=\"2\"/>" },
        { "the same attribute twice", "<KeyprismState colourMode=\"1\" colourMode=\"2\"/>" },
        { "attributes without a space between them", "<KeyprismState colourMode=\"1\"><Chords><Chord bar=\"2\"symbol=\"C\"/></Chords></KeyprismState>" },
        { "an entity that is not declared", "<KeyprismState colourMode=\"1\"><Chords><Chord bar=\"2\" symbol=\"&flat;\"/></Chords></KeyprismState>" },
        { "an entity in capitals", "<KeyprismState colourMode=\"1\"><Chords><Chord bar=\"2\" symbol=\"&AMP;\"/></Chords></KeyprismState>" },
        { "a hex reference with a capital X", "<KeyprismState colourMode=\"1\"><Chords><Chord bar=\"2\" symbol=\"&#X41;\"/></Chords></KeyprismState>" },
        { "a control character as it stands", "<KeyprismState colourMode=\"1\"><Chords><Chord bar=\"2\" symbol=\"C\x07\"/></Chords></KeyprismState>" },
        { "a value without quotes", "<KeyprismState colourMode=1/>" },
        { "white space before the declaration", " <?xml version=\"1.0\"?><KeyprismState colourMode=\"1\"/>" },
        { "a tag name starting with a digit", "<KeyprismState colourMode=\"1\"><1Chords/></KeyprismState>" },
    });
}
