// Feeds arbitrary bytes to setStateInformation, then checks what every later reader relies on
// and that saving the result and loading it again gives the same state back.

#include "FuzzCheck.h"

#include "processor/KeyprismProcessor.h"
#include "processor/SavedStateNames.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
struct Fields
{
    int colourMode;
    std::vector<ChordEntry> chords;
};

Fields fieldsOf (KeyprismProcessor& processor)
{
    const juce::ScopedLock lock (processor.chordLock);
    return { processor.colourMode.load(), processor.chords };
}

/** Saved state is all that loading touches, so a processor set back to its initial colour mode
    and empty list serves every input as a new one would, without building one each time. */
KeyprismProcessor& freshProcessor (KeyprismProcessor& processor)
{
    processor.colourMode = 0;
    const juce::ScopedLock lock (processor.chordLock);
    processor.chords.clear();
    return processor;
}

Fields reloaded (KeyprismProcessor& source)
{
    static KeyprismProcessor target;

    juce::MemoryBlock blob;
    source.getStateInformation (blob);

    freshProcessor (target).setStateInformation (blob.getData(), (int) blob.getSize());
    return fieldsOf (target);
}

void checkInvariants (const Fields& fields)
{
    KEYPRISM_FUZZ_CHECK (fields.colourMode >= 0 && fields.colourMode < SavedStateNames::numColourModes);
    KEYPRISM_FUZZ_CHECK (fields.chords.size() <= (size_t) ChordList::maxChords);

    for (size_t i = 0; i < fields.chords.size(); ++i)
    {
        KEYPRISM_FUZZ_CHECK (std::isfinite (fields.chords[i].bar));
        KEYPRISM_FUZZ_CHECK (fields.chords[i].symbol.isNotEmpty());
        KEYPRISM_FUZZ_CHECK (fields.chords[i].symbol.length() <= ChordList::maxChordSymbolLength);
        KEYPRISM_FUZZ_CHECK (i == 0 || ! (fields.chords[i].bar < fields.chords[i - 1].bar));
    }
}

// JUCE writes a double with 16 significant digits (and reads numbers below 1e-308 as 0), so a
// bar from arbitrary text may come back rounded by that much, but never lost or moved further.
bool closeBars (double a, double b)
{
    return std::abs (a - b) <= std::max (std::abs (a) * 2.0e-15, 1.0e-300);
}

void checkSameEntriesWithin (const Fields& expected, const Fields& actual, const std::function<bool (double, double)>& sameBar)
{
    KEYPRISM_FUZZ_CHECK (actual.colourMode == expected.colourMode);
    KEYPRISM_FUZZ_CHECK (actual.chords.size() == expected.chords.size());

    // Entries of equal bar may come back in another order: the sort is not stable.
    std::vector<bool> used (actual.chords.size(), false);

    for (const auto& entry : expected.chords)
    {
        bool found = false;

        for (size_t i = 0; i < actual.chords.size() && ! found; ++i)
        {
            if (! used[i] && actual.chords[i].symbol == entry.symbol && sameBar (entry.bar, actual.chords[i].bar))
                used[i] = found = true;
        }

        KEYPRISM_FUZZ_CHECK (found);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size > (size_t) INT_MAX)
        return 0;

    static KeyprismProcessor processor, once;

    freshProcessor (processor).setStateInformation (data, (int) size);

    const auto loaded = fieldsOf (processor);
    checkInvariants (loaded);

    {
        const auto first = reloaded (processor);
        checkInvariants (first);
        checkSameEntriesWithin (loaded, first, closeBars);

        freshProcessor (once);
        once.colourMode = first.colourMode;
        once.chords = first.chords;
    }

    // Whatever rounding there was happens in the first save: from then on nothing changes.
    checkSameEntriesWithin (fieldsOf (once), reloaded (once), std::equal_to<double>());
    return 0;
}
