#!/usr/bin/env python3
"""Writes the held-out piano songs: textures and styles the corpus's piano songs do not play
(ragtime and boogie left hands, gospel and rock eighths, rootless jazz comping over a walking
bass, a bossa comp, a singing ballad with the pedal changed late and off the bar, nocturne
arpeggios, an ostinato, pushed chords, a melody in octaves), each with its truth chart.

Usage: tools/pianogen/heldout.py [output folder, default tests/harmony/heldout/piano]
The output is committed; the tests read it and do not run this. The same input writes the same
bytes (the humanising is seeded from the song's name)."""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, HERE)

import pianogen  # noqa: E402
from pianogen import Song, bass_key, legato, nearest, tones  # noqa: E402

SOURCE = "tools/pianogen/heldout.py"


# --- what a pianist does with the pedal and the hands ------------------------------------------

def late_pedal(p, start, stop):
    """The pedal pressed well after the chord is struck (100-250 ms) and let up just after the
    next chord is struck: the last chord rings into the new one for a moment."""
    down = start + p.ms(p.rng.uniform(100, 250))
    up = stop + p.ms(p.rng.uniform(10, 60))
    if up > down:
        p.events.append((max(0, down), 2, bytes([0xB0, 64, p.rng.choice([90, 100, 127])])))
        p.events.append((up, 0, bytes([0xB0, 64, 0])))


