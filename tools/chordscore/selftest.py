#!/usr/bin/env python3
"""The scorer's own test: a fake keyprism-render writes a chosen chord list, and the scorer must
judge it against a truth chart as the corpus's rule says."""

import atexit
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCORER = os.path.join(HERE, "chordscore.py")

# Writes the chord list of SONG.fake (lines "bar symbol") as a saved state, as JUCE's
# copyXmlToBinary lays it out.
FAKE_RENDER = r'''
import sys
args = sys.argv[1:]
midi = args[args.index("--midi") + 1]
state = args[args.index("--write-state") + 1]
assert "--detect-chords" in args
rows = [l.split() for l in open(midi[:-4] + ".fake") if l.strip()]
xml = '<?xml version="1.0" encoding="UTF-8"?>\n<KeyprismState colourMode="0"><Chords>'
xml += "".join('<Chord bar="%s" symbol="%s"/>' % (b, s) for b, s in rows) + "</Chords></KeyprismState>"
text = xml.encode() + b"\0"
open(state, "wb").write((0x21324356).to_bytes(4, "little") + (len(text) - 1).to_bytes(4, "little") + text)
'''


def smf(bars, numerator=4, denominator=4, notes=()):
    """A one-track file: a meter, a tempo, and notes (key, start beat, beats, channel from 0)."""
    ppq = 480
    beat = ppq * 4 // denominator
    events = [(0, b"\xff\x58\x04" + bytes([numerator, denominator.bit_length() - 1, 24, 8])),
              (0, b"\xff\x51\x03\x07\xa1\x20")]
    for key, start, length, channel in notes:
        events.append((int(start * beat), bytes([0x90 | channel, key, 90])))
        events.append((int((start + length) * beat), bytes([0x80 | channel, key, 0])))
    events.append((bars * numerator * beat, b"\xff\x2f\x00"))
    events.sort(key=lambda e: (e[0], e[1][0] != 0x80))
    data, now = b"", 0
    for tick, payload in events:
        delta, out = tick - now, []
        out.append(delta & 0x7F)
        delta >>= 7
        while delta:
            out.append(0x80 | (delta & 0x7F))
            delta >>= 7
        data += bytes(reversed(out)) + payload
        now = tick
    return b"MThd" + struct.pack(">IHHH", 6, 0, 1, ppq) + b"MTrk" + struct.pack(">I", len(data)) + data


class Corpus:
    """A temporary corpus of songs, each a truth chart, a MIDI file and the fake's chord list."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="chordscore-test-")
        atexit.register(shutil.rmtree, self.dir, True)
        self.fake = os.path.join(self.dir, "fake-render")
        with open(self.fake, "w") as f:
            f.write("#!%s\n%s" % (sys.executable, FAKE_RENDER))
        os.chmod(self.fake, 0o755)
        self.songs = os.path.join(self.dir, "songs")
        os.makedirs(self.songs)

    def add(self, name, truth, detected, texture="block", bars=8, meter=(4, 4), notes=()):
        with open(os.path.join(self.songs, name + ".truth"), "w") as f:
            f.write("# a test song\ntexture %s  # its texture\nmeter %d/%d\ntempo 120\n" % ((texture,) + meter))
            f.writelines("chord %s %s\n" % t for t in truth)
        with open(os.path.join(self.songs, name + ".fake"), "w") as f:
            f.writelines("%s %s\n" % d for d in detected)
        with open(os.path.join(self.songs, name + ".mid"), "wb") as f:
            f.write(smf(bars, *meter, notes=notes))

    def score(self, *options):
        run = subprocess.run([sys.executable, SCORER, "--render", self.fake, "--corpus", self.songs] + list(options),
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=60)
        return run.returncode, run.stdout


def song_row(output, name):
    """The song's row of the table: [right, %, late, entries/change, bass, bass %]."""
    for line in output.splitlines():
        words = line.split()
        if words and words[0] == name:
            return words[1:]
    raise AssertionError("no row for %s in:\n%s" % (name, output))


