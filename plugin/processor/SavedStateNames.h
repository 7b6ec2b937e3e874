#pragma once

/** The saved state's element and attribute names, and the number of colour schemes it can
    hold, for the plug-in and for the tools and tests that write or read its state. Plain
    constants, so that code built against another copy of JUCE can include it too. */
namespace SavedStateNames
{
constexpr const char* root = "KeyprismState";
constexpr const char* colourMode = "colourMode";
constexpr const char* chords = "Chords";
constexpr const char* chord = "Chord";
constexpr const char* bar = "bar";
constexpr const char* symbol = "symbol";
// Root attributes written only when on, so older builds ignore them.
constexpr const char* showChordNames = "showChordNames";
constexpr const char* learn = "learn";
constexpr const char* countChannel10 = "countChannel10";
// Written only when it is not 7, the default: the bars the chord view spans, 7, 4 or 2.
constexpr const char* chordViewBars = "chordViewBars";
constexpr int defaultChordViewBars = 7;

/** The colour schemes, numbered from 0. */
constexpr int numColourModes = 4;
} // namespace SavedStateNames
