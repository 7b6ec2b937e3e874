"""The piano songs: progressions as they turn up in real pieces, each played in one texture."""

from pianogen import Song

POP = ["C", "Am", "F", "G", "C", "Am", "Dm7", "G7", "C/E", "F", "G/B", "C", "Am/G", "F", "Gsus4 G", "C"]
JAZZ_II_V = ["Dm7", "G7", "Cmaj7", "A7", "Dm7", "G7", "Em7 A7", "Dm7 G7", "Cmaj7", "Cm7", "F7",
             "Bbmaj7", "Bm7b5", "E7", "Am7", "D9", "Dm7 G7", "C6"]
BLUES_F = ["F7", "Bb7", "F7", "F7", "Bb7", "Bb7", "F7", "D7", "Gm7", "C7", "F7 D7", "Gm7 C7"]
CIRCLE = ["Am7", "Dm7", "G7", "Cmaj7", "Fmaj7", "Bm7b5", "E7", "Am", "Am7", "Dm9", "G9",
          "Cmaj7", "Fmaj7", "Bm7b5", "E7", "Am"]
MINOR = ["Am", "Dm", "E7", "Am", "F", "Dm6", "E7", "Am", "C", "G", "Am", "E", "F", "Bdim7", "E7sus4 E7", "Am"]
BORROWED = ["C", "Fm", "C", "Ab", "Bb", "C", "Am", "Fm6", "C/G", "G7", "C", "Eb", "F", "Fm", "C", "Cadd9"]
COLOURS = ["C6", "Am7", "Dm7", "G7", "Cadd9", "F6", "Fm6", "C", "Em7", "A7", "Dm9", "G9", "C6",
           "Ebdim7", "Dm7", "G7sus4 G7", "Cmaj7"]
SLASH = ["C", "C/B", "Am", "Am/G", "F", "C/E", "Dm7", "G7", "C", "G/B", "Am", "C/G", "F", "G/F",
         "C/E", "F", "C/G", "G7", "C"]
PEDAL_POINT = ["C", "F/C", "G/C", "C", "Am", "Dm/A", "E/A", "Am", "F", "Bb/F", "C/F", "F",
               "G", "C/G", "D/G", "G7", "C"]
WALTZ = ["C", "C", "G7", "G7", "G7", "G7", "C", "C", "C", "C", "F", "F", "C", "G7", "C", "C",
         "F", "Fm", "C", "A7", "Dm", "G7", "C", "C"]
EB_BALLAD = ["Eb", "Cm", "Ab", "Bb", "Eb/G", "Ab", "Fm7", "Bb7", "Eb", "Gm", "Cm", "Cm/Bb",
             "Ab", "Bb7sus4", "Bb7", "Eb"]
D_FOLK = ["D", "G", "D", "A", "D", "G", "Em", "A7", "D", "Bm", "G", "A", "D", "G", "A7", "D"]
G_STRIDE = ["G", "E7", "Am7", "D7", "G", "G7", "C", "Cm6", "G/D", "E7", "A7", "D7", "G", "C9", "G", "D7"]

ADD_SUS = ["Cadd9", "Gsus4 G", "Am7", "Fadd9", "C/E", "Dm7", "Gsus4", "G", "Am", "Em7", "Fmaj7",
           "Gadd9/B", "Cadd9", "Fm6", "Csus4 C", "Ab6", "Bb6", "Csus2", "C"]