class ScoringRule(unittest.TestCase):
    # name, truth [(bar, symbol)], detected [(bar, symbol)], meter, expected row
    # (right, late, entries per change, bass), and a line the wrong-chord list must hold
    CASES = [
        ("right-chord", [(1, "C")], [(1, "C")], (4, 4), ("1/1", "0", "1.00", "1/1"), None),
        ("enharmonic-root", [(1, "Bb7")], [(1, "A#7")], (4, 4), ("1/1", "0", "1.00", "1/1"), None),
        ("flat-root-then-a-ninth", [(1, "C#9")], [(1, "Db9")], (4, 4), ("1/1", "0", "1.00", "1/1"), None),
        ("wrong-root-same-notes", [(1, "Am7")], [(1, "C6")], (4, 4), ("0/1", "0", "1.00", "0/0"),
         "bar 1  truth Am7  detected C6@1"),
        ("wrong-quality", [(1, "G7")], [(1, "G")], (4, 4), ("0/1", "0", "1.00", "0/0"), "bar 1  truth G7  detected G@1"),
        ("late-within-a-beat", [(1, "C"), (2, "F")], [(1, "C"), (2.25, "F")], (4, 4),
         ("2/2", "1", "1.00", "2/2"), None),
        ("late-by-two-beats", [(1, "C"), (2, "F")], [(1, "C"), (2.5, "F")], (4, 4),
         ("1/2", "0", "1.00", "1/1"), "bar 2  truth F  detected C@1"),
        ("late-entry-in-6-8-dotted-beat", [(1, "C"), (2, "F")], [(1, "C"), (2.5, "F")], (6, 8),
         ("2/2", "1", "1.00", "2/2"), None),
        # judged at the truth's bar: an entry a beat early is right there, and F is what is in
        # force at bar 2
        ("early-entry-judged-at-the-bar", [(1, "C"), (2, "F")], [(1, "C"), (1.75, "F")], (4, 4),
         ("2/2", "0", "1.00", "2/2"), None),
        ("early-entry-hides-the-chord", [(1, "C"), (2, "F")], [(1, "F")], (4, 4),
         ("1/2", "0", "0.50", "1/1"), "bar 1  truth C  detected F@1"),
        ("extra-entries", [(1, "C"), (3, "G")], [(1, "C"), (1.5, "C/G"), (2, "C"), (3, "G"), (3.5, "G/D")], (4, 4),
         ("2/2", "0", "2.50", "2/2"), None),
        ("missing-entry", [(1, "C"), (3, "G")], [(1, "C")], (4, 4), ("1/2", "0", "0.50", "1/1"),
         "bar 3  truth G  detected C@1"),
        ("nothing-detected", [(1, "C")], [], (4, 4), ("0/1", "0", "0.00", "0/0"), "bar 1  truth C  detected (none)"),
        ("unreadable-symbol", [(1, "C")], [(1, "Cfoo")], (4, 4), ("0/1", "0", "1.00", "0/0"),
         "bar 1  truth C  detected Cfoo@1"),
        ("slash-bass-left-out", [(1, "C/E")], [(1, "C")], (4, 4), ("1/1", "0", "1.00", "0/1"), None),
        ("slash-bass-right", [(1, "Am/G")], [(1, "Am/G")], (4, 4), ("1/1", "0", "1.00", "1/1"), None),
        ("added-bass-is-not-the-triad", [(1, "C/D")], [(1, "C")], (4, 4), ("0/1", "0", "1.00", "0/0"),
         "bar 1  truth C/D  detected C@1"),
        ("marked-truth-by-pitch-classes", [(1, "C13#11 pcs")], [(1, "C13#11")], (4, 4),
         ("1/1", "0", "1.00", "1/1"), None),
        # an eleventh played without its third is the same sound as C9sus4, not as a C11 with one
        ("truth-with-its-notes", [(1, "C11 pcs=C,G,Bb,D,F")], [(1, "C9sus4")], (4, 4),
         ("1/1", "0", "1.00", "1/1"), None),
        ("truth-with-its-notes-not-the-table", [(1, "C11 pcs=C,G,Bb,D,F")], [(1, "C11")], (4, 4),
         ("0/1", "0", "1.00", "0/0"), "bar 1  truth C11  detected C11@1"),
        ("late-a-beat-in-3-4", [(1, "C"), (3, "F")], [(1, "C"), (3.3333333, "F")], (3, 4),
         ("2/2", "1", "1.00", "2/2"), None),
        ("late-more-than-a-beat-in-3-4", [(1, "C"), (3, "F")], [(1, "C"), (3.5, "F")], (3, 4),
         ("1/2", "0", "1.00", "1/1"), "bar 3  truth F  detected C@1"),
    ]

    def test_table(self):
        corpus = Corpus()
        for name, truth, detected, meter, _, _ in self.CASES:
            corpus.add(name, truth, detected, texture=name, meter=meter)
        code, output = corpus.score()
        self.assertEqual(code, 0, output)
        self.assertIn("Detected symbols the scorer cannot read (always wrong): Cfoo\n", output)
        for name, _, _, _, (right, late, per_change, bass), wrong_line in self.CASES:
            with self.subTest(case=name):
                row = song_row(output, name)
                self.assertEqual((row[0], row[2], row[3], row[4]), (right, late, per_change, bass),
                                 "case %s, row %s" % (name, row))
                if wrong_line:
                    self.assertIn("%s  %s" % (name, wrong_line), output, "case %s" % name)
                else:
                    self.assertNotIn("  %s  bar" % name, output, "case %s" % name)

    def test_notes_of_a_wrong_chord(self):
        corpus = Corpus()
        # C E G in bar 1, G B D in bar 2 played a hair early, a hi-hat on channel 10; the detector
        # says G over both. The list shows bar 1's notes with octaves, not the drum, not the
        # early edge of bar 2's.
        corpus.add("notes", [(1, "C"), (2, "G")], [(1, "G")], bars=2,
                   notes=[(48, 0, 4, 0), (64, 0, 4, 0), (67, 0, 3.5, 0), (70, 1, 1, 0), (42, 0, 1, 9),
                          (55, 3.97, 4, 0), (59, 4, 4, 0), (62, 4, 4, 0)])
        code, output = corpus.score()
        self.assertEqual(code, 0, output)
        self.assertIn("notes  bar 1  truth C  detected G@1  notes C3 E4 G4 Bb4\n", output)

    def test_totals_and_textures(self):
        corpus = Corpus()
        corpus.add("a", [(1, "C"), (2, "F")], [(1, "C"), (2, "F")], texture="walk")
        corpus.add("b", [(1, "C"), (2, "F")], [(1, "C"), (2, "Fm")], texture="walk")
        corpus.add("c", [(1, "C"), (2, "F")], [(1, "C"), (2, "F")], texture="pad")
        code, output = corpus.score()
        self.assertEqual(code, 0, output)
        self.assertEqual(song_row(output, "walk")[:2], ["3/4", "75.0"], output)
        self.assertEqual(song_row(output, "pad")[:2], ["2/2", "100.0"], output)
        self.assertEqual(song_row(output, "total")[:2], ["5/6", "83.3"], output)
        # per truth quality: three F of which one was named Fm, three C
        self.assertEqual(song_row(output, "major")[:2], ["5/6", "83.3"], output)

    def test_qualities(self):
        corpus = Corpus()
        corpus.add("q", [(1, "Cm6"), (2, "C/E"), (3, "Am7/G"), (4, "Cm6/Eb")],
                   [(1, "Cm6"), (2, "C"), (3, "C6/G"), (4, "Cm6/Eb")])
        code, output = corpus.score()
        self.assertEqual(code, 0, output)
        rows = {name: song_row(output, name) for name in ("m6", "major", "m7", "slash")}
        self.assertEqual(rows["m6"][:2] + rows["m6"][4:5], ["2/2", "100.0", "2/2"], output)
        self.assertEqual(rows["major"][:2] + rows["major"][4:5], ["1/1", "100.0", "0/1"], output)
        self.assertEqual(rows["m7"][:2], ["0/1", "0.0"], output)
        self.assertEqual(rows["slash"][:2] + rows["slash"][4:5], ["2/3", "66.7", "1/2"], output)


