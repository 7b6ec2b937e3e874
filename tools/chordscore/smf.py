"""A small Standard MIDI File reader: notes (channel, key, onset, release, velocity), sustain
pedal, tempo and meter maps, lyrics and markers. Enough for the corpus and its scorer."""

import struct

NOTE_NAMES = ["C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"]


def note_name(key):
    """C4 is key 60, as the plug-in's keyboard labels it."""
    return "%s%d" % (NOTE_NAMES[key % 12], key // 12 - 1)


class Song:
    def __init__(self):
        self.division = 480
        self.notes = []        # (onset, release, channel, key, velocity), ticks; channel 0-15
        self.pedal = []        # (tick, channel, value) of CC64
        self.tempi = []        # (tick, microseconds per quarter)
        self.meters = []       # (tick, numerator, denominator)
        self.texts = []        # (tick, meta type, text)
        self.end_tick = 0

    def bar_starts(self, up_to_tick=None):
        """Bar lines as (tick, numerator, denominator), counted from tick 0 as bar 1, with each
        time signature taking effect where it stands (a signature off a bar line starts a bar)."""
        limit = max(self.end_tick, up_to_tick or 0) + 1
        meters = sorted(self.meters) or [(0, 4, 4)]
        if meters[0][0] != 0:
            meters.insert(0, (0, 4, 4))
        bars = []
        for i, (tick, num, den) in enumerate(meters):
            stop = meters[i + 1][0] if i + 1 < len(meters) else None
            length = self.division * 4 * num // den
            t = tick
            while (stop is None and t <= limit) or (stop is not None and t < stop):
                bars.append((t, num, den))
                t += length
        return bars

    def tick_of_bar_position(self, position, bars=None):
        """A 1-based fractional bar position (the chord list's "bar") as a tick."""
        bars = bars or self.bar_starts()
        index = int(position) - 1
        frac = position - int(position)
        if index < 0:
            return 0
        while index >= len(bars):
            tick, num, den = bars[-1]
            bars.append((tick + self.division * 4 * num // den, num, den))
        tick, num, den = bars[index]
        return tick + round(frac * self.division * 4 * num / den)

    def beats_in_bar(self, position, bars=None):
        """The bar's beats as a musician counts them: 6/8, 9/8 and 12/8 in dotted beats."""
        bars = bars or self.bar_starts()
        index = max(0, min(int(position) - 1, len(bars) - 1))
        _, num, den = bars[index]
        if den >= 8 and num % 3 == 0 and num > 3:
            return num // 3
        return num


def _read_varlen(data, pos):
    value = 0
    while True:
        b = data[pos]
        pos += 1
        value = (value << 7) | (b & 0x7F)
        if b < 0x80:
            return value, pos


def read_smf(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"MThd":
        raise ValueError("%s is not a Standard MIDI File" % path)
    hlen, fmt, ntracks, division = struct.unpack(">IHHH", data[4:14])
    if division & 0x8000:
        raise ValueError("%s uses SMPTE time, which the corpus does not" % path)
    song = Song()
    song.division = division
    pos = 8 + hlen
    for _ in range(ntracks):
        if data[pos:pos + 4] != b"MTrk":
            raise ValueError("%s: bad track header" % path)
        length = struct.unpack(">I", data[pos + 4:pos + 8])[0]
        pos += 8
        end = pos + length
        tick = 0
        status = 0
        sounding = {}  # (channel, key) -> list of (onset, velocity), first in first out
        while pos < end:
            delta, pos = _read_varlen(data, pos)
            tick += delta
            b = data[pos]
            if b & 0x80:
                status = b
                pos += 1
            if status == 0xFF:
                kind = data[pos]
                n, pos = _read_varlen(data, pos + 1)
                payload = data[pos:pos + n]
                pos += n
                if kind == 0x51 and n == 3:
                    song.tempi.append((tick, int.from_bytes(payload, "big")))
                elif kind == 0x58 and n >= 2:
                    song.meters.append((tick, payload[0], 1 << payload[1]))
                elif 0x01 <= kind <= 0x07:
                    song.texts.append((tick, kind, payload.decode("latin-1")))
                elif kind == 0x2F:
                    break
                continue
            if status in (0xF0, 0xF7):
                n, pos = _read_varlen(data, pos)
                pos += n
                continue
            kind = status & 0xF0
            channel = status & 0x0F
            if kind in (0xC0, 0xD0):
                pos += 1
                continue
            d1, d2 = data[pos], data[pos + 1]
            pos += 2
            if kind == 0x90 and d2 > 0:
                sounding.setdefault((channel, d1), []).append((tick, d2))
            elif kind == 0x80 or (kind == 0x90 and d2 == 0):
                started = sounding.get((channel, d1))
                if started:
                    onset, velocity = started.pop(0)
                    song.notes.append((onset, tick, channel, d1, velocity))
            elif kind == 0xB0 and d1 == 64:
                song.pedal.append((tick, channel, d2))
        for (channel, key), started in sounding.items():
            for onset, velocity in started:
                song.notes.append((onset, tick, channel, key, velocity))
        song.end_tick = max(song.end_tick, tick)
        pos = end
    song.notes.sort()
    song.pedal.sort()
    song.tempi.sort()
    song.meters.sort()
    song.texts.sort()
    return song
