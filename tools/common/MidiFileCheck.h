#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

// Header-only for the same reason as SongTimeline.h.

/** Reads every event of a Standard MIDI File's track chunks to the chunk's end. JUCE's reader
    stops a track at the first event it cannot read and keeps what came before, so a damaged
    file would otherwise play as a shorter or empty song without a word. */
namespace MidiFileCheck
{
namespace detail
{
struct Reader
{
    const std::uint8_t* data;
    size_t end; // one past the track's last byte, as an offset into data
    size_t pos; // the next byte to read, as an offset into data
    juce::String damage;
    size_t damageAt = 0;

    bool fail (size_t at, const char* what)
    {
        damage = what;
        damageAt = at;
        return false;
    }

    /** A variable-length number of at most four bytes, as the file format allows. */
    bool readNumber (std::uint32_t& value)
    {
        const auto start = pos;
        value = 0;

        for (int i = 0; i < 4; ++i)
        {
            if (pos >= end)
                return fail (start, "an event runs past the end of the track");

            const auto byte = data[pos++];
            value = (value << 7) | (byte & 0x7fu);

            if ((byte & 0x80) == 0)
                return true;
        }

        return fail (start, "a variable-length number runs to five bytes or more");
    }

    bool skipLength()
    {
        const auto start = pos;
        std::uint32_t length = 0;

        if (! readNumber (length))
            return false;

        if (length > end - pos)
            return fail (start, "a length runs past the end of the track");

        pos += length;
        return true;
    }

    bool skip (size_t count, size_t eventStart)
    {
        if (count > end - pos)
            return fail (eventStart, "an event runs past the end of the track");

        pos += count;
        return true;
    }

    /** Every event to the end; false at the first that cannot be read. */
    bool readTrack()
    {
        std::uint8_t runningStatus = 0;

        while (pos < end)
        {
            std::uint32_t delta = 0;

            if (! readNumber (delta))
                return false;

            // A last delta time without its event loses nothing.
            if (pos >= end)
                return true;

            const auto eventStart = pos;
            const auto first = data[pos];

            if (first < 0x80)
            {
                if (runningStatus == 0)
                    return fail (pos, "running status with no status byte before it");

                if (! skip (dataBytesOf (runningStatus), eventStart))
                    return false;

                continue;
            }

            ++pos;

            if (first == 0xff)
            {
                if (! skip (1, eventStart) || ! skipLength())
                    return false;
            }
            else if (first == 0xf0 || first == 0xf7)
            {
                if (! skipLength())
                    return false;
            }
            else if (first > 0xf0)
            {
                if (! skip (systemDataBytesOf (first), eventStart))
                    return false;
            }
            else
            {
                // As JUCE reads, meta and system events leave running status as it was.
                runningStatus = first;

                if (! skip (dataBytesOf (first), eventStart))
                    return false;
            }
        }

        return true;
    }

    static size_t dataBytesOf (std::uint8_t status)
    {
        const auto kind = status & 0xf0;
        return kind == 0xc0 || kind == 0xd0 ? 1 : 2;
    }

    static size_t systemDataBytesOf (std::uint8_t status)
    {
        switch (status)
        {
            case 0xf1:
            case 0xf3:
                return 1;
            case 0xf2:
                return 2;
            default:
                return 0;
        }
    }
};

/** 5000 as "5,000". */
inline juce::String withThousands (juce::uint64 n)
{
    auto text = juce::String (n);

    for (auto at = text.length() - 3; at > 0; at -= 3)
        text = text.substring (0, at) + "," + text.substring (at);

    return text;
}

inline std::uint32_t bigEndian (const std::uint8_t* p, int bytes)
{
    std::uint32_t value = 0;

    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | p[i];

    return value;
}
} // namespace detail

/** Empty when every track chunk reads to its end; otherwise what broke, in the words
    "track 2 is damaged at byte 4180: a length runs past the end of the track" (or, for a track
    chunk longer than the rest of the file, "track 3 claims 5,000 bytes, the file holds 812
    more"), with tracks
    counted from 1 and bytes from 0 at the start of the file. A file whose header or chunks
    cannot be found at all is left to JUCE's reader to refuse. */
inline juce::String findDamage (const void* fileData, size_t size)
{
    const auto* data = static_cast<const std::uint8_t*> (fileData);

    // JUCE accepts a header at the start or, in a RIFF file, within its first 36 bytes.
    size_t header = 0;

    if (size >= 4 && detail::bigEndian (data, 4) == detail::bigEndian ((const std::uint8_t*) "RIFF", 4))
    {
        for (size_t at = 4; at <= 32 && at + 4 <= size; at += 4)
        {
            if (detail::bigEndian (data + at, 4) == detail::bigEndian ((const std::uint8_t*) "MThd", 4))
            {
                header = at;
                break;
            }
        }
    }

    if (size < header + 14 || detail::bigEndian (data + header, 4) != detail::bigEndian ((const std::uint8_t*) "MThd", 4))
        return {};

    const auto numChunks = detail::bigEndian (data + header + 10, 2);
    auto chunk = header + 14; // JUCE reads the six bytes of the header and the chunks after them
    int track = 0;

    for (std::uint32_t i = 0; i < numChunks && chunk + 8 <= size; ++i)
    {
        const auto type = detail::bigEndian (data + chunk, 4);
        const size_t length = detail::bigEndian (data + chunk + 4, 4);
        const auto body = chunk + 8;

        const auto isTrack = type == detail::bigEndian ((const std::uint8_t*) "MTrk", 4);
        track += isTrack ? 1 : 0;

        // JUCE refuses the whole file then, with no word of which track was cut short.
        if (length > size - body)
            return isTrack ? "track " + juce::String (track) + " claims " + detail::withThousands (length) + " bytes, the file holds " + detail::withThousands (size - body) + " more"
                           : juce::String();

        if (isTrack)
        {
            detail::Reader reader { data, body + length, body, {} };

            if (! reader.readTrack())
                return "track " + juce::String (track) + " is damaged at byte " + juce::String ((juce::int64) reader.damageAt) + ": " + reader.damage;
        }

        chunk = body + length;
    }

    return {};
}
} // namespace MidiFileCheck
