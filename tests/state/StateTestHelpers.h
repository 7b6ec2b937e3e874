#pragma once

#include "processor/KeyprismProcessor.h"

#include <gtest/gtest.h>

#include <locale.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

/** Blobs live in exact-size vectors so that AddressSanitizer sees any read past their end. */
using Blob = std::vector<std::uint8_t>;

inline std::uint32_t readLittleEndian32 (const Blob& blob, size_t offset)
{
    return (std::uint32_t) blob[offset] | ((std::uint32_t) blob[offset + 1] << 8) | ((std::uint32_t) blob[offset + 2] << 16) | ((std::uint32_t) blob[offset + 3] << 24);
}

/** Magic number, a length field, the bytes given and, unless told otherwise, the trailing 0. */
inline Blob blobWithLength (const std::string& text, std::int64_t lengthField, bool trailingZero = true)
{
    Blob blob { 0x56, 0x43, 0x32, 0x21 };
    const auto length = (std::uint32_t) lengthField;

    for (int shift = 0; shift < 32; shift += 8)
        blob.push_back ((std::uint8_t) (length >> shift));

    blob.insert (blob.end(), text.begin(), text.end());

    if (trailingZero)
        blob.push_back (0);

    return blob;
}

/** A blob laid out as copyXmlToBinary lays it out, around any text. */
inline Blob blobOf (const std::string& text)
{
    return blobWithLength (text, (std::int64_t) text.size());
}

inline Blob saveState (KeyprismProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    const auto* bytes = static_cast<const std::uint8_t*> (block.getData());
    return Blob (bytes, bytes + block.getSize());
}

inline void loadState (KeyprismProcessor& processor, const Blob& blob)
{
    processor.setStateInformation (blob.data(), (int) blob.size());
}

/** The text between the length field and the trailing 0. */
inline std::string xmlTextOf (const Blob& blob)
{
    return std::string (blob.begin() + 8, blob.end() - 1);
}

/** Everything the saved state carries, copied out under chordLock. */
struct SavedFields
{
    int colourMode = 0;
    std::vector<ChordEntry> chords;

    static SavedFields of (KeyprismProcessor& processor)
    {
        SavedFields fields;
        fields.colourMode = processor.colourMode.load();
        const juce::ScopedLock lock (processor.chordLock);
        fields.chords = processor.chords;
        return fields;
    }

    void applyTo (KeyprismProcessor& processor) const
    {
        processor.colourMode.store (colourMode);
        const juce::ScopedLock lock (processor.chordLock);
        processor.chords = chords;
    }

    // Bars are compared with ==: a saved state must give back the very same doubles.
    bool operator== (const SavedFields& other) const
    {
        if (colourMode != other.colourMode || chords.size() != other.chords.size())
            return false;

        for (size_t i = 0; i < chords.size(); ++i)
            if (! std::equal_to<double>() (chords[i].bar, other.chords[i].bar) || chords[i].symbol != other.chords[i].symbol)
                return false;

        return true;
    }

    bool operator!= (const SavedFields& other) const { return ! (*this == other); }
};

inline void PrintTo (const SavedFields& fields, std::ostream* os)
{
    *os << "{colourMode " << fields.colourMode << ", chords [";

    // Long lists are cut short: a failure names the case, and the first entries show the fault.
    for (size_t i = 0; i < std::min<size_t> (fields.chords.size(), 8); ++i)
        *os << (i > 0 ? ", " : "") << juce::String (fields.chords[i].bar, 17).toStdString() << " \""
            << fields.chords[i].symbol.toStdString() << "\"";

    *os << (fields.chords.size() > 8 ? ", ... " + std::to_string (fields.chords.size()) + " in all" : std::string()) << "]}";
}

/** A state unlike anything the tests load, so that an unwanted change always shows. */
inline SavedFields distinctiveState()
{
    return { 1, { { 3.25, "Ebm7b5" }, { 7.0, "Bsus4" } } };
}

/** What a processor holding distinctiveState() holds after loading the blob. */
inline SavedFields afterLoading (const Blob& blob)
{
    KeyprismProcessor processor;
    distinctiveState().applyTo (processor);
    loadState (processor, blob);
    return SavedFields::of (processor);
}

