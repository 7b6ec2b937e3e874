#include "ChordList.h"

#include <algorithm>
#include <cmath>

namespace
{
const auto byBar = [] (const ChordEntry& e, double bar)
{ return e.bar < bar; };
} // namespace

bool ChordList::isStorableBar (double bar) noexcept
{
    // The saved text keeps 16 digits, so the very largest doubles would read back as infinity.
    return std::isfinite (bar) && std::abs (bar) <= maxStorableBar;
}

void ChordList::sortByBar (std::vector<ChordEntry>& list)
{
    std::sort (list.begin(), list.end(), [] (const ChordEntry& a, const ChordEntry& b)
               { return a.bar < b.bar; });
}

juce::String ChordList::storableSymbol (const juce::String& symbol)
{
    return symbol.length() > maxChordSymbolLength ? symbol.substring (0, maxChordSymbolLength) : symbol;
}

bool ChordList::add (double bar, const juce::String& symbol)
{
    // A NaN or infinite bar would break the ordering that every reader relies on.
    if (! isStorableBar (bar))
        return false;

    auto entry = ChordEntry { bar, storableSymbol (symbol) };
    const juce::ScopedLock scope (lock);

    if (entries.size() >= (size_t) maxChords)
        return false;

    // The list is already sorted, so one insertion keeps it so: a full sort at every Add would
    // make a long list slow to fill.
    const auto place = std::upper_bound (entries.begin(), entries.end(), bar, [] (double b, const ChordEntry& e)
                                         { return b < e.bar; });
    entries.insert (place, std::move (entry));
    return true;
}

void ChordList::remove (int index)
{
    const juce::ScopedLock scope (lock);

    if (index >= 0 && (size_t) index < entries.size())
        entries.erase (entries.begin() + index);
}

void ChordList::replaceRange (double from, double to, std::vector<ChordEntry> replacement)
{
    // Shaped outside the lock, so the frame tick that copies the list waits only for the splice.
    replacement.erase (std::remove_if (replacement.begin(), replacement.end(), [from, to] (const ChordEntry& e)
                                       { return ! isStorableBar (e.bar) || ! (e.bar >= from && e.bar < to); }),
                       replacement.end());
    std::stable_sort (replacement.begin(), replacement.end(), [] (const ChordEntry& a, const ChordEntry& b)
                      { return a.bar < b.bar; });

    for (auto& e : replacement)
        e.symbol = storableSymbol (e.symbol);

    const juce::ScopedLock scope (lock);
    const auto eraseFrom = std::lower_bound (entries.begin(), entries.end(), from, byBar);
    const auto eraseTo = std::lower_bound (eraseFrom, entries.end(), to, byBar);
    const auto at = entries.erase (eraseFrom, eraseTo);

    // A full list takes no more, as an Add would refuse.
    const auto room = (size_t) maxChords - std::min (entries.size(), (size_t) maxChords);
    const auto count = (std::ptrdiff_t) std::min (room, replacement.size());
    entries.insert (at, std::make_move_iterator (replacement.begin()), std::make_move_iterator (replacement.begin() + count));
}

void ChordList::replaceAll (std::vector<ChordEntry> replacement)
{
    // A restore's reader applies the bounds already; any other caller is held to them here, the
    // first entries kept as the reader keeps them.
    replacement.erase (std::remove_if (replacement.begin(), replacement.end(), [] (const ChordEntry& e)
                                       { return ! isStorableBar (e.bar); }),
                       replacement.end());

    if (replacement.size() > (size_t) maxChords)
        replacement.resize ((size_t) maxChords);

    for (auto& e : replacement)
        e.symbol = storableSymbol (e.symbol);

    sortByBar (replacement);

    const juce::ScopedLock scope (lock);
    entries.swap (replacement);
}

std::vector<ChordEntry> ChordList::snapshot() const
{
    const juce::ScopedLock scope (lock);
    return entries;
}

int ChordList::size() const
{
    const juce::ScopedLock scope (lock);
    return (int) entries.size();
}