def pedal_in_halves(p, start, length, beat):
    """A chord of a full bar or more pedalled again on its middle beat, as a singer's line asks:
    the pedal changes are not on the bar lines only."""
    beats = length // beat
    if beats >= 4 and beats % 2 == 0:
        middle = start + (beats // 2) * beat
        late_pedal(p, start, middle)
        late_pedal(p, middle, start + length)
    else:
        late_pedal(p, start, start + length)


def roll(p, keys, start, length, velocity, spread_ms=35.0):
    """A chord rolled from the bottom up, wider than a pianist's accidental spread."""
    p.chord(keys, start, length, velocity, roll_ms=spread_ms)


def into_range(key, low, high):
    """The key moved by octaves into [low, high] (at least an octave wide): a tune keeps its
    pitch class when it turns at the edge of its compass."""
    while key > high:
        key -= 12
    while key < low:
        key += 12
    return key


def left_hand(chord, pcs, bass):
    """Two chord tones over the bass for a broken left hand, a fourth or more above it: the
    root and the third first (either may be the bass of a slash chord), then the seventh or
    sixth, the fifth last."""
    rank = {0: 0, 3: 1, 4: 1, 10: 2, 11: 2, 9: 2, 2: 3, 5: 3, 1: 3, 6: 3, 8: 3, 7: 4}
    rest = sorted((pc for pc in pcs if pc != bass % 12), key=lambda pc: rank.get((pc - chord.root) % 12, 5))[:2]
    keys = sorted(bass + 5 + ((pc - bass - 5) % 12) for pc in rest)
    return keys if len(keys) == 2 else [bass + 7, bass + 12]


def pcs_of(symbol):
    chord, pcs = tones(symbol)
    return chord, list(dict.fromkeys(pcs))


def swung(beat, eighth_index):
    """The tick of the n-th eighth of a beat, swung long-short (2:1)."""
    return (beat * 2 // 3) if eighth_index % 2 else 0


def line_over(p, s, pcs, start, length, beat, base, octave=False, step_beats=0.5, velocity=86):
    """A tune: chord tones on the beats, a step of the key's scale between them now and then,
    each note held to the next."""
    scale = s["scale"]
    rng = s["rng"]
    step = int(beat * step_beats)
    key = s.get("tune") or nearest(pcs[1 % len(pcs)], base)
    t = start
    while t < start + length:
        on_beat = (t - start) % beat == 0
        if on_beat or rng.random() < 0.35:
            choices = [k for k in range(key - 5, key + 6) if k % 12 in pcs]
            key = rng.choice(choices) if choices else key
        else:
            up = [k for k in range(key + 1, key + 3) if k % 12 in scale]
            down = [k for k in range(key - 2, key) if k % 12 in scale]
            key = rng.choice(up or down) if rng.random() < 0.5 else rng.choice(down or up)
        key = into_range(key, base - 7, base + 9)
        size = step if (rng.random() < 0.7 or t + 2 * step > start + length) else 2 * step
        p.note(key, t, legato(p, size), velocity if on_beat else velocity - 10)
        if octave:
            p.note(key - 12, t, legato(p, size), velocity - 14)
        t += size
    s["tune"] = key


# --- textures --------------------------------------------------------------------------------

def ragtime(p, symbol, start, length, beat, s):
    """Ragtime: the left hand's bass octave and a chord in eighths (oom-pah in eighths), the right
    hand syncopated sixteenth-eighth-sixteenth on chord tones with a chromatic lower neighbour."""
    chord, pcs = pcs_of(symbol)
    low = bass_key(chord.bass, low=31, high=43, previous=s.get("bass"))
    s["bass"] = low
    fifth = low + 7 if (chord.root + 7) % 12 in pcs else low
    _, mid = s["voicer"].upper(symbol, 3)
    mid = [k - 12 if k > 62 else k for k in mid]
    eighth = beat // 2
    t, i = start, 0
    while t < start + length:
        if i % 2 == 0:
            key = low if i % 4 == 0 or chord.bass != chord.root else fifth
            p.note(key, t, eighth - 25, 88)
            p.note(key + 12, t, eighth - 25, 80)
        else:
            p.chord(mid, t, eighth - 35, 64, roll_ms=5)
        t += eighth
        i += 1
    top = sorted(nearest(pc, 76) for pc in pcs)
    t = start
    sixteenth = beat // 4
    while t < start + length:
        a, b = s["rng"].sample(top, 2)
        lead = a - 1 if s["rng"].random() < 0.3 else a  # a chromatic neighbour into the chord tone
        p.note(lead, t, sixteenth - 10, 84)
        p.note(a if lead != a else b, t + sixteenth, 2 * sixteenth - 10, 90)
        p.note(b, t + 3 * sixteenth, sixteenth - 10, 80)
        t += beat


def boogie(p, symbol, start, length, beat, s):
    """Boogie-woogie: the left hand walks root-third-fifth-sixth-seventh and back in swung
    eighths; the right hand stabs the chord's upper tones off the beat."""
    chord, pcs = pcs_of(symbol)
    low = bass_key(chord.root, low=31, high=42, previous=s.get("bass"))
    s["bass"] = low
    third = (pcs[1] - chord.root) % 12
    figure = [0, third, 7, 9, 10, 9, 7, third]
    t, i = start, 0
    while t < start + length:
        beat_start = start + (i // 2) * beat
        on = beat_start + swung(beat, i)
        p.note(low + figure[i % 8], on, (beat * 2 // 3 if i % 2 == 0 else beat // 3) - 20, 84 if i % 2 == 0 else 70)
        i += 1
        t = start + (i // 2) * beat + swung(beat, i)
    _, upper = s["voicer"].upper(symbol, 3)
    b = 0
    while start + b * beat < start + length:
        if b % 2 == 1 or s["rng"].random() < 0.3:
            p.chord(upper, start + b * beat + beat * 2 // 3, beat // 2, 72, roll_ms=6)
        b += 1


def gospel_eighths(p, symbol, start, length, beat, s):
    """Gospel and rock piano: a left-hand octave on the strong beats, the right hand's chord in
    eighths, accents on two and four, a minor third crushed into the major third now and then."""
    chord, pcs = pcs_of(symbol)
    low = bass_key(chord.bass, low=31, high=45, previous=s.get("bass"))
    s["bass"] = low
    _, upper = s["voicer"].upper(symbol, 3)
    eighth = beat // 2
    beats = length // beat
    for b in range(beats):
        if b % 2 == 0:
            p.note(low, start + b * beat, 2 * beat - 30 if b + 1 < beats else beat - 30, 88)
            p.note(low + 12, start + b * beat, beat - 30, 80)
    major_third = (chord.root + 4) % 12
    t, i = start, 0
    while t < start + length:
        accent = (i // 2) % 2 == 1 and i % 2 == 0
        if i == 0 and major_third in pcs and s["rng"].random() < 0.5:
            crush = [k for k in upper if k % 12 == major_third]
            if crush:
                p.note(crush[0] - 1, t - p.ms(30), p.ms(25), 70)
        p.chord(upper, t, eighth - 30, 84 if accent else 66, roll_ms=4)
        t += eighth
        i += 1


def jazz_comp(p, symbol, start, length, beat, s):
    """Jazz comping: a walking bass in quarters (chord tones, scale steps, a half step into the
    next root) under rootless voicings struck off the beat and let go short."""
    chord, pcs = pcs_of(symbol)
    rng = s["rng"]
    beats = max(1, length // beat)
    low = bass_key(chord.root, low=28, high=45, previous=s.get("bass"))
    line = [low]
    scale = sorted(s["scale"] | set(pcs))
    for b in range(1, beats):
        if b == beats - 1:
            target = bass_key(s["next_bass_pc"], low=28, high=45, previous=line[-1])
            line.append(target + rng.choice([1, -1]))
        else:
            prev = line[-1]
            if rng.random() < 0.5:
                steps = [k for k in range(prev - 5, prev + 6) if k % 12 in pcs and k != prev]
            else:
                steps = [k for k in (prev - 2, prev - 1, prev + 1, prev + 2) if k % 12 in scale]
            line.append(rng.choice(steps or [prev]))
    s["bass"] = line[-1]
    for b, key in enumerate(line):
        p.note(key, start + b * beat, beat - 25, 86 if b == 0 else 76)
    upper_pcs = [pc for pc in pcs if pc != chord.root]
    if len(upper_pcs) > 3 and (chord.root + 7) % 12 in upper_pcs and chord.suffix not in ("m7b5", "dim7"):
        upper_pcs.remove((chord.root + 7) % 12)  # the fifth goes first in a rootless voicing
    lowest = upper_pcs[0]
    upper_pcs.sort(key=lambda pc: (pc - lowest) % 12)  # close position, then its inversions
    centre = s.get("comp", 62)
    best = None
    for inversion in range(len(upper_pcs)):
        order = upper_pcs[inversion:] + upper_pcs[:inversion]
        keys = [nearest(order[0], centre - 4)]
        for pc in order[1:]:
            keys.append(keys[-1] + ((pc - keys[-1]) % 12 or 12))
        if keys[-1] - keys[0] > 11 or keys[0] < 48 or keys[-1] > 74:
            continue
        cost = abs(sum(keys) / len(keys) - centre)
        if best is None or cost < best[0]:
            best = (cost, keys)
    voicing = best[1] if best else s["voicer"].upper(symbol, 4)[1]
    s["comp"] = sum(voicing) // len(voicing)
    # the comp's hits in eighths of the span: the "and" of one, beat two, the "and" of three ...
    eighths = 2 * beats
    hits = sorted(rng.sample(range(eighths), min(eighths, rng.choice([1, 2, 2, 3]))))
    if 0 not in hits and rng.random() < 0.4:
        hits = [0] + hits
    for h in hits:
        at = start + h * beat // 2
        p.chord(voicing, at, min(int(beat * rng.uniform(0.4, 1.4)), start + length - at), 64, roll_ms=8)


BOSSA_HITS = [0, 3, 6, 10, 12]  # sixteenths of a bar the guitar's fingers pluck


def bossa_comp(p, symbol, start, length, beat, s):
    """A bossa guitar's comp on the piano: the thumb's bass root on one and fifth on three (the
    fifth pushed to the "and" of two now and then), the fingers' chord in a syncopated sixteenth
    pattern, close and in the middle."""
    chord, pcs = pcs_of(symbol)
    low = bass_key(chord.bass, low=36, high=50, previous=s.get("bass"))
    s["bass"] = low
    fifth_pc = (chord.root + 7) % 12 if (chord.root + 7) % 12 in pcs else chord.root
    fifth = nearest(fifth_pc, low + 7)
    fifth = fifth - 12 if fifth > 52 else fifth
    beats = length // beat
    for b in range(0, beats, 2):
        key = low if b % 4 == 0 else fifth
        at = start + b * beat
        if b % 4 == 2 and s["rng"].random() < 0.3:
            at -= beat // 2
        p.note(key, at, start + b * beat + 2 * beat - at - 25, 80)
    _, upper = s["voicer"].upper(symbol, 4)
    upper = [k for k in upper if k % 12 != chord.root] if len(upper) > 3 else upper
    sixteenth = beat // 4
    bar = 4 * beat
    for i in range(0, 2 * bar // sixteenth):
        at_bar = start - (start % bar)
        pos = (i % (bar // sixteenth))
        at = at_bar + i * sixteenth
        if pos in BOSSA_HITS and start <= at < start + length:
            p.chord(upper, at, min(2 * sixteenth, start + length - at) - 15, 62, roll_ms=10)


def ballad_singing(p, symbol, start, length, beat, s):
    """A ballad: the left hand breaks the chord slowly (bass, fifth, tenth), the right hand sings
    a line in quarters and halves with steps between its chord tones, the pedal changed late and
    again on the middle beat."""
    chord, pcs = pcs_of(symbol)
    bass = bass_key(chord.bass, low=33, high=47, previous=s.get("bass"))
    s["bass"] = bass
    pedal_in_halves(p, start, length, beat)
    low, high = left_hand(chord, pcs, bass)
    pattern = [bass, low, high, low + 12 if s["beats"] % 3 else high]
    eighth = beat // 2
    t, i = start, 0
    while t < start + length:
        p.note(pattern[i % 4], t, eighth - 10, 60 if i % 4 else 72)
        t += eighth
        i += 1
    _, inner = s["voicer"].upper(symbol, 3)
    inner = [k - 12 if k > 67 else k for k in inner]
    roll(p, inner, start, legato(p, min(length, 2 * beat)), 58)
    line_over(p, s, pcs, start, length, beat, base=74, step_beats=1, velocity=90)


def nocturne(p, symbol, start, length, beat, s):
    """A nocturne's left hand: wide arpeggios in eighths over two octaves and more, under a pedal
    pressed late; a melody above in longer notes with a turn now and then."""
    chord, pcs = pcs_of(symbol)
    bass = bass_key(chord.bass, low=28, high=43, previous=s.get("bass"))
    s["bass"] = bass
    late_pedal(p, start, start + length)
    others = [pc for pc in pcs if pc != chord.bass] or [chord.root]
    span = [bass, bass + 7 if (chord.bass + 7) % 12 in pcs else bass + 12]
    for pc in others:
        span.append(nearest(pc, bass + 16))
    span = sorted(set(span))
    span = sorted(set(span + [k + 12 for k in span[2:]]))[:5]
    while len(span) < 5:
        span.append(span[-2] + 12)
    # six eighths, up and a step back: a half bar of 12/8, a bar of 3/4
    figure = span + [span[3]]
    eighth = pianogen.PPQ // 2
    t, i = start, 0
    while t < start + length:
        p.note(figure[i % len(figure)], t, eighth + p.ms(20), 56 if i % len(figure) else 70)
        t += eighth
        i += 1
    rng = s["rng"]
    key = s.get("tune") or nearest(pcs[-1], 77)
    t = start
    while t < start + length:
        choices = [k for k in range(key - 4, key + 5) if k % 12 in pcs]
        key = rng.choice(choices) if choices else key
        key = into_range(key, 70, 86)
        size = min(beat * rng.choice([1, 2]), start + length - t)
        if rng.random() < 0.25 and size >= beat:
            # a turn: above, the note, below, the note, in the last part of the beat
            grace = eighth // 2
            turn_at = t + size - 4 * grace
            p.note(key, t, turn_at - t, 88)
            above = next(k for k in range(key + 1, key + 3) if k % 12 in s["scale"] or k == key + 2)
            below = next(k for k in range(key - 1, key - 3, -1) if k % 12 in s["scale"] or k == key - 2)
            for j, k in enumerate((above, key, below, key)):
                p.note(k, turn_at + j * grace, grace - 5, 72)
        else:
            p.note(key, t, legato(p, size), 88)
        t += size
    s["tune"] = key


def ostinato(p, symbol, start, length, beat, s):
    """An ostinato: the right hand's one figure in sixteenths grouped 3+3+2, its top note held on
    a common tone where the chord has it; the left hand's bass held."""
    chord, pcs = pcs_of(symbol)
    bass = bass_key(chord.bass, low=33, high=47, previous=s.get("bass"))
    s["bass"] = bass
    p.note(bass, start, legato(p, length), 78)
    p.note(bass + 12, start, legato(p, length), 66)
    drone = s.setdefault("drone", pcs[-1])  # the first chord's top tone runs through the song
    top_pc = drone if drone in pcs else pcs[-1]
    top = nearest(top_pc, 76)
    # under the top, the tones the bass does not hold, the fifth given up first
    inner = [pc for pc in pcs if pc not in (top_pc, chord.bass)]
    if len(inner) > 2 and (chord.root + 7) % 12 in inner:
        inner.remove((chord.root + 7) % 12)
    inner = (inner or [chord.root])[:2]
    below = sorted({top - ((top - pc) % 12 or 12) for pc in inner})
    figure = [below[0], below[-1], top] * 2 + [below[-1], top]
    sixteenth = beat // 4
    t, i = start, 0
    while t < start + length:
        held = 2 * sixteenth if i % 8 in (2, 5) else sixteenth - 10  # the top rings into the next group
        p.note(figure[i % 8], t, held, 70 if i % 8 in (0, 3, 6) else 58)
        t += sixteenth
        i += 1


def pushes(p, symbol, start, length, beat, s):
    """Pop piano with pushes: a chord struck an eighth before its bar line and tied over it, both
    hands; the right hand's chord on one, the "and" of two and four, the bass in eighths."""
    chord, pcs = pcs_of(symbol)
    low = bass_key(chord.bass, low=33, high=47, previous=s.get("bass"))
    s["bass"] = low
    eighth = beat // 2
    pushed = s.get("pushed", False)
    push_next = s["rng"].random() < 0.6 and length >= 2 * beat
    s["pushed"] = push_next
    begin = start - eighth if pushed else start
    end = start + length - (eighth if push_next else 0)
    _, upper = s["voicer"].upper(symbol, 3, open_voicing=s["rng"].random() < 0.3)
    # the right hand: the first hit held over the bar line, then the rhythm
    first = start + 3 * eighth
    p.chord(upper, begin, min(first, end) - begin - 20, 82 if pushed else 74)
    t = first
    while t < end:
        p.chord(upper, t, min(3 * eighth, end - t) - 20, 66)
        t += 3 * eighth
    t = start
    if pushed:
        p.note(low, begin, 2 * eighth - 25, 84)
        t = start + eighth
    while t < end:
        p.note(low, t, eighth - 25, 78)
        t += eighth


def octave_melody(p, symbol, start, length, beat, s):
    """A melody doubled in octaves in the right hand over a broken left hand, under the pedal."""
    chord, pcs = pcs_of(symbol)
    bass = bass_key(chord.bass, low=33, high=47, previous=s.get("bass"))
    s["bass"] = bass
    late_pedal(p, start, start + length)
    low, high = left_hand(chord, pcs, bass)
    pattern = [bass, low, high, low + 12] if s["beats"] != 2 else [bass, low, high]
    step = beat // 2 if s["beats"] != 2 else beat // 3
    t, i = start, 0
    while t < start + length:
        p.note(pattern[i % len(pattern)], t, step - 10, 60 if i % len(pattern) else 72)
        t += step
        i += 1
    line_over(p, s, pcs, start, length, beat, base=79, octave=True, step_beats=1 if s["beats"] != 2 else 1 / 3)


TEXTURES = {
    "ragtime": ragtime,
    "boogie": boogie,
    "gospel-eighths": gospel_eighths,
    "jazz-comp": jazz_comp,
    "bossa-comp": bossa_comp,
    "ballad-singing": ballad_singing,
    "nocturne": nocturne,
    "ostinato": ostinato,
    "pushes": pushes,
    "octave-melody": octave_melody,
}


# --- songs -----------------------------------------------------------------------------------
# Progressions written as players write them; each chord is a chart's symbol in the plug-in's
# spelling of roots (C#, Eb, F#, Ab, Bb).

SONGS = [
    Song("ragtime-c", "ragtime", 92, [(2, 4, ["C", "C", "G7", "G7", "C", "C/E", "F", "F#dim7",
                                               "C/G", "A7", "D7", "G7", "C", "E7", "Am", "A7",
                                               "D7", "G7", "C", "G7", "C"])], scale="C"),
    Song("boogie-g", "boogie", 132, [(4, 4, ["G7", "C7", "G7", "G7", "C7", "C7", "G7", "G7",
                                              "D7", "C7", "G7", "D7", "G7", "C7", "G7", "G7", "C7",
                                              "C#dim7", "G7/D", "E7", "Am7", "D7", "G7 C7",
                                              "G7 D7", "G7"])], scale="G"),
    Song("gospel-eighths-ab", "gospel-eighths", 84, [(4, 4, ["Ab", "C#/Ab", "Ab", "Eb/G", "Fm",
                                                              "Fm/Eb", "C#", "Eb7sus4", "Eb7", "Ab",
                                                              "Ab7", "C#", "C#m6", "Ab/Eb", "Eb7", "Ab"])],
         scale="Ab"),
    Song("rock-eighths-e", "gospel-eighths", 152, [(4, 4, ["E", "A", "E", "B", "C#m", "A", "B",
                                                           "E", "G", "A", "E", "C", "D", "E",
                                                           "Bsus4 B", "E"])], scale="E"),
    Song("jazz-comp-bb", "jazz-comp", 160, [(4, 4, ["Cm9", "F13", "Bbmaj9", "Gm9", "Cm9 F13",
                                                     "Dm7b5 G7b9", "Cm9", "F13", "Bb6/9",
                                                     "Ebmaj9", "Am7b5", "D7b9", "Gm9", "C13",
                                                     "Cm9 F13", "Bb6/9"])], scale="Bb"),
    Song("jazz-comp-minor-d", "jazz-comp", 132, [(4, 4, ["Em7b5", "A7b9", "Dm9", "Dm9", "Gm9",
                                                          "C13", "Fmaj9", "Bbmaj9", "Em7b5",
                                                          "A7b9", "Dm6", "B7", "Em7b5 A7b9", "Dm9"])],
         scale="Dm"),
    Song("bossa-comp-d", "bossa-comp", 138, [(4, 4, ["Dmaj7", "E9", "Em7", "A7", "F#m7", "B7b9",
                                                      "Em7", "A7", "Dmaj7", "Am7 D7", "Gmaj7",
                                                      "Gm6", "F#m7", "B7b9", "Em7 A7", "D6/9"])],
         scale="D"),
    Song("ballad-singing-f", "ballad-singing", 66, [(4, 4, ["F", "Dm7", "Gm7", "C7", "F/A", "Bb",
                                                            "Bbm6", "F/C", "Dm", "Dm/C", "G7/B",
                                                            "C7sus4 C7", "F", "A7/E", "Dm", "Bb C7",
                                                            "F"])], scale="F"),
    Song("ballad-singing-waltz-g", "ballad-singing", 88, [(3, 4, ["G", "Bm/F#", "Em", "Em7/D",
                                                                  "Cmaj7", "G/B", "Am7", "D7",
                                                                  "G", "G7/F", "C/E", "Cm/Eb",
                                                                  "G/D", "D7", "G"])], scale="G"),
    Song("nocturne-eb", "nocturne", 84, [(12, 8, ["Eb", "Ab/Eb", "Eb", "Bb7/D", "Eb", "Cm",
                                                  "Fm7", "Bb7", "Eb", "Eb7", "Ab", "Abm6",
                                                  "Eb/Bb", "Bb7", "Eb"])], scale="Eb"),
    Song("nocturne-waltz-c#m", "nocturne", 72, [(3, 4, ["C#m", "Ab7", "C#m", "C#m/B", "A",
                                                        "F#m6", "Ab7", "C#m", "E", "B7", "E",
                                                        "C#7", "F#m", "Ebm7b5", "Ab7", "C#m"])],
         scale="C#m"),
    Song("ostinato-am", "ostinato", 112, [(4, 4, ["Am", "Fmaj7", "C", "G6", "Am", "Fmaj7",
                                                  "C/E", "Dm9", "Am", "Em", "Fmaj7", "C",
                                                  "Am/G", "Fmaj7", "Asus4", "Am"])], scale="Am"),
    Song("ostinato-five-quantised", "ostinato", 126, [(5, 4, ["Dm", "Bbmaj7", "Gm", "A7sus4",
                                                              "Dm", "F", "Bb6", "Asus4 A7",
                                                              "Dm", "Gm7", "Csus2", "F",
                                                              "Bbmaj7", "A7", "Dm"])],
         scale="Dm", humanise=False),
    Song("pushes-pop-g", "pushes", 104, [(4, 4, ["G", "D/F#", "Em", "C", "G", "D", "C", "Cadd9",
                                                 "Em", "C", "G", "D", "Am7", "C", "Dsus4 D", "G"])],
         scale="G"),
    Song("octave-melody-d", "octave-melody", 100, [(6, 8, ["D", "A/C#", "Bm", "F#m/A", "G", "D/F#",
                                                           "Em7", "A7", "D", "D7/C", "G/B",
                                                           "Gm/Bb", "D/A", "A7", "D"])], scale="D"),
]


def main():
    for name, texture in TEXTURES.items():
        pianogen.TEXTURES.setdefault(name, texture)
    folder = (sys.argv[1] if len(sys.argv) > 1
              else os.path.join(HERE, "..", "..", "tests", "harmony", "heldout", "piano"))
    total = 0
    for song in SONGS:
        n = pianogen.render(song, folder, source=SOURCE)
        total += n
        print("%-28s %-18s %3d BPM %3d changes" % (song.name, song.texture, song.tempo, n))
    print("%d songs, %d changes" % (len(SONGS), total))


if __name__ == "__main__":
    main()
