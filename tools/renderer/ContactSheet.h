#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** A grid of scaled-down frames, each with its song time written under it. */
class ContactSheet
{
public:
    /** Picks up to maxFrames of numFrames, spread evenly from the first to the last. */
    static std::vector<int> pickFrames (int numFrames, int maxFrames);

    ContactSheet (int numThumbnails, int sheetWidth, int frameWidth, int frameHeight);

    /** Draws frame into the next free cell, captioned with its number and time. */
    void add (const juce::Image& frame, int frameNumber, double seconds);

    const juce::Image& getImage() const noexcept { return sheet; }

private:
    static constexpr int gap = 6;
    static constexpr int captionHeight = 18;

    int columns = 1;
    int thumbWidth = 0, thumbHeight = 0;
    int next = 0;
    juce::Image sheet;
};