class Thresholds(unittest.TestCase):
    def setUp(self):
        self.corpus = Corpus()
        # 3 of 4 right (75 %), the F with the wrong bass (2 of 3 bass), 6 entries for 4 changes;
        # texture "thin" 1 of 2, texture "fat" 2 of 2.
        self.corpus.add("one", [(1, "C"), (2, "G7")], [(1, "C"), (2, "G")], texture="thin")
        self.corpus.add("two", [(1, "C"), (2, "F/A")], [(1, "C"), (1.5, "Em"), (2, "F"), (2.5, "F/A")], texture="fat")

    # option, value that passes, value that fails
    CASES = [
        ("--min-accuracy", "75", "76"),
        ("--min-texture-accuracy", "50", "51"),
        ("--max-entries-per-change", "1.5", "1.49"),
        ("--min-bass", "66", "67"),
    ]

    def test_each_threshold(self):
        for option, passes, fails in self.CASES:
            with self.subTest(option=option):
                code, output = self.corpus.score(option, passes)
                self.assertEqual(code, 0, "%s %s should pass:\n%s" % (option, passes, output))
                code, output = self.corpus.score(option, fails)
                self.assertEqual(code, 1, "%s %s should fail:\n%s" % (option, fails, output))
                self.assertIn("MISSED", output)

    def test_markdown(self):
        code, output = self.corpus.score("--markdown")
        self.assertEqual(code, 0, output)
        self.assertIn("| texture | right | % | late | entries/change | bass | bass % |", output)
        self.assertIn("| total | 3/4 | 75.0 | 0 | 1.50 | 2/3 | 66.7 |", output)