/** Each named text, framed as copyXmlToBinary frames it, must leave the state as it was. */
inline void expectRefused (std::initializer_list<std::pair<const char*, std::string>> namedTexts)
{
    for (const auto& [name, text] : namedTexts)
        EXPECT_EQ (afterLoading (blobOf (text)), distinctiveState()) << name;
}

/** The repository's fuzz/ folder: its seed corpus and kept crash inputs are test inputs too. */
inline juce::File fuzzFolder() { return juce::File (KEYPRISM_SOURCE_DIR).getChildFile ("fuzz"); }

inline Blob blobFromFile (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    const auto* bytes = static_cast<const std::uint8_t*> (block.getData());
    return Blob (bytes, bytes + block.getSize());
}

/** The loader as it was before expat: JUCE's parser and attribute readers, entries kept in
    document order. Only for trusted, well-formed text, which that parser reads safely. */
inline std::optional<KeyprismProcessor::LoadedState> loadWithJuceParser (const Blob& blob)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.data(), (int) blob.size());

    if (xml == nullptr)
        return std::nullopt;

    KeyprismProcessor::LoadedState state;
    state.colourMode = juce::jlimit (0, 3, xml->getIntAttribute ("colourMode", 0));

    if (const auto* chordsElement = xml->getChildByName ("Chords"))
    {
        for (const auto* child : chordsElement->getChildIterator())
        {
            const auto bar = child->getDoubleAttribute ("bar", 1.0);
            const auto symbol = child->getStringAttribute ("symbol");

            if (symbol.isNotEmpty() && ChordList::isStorableBar (bar))
                state.chords.push_back ({ bar, symbol });
        }
    }

    return state;
}

/** The correctly rounded value of a number's text, from the C library in the C locale. */
inline double exactValueOf (const std::string& text)
{
#if defined(_WIN32)
    static const auto cLocale = _create_locale (LC_ALL, "C");
    return _strtod_l (text.c_str(), nullptr, cLocale);
#else
    static const auto cLocale = newlocale (LC_ALL_MASK, "C", nullptr);
    return strtod_l (text.c_str(), nullptr, cLocale);
#endif
}

/** Symbols the round-trip and comparison tests save: markup characters, white space, text
    that looks like references, characters beyond ASCII and controls our writer escapes. */
inline std::vector<juce::String> awkwardSymbols()
{
    return {
        "C",
        "<",
        "&",
        "\"",
        "'",
        "a<b&c>d\"e'f",
        "&amp;",
        "&#9837;",
        "]]>",
        "<!-- x -->",
        " ",
        "  F#m7  ",
        "\t",
        "line\nbreak\r\n",
        juce::String::fromUTF8 ("C\xe2\x99\xaf\xc2\xb0 \xe5\x92\x8c\xe5\xbc\xa6"),                  // C♯° 和弦
        juce::String::fromUTF8 ("\xf0\x9f\x8e\xb8\xf0\x9f\x8e\xb9"),                                // two emoji
        juce::String::fromUTF8 ("G\x01\x08\x0b\x0c\x1f"),                                           // pasted controls
        juce::String::fromUTF8 ("E\xef\xbf\xbe\xef\xbf\xbf"),                                       // U+FFFE U+FFFF
        juce::String ("F") + juce::String::charToString (0x0e) + juce::String::charToString (0x1f), // ends of a control range
        juce::String::charToString (0xd800),                                                        // lone surrogates at both ends
        juce::String ("Ab") + juce::String::charToString (0xdfff),
        juce::String::repeatedString ("Cmaj7", 12) + "add9", // as long as a symbol may be
    };
}

/** Bars the round-trip and comparison tests save, each of which reads back as the same double. */
inline std::vector<double> exactBars()
{
    return { 1.0, 2.5, 1.0e6, 1.0000001, 0.1, 1.0 / 3.0, 2.0 / 3.0, 1.1, 99.99, 123456.789, 999999.5,
             1.0e6 + 0.5, 1.0e15, 9007199254740992.0, 1.0e300, 0.0, -0.0, -1.5, 1.0e-5, 1.0e-7, 1.0e-300,
             4.35, 1.23456789012345, 65536.015625 };
}
