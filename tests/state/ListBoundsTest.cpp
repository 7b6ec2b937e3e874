/*
 * Checks the limits of the chord list, in entries and in characters per symbol, along the three
 * ways a chord travels: added to a processor, saved to a blob and restored from one. The largest
 * possible list has to fit the reader's size limit and come back unchanged, while anything over a
 * limit is cut or refused. A second writer, built here directly on XmlElement, supplies input the
 * list itself would not hold and a reference for the exact saved bytes. Results are read back
 * through SavedFields.
 */
#include "StateTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
/** Of the bars that read back as the same double, the one whose saved text is the longest. */
double barWithTheLongestText()
{
    double longest = 0.0;
    int longestLength = 0;

    for (const auto exact : exactBars())
    {
        // The negative form is tried because its minus sign makes the text one character longer.
        const auto bar = -std::abs (exact);
        juce::XmlElement e ("e");
        e.setAttribute ("bar", bar);
        // The length is taken from the text XmlElement makes of the double, as that is the text a
        // saved attribute holds.
        const auto text = e.getStringAttribute ("bar");

        // Bars that change on the way through text are passed over, since the test compares the
        // reloaded bar exactly. On a tie the first one found stays, and 0.0 is returned if none
        // qualifies.
        if (text.length() > longestLength && juce::exactlyEqual (KeyprismProcessor::readBarText (text.toStdString()), bar))
        {
            longest = bar;
            longestLength = text.length();
        }
    }

    return longest;
}

/** The document today's writer built: each chord appended with createNewChildElement. */
Blob appendedDocumentOf (int colourMode, const std::vector<ChordEntry>& chords)
{
    juce::XmlElement state ("KeyprismState");
    state.setAttribute ("colourMode", colourMode);
    // The parent element owns its children, so these raw pointers need no delete and are valid
    // while state lives.
    auto* chordsElement = state.createNewChildElement ("Chords");

    // No limit or ordering is applied: entries are written as given, so a document can hold more
    // chords than a list accepts.
    for (const auto& entry : chords)
    {
        auto* chord = chordsElement->createNewChildElement ("Chord");
        chord->setAttribute ("bar", entry.bar);
        chord->setAttribute ("symbol", entry.symbol);
    }

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    const auto* bytes = static_cast<const std::uint8_t*> (block.getData());
    // The bytes are copied out because the block is destroyed on return.
    return Blob (bytes, bytes + block.getSize());
}
} // namespace

TEST (ChordListBounds, TheLargestStateThePluginCanWriteLoadsBack)
{
    // Every symbol as long as allowed, of the character whose escape is the longest (&#1114109;),
    // every bar of the longest text: no list the plug-in holds saves more.
    const auto widest = juce::String::charToString ((juce::juce_wchar) 0x10fffd);
    // Each character becomes the ten bytes of &#1114109; when saved, so a symbol of 64 characters
    // takes 640 bytes of text.
    const auto symbol = juce::String::repeatedString (widest, ChordList::maxChordSymbolLength);
    const auto bar = barWithTheLongestText();

    KeyprismProcessor processor;
    processor.colourMode.store (3);

    // The same bar and symbol are added each time; duplicates count as separate entries, so the
    // list really fills up.
    for (int i = 0; i < ChordList::maxChords; ++i)
        ASSERT_TRUE (processor.addChord (bar, symbol)) << "chord " << i;

    // The refused chord is a short one, which shows that the number of entries decides and not
    // their size. The second call checks that a refusal leaves the list just as full.
    EXPECT_FALSE (processor.addChord (1.0, "C")) << "the list is full";
    EXPECT_FALSE (processor.addChord (1.0, "C"));

    const auto blob = saveState (processor);
    const auto textBytes = (int) readLittleEndian32 (blob, 4);
    // The lower bound keeps the test meaningful: if the state built here became small, fitting
    // under the limit would prove little.
    EXPECT_GT (textBytes, KeyprismProcessor::maxStateTextBytes / 2) << "the worst case is a large state";
    EXPECT_LE (textBytes, KeyprismProcessor::maxStateTextBytes);

    KeyprismProcessor reopened;
    loadState (reopened, blob);
    const auto loaded = SavedFields::of (reopened);
    EXPECT_EQ (loaded.colourMode, 3);
    ASSERT_EQ ((int) loaded.chords.size(), ChordList::maxChords);

    for (const auto& entry : loaded.chords)
    {
        ASSERT_EQ (entry.bar, bar);
        ASSERT_EQ (entry.symbol, symbol);
    }
}

