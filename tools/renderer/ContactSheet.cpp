/*
 * Lays frames out as captioned thumbnails on one image, filled left to right and then down. The
 * constructor fixes the cell size and paints the background, and each add() draws into the next
 * cell. pickFrames() needs no sheet and only chooses frame indices.
 */
#include "ContactSheet.h"

#include <algorithm>
#include <cmath>

std::vector<int> ContactSheet::pickFrames (int numFrames, int maxFrames)
{
    std::vector<int> picked;
    const auto count = std::min (numFrames, maxFrames);

    // Both ends are included: 10 frames cut to 4 give 0, 3, 6 and 9. A count of 1 is handled apart
    // because it would divide by zero.
    for (int i = 0; i < count; ++i)
        picked.push_back (count == 1 ? 0 : (int) std::lround ((double) i * (numFrames - 1) / (count - 1)));

    return picked;
}

ContactSheet::ContactSheet (int numThumbnails, int sheetWidth, int frameWidth, int frameHeight)
{
    // Four columns keep the thumbnails large enough to read the keyboard and the chord names.
    columns = std::clamp (numThumbnails, 1, 4);
    const auto rows = (numThumbnails + columns - 1) / columns;
    // The gaps also stand at both edges, hence columns + 1: a width of 1280 gives 4 thumbnails of
    // (1280 - 30) / 4 = 312.
    thumbWidth = std::max (16, (sheetWidth - gap * (columns + 1)) / columns);
    thumbHeight = std::max (8, (int) std::lround ((double) thumbWidth * frameHeight / frameWidth));

    sheet = juce::Image (juce::Image::RGB, gap + columns * (thumbWidth + gap),
                         gap + rows * (thumbHeight + captionHeight + gap), true, juce::SoftwareImageType());

    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff18181c));
}

void ContactSheet::add (const juce::Image& frame, int frameNumber, double seconds)
{
    // With 4 columns, next = 5 lands in column 1 of row 1, both counted from 0.
    const auto x = gap + (next % columns) * (thumbWidth + gap);
    const auto y = gap + (next / columns) * (thumbHeight + captionHeight + gap);
    ++next;

    juce::Graphics g (sheet);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (frame, x, y, thumbWidth, thumbHeight, 0, 0, frame.getWidth(), frame.getHeight());

    g.setColour (juce::Colour (0xffc8c8d0));
    g.setFont (juce::FontOptions (13.0f));
    g.drawText (juce::String (seconds, 2) + " s", x, y + thumbHeight, thumbWidth / 2, captionHeight,
                juce::Justification::centredLeft, false);
    g.setColour (juce::Colour (0xff80808a));
    g.drawText ("frame " + juce::String (frameNumber), x + thumbWidth / 2, y + thumbHeight, thumbWidth / 2, captionHeight,
                juce::Justification::centredRight, false);
}
