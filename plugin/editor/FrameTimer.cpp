#include "KeyprismEditor.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
constexpr float fadeStep = 0.012f;
constexpr int fadeTicks = 84; // from 1 to 0 in fadeStep's
constexpr double tickSeconds = KeyprismEditor::frameTickSeconds;
constexpr float sparkCountFactor = 0.8f;

bool isOnKeyboard (int note)
{
    return note >= KeyprismEditor::lowestNote && note <= KeyprismEditor::highestNote;
}

bool sameNote (const NoteSlot& a, const NoteSlot& b)
{
    return a.noteNumber == b.noteNumber && juce::exactlyEqual (a.velocity, b.velocity) && juce::exactlyEqual (a.brightness, b.brightness) && a.isActive == b.isActive && juce::exactlyEqual (a.hue, b.hue);
}

bool sameNotes (const std::vector<NoteSlot>& a, const std::vector<NoteSlot>& b)
{
    return std::equal (a.begin(), a.end(), b.begin(), b.end(), sameNote);
}

bool sameChords (const std::vector<ChordEntry>& a, const std::vector<ChordEntry>& b)
{
    return std::equal (a.begin(), a.end(), b.begin(), b.end(), [] (const ChordEntry& x, const ChordEntry& y)
                       { return juce::exactlyEqual (x.bar, y.bar) && x.symbol == y.symbol; });
}

/** A key is lit by the first record of its note that is still visible, as the keyboard painter
    finds it; the keys look the same when every key's record is the same. */
bool sameKeyboard (const std::vector<NoteSlot>& a, const std::vector<NoteSlot>& b)
{
    auto litBy = [] (const std::vector<NoteSlot>& notes)
    {
        std::array<const NoteSlot*, 128> lit {};

        for (const auto& record : notes)
            if (record.brightness > 0.01f && record.noteNumber >= 0 && record.noteNumber < 128 && lit[(size_t) record.noteNumber] == nullptr)
                lit[(size_t) record.noteNumber] = &record;

        return lit;
    };

    const auto litA = litBy (a), litB = litBy (b);

    for (size_t n = 0; n < 128; ++n)
        if ((litA[n] == nullptr) != (litB[n] == nullptr) || (litA[n] != nullptr && ! sameNote (*litA[n], *litB[n])))
            return false;

    return true;
}

/** The lowest pixel row that a spark's glow or trail touches (see drawParticles); below 0 when
    there is none. */
float lowestSparkPixel (const std::vector<Particle>& particles)
{
    auto bottom = -1.0f;

    for (const auto& p : particles)
        bottom = std::max (bottom, p.y + std::max (1.6f * p.size, -5.0f * p.vy) + 2.0f);

    return bottom;
}
} // namespace

