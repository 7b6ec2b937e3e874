#pragma once

#include "processor/KeyprismProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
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
