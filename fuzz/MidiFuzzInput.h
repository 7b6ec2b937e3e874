#pragma once

#include <cstddef>

// The byte layout the MIDI fuzz target decodes, shared with the seed generator so that the
// seeds start the fuzzer on meaningful blocks. Reading past the end gives zeros.
//
// input  := fill block*               (blocks after the first maxBlocks are not read)
// fill   := the fading list starts with fill * 8 released records, so that a short input
//           can reach its cap of 2048 as well as a long session does
// block  := head [ppq] [timeSignature] eventCount event*
//           (eventCount modulo 48 events, read until the block holds maxMessagesPerBlock)
// head   := bits 0-1 play head (0 none, 1 no position, 2-3 a position),
//           bit 2 ppq present, bit 3 time signature present, bit 4 tempo present
// ppq    := kind byte (see ppqFromKind) and, for kinds 5 and 6, 8 or 2 more bytes
// timeSignature := numerator as a signed byte (0x7f: a 32-bit little-endian value follows),
//                  denominator as a signed byte
// event  := type byte (low 3 bits the kind, see EventKind; the rest its channel or length),
//           its bytes, then a sample position byte
namespace midifuzz
{
constexpr int maxBlocks = 8;
constexpr int maxMessagesPerBlock = 32;
constexpr int fadingRecordsPerFillStep = 8;

enum EventKind
{
    rawShort = 0,       // 1 to 3 bytes exactly as given
    noteOn = 1,         // 0x9n, then note and velocity bytes as given (128 and more included)
    noteOff = 2,        // 0x8n, note, velocity
    clearingController, // CC 120 or 123 on channel n, value byte
    runningStatus,      // one or two data bytes without a status byte
    sysex,              // 0xf0, a length byte of payload, optionally 0xf7
    rawLong,            // a length byte, then that many bytes as given
    everyChannel        // CC 120 or 123 on all 16 channels at once
};

struct Reader
{
    const unsigned char* data;
    size_t size;
    size_t position = 0;

    bool atEnd() const { return position >= size; }
    unsigned char next() { return position < size ? data[position++] : 0; }
};
} // namespace midifuzz
