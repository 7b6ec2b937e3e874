#!/usr/bin/env python3
"""Scores keyprism-render's chord detection against the corpus's truth charts.

For every song (a .truth chart beside its .mid) it runs what a user runs,
    keyprism-render --midi SONG.mid --detect-chords --write-state STATE
reads the chord list out of STATE and compares it with the truth.

The rule: a truth chord at bar position P, lasting until the next truth chord at Q, is right when
the detected entry in force at P, or an entry that starts after P but within one beat of it (the
bar's beat; 6/8, 9/8, 12/8 in dotted beats) and before Q, has the truth chord's root and the same
pitch classes (a slash bass counts as one of them; a truth entry marked "pcs=C,E,G" names
the pitch classes that were played, where its symbol's usual ones differ). Its bass is right when that entry's bass (the
slash bass, else the root) is the truth's. Entries per change is detected entries / truth entries.

Exit status: 0 when every threshold given is met, 1 when one is missed, 2 when the corpus or a
render is broken."""

import argparse
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import chords  # noqa: E402
import smf  # noqa: E402

DRUM_CHANNEL = 9  # channel 10 as musicians count


class CorpusError(Exception):
    pass


class Truth:
    def __init__(self, path):
        self.path = path
        self.texture = None
        self.meter = []
        self.tempo = []
        self.source = []
        self.entries = []  # (bar position, Chord, compared by pitch classes only)
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                # a comment starts a line or follows a space; "F#m7" is a chord
                words = re.split(r"(?:^|\s)#", line, maxsplit=1)[0].split()
                if not words:
                    continue
                where = "%s:%d" % (path, number)
                key = words[0]
                if key == "texture" and len(words) == 2:
                    self.texture = words[1]
                elif key == "meter":
                    self.meter.append(" ".join(words[1:]))
                elif key == "tempo":
                    self.tempo.append(" ".join(words[1:]))
                elif key == "source":
                    self.source.append(" ".join(words[1:]))
                elif key == "chord" and len(words) in (3, 4):
                    try:
                        bar = float(words[1])
                    except ValueError:
                        raise CorpusError("%s: bar %r is not a number" % (where, words[1]))
                    marked = len(words) == 4
                    if marked and words[3] != "pcs" and not words[3].startswith("pcs="):
                        raise CorpusError("%s: the only mark is 'pcs' or 'pcs=NOTES', not %r" % (where, words[3]))
                    chord = chords.parse(words[2])
                    if chord is None:
                        raise CorpusError("%s: %r is not a chord symbol" % (where, words[2]))
                    if marked and words[3].startswith("pcs="):
                        # the pitch classes that were played, where they are not what the table says
                        chord = chords.with_pitch_classes(chord, words[3][4:])
                        if chord is None:
                            raise CorpusError("%s: %r is not a list of note names" % (where, words[3]))
                    if not marked and not chords.spellable_in_plugin(words[2]):
                        raise CorpusError("%s: %r is not in the plug-in's notation; mark it 'pcs'"
                                          % (where, words[2]))
                    if self.entries and bar <= self.entries[-1][0]:
                        raise CorpusError("%s: bar %s does not follow the entry before" % (where, words[1]))
                    if self.entries and self.entries[-1][1].same_chord(chord) and self.entries[-1][1].bass == chord.bass:
                        raise CorpusError("%s: %s repeats the chord before; the truth holds changes" % (where, words[2]))
                    self.entries.append((bar, chord, marked))
                else:
                    raise CorpusError("%s: cannot read %r" % (where, line.strip()))
        if not self.texture:
            raise CorpusError("%s: no texture line" % path)
        if not self.entries:
            raise CorpusError("%s: no chords" % path)


def read_state(path):
    """The chord list of a saved state: [(bar, symbol)], sorted by bar."""
    with open(path, "rb") as f:
        blob = f.read()
    # JUCE's binary XML: a magic number, the text's length, the text.
    if len(blob) < 8 or int.from_bytes(blob[:4], "little") != 0x21324356:
        raise CorpusError("%s is not a saved state" % path)
    size = int.from_bytes(blob[4:8], "little")
    text = blob[8:8 + size].split(b"\0", 1)[0].decode("utf-8")
    root = ET.fromstring(text)
    if root.tag != "KeyprismState":
        raise CorpusError("%s: root element is %s" % (path, root.tag))
    entries = []
    for element in root.iter("Chord"):
        entries.append((float(element.get("bar")), element.get("symbol", "")))
    entries.sort(key=lambda e: e[0])
    return entries


