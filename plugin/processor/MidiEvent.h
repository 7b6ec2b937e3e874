#pragma once

#include <cstdint>

/** One MIDI event as the note table and harmony need it, decoded once from its raw bytes (a
    juce::MidiMessage built from a long sysex event would allocate on the audio thread). */
struct MidiEvent
{
    enum Kind : std::uint8_t
    {
        other, // nothing either side acts on
        noteOn,
        noteOff,   // a note-on of velocity 0 too
        sustain,   // controller 64; value 64 and above is down
        sostenuto, // controller 66, the same
        allOff     // all notes off (123) or all sound off (120)
    };

    Kind kind = other;
    std::uint8_t channel = 0; // 0 to 15
    std::uint8_t note = 0;    // a note's key; a controller's value
    std::uint8_t velocity = 0;

    bool isDown() const noexcept { return note >= 64; }

    /** Drums on the General MIDI percussion channel (10, here 9) are not harmony. */
    bool isPercussion() const noexcept { return channel == 9; }

    static MidiEvent decode (const std::uint8_t* data, int numBytes) noexcept
    {
        // Note and controller messages carry three bytes, whose data bytes have the top bit clear.
        if (numBytes < 3 || (data[1] & 0x80) != 0 || (data[2] & 0x80) != 0)
            return {};

        const auto status = data[0] & 0xf0;
        const auto channel = (std::uint8_t) (data[0] & 0x0f);

        if (status == 0x90 && data[2] != 0)
            return { noteOn, channel, data[1], data[2] };

        if (status == 0x80 || status == 0x90)
            return { noteOff, channel, data[1], 0 };

        if (status != 0xb0)
            return {};

        switch (data[1])
        {
            case 64:
                return { sustain, channel, data[2], 0 };
            case 66:
                return { sostenuto, channel, data[2], 0 };
            case 120:
            case 123:
                return { allOff, channel, 0, 0 };
            default:
                return {};
        }
    }
};
