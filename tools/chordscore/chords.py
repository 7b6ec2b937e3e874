"""Chord symbols as pitch classes: root, the set of pitch classes the symbol names, and bass.

The table is the scorer's own, from the usual meaning of each symbol; it is not the plug-in's
namer. `plugin` marks the suffixes that the plug-in's chord list writes today, so that a truth
chart can be checked to be spellable in the plug-in's notation unless an entry says otherwise."""

ROOTS = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}
PLUGIN_ROOT_NAMES = ["C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"]

# suffix: (semitones above the root, written by the plug-in today)
QUALITIES = {
    "": ((0, 4, 7), True),
    "m": ((0, 3, 7), True),
    "dim": ((0, 3, 6), True),
    "aug": ((0, 4, 8), True),
    "sus4": ((0, 5, 7), True),
    "sus2": ((0, 2, 7), True),
    "5": ((0, 7), True),
    "7": ((0, 4, 7, 10), True),
    "maj7": ((0, 4, 7, 11), True),
    "m7": ((0, 3, 7, 10), True),
    "m7b5": ((0, 3, 6, 10), True),
    "dim7": ((0, 3, 6, 9), True),
    "7sus4": ((0, 5, 7, 10), True),
    "mmaj7": ((0, 3, 7, 11), True),
    "6": ((0, 4, 7, 9), True),
    "m6": ((0, 3, 7, 9), True),
    "9": ((0, 4, 7, 10, 2), True),
    "maj9": ((0, 4, 7, 11, 2), True),
    "m9": ((0, 3, 7, 10, 2), True),
    "add9": ((0, 4, 7, 2), True),
    "7b9": ((0, 4, 7, 10, 1), True),
    "7#9": ((0, 4, 7, 10, 3), True),
    # Written by musicians and by the accompaniment generator, not by the plug-in today.
    "6/9": ((0, 4, 7, 9, 2), False),
    "m6/9": ((0, 3, 7, 9, 2), False),
    "madd9": ((0, 3, 7, 2), False),
    "11": ((0, 4, 7, 10, 2, 5), False),
    "m11": ((0, 3, 7, 10, 2, 5), False),
    "13": ((0, 4, 7, 10, 2, 9), False),
    "m13": ((0, 3, 7, 10, 2, 9), False),
    "maj13": ((0, 4, 7, 11, 2, 9), False),
    "7#11": ((0, 4, 7, 10, 6), False),
    "maj7#11": ((0, 4, 7, 11, 6), False),
    "9#11": ((0, 4, 7, 10, 2, 6), False),
    "13#11": ((0, 4, 7, 10, 2, 6, 9), False),
    "7b5": ((0, 4, 6, 10), False),
    "aug7": ((0, 4, 8, 10), False),
    "7#5": ((0, 4, 8, 10), False),
    "9sus4": ((0, 5, 7, 10, 2), False),
    "7b13": ((0, 4, 7, 10, 8), False),
    "7#9b13": ((0, 4, 7, 10, 3, 8), False),
    "dim9": ((0, 3, 6, 9, 2), False),
    "maj7#5": ((0, 4, 8, 11), False),
    "m7b9": ((0, 3, 7, 10, 1), False),
}

# Other spellings of the same qualities (the accompaniment generator's among them).
ALIASES = {
    "M": "", "maj": "", "min": "m", "-": "m", "+": "aug", "sus": "sus4", "o": "dim",
    "M7": "maj7", "Maj7": "maj7", "m7-5": "m7b5", "o7": "dim7", "7sus": "7sus4",
    "mM7": "mmaj7", "m(maj7)": "mmaj7", "M9": "maj9", "69": "6/9", "6(add9)": "6/9",
    "m69": "m6/9", "+7": "aug7", "7+": "aug7", "7-5": "7b5", "7-9": "7b9", "7+9": "7#9",
    "(add9)": "add9", "m(add9)": "madd9", "M13": "maj13", "7+11": "7#11", "M7#11": "maj7#11",
    "9sus": "9sus4", "m7(b9)": "m7b9", "7alt": "7#9b13", "7#5#9": "7#9b13", "dim(maj7)": "dim9",
}


class Chord:
    __slots__ = ("symbol", "root", "pcs", "bass", "suffix")

    def __init__(self, symbol, root, pcs, bass, suffix):
        self.symbol, self.root, self.pcs, self.bass, self.suffix = symbol, root, pcs, bass, suffix

    def same_chord(self, other):
        """Right as the corpus scores it: the same root and the same pitch classes."""
        return other is not None and self.root == other.root and self.pcs == other.pcs

    def __repr__(self):
        return "Chord(%r)" % self.symbol


def _note(text):
    """A note name and the length of text it took, or (None, 0)."""
    if not text or text[0] not in ROOTS:
        return None, 0
    pc = ROOTS[text[0]]
    n = 1
    while n < len(text) and text[n] in "#b":
        pc += 1 if text[n] == "#" else -1
        n += 1
    return pc % 12, n


def parse(symbol):
    """A Chord for the symbol, or None when it is not a chord symbol the table knows."""
    text = symbol.strip()
    root, n = _note(text)
    if root is None:
        return None
    rest = text[n:]
    bass = root
    # A slash bass is a note name after the last slash; "6/9" is a quality, not a bass.
    cut = rest.rfind("/")
    if cut >= 0:
        bass_pc, m = _note(rest[cut + 1:])
        if bass_pc is not None and m == len(rest) - cut - 1:
            bass = bass_pc
            rest = rest[:cut]
    suffix = ALIASES.get(rest, rest)
    if suffix not in QUALITIES:
        return None
    pcs = frozenset((root + i) % 12 for i in QUALITIES[suffix][0]) | {bass}
    return Chord(text, root, pcs, bass, suffix)


def spellable_in_plugin(symbol):
    """True when the symbol is written as the plug-in's chord list writes symbols."""
    chord = parse(symbol)
    if chord is None:
        return False
    text = symbol.strip()
    root_text = PLUGIN_ROOT_NAMES[chord.root]
    if not text.startswith(root_text):
        return False
    rest = text[len(root_text):]
    if chord.bass != chord.root:
        tail = "/" + PLUGIN_ROOT_NAMES[chord.bass]
        if not rest.endswith(tail):
            return False
        rest = rest[: -len(tail)]
    return rest in QUALITIES and QUALITIES[rest][1]


def with_pitch_classes(chord, names):
    """The chord with the pitch classes of a comma-separated list of note names (its bass added),
    or None when one is not a note name."""
    pcs = set()
    for name in names.split(","):
        pc, n = _note(name)
        if pc is None or n != len(name):
            return None
        pcs.add(pc)
    return Chord(chord.symbol, chord.root, frozenset(pcs | {chord.bass}), chord.bass, chord.suffix)
