#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** What one run of the renderer is asked to do. */
struct RenderOptions
{
    juce::File midiFile;
    juce::File outputFolder; // empty: no PNG files
    juce::File videoFile;    // empty: no video
    juce::File audioFile;    // empty: a silent video
    juce::File stateFile;    // empty: the chord list stays empty
    int width = 1100;
    int height = 520;
    double fps = 30.0;
    double startSeconds = 0.0;
    std::optional<double> endSeconds; // default: the end of the song plus the fade-out
    std::optional<int> colourMode;    // default: the state's, or the processor's own
    bool chordView = false;
    bool chordPanel = false;
    bool detectChords = false; // Learn over the whole song first; the render uses its chord list
    bool chordNames = false;   // the note view names the chord being played
    juce::File writeStateFile; // empty: no state written
    juce::int64 seed = 1;
    int sheetFrames = 24;
    int sheetWidth = 1280;

    /** Reads the command line. Nothing when the render should go on; otherwise the exit code
        to end with, the usage or the error already printed. */
    std::optional<int> parse (const juce::StringArray& args);
};