void KeyprismEditor::timerCallback()
{
    {
        // The audio thread waits on this lock, so only copying and pruning happen under it.
        const juce::ScopedLock lock (processorRef.noteLock);
        auto& fading = processorRef.fadingNotes;
        const auto now = processorRef.audioTime.load (std::memory_order_relaxed);

        // Records released while no editor was open fade by the ticks they missed, counted in
        // audio time from their release, or, for those a closed editor had shown, from its last
        // tick, which had already faded them for the tick after it. A thousandth of a tick
        // absorbs the rounding of the summed block lengths.
        if (! fadingCaughtUp)
        {
            fadingCaughtUp = true;
            const auto lastTick = processorRef.fadedUntil;

            for (auto& record : fading)
            {
                const auto seen = record.releaseTime <= lastTick;
                const auto missed = std::floor ((now - (seen ? lastTick : record.releaseTime)) / tickSeconds + 1.0e-3) - (seen ? 1.0 : 0.0);

                for (int tick = 0; tick < fadeTicks && tick < missed && record.brightness > 0.0f; ++tick)
                    record.brightness = std::max (record.brightness - fadeStep, 0.0f);
            }

            fading.erase (std::remove_if (fading.begin(), fading.end(), [] (const NoteSlot& r)
                                          { return r.brightness <= 0.0f; }),
                          fading.end());
        }

        processorRef.fadedUntil = now;
        noteSnapshot.clear();

        for (int n = 0; n < 128; ++n)
            if (auto* slot = processorRef.activeNotes[(size_t) n]; slot != nullptr && isOnKeyboard (n))
                noteSnapshot.push_back (*slot);

        for (const auto& record : fading)
            if (isOnKeyboard (record.noteNumber))
                noteSnapshot.push_back (record);

        for (auto& record : fading)
            record.brightness = std::max (record.brightness - fadeStep, 0.0f);

        fading.erase (std::remove_if (fading.begin(), fading.end(), [] (const NoteSlot& r)
                                      { return r.brightness <= 0.0f; }),
                      fading.end());
    }

    // Copied only when it changed: a long list costs a comparison a frame, not a copy.
    auto chordsChanged = false;

    {
        const juce::ScopedLock lock (processorRef.chordLock);

        if (! sameChords (chordSnapshot, processorRef.chords))
        {
            chordSnapshot = processorRef.chords;
            chordsChanged = true;
        }
    }

    followProcessorSettings();

    // A host that restores a project or undoes a change replaces the scheme and the list behind
    // the editor's back; two comparisons a frame catch it.
    if (processorRef.colourMode.load() != shownColourMode)
        updateColourButtonText();

    if (showChordEditor && (int) chordSnapshot.size() != chordPanel.rowsRead())
    {
        rebuildDeleteButtons();
        resized();
    }

    if (! showChordView)
    {
        const auto keyboardWidth = KeyboardGeometry::keyboardWidth (getWidth());

        for (const auto& note : noteSnapshot)
        {
            if (! note.isActive)
                continue;

            const auto x = keyCentreX (note.noteNumber, KeyboardGeometry::keyboardMargin, keyboardWidth);
            const auto count = note.velocity * sparkCountFactor > random.nextFloat() ? 2 : 1;
            const auto colour = noteColour (processorRef.colourMode.load(), note.noteNumber, note.hue, 1.0f);
            spawnParticles (x, noteBarTop (note), note.velocity, colour, count);
        }

        updateParticles();
    }

    repaintWhatChanged (chordsChanged);
}

void KeyprismEditor::repaintWhatChanged (bool chordsChanged)
{
    auto& shown = shownPicture;
    const auto mode = processorRef.colourMode.load();
    const auto bar = processorRef.currentBar.load (std::memory_order_relaxed);
    const auto w = getWidth(), h = getHeight();

    const auto wholeFrame = repaintEveryTick || ! shown.valid || shown.width != w || shown.height != h || shown.colourMode != mode || shown.chordView != showChordView || shown.chordEditor != showChordEditor || shown.referencePainter != useReferencePainter;

    const auto sparksBottom = lowestSparkPixel (particles);

    if (wholeFrame)
    {
        repaint();
    }
    else if (showChordView)
    {
        // The panel shows the list and its scroll, the view above it the list and the bar.
        if (showChordEditor && (chordsChanged || shown.chordListScroll != chordPanel.scroll))
            repaint();
        else if (chordsChanged || ! juce::exactlyEqual (shown.bar, bar))
            repaint (0, 0, w, showChordEditor ? juce::jmin (h, ChordViewPainter::lowestPixel (chordViewFrame().height)) : h);
    }
    else if (const auto nameChanged = shown.liveChordName != liveChordName;
             nameChanged || ! sameNotes (shown.notes, noteSnapshot) || sparksBottom >= 0.0f || shown.sparksBottom >= 0.0f)
    {
        // While the keys look the same and no spark reaches them, only the area above them changes.
        const auto aboveKeys = h - KeyboardGeometry::keyboardStripHeight;
        const auto keysUnchanged = sameKeyboard (shown.notes, noteSnapshot) && sparksBottom < (float) aboveKeys && shown.sparksBottom < (float) aboveKeys;
        const auto nameAboveKeys = ! nameChanged || liveChordNameBottom <= aboveKeys;

        if (keysUnchanged && nameAboveKeys && aboveKeys > 0)
            repaint (0, 0, w, aboveKeys);
        else
            repaint();
    }

    shown.valid = true;
    shown.width = w;
    shown.height = h;
    shown.colourMode = mode;
    shown.chordView = showChordView;
    shown.chordEditor = showChordEditor;
    shown.referencePainter = useReferencePainter;
    shown.chordListScroll = chordPanel.scroll;
    shown.bar = bar;
    shown.notes.assign (noteSnapshot.begin(), noteSnapshot.end());
    shown.sparksBottom = showChordView ? -1.0f : sparksBottom;
    shown.liveChordName = liveChordName;
}