class BrokenCorpus(unittest.TestCase):
    # what the truth says, and the words the error must hold
    CASES = [
        ("chord 1 C13#11\n", "not in the plug-in's notation"),
        ("chord 1 Cxyz\n", "not a chord symbol"),
        ("chord 1 Db\n", "not in the plug-in's notation"),
        ("chord 1 C\nchord 2 C\n", "repeats the chord before"),
        ("chord 2 C\nchord 1 F\n", "does not follow"),
        ("chord 1 C wrong\n", "the only mark"),
        ("chord 1 C11 pcs=C,G,H\n", "not a list of note names"),
    ]

    def test_truth_errors(self):
        for text, message in self.CASES:
            with self.subTest(truth=text):
                corpus = Corpus()
                corpus.add("s", [], [(1, "C")])
                with open(os.path.join(corpus.songs, "s.truth"), "a") as f:
                    f.write(text)
                code, output = corpus.score()
                self.assertEqual(code, 2, output)
                self.assertIn(message, output)

    def test_failed_render(self):
        corpus = Corpus()
        corpus.add("s", [(1, "C")], [(1, "C")])
        with open(corpus.fake, "a") as f:
            f.write("\nsys.exit(3)\n")
        code, output = corpus.score()
        self.assertEqual(code, 2, output)
        self.assertIn("failed (3)", output)


class CommittedCorpus(unittest.TestCase):
    """The corpus in the repository reads, and its songs could be played."""

    CORPORA = [os.path.join(HERE, "..", "..", "tests", "harmony", folder) for folder in ("corpus", "heldout")]

    def test_songs(self):
        sys.path.insert(0, HERE)
        import chordscore
        import smf

        songs = [(os.path.basename(c), song) for c in self.CORPORA for song in chordscore.find_songs(c)]
        for corpus, (name, truth_path, midi_path) in songs:
            with self.subTest(corpus=corpus, song=name):
                truth = chordscore.Truth(truth_path)
                song = smf.read_smf(midi_path)
                bars = song.bar_starts()
                last = song.tick_of_bar_position(truth.entries[-1][0], bars)
                self.assertLess(last, song.end_tick, "%s: the last chord is after the end" % name)
                pitched = [n for n in song.notes if n[2] != chordscore.DRUM_CHANNEL]
                self.assertTrue(pitched, "%s has no notes" % name)
                if name.startswith("piano"):
                    # a piano key cannot go down while it is down
                    down = {}
                    for onset, release, channel, key, _ in sorted(pitched):
                        self.assertGreaterEqual(onset, down.get((channel, key), -1),
                                                "%s: key %d struck again while down at tick %d" % (name, key, onset))
                        down[(channel, key)] = release


class HeldOutPianoPlaysItsChart(unittest.TestCase):
    """The held-out piano songs sound the chords their truth names: over each chord's span every
    tone but the fifth sounds, and the left hand strikes only the chord's tones (a walking or
    boogie bass passes through others on purpose). A song that does not play its chart would
    score the engine on a wrong answer."""

    FOLDER = os.path.join(HERE, "..", "..", "tests", "harmony", "heldout", "piano")
    WALKING = ("jazz-comp", "boogie")

    def test_songs(self):
        sys.path.insert(0, HERE)
        import chords
        import chordscore
        import smf

        songs = chordscore.find_songs(self.FOLDER)
        for name, truth_path, midi_path in songs:
            truth = chordscore.Truth(truth_path)
            song = smf.read_smf(midi_path)
            bars = song.bar_starts()
            least = song.division // 8  # a humanised release into the next chord is not part of it
            ends = [song.tick_of_bar_position(b, bars) for b, _, _ in truth.entries[1:]] + [song.end_tick]
            for (bar, chord, _), stop in zip(truth.entries, ends):
                start = song.tick_of_bar_position(bar, bars)
                with self.subTest(song=name, bar=bar, chord=chord.symbol):
                    sounding = [n for n in song.notes if min(n[1], stop) - max(n[0], start) >= least]
                    heard = {key % 12 for _, _, _, key, _ in sounding}
                    intervals = chords.QUALITIES[chord.suffix][0]
                    fifth = {(chord.root + 7) % 12} if 7 in intervals else set()
                    missing = sorted(chord.pcs - fifth - heard)
                    self.assertFalse(missing, "%s bar %g: %s sounds without %s" % (
                        name, bar, chord.symbol, " ".join(chords.PLUGIN_ROOT_NAMES[pc] for pc in missing)))
                    if truth.texture in self.WALKING:
                        continue
                    # a chord pushed ahead of its bar line strikes within the last eighth before it
                    last = stop - song.division // 2 - least
                    strikes = [n for n in sounding if n[3] < 60 and start - least <= n[0] < last]
                    foreign = sorted({smf.note_name(n[3]) for n in strikes if n[3] % 12 not in chord.pcs})
                    self.assertFalse(foreign, "%s bar %g: the left hand strikes %s in %s" % (
                        name, bar, " ".join(foreign), chord.symbol))


if __name__ == "__main__":
    unittest.main()
