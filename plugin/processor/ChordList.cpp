#include "KeyprismProcessor.h"

#include <algorithm>
#include <cmath>

bool KeyprismProcessor::isStorableBar (double bar) noexcept
{
    // The saved text keeps 16 digits, so the very largest doubles would read back as infinity.
    return std::isfinite (bar) && std::abs (bar) <= maxStorableBar;
}

void KeyprismProcessor::sortChords (std::vector<ChordEntry>& list)
{
    std::sort (list.begin(), list.end(), [] (const ChordEntry& a, const ChordEntry& b)
               { return a.bar < b.bar; });
}

void KeyprismProcessor::addChord (double bar, const juce::String& symbol)
{
    // A NaN or infinite bar would break the ordering that every reader relies on.
    if (! isStorableBar (bar))
        return;

    const juce::ScopedLock lock (chordLock);
    chords.push_back ({ bar, symbol });
    sortChords (chords);
}

void KeyprismProcessor::removeChord (int index)
{
    const juce::ScopedLock lock (chordLock);

    if (index >= 0 && (size_t) index < chords.size())
        chords.erase (chords.begin() + index);
}
