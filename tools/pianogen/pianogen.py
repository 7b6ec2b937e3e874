#!/usr/bin/env python3
"""Writes the corpus's piano songs: Standard MIDI Files played the way pianists play (block and
broken chords, Alberti, pedalled arpeggios, stride, oom-pah, melodies with passing tones, walking
and alternating basses, slash basses), each with its truth chart.

Usage: tools/pianogen/pianogen.py [output folder, default tests/harmony/corpus/piano]
The output is committed; the tests read it and do not run this. The same input writes the same
bytes (the humanising is seeded from the song's name)."""

import os
import random
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(HERE, "..", "chordscore"))

import chords  # noqa: E402

PPQ = 480


# --- the file --------------------------------------------------------------------------------

def varlen(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def track_chunk(events):
    """events: (tick, order, bytes); at one tick, lower order first (note-offs before note-ons)."""
    data = b""
    now = 0
    for tick, _, payload in sorted(events, key=lambda e: (e[0], e[1])):
        data += varlen(tick - now) + payload
        now = tick
    data += varlen(0) + b"\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(data)) + data


def write_smf(path, meta_events, piano_events):
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 1, 2, PPQ))
        f.write(track_chunk(meta_events))
        f.write(track_chunk(piano_events))


# --- the player ------------------------------------------------------------------------------

class Player:
    """Collects notes and pedal moves with a pianist's unevenness: onsets off the grid by a few
    milliseconds, chords rolled a little, velocities that breathe."""

    def __init__(self, seed, tempo, humanise):
        self.rng = random.Random(seed)
        self.tempo = tempo
        self.humanise = humanise
        self.events = []
        self.notes = []  # [onset, release, key, velocity]

    def ms(self, milliseconds):
        return round(milliseconds * self.tempo * PPQ / 60000.0)

    def jitter(self, spread_ms):
        if not self.humanise:
            return 0
        return round(self.rng.gauss(0.0, spread_ms) * self.tempo * PPQ / 60000.0)

    def note(self, key, start, length, velocity, spread_ms=8.0):
        on = max(0, start + self.jitter(spread_ms))
        off = max(on + 10, start + length + self.jitter(spread_ms * 0.6))
        vel = velocity + (self.rng.randint(-9, 9) if self.humanise else 0)
        vel = max(20, min(120, vel))
        self.notes.append([on, off, key, vel])

    def note_events(self):
        """The notes as events. A key struck again while it is down was let go just before:
        a piano's key cannot go down twice."""
        events = []
        by_key = {}
        for note in sorted(self.notes):
            by_key.setdefault(note[2], []).append(note)
        for struck in by_key.values():
            notes = [struck[0]]
            for later in struck[1:]:
                earlier = notes[-1]
                if later[0] - earlier[0] < self.ms(40):
                    # two hands on one key at once: one note, the longer
                    earlier[1] = max(earlier[1], later[1])
                    continue
                if earlier[1] > later[0] - self.ms(10):
                    earlier[1] = later[0] - self.ms(10)
                notes.append(later)
            for on, off, key, vel in notes:
                events.append((on, 1, bytes([0x90, key, vel])))
                events.append((off, 0, bytes([0x80, key, 0])))
        return events

    def chord(self, keys, start, length, velocity, roll_ms=12.0):
        for i, key in enumerate(sorted(keys)):
            roll = self.ms(roll_ms * i * self.rng.random()) if self.humanise else 0
            self.note(key, start + roll, length - roll, velocity)

    def pedal(self, start, stop):
        """Pedal down a moment after the change, up just before the next: a legato pedal."""
        down = start + self.ms(60) + self.jitter(5)
        up = stop - self.ms(30) + self.jitter(5)
        if up > down:
            self.events.append((max(0, down), 2, bytes([0xB0, 64, 100])))
            self.events.append((up, 0, bytes([0xB0, 64, 0])))


# --- voicing ---------------------------------------------------------------------------------