TEST (ChordListBounds, LongSymbolsAreCutAndAFullListRefusesMore)
{
    const auto longSymbol = juce::String::repeatedString ("Cmaj7", 30); // 150 characters
    const auto cut = longSymbol.substring (0, ChordList::maxChordSymbolLength);

    // The last case tells characters from bytes: 70 flats of three UTF-8 bytes each are cut to 64
    // characters, not to 64 bytes.
    const struct
    {
        const char* what;
        juce::String given, stored;
    } cases[] = {
        { "a short symbol", "F#m7b5", "F#m7b5" },
        { "exactly the limit", cut, cut },
        { "one over the limit", cut + "x", cut },
        { "far over it", longSymbol, cut },
        { "wide characters count as one each", juce::String::repeatedString (juce::CharPointer_UTF8 ("\xe2\x99\xad"), 70), juce::String::repeatedString (juce::CharPointer_UTF8 ("\xe2\x99\xad"), 64) },
    };

    for (const auto& c : cases)
    {
        // Through addChord, as the panel and any other writer adds.
        KeyprismProcessor added;
        ASSERT_TRUE (added.addChord (2.0, c.given)) << c.what;
        EXPECT_EQ (SavedFields::of (added).chords.at (0).symbol, c.stored) << c.what;

        // Through a restore of a state written by hand.
        KeyprismProcessor restored;
        // The document is built by hand because addChord would already have cut the symbol,
        // leaving the restore nothing to cut.
        juce::XmlElement state ("KeyprismState");
        auto* chord = state.createNewChildElement ("Chords")->createNewChildElement ("Chord");
        chord->setAttribute ("bar", 2.0);
        chord->setAttribute ("symbol", c.given);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (state, block);
        restored.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (SavedFields::of (restored).chords.at (0).symbol, c.stored) << c.what;
    }
}

TEST (ChordListBounds, ARestoreKeepsTheFirstChordsUpToTheLimit)
{
    std::vector<ChordEntry> many;

    // Bars rise with i, so sorting cannot change which chords come first, and the numbered symbols
    // show exactly which ones were kept.
    for (int i = 0; i < ChordList::maxChords + 25; ++i)
        many.push_back ({ 1.0 + i, "C" + juce::String (i) });

    KeyprismProcessor processor;
    // This chord shares bar 1.0 with "C0", so if the restore added to the list instead of
    // replacing it, the size or the front entry checked below could show it.
    processor.addChord (1.0, "kept only if the restore fails");
    loadState (processor, appendedDocumentOf (1, many));

    const auto loaded = SavedFields::of (processor);
    EXPECT_EQ (loaded.colourMode, 1);
    ASSERT_EQ ((int) loaded.chords.size(), ChordList::maxChords);
    EXPECT_EQ (loaded.chords.front().symbol, "C0");
    EXPECT_EQ (loaded.chords.back().symbol, "C" + juce::String (ChordList::maxChords - 1));
    // Bar 0.5 would sort before all the others, yet a full list refuses it rather than pushing out
    // its last entry.
    EXPECT_FALSE (processor.addChord (0.5, "Am"));
}

TEST (ChordListBounds, TheSavedBytesAreThoseOfTheAppendingWriter)
{
    // Bars out of order, equal bars, escaped and wide symbols, and enough chords that an order
    // mistake in the linear writer would show.
    std::vector<ChordEntry> given;

    for (int i = 0; i < 300; ++i)
    {
        // Since 37 and 101 share no factor, the bars jump around (1.0, 10.25, 19.5, 3.5) over 101
        // values and start repeating at i = 101, which gives both disorder and equal bars.
        const auto bar = 1.0 + (double) ((i * 37) % 101) * 0.25;
        // The literal is split before the 7 because a hex escape takes in every hex digit that
        // follows it.
        const char* symbols[] = { "C", "F#m7", "<&\"'>", "B\xe2\x99\xad"
                                                         "7",
                                  "Gsus4/D", " " };
        // The appended index makes each symbol unique, so two chords swapped within one bar would
        // change the bytes.
        given.push_back ({ bar, juce::String (juce::CharPointer_UTF8 (symbols[i % 6])) + juce::String (i) });
    }

    KeyprismProcessor processor;
    processor.colourMode.store (2);

    for (const auto& e : given)
        processor.addChord (e.bar, e.symbol);

    // The reference is built from the list as the processor holds it, so the comparison tests the
    // writing alone and not the sorting.
    const auto stored = SavedFields::of (processor).chords;
    ASSERT_EQ (stored.size(), given.size());
    EXPECT_EQ (saveState (processor), appendedDocumentOf (2, stored));

    KeyprismProcessor empty;
    EXPECT_EQ (saveState (empty), appendedDocumentOf (0, {}));
}