def notes_over(song, start, stop):
    """The pitched notes that sound within [start, stop), lowest first, with octaves."""
    least = max(1, song.division // 8)  # a humanised neighbour's edge is not part of the span
    keys = sorted({key for onset, release, channel, key, _ in song.notes
                   if channel != DRUM_CHANNEL and min(release, stop) - max(onset, start) >= least})
    return " ".join(smf.note_name(k) for k in keys)


class SongScore:
    def __init__(self, name, texture):
        self.name = name
        self.texture = texture
        self.truth = 0
        self.right = 0
        self.late = 0
        self.bass = 0
        self.entries = 0
        self.wrong = []  # (bar, truth symbol, detected text, notes)
        self.unread = []  # detected symbols that are no chord symbol the table knows
        self.qualities = {}  # truth quality ("slash" for a slash bass): [truth, right, late, bass, 0]


def score_song(name, truth, song, detected):
    """Scores one song; `detected` is the state's [(bar, symbol)]."""
    result = SongScore(name, truth.texture)
    result.truth = len(truth.entries)
    result.entries = len(detected)
    bars = song.bar_starts(up_to_tick=0)
    tol = max(1, song.division // 96)  # the state's bars are rounded decimals
    found = [(song.tick_of_bar_position(bar, bars), symbol, chords.parse(symbol)) for bar, symbol in detected]
    result.unread = [symbol for _, symbol, parsed in found if parsed is None]
    last_tick = max([song.end_tick] + [song.tick_of_bar_position(b, bars) for b, _, _ in truth.entries])
    for i, (bar, chord, _) in enumerate(truth.entries):
        start = song.tick_of_bar_position(bar, bars)
        stop = song.tick_of_bar_position(truth.entries[i + 1][0], bars) if i + 1 < len(truth.entries) else last_tick
        bar_index = min(int(bar) - 1, len(bars) - 2)
        bar_length = bars[bar_index + 1][0] - bars[bar_index][0]
        beat = bar_length / song.beats_in_bar(bar, bars)
        in_force = None
        late = []
        for tick, symbol, parsed in found:
            if tick <= start + tol:
                in_force = (tick, symbol, parsed)
            elif tick <= start + beat + tol and tick < stop:
                late.append((tick, symbol, parsed))
        candidates = ([in_force] if in_force else []) + late
        match = next((c for c in candidates if chord.same_chord(c[2])), None)
        kinds = [quality_name(chord)] + (["slash"] if chord.bass != chord.root else [])
        for kind in kinds:
            result.qualities.setdefault(kind, [0, 0, 0, 0, 0])[0] += 1
        if match is not None:
            result.right += 1
            if match is not in_force:
                result.late += 1
            if match[2].bass == chord.bass:
                result.bass += 1
            for kind in kinds:
                q = result.qualities[kind]
                q[1] += 1
                q[2] += match is not in_force
                q[3] += match[2].bass == chord.bass
        else:
            shown = ", ".join("%s@%s" % (c[1], _bar_text(song, bars, c[0])) for c in candidates) or "(none)"
            result.wrong.append((bar, chord.symbol, shown, notes_over(song, start, stop)))
    return result


def quality_name(chord):
    return chord.suffix or "major"


def _bar_text(song, bars, tick):
    """A tick as a 1-based bar position, for the report."""
    for index in range(len(bars) - 1, -1, -1):
        if bars[index][0] <= tick:
            next_tick = bars[index + 1][0] if index + 1 < len(bars) else tick + 1
            position = index + 1 + (tick - bars[index][0]) / max(1, next_tick - bars[index][0])
            return ("%.2f" % position).rstrip("0").rstrip(".")
    return "1"


def find_songs(corpus):
    found = []
    for folder, _, files in os.walk(corpus):
        for name in sorted(files):
            if name.endswith(".truth"):
                truth = os.path.join(folder, name)
                midi = truth[: -len(".truth")] + ".mid"
                if not os.path.isfile(midi):
                    raise CorpusError("%s has no %s beside it" % (truth, os.path.basename(midi)))
                found.append((os.path.relpath(truth, corpus)[: -len(".truth")], truth, midi))
    found.sort()
    if not found:
        raise CorpusError("no .truth charts under %s" % corpus)
    return found


def render(render_path, midi, state, timeout):
    run = subprocess.run([render_path, "--midi", midi, "--detect-chords", "--write-state", state],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout)
    if run.returncode != 0 or not os.path.isfile(state):
        raise CorpusError("%s --midi %s failed (%d):\n%s" % (render_path, midi, run.returncode,
                                                            run.stdout.decode(errors="replace")))


def percent(a, b):
    return 100.0 * a / b if b else 100.0


def summarise(scores):
    """Per texture and the total: (name, truth, right, late, bass, entries)."""
    textures = {}
    for s in scores:
        t = textures.setdefault(s.texture, [0, 0, 0, 0, 0])
        for k, v in enumerate((s.truth, s.right, s.late, s.bass, s.entries)):
            t[k] += v
    total = [sum(t[k] for t in textures.values()) for k in range(5)]
    return sorted(textures.items()), total


def row(name, truth, right, late, bass, entries):
    return (name, "%d/%d" % (right, truth), "%.1f" % percent(right, truth), "%d" % late,
            "%.2f" % (entries / truth if truth else 0.0), "%d/%d" % (bass, right), "%.1f" % percent(bass, right))


HEADER = ("", "right", "%", "late", "entries/change", "bass", "bass %")


def print_table(title, rows, markdown, out):
    if markdown:
        out.write("| %s |\n" % " | ".join((title,) + HEADER[1:]))
        out.write("|%s\n" % ("---|" * len(HEADER)))
        for r in rows:
            out.write("| %s |\n" % " | ".join(r))
    else:
        widths = [max(len(x) for x in col) for col in zip((title,) + HEADER[1:], *rows)]
        for r in [(title,) + HEADER[1:]] + rows:
            out.write("  ".join(x.ljust(w) if i == 0 else x.rjust(w) for i, (x, w) in enumerate(zip(r, widths))).rstrip() + "\n")
    out.write("\n")


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--render", required=True, help="the keyprism-render to judge")
    parser.add_argument("--corpus", required=True, help="a folder of .truth charts beside .mid songs")
    parser.add_argument("--min-accuracy", type=float, help="least %% of chords right over the corpus")
    parser.add_argument("--min-texture-accuracy", type=float, help="least %% of chords right in every texture")
    parser.add_argument("--max-entries-per-change", type=float, help="most detected entries per truth entry")
    parser.add_argument("--min-bass", type=float, help="least %% of right chords with the right bass")
    parser.add_argument("--markdown", action="store_true", help="print the tables in Markdown")
    parser.add_argument("--jobs", type=int, default=2, help="renders at a time (default 2)")
    parser.add_argument("--timeout", type=float, default=120.0, help="seconds per render (default 120)")
    parser.add_argument("--keep-states", help="keep the written states in this folder")
    parser.add_argument("--only", help="score only the songs whose name holds this text")
    args = parser.parse_args(argv)

    try:
        songs = find_songs(args.corpus)
        if args.only:
            songs = [s for s in songs if args.only in s[0]]
        truths = {name: Truth(truth) for name, truth, _ in songs}
        work = tempfile.TemporaryDirectory(prefix="chordscore-")
        state_dir = args.keep_states or work.name
        os.makedirs(state_dir, exist_ok=True)

        def one(song):
            name, _, midi = song
            state = os.path.join(state_dir, name.replace(os.sep, "_") + ".state")
            if os.path.exists(state):
                os.remove(state)
            render(os.path.abspath(args.render), midi, state, args.timeout)
            return score_song(name, truths[name], smf.read_smf(midi), read_state(state))

        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            scores = list(pool.map(one, songs))
    except (CorpusError, ValueError, OSError, ET.ParseError, subprocess.TimeoutExpired) as error:
        sys.stderr.write("chordscore: %s\n" % error)
        return 2

    out = sys.stdout
    print_table("song", [row(s.name, s.truth, s.right, s.late, s.bass, s.entries) for s in scores], args.markdown, out)
    textures, total = summarise(scores)
    print_table("texture", [row(name, *t) for name, t in textures] + [row("total", *total)], args.markdown, out)
    qualities = {}
    for s in scores:
        for kind, q in s.qualities.items():
            into = qualities.setdefault(kind, [0, 0, 0, 0, 0])
            for k in range(4):
                into[k] += q[k]
    # entries per change means nothing per quality; the column stays for one table layout
    print_table("quality", [row(kind, *q)[:4] + ("-",) + row(kind, *q)[5:] for kind, q in sorted(qualities.items())],
                args.markdown, out)

    wrong = [(s.name,) + w for s in scores for w in s.wrong]
    if wrong:
        out.write("Wrong chords (song, bar, truth, detected there, notes sounding over the truth chord):\n")
        for name, bar, truth, detected, notes in wrong:
            out.write("  %s  bar %g  truth %s  detected %s  notes %s\n" % (name, bar, truth, detected, notes))
        out.write("\n")

    unread = sorted({symbol for s in scores for symbol in s.unread})
    if unread:
        out.write("Detected symbols the scorer cannot read (always wrong): %s\n\n" % " ".join(unread))

    missed = []
    if args.min_accuracy is not None and percent(total[1], total[0]) < args.min_accuracy:
        missed.append("overall %.1f %% < %g %%" % (percent(total[1], total[0]), args.min_accuracy))
    if args.min_texture_accuracy is not None:
        for name, t in textures:
            if percent(t[1], t[0]) < args.min_texture_accuracy:
                missed.append("texture %s %.1f %% < %g %%" % (name, percent(t[1], t[0]), args.min_texture_accuracy))
    if args.max_entries_per_change is not None and total[4] / total[0] > args.max_entries_per_change:
        missed.append("entries per change %.2f > %g" % (total[4] / total[0], args.max_entries_per_change))
    if args.min_bass is not None and percent(total[3], total[1]) < args.min_bass:
        missed.append("bass %.1f %% < %g %%" % (percent(total[3], total[1]), args.min_bass))
    for m in missed:
        out.write("MISSED: %s\n" % m)
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