SONGS = [
    Song("block-pop-c", "block", 92, [(4, 4, POP)], scale="C"),
    Song("block-minor-a", "block", 70, [(4, 4, MINOR)], scale="Am"),
    Song("block-repeated-borrowed", "block-repeated", 132, [(4, 4, BORROWED)]),
    Song("block-staccato-colours", "block-staccato", 120, [(4, 4, COLOURS)]),
    Song("block-staccato-slow", "block-staccato", 60, [(4, 4, POP[:12])], humanise=False),
    Song("alberti-classical", "alberti", 116, [(4, 4, ["C", "G/B", "C", "F", "C/G", "G7", "C",
                                                      "Am", "Dm", "G", "C", "F", "Dm7", "G7",
                                                      "E7", "Am", "F", "G7", "C"])]),
    Song("alberti-minor-waltz", "alberti", 150, [(3, 4, MINOR)], scale="Am"),
    Song("arpeggio-up-circle", "arpeggio-up", 100, [(4, 4, CIRCLE)], scale="Am"),
    Song("arpeggio-up-quantised", "arpeggio-up", 60, [(4, 4, EB_BALLAD)], scale="Eb", humanise=False),
    Song("arpeggio-down-pop", "arpeggio-down", 84, [(4, 4, POP)]),
    Song("arpeggio-pedal-ballad", "arpeggio-pedal", 72, [(4, 4, EB_BALLAD)], scale="Eb"),
    Song("arpeggio-pedal-colours", "arpeggio-pedal", 96, [(4, 4, COLOURS)]),
    Song("stride-g", "stride", 168, [(4, 4, G_STRIDE)], scale="G"),
    Song("stride-jazz", "stride", 180, [(4, 4, JAZZ_II_V)]),
    Song("oompah-waltz", "oompah", 160, [(3, 4, WALTZ)]),
    Song("oompah-march-folk", "oompah", 112, [(2, 4, D_FOLK)], scale="D"),
    Song("melody-block-pop", "melody", 88, [(4, 4, POP)]),
    Song("melody-block-borrowed", "melody", 104, [(4, 4, BORROWED)]),
    Song("melody-block-quantised", "melody", 112, [(4, 4, MINOR)], scale="Am", humanise=False),
    Song("arpeggio-pedal-add-sus", "arpeggio-pedal", 84, [(4, 4, ADD_SUS)]),
    Song("melody-pedal-circle", "melody-pedal", 76, [(4, 4, CIRCLE)], scale="Am"),
    Song("melody-pedal-folk", "melody-pedal", 66, [(3, 4, D_FOLK)], scale="D"),
    Song("walking-ii-v", "walking-bass", 138, [(4, 4, JAZZ_II_V)]),
    Song("walking-blues-f", "walking-bass", 120, [(4, 4, BLUES_F + BLUES_F)], scale="F"),
    Song("alternating-folk-d", "alternating-bass", 124, [(4, 4, D_FOLK)], scale="D"),
    Song("alternating-country", "alternating-bass", 176, [(2, 4, ["G", "G", "C", "C", "G", "G", "D7",
                                                                 "D7", "G", "G7", "C", "Cm", "G",
                                                                 "E7", "A7", "D7", "G", "C", "G",
                                                                 "D7", "G", "D", "Em", "C", "G"])],
         scale="G"),
    Song("slash-descending", "slash-bass", 80, [(4, 4, SLASH)], textures=["melody"]),
    Song("slash-pedal-points", "slash-bass", 96, [(4, 4, PEDAL_POINT)], textures=["block-repeated"]),
    Song("compound-6-8", "six-eight", 132, [(6, 8, POP + ["Fmaj7", "Em7", "Dm7", "Cmaj7"])],
         textures=["compound"]),
    Song("compound-12-8", "twelve-eight", 60, [(12, 8, ["C", "Am", "F", "G7", "C", "E7", "Am", "C7",
                                                        "F", "Fm", "C/E", "A7", "Dm7", "G7", "C",
                                                        "G7sus4 G7", "C"])],
         textures=["triplet-ballad"]),
    Song("compound-12-8-broken", "twelve-eight", 72, [(12, 8, BLUES_F)], scale="F", textures=["compound"]),
    Song("meter-changes", "meter-change", 108,
         [(4, 4, ["C", "Am", "F", "G"]), (3, 4, ["Em", "Am", "Dm7", "G7"]), (2, 4, ["C", "C7"]),
          (5, 4, ["F:3 G:2", "Am:3 G/B:2"]), (4, 4, ["C", "Fmaj7", "G7", "C"]),
          (6, 8, ["Am", "Dm", "E7", "Am"])],
         textures=["block-repeated", "oompah", "alternating-bass", "block", "arpeggio-up", "compound"]),
    Song("pickup-full-bar", "pickup", 100, [(4, 4, ["C", "G7", "C", "F", "C/E", "Dm7", "G7", "C",
                                                    "Am", "E7", "Am", "D7", "G", "G7", "C", "F", "G7", "C"])],
         pickup=1, textures=["melody"]),
    Song("pickup-short-bar-waltz", "pickup", 138, [(3, 4, ["F", "C7", "F", "Bb", "F/C", "C7", "F",
                                                           "Dm", "Gm", "C7", "F", "A7", "Dm",
                                                           "Bb", "C7", "F"])],
         scale="F", pickup=2, partial=True, textures=["oompah"]),
]
