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

juce::String KeyprismProcessor::storableSymbol (const juce::String& symbol)
{
    return symbol.length() > maxChordSymbolLength ? symbol.substring (0, maxChordSymbolLength) : symbol;
}

bool KeyprismProcessor::addChord (double bar, const juce::String& symbol)
{
    // A NaN or infinite bar would break the ordering that every reader relies on.
    if (! isStorableBar (bar))
        return false;

    auto entry = ChordEntry { bar, storableSymbol (symbol) };
    const juce::ScopedLock lock (chordLock);

    if (chords.size() >= (size_t) maxChords)
        return false;

    // The list is already sorted, so one insertion keeps it so: a full sort at every Add would
    // make a long list slow to fill.
    const auto place = std::upper_bound (chords.begin(), chords.end(), bar, [] (double b, const ChordEntry& e)
                                         { return b < e.bar; });
    chords.insert (place, std::move (entry));
    return true;
}

void KeyprismProcessor::removeChord (int index)
{
    const juce::ScopedLock lock (chordLock);

    if (index >= 0 && (size_t) index < chords.size())
        chords.erase (chords.begin() + index);
}