def tones(symbol):
    chord = chords.parse(symbol)
    if chord is None:
        raise ValueError("unknown chord %s" % symbol)
    intervals = chords.QUALITIES[chord.suffix][0]
    return chord, [(chord.root + i) % 12 for i in intervals]


def nearest(pc, target):
    """The key of pitch class pc nearest to key target."""
    key = target - ((target - pc) % 12)
    return key + 12 if target - key > 6 else key


class Voicer:
    """Right-hand voicings that move as little as they can, with the fifth of a seventh or ninth
    chord left out now and then."""

    def __init__(self, rng, low=55, high=79):
        self.rng = rng
        self.low, self.high = low, high
        self.last = None

    def upper(self, symbol, size=4, open_voicing=False):
        chord, pcs = tones(symbol)
        pcs = list(dict.fromkeys(pcs))
        fifth = (chord.root + 7) % 12
        seventh = any((chord.root + i) % 12 in pcs for i in (10, 11))
        if seventh and chord.suffix not in ("7sus4", "dim7") and fifth in pcs and self.rng.random() < 0.45:
            pcs.remove(fifth)
        if len(pcs) > size:
            # keep the third, the seventh and the colour tones; the root is in the bass
            pcs = [p for p in pcs if p != chord.root][:size]
        centre = self.last if self.last else (self.low + self.high) // 2
        best = None
        for inversion in range(len(pcs)):
            order = pcs[inversion:] + pcs[:inversion]
            keys = []
            key = nearest(order[0], centre - 5)
            for pc in order:
                while keys and key <= keys[-1]:
                    key += 12
                key = key if not keys else keys[-1] + ((pc - keys[-1]) % 12 or 12)
                keys.append(key)
            if open_voicing and len(keys) >= 3:
                keys[1] += 12
                keys.sort()
            while keys[0] < self.low:
                keys = [k + 12 for k in keys]
            while keys[-1] > self.high:
                keys = [k - 12 for k in keys]
            cost = abs(sum(keys) / len(keys) - centre)
            if best is None or cost < best[0]:
                best = (cost, keys)
        self.last = sum(best[1]) // len(best[1])
        return chord, best[1]


def bass_key(pc, low=36, high=52, previous=None):
    target = previous if previous is not None else 43
    key = nearest(pc, target)
    while key < low:
        key += 12
    while key > high:
        key -= 12
    return key


# --- textures --------------------------------------------------------------------------------
# Each plays one chord over [start, start + length) with beats of `beat` ticks, to `p`, and keeps
# what it needs between chords in `s` (a dict).

def chord_keys(symbol, s, size=4, open_voicing=False):
    chord, upper = s["voicer"].upper(symbol, size, open_voicing)
    bass = bass_key(chord.bass, previous=s.get("bass"))
    s["bass"] = bass
    return chord, bass, upper


def legato(p, length):
    """A held chord's length: a pianist's fingers leave the keys a moment after the next chord
    is struck, or just before it when played strictly."""
    return length + p.ms(p.rng.uniform(5, 45)) if p.humanise else length - 20


def block_held(p, symbol, start, length, beat, s):
    chord, bass, upper = chord_keys(symbol, s, open_voicing=s["rng"].random() < 0.3)
    p.note(bass, start, legato(p, length), 80)
    p.chord(upper, start, legato(p, length), 70)


def block_repeated(p, symbol, start, length, beat, s):
    chord, bass, upper = chord_keys(symbol, s)
    p.note(bass, start, length - 20, 82)
    t = start
    while t < start + length:
        p.chord(upper, t, int(beat * 0.85), 68 if t > start else 76)
        t += beat


def block_staccato(p, symbol, start, length, beat, s):
    chord, bass, upper = chord_keys(symbol, s)
    t = start
    while t < start + length:
        p.note(bass, t, p.ms(250), 80)
        p.chord(upper, t, p.ms(250), 72)
        t += beat * 2 if length >= beat * 2 else beat


