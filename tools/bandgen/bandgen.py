#!/usr/bin/env python3
"""Makes the corpus's band songs: Debian's mma (Musical MIDI Accompaniment) turns each chart
tests/harmony/corpus/band/NAME.mma into NAME.mid, a full arrangement with drums on channel 10,
and its truth chart NAME.truth is mma's own reading of the chart: the chord names it writes into
the file as lyrics ("Lyric Chords=On"), one per beat, at the bars of the file's time signatures.

Usage: tools/bandgen/bandgen.py [--truth-only] [charts folder, default tests/harmony/corpus/band]
Needs mma (apt-get install mma) unless --truth-only; the tests read the committed output."""

import __main__
import os
import platform
import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "chordscore"))

import chords  # noqa: E402
import smf  # noqa: E402

MMA_DIR = "/usr/share/mma"


def mma_notes():
    """mma's own chord parser, to learn the pitch classes it plays for a name."""
    __main__.MMAdir = MMA_DIR
    __main__.platform = platform.system()
    sys.path.insert(0, MMA_DIR)
    import MMA.chords  # noqa: E402

    def notes(name):
        chord = MMA.chords.ChordNotes(name)
        pcs = {n % 12 for n in chord.noteList}
        if "/" in name:
            bass, _ = chords._note(name.split("/")[1])
            pcs.add(bass)
        return pcs, chords._note(chord.tonic)[0]

    return notes


def mma_version():
    run = subprocess.run(["mma", "-v"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return run.stdout.strip().splitlines()[-1]


def plugin_spelling(chord):
    """The symbol as the plug-in writes it (roots and basses with its sharps and flats)."""
    text = chords.PLUGIN_ROOT_NAMES[chord.root] + chord.suffix
    if chord.bass != chord.root:
        text += "/" + chords.PLUGIN_ROOT_NAMES[chord.bass]
    return text


def truth_of(midi_path, notes):
    """[(bar position, symbol, pcs mark or "")] from the lyrics mma wrote, changes only."""
    song = smf.read_smf(midi_path)
    bars = song.bar_starts()
    lyrics = [(t, x.strip()) for t, kind, x in song.texts if kind == 5]
    # one mma bar: its beats' lyrics up to a carriage return
    mma_bars, current = [], []
    for tick, text in lyrics:
        if text == "":
            mma_bars.append(current)
            current = []
        else:
            current.append((tick, text))
    if current:
        mma_bars.append(current)
    starts = [b[0][0] for b in mma_bars]
    out = []
    previous = None
    for index, beats in enumerate(mma_bars):
        start = starts[index]
        length = starts[index + 1] - start if index + 1 < len(starts) else starts[index] - starts[index - 1]
        for k, (_, text) in enumerate(beats):
            if text == "/":
                continue
            if text == "N.C.":
                previous = None
                continue
            tick = start + k * length // len(beats)
            chord = chords.parse(text)
            if chord is None:
                raise ValueError("%s: mma's chord %r is not in the scorer's table" % (midi_path, text))
            played, root = notes(text)
            if root != chord.root:
                raise ValueError("%s: %s has root %d for mma" % (midi_path, text, root))
            symbol = plugin_spelling(chord)
            mark = ""
            if frozenset(played) != chord.pcs:
                mark = "pcs=" + ",".join(chords.PLUGIN_ROOT_NAMES[pc] for pc in sorted(played, key=lambda p: (p - root) % 12))
            elif not chords.spellable_in_plugin(symbol):
                mark = "pcs"
            key = (chord.root, frozenset(played), chord.bass)
            if key == previous:
                continue
            previous = key
            # the tick as a bar position of the file's time signatures
            bar = max(i for i, b in enumerate(bars) if b[0] <= tick)
            next_start = bars[bar + 1][0] if bar + 1 < len(bars) else bars[bar][0] + (bars[bar][0] - bars[bar - 1][0])
            position = bar + 1 + (tick - bars[bar][0]) / (next_start - bars[bar][0])
            out.append((position, symbol, mark))
    return song, out


def main():
    args = sys.argv[1:]
    truth_only = "--truth-only" in args
    args = [a for a in args if a != "--truth-only"]
    folder = args[0] if args else os.path.join(HERE, "..", "..", "tests", "harmony", "corpus", "band")
    notes = mma_notes()
    version = mma_version()
    total = 0
    for name in sorted(f for f in os.listdir(folder) if f.endswith(".mma")):
        chart = os.path.join(folder, name)
        midi = chart[:-4] + ".mid"
        if not truth_only:
            # run in the folder: mma writes the chart's file name into the MIDI file
            subprocess.run(["mma", "-f", os.path.basename(midi), name], cwd=folder, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        texture = None
        grooves = []
        with open(chart, encoding="utf-8") as f:
            for line in f:
                if line.startswith("// texture:"):
                    texture = line.split(":", 1)[1].strip()
                if line.lower().startswith("groove "):
                    grooves.append(line.split()[1])
        groove = " then ".join(grooves)
        song, truth = truth_of(midi, notes)
        meters = " then ".join("%d/%d" % (n, d) for _, n, d in song.meters)
        tempo = round(60000000 / song.tempi[0][1]) if song.tempi else 120
        with open(chart[:-4] + ".truth", "w", encoding="utf-8") as f:
            f.write("# Written by tools/bandgen/bandgen.py from mma's chord lyrics; regenerate rather than edit.\n")
            f.write("texture %s\n" % texture)
            f.write("meter %s\n" % meters)
            f.write("tempo %d\n" % tempo)
            f.write("source %s, mma %s, groove %s\n" % (name, version, groove))
            for position, symbol, mark in truth:
                f.write("chord %s %s%s\n" % (("%.4f" % position).rstrip("0").rstrip("."), symbol,
                                             " " + mark if mark else ""))
        total += len(truth)
        print("%-22s %-20s %-14s %3d BPM %3d changes" % (name, texture, groove, tempo, len(truth)))
    print("%d changes" % total)


if __name__ == "__main__":
    main()