def alberti(p, symbol, start, length, beat, s):
    """The left hand's low-high-middle-high in eighths; the right hand a slow melody of chord tones."""
    chord, pcs = tones(symbol)
    low = bass_key(chord.bass, low=45, high=57, previous=s.get("bass"))
    s["bass"] = low
    triad = [pc for pc in pcs if pc != chord.bass][:3]
    above = sorted(k if k > low else k + 12 for k in (nearest(pc, low + 7) for pc in triad))
    mid, top = above[0], above[-1]
    pattern = [low, top, mid, top]
    eighth = beat // 2
    t, i = start, 0
    while t < start + length:
        p.note(pattern[i % 4], t, eighth - 15, 62 if i % 4 else 72)
        t += eighth
        i += 1
    melody = s["voicer"].upper(symbol, 3)[1]
    half = beat * 2 if length >= beat * 2 else length
    t = start
    while t < start + length:
        p.note(max(melody) + 12 if max(melody) < 72 else max(melody), t, min(half, start + length - t) - 20, 84)
        t += half
        melody = melody[1:] + melody[:1]


def arpeggio(p, symbol, start, length, beat, s, direction="up", pedal=False, sixteenths=False):
    """A held bass and a broken chord over it, each note as long as its step (or rung on by the pedal)."""
    chord, bass, upper = chord_keys(symbol, s)
    step = beat // (4 if sixteenths else 2)
    notes = sorted(set(upper + [k + 12 for k in upper]))
    if direction == "down":
        notes = list(reversed(notes))
    elif direction == "updown":
        notes = notes + list(reversed(notes[1:-1]))
    if pedal:
        p.pedal(start, start + length)
        p.note(bass, start, step, 84)
    else:
        p.note(bass, start, length - 20, 84)
    t, i = start + step, 0
    while t < start + length:
        p.note(notes[i % len(notes)], t, step - 10, 64)
        t += step
        i += 1


def stride(p, symbol, start, length, beat, s):
    """Bass on the strong beats, the chord in the middle on the off beats, a tune on top."""
    chord, pcs = tones(symbol)
    _, upper = s["voicer"].upper(symbol, 3)
    low = bass_key(chord.bass, low=31, high=45, previous=s.get("bass"))
    s["bass"] = low
    fifth = low + 7 if (chord.root + 7) % 12 in pcs else low + 12
    b = 0
    t = start
    while t < start + length:
        if b % 2 == 0:
            p.note(low if b % 4 == 0 else fifth if chord.bass == chord.root else low, t, beat - 40, 86)
        else:
            p.chord(upper, t, beat - 60, 66)
        t += beat
        b += 1
    tune(p, chord, pcs, start, length, beat, s, base=upper[-1] + 5)


def oompah(p, symbol, start, length, beat, s):
    """Oom on one, pah on the others: a waltz or march left hand."""
    chord, bass, upper = chord_keys(symbol, s, size=3)
    t, b = start, 0
    while t < start + length:
        if b == 0 or (s.get("beats", 3) != 3 and b % 2 == 0):
            p.note(bass, t, beat - 30, 88)
        else:
            p.chord(upper, t, beat // 2, 64)
        t += beat
        b = (b + 1) % s.get("beats", 3)


def tune(p, chord, pcs, start, length, beat, s, base=72, eighths=True):
    """A melody: chord tones on the beats, passing and neighbour tones between them."""
    scale = s["scale"]
    rng = s["rng"]
    step = beat // 2 if eighths else beat
    t = start
    key = s.get("tune") or nearest(pcs[1 % len(pcs)], base)
    while t < start + length:
        on_beat = (t - start) % beat == 0
        if on_beat:
            choices = [k for k in range(key - 5, key + 6) if k % 12 in pcs]
            key = rng.choice(choices) if choices else key
        else:
            # a passing or neighbour tone: a step of the scale up or down
            up = [k for k in range(key + 1, key + 3) if k % 12 in scale]
            down = [k for k in range(key - 2, key) if k % 12 in scale]
            key = rng.choice(up or down) if rng.random() < 0.5 else rng.choice(down or up)
        key = max(base - 7, min(base + 9, key))
        p.note(key, t, step - 20, 88 if on_beat else 74)
        t += step
    s["tune"] = key


def melody_over_block(p, symbol, start, length, beat, s):
    chord, pcs = tones(symbol)
    _, bass, upper = chord_keys(symbol, s, size=3)
    lower = [k - 12 if k > 64 else k for k in upper]
    p.note(bass, start, legato(p, length), 78)
    p.chord(lower, start, legato(p, length), 62)
    tune(p, chord, pcs, start, length, beat, s, base=74)


def melody_pedalled(p, symbol, start, length, beat, s):
    """A broken left hand under the pedal with a tune on top, its passing tones ringing too."""
    chord, pcs = tones(symbol)
    bass = bass_key(chord.bass, previous=s.get("bass"))
    s["bass"] = bass
    p.pedal(start, start + length)
    fifth = bass + 7
    tenth = bass + 12 + ((pcs[1] - chord.bass) % 12)
    pattern = [bass, fifth, tenth, fifth]
    t, i = start, 0
    while t < start + length:
        p.note(pattern[i % 4], t, beat // 2 - 10, 66 if i % 4 else 76)
        t += beat // 2
        i += 1
    tune(p, chord, pcs, start, length, beat, s, base=76)


def walking(p, symbol, start, length, beat, s):
    """A walking bass in quarters (chord tones, steps and a half-step approach to the next root)
    under short shell voicings."""
    chord, pcs = tones(symbol)
    next_root = s.get("next_bass_pc", chord.root)
    low = bass_key(chord.root, low=33, high=50, previous=s.get("bass"))
    beats = max(1, length // beat)
    line = [low]
    third = low + ((pcs[1] - chord.root) % 12)
    fifth = low + ((pcs[2] - chord.root) % 12) if len(pcs) > 2 else low + 7
    for b in range(1, beats):
        if b == beats - 1:
            target = bass_key(next_root, low=33, high=50, previous=line[-1])
            line.append(target + (1 if s["rng"].random() < 0.5 else -1))
        else:
            line.append([third, fifth, low + 12 if low < 40 else low - 5][(b - 1) % 3] if s["rng"].random() < 0.7
                        else line[-1] + s["rng"].choice([-2, 2]))
    s["bass"] = line[-1]
    for b, key in enumerate(line):
        p.note(key, start + b * beat, beat - 30, 84 if b == 0 else 76)
    _, shell = s["voicer"].upper(symbol, 3)
    p.chord(shell, start, int(beat * 1.2), 66)
    if beats >= 4:
        p.chord(shell, start + beat + beat // 2, int(beat * 0.9), 60)


def alternating(p, symbol, start, length, beat, s):
    """Root on one, fifth on three, the chord on the off beats."""
    chord, pcs = tones(symbol)
    low = bass_key(chord.root, low=36, high=48, previous=s.get("bass"))
    s["bass"] = low
    fifth = low + 7 if low + 7 <= 52 else low - 5
    _, upper = s["voicer"].upper(symbol, 3)
    t, b = start, 0
    while t < start + length:
        if b % 2 == 0:
            p.note(low if b % 4 == 0 else fifth, t, beat - 30, 86)
        else:
            p.chord(upper, t, beat - 60, 66)
        t += beat
        b += 1


def compound(p, symbol, start, length, beat, s):
    """6/8 or 12/8: the left hand's bass-fifth-tenth in eighths, the chord on top in dotted quarters."""
    chord, pcs = tones(symbol)
    bass = bass_key(chord.bass, previous=s.get("bass"))
    s["bass"] = bass
    eighth = beat // 3
    fifth = bass + 7
    tenth = bass + 12 + ((pcs[1] - chord.bass) % 12)
    pattern = [bass, fifth, tenth, fifth + 12, tenth, fifth]
    t, i = start, 0
    while t < start + length:
        p.note(pattern[i % 6], t, eighth - 10, 70 if i % 3 else 80)
        t += eighth
        i += 1
    _, upper = s["voicer"].upper(symbol, 3)
    t = start
    while t < start + length:
        p.chord([k + 12 if k < 64 else k for k in upper], t, beat - 30, 70)
        t += beat


def triplet_ballad(p, symbol, start, length, beat, s):
    """12/8 ballad: a held bass, the chord repeated in triplet eighths."""
    chord, bass, upper = chord_keys(symbol, s, size=3)
    p.note(bass, start, length - 20, 82)
    eighth = beat // 3
    t = start
    while t < start + length:
        p.chord(upper, t, eighth - 20, 60 if (t - start) % beat else 70)
        t += eighth


TEXTURES = {
    "block": block_held,
    "block-repeated": block_repeated,
    "block-staccato": block_staccato,
    "alberti": alberti,
    "arpeggio-up": lambda *a: arpeggio(*a, direction="up"),
    "arpeggio-down": lambda *a: arpeggio(*a, direction="down", sixteenths=True),
    "arpeggio-pedal": lambda *a: arpeggio(*a, direction="updown", pedal=True),
    "stride": stride,
    "oompah": oompah,
    "melody": melody_over_block,
    "melody-pedal": melody_pedalled,
    "walking-bass": walking,
    "alternating-bass": alternating,
    "compound": compound,
    "triplet-ballad": triplet_ballad,
}


# --- songs -----------------------------------------------------------------------------------

class Song:
    """sections: [(numerator, denominator, [bar, ...])], a bar being "C" or "C G7" (equal parts)
    or "C:3 G7:1" (beats). pickup: beats of a lone tune before bar 1 of the chart, written as a
    bar of its own (partial=True: a short bar of its own meter; else the end of a full bar)."""

    def __init__(self, name, texture, tempo, sections, scale="C", pickup=0, partial=False,
                 humanise=True, textures=None):
        self.name, self.texture, self.tempo = name, texture, tempo
        self.sections, self.scale = sections, scale
        self.pickup, self.partial, self.humanise = pickup, partial, humanise
        self.textures = textures  # per section, else the song's texture throughout


MAJOR = [0, 2, 4, 5, 7, 9, 11]
MINOR_HARMONIC = [0, 2, 3, 5, 7, 8, 11]


def scale_of(name):
    root = chords.parse(name.rstrip("m") or "C").root
    steps = MINOR_HARMONIC if name.endswith("m") else MAJOR
    return {(root + i) % 12 for i in steps}


def beat_ticks(num, den):
    compound_meter = den >= 8 and num % 3 == 0 and num > 3
    return PPQ * 4 // den * (3 if compound_meter else 1), (num // 3 if compound_meter else num)


def parse_bar(text, beats):
    parts = text.split()
    out = []
    if all(":" in x for x in parts):
        for x in parts:
            sym, n = x.rsplit(":", 1)
            out.append((sym, float(n)))
    else:
        out = [(x, beats / len(parts)) for x in parts]
    if abs(sum(n for _, n in out) - beats) > 1e-6:
        raise ValueError("bar %r does not fill %d beats" % (text, beats))
    return out


def render(song, folder, source="tools/pianogen/pianogen.py"):
    seed = zlib.crc32(song.name.encode())
    p = Player(seed, song.tempo, song.humanise)
    state = {"voicer": Voicer(random.Random(seed + 1)), "rng": random.Random(seed + 2),
             "scale": scale_of(song.scale)}
    meta = [(0, 0, b"\xff\x03" + varlen(len(song.name)) + song.name.encode()),
            (0, 0, b"\xff\x51\x03" + struct.pack(">I", round(60000000 / song.tempo))[1:])]
    piano = [(0, 0, bytes([0xC0, 0]))]
    tick = 0
    bar_number = 1
    first_num, first_den = song.sections[0][0], song.sections[0][1]

    def meter_event(at, num, den):
        meta.append((at, 1, b"\xff\x58\x04" + bytes([num, den.bit_length() - 1, 24, 8])))

    if song.pickup:
        beat, _ = beat_ticks(first_num, first_den)
        if song.partial:
            meter_event(0, song.pickup, first_den)
            bar_len = PPQ * 4 // first_den * song.pickup
        else:
            meter_event(0, first_num, first_den)
            bar_len = PPQ * 4 * first_num // first_den
        pickup_start = bar_len - song.pickup * (PPQ * 4 // first_den)
        key = 67
        for i in range(song.pickup):
            p.note(key + 2 * i, pickup_start + i * (PPQ * 4 // first_den), PPQ * 4 // first_den - 30, 80)
        tick = bar_len
        bar_number = 2
    truth = []
    current_meter = None
    flat = []  # (symbol, start, length, beat, texture)
    for index, (num, den, bars) in enumerate(song.sections):
        beat, beats = beat_ticks(num, den)
        if (num, den) != current_meter or (song.pickup and song.partial and index == 0):
            meter_event(tick, num, den)
            current_meter = (num, den)
        texture = song.textures[index] if song.textures else song.texture
        for bar in bars:
            pos = 0.0
            for symbol, n in parse_bar(bar, beats):
                flat.append((symbol, tick + round(pos * beat), round(n * beat), beat, texture, beats,
                             bar_number + pos / beats))
                pos += n
            tick += beats * beat
            bar_number += 1
    for i, (symbol, start, length, beat, texture, beats, position) in enumerate(flat):
        following = flat[i + 1][0] if i + 1 < len(flat) else flat[0][0]
        state["next_bass_pc"] = chords.parse(following).root
        state["beats"] = beats
        TEXTURES[texture](p, symbol, start, length, beat, state)
        chord = chords.parse(symbol)
        if truth and truth[-1][1] == symbol:
            continue
        truth.append((position, symbol, not chords.spellable_in_plugin(symbol), chord))
    end = tick
    piano += p.events + p.note_events()
    meta.append((end + PPQ, 3, b"\xff\x01\x03end"))
    os.makedirs(folder, exist_ok=True)
    write_smf(os.path.join(folder, song.name + ".mid"), meta, piano)
    meters = []
    for num, den, bars in song.sections:
        meters.append("%d/%d" % (num, den))
    with open(os.path.join(folder, song.name + ".truth"), "w", encoding="utf-8") as f:
        f.write("# Written by tools/pianogen/pianogen.py; regenerate rather than edit.\n")
        f.write("texture %s\n" % song.texture)
        f.write("meter %s%s\n" % (" then ".join(m for i, m in enumerate(meters) if i == 0 or meters[i - 1] != m),
                                  " (pickup bar of %d beat%s)" % (song.pickup, "s" if song.pickup > 1 else "")
                                  if song.pickup else ""))
        f.write("tempo %d\n" % song.tempo)
        f.write("source %s %s%s\n" % (source, song.name, "" if song.humanise else " (quantised)"))
        for position, symbol, marked, _ in truth:
            f.write("chord %s %s%s\n" % (("%.4f" % position).rstrip("0").rstrip("."), symbol, " pcs" if marked else ""))
    return len(truth)


def main():
    from songs import SONGS

    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "tests", "harmony", "corpus", "piano")
    total = 0
    for song in SONGS:
        n = render(song, folder)
        total += n
        print("%-28s %-18s %3d BPM %3d changes" % (song.name, song.texture, song.tempo, n))
    print("%d songs, %d changes" % (len(SONGS), total))


if __name__ == "__main__":
    main()
