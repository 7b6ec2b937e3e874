#pragma once

#include "editor/EditorContextMenu.h"
#include "editor/Particles.h"
#include "editor/chords/ChordListPanel.h"
#include "editor/chords/ChordRootHue.h"
#include "editor/chords/ChordView.h"
#include "editor/rendering/ColourSchemes.h"
#include "editor/rendering/KeyboardGeometry.h"
#include "editor/rendering/NoteView.h"
#include "editor/rendering/NoteViewCache.h"
#include "processor/KeyprismProcessor.h"
#include "processor/SavedStateNames.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

/** The plug-in's window: the buttons along the top, the frame tick, and which view is shown,
    the note view or the chord view with the chord-list panel below it. The views are drawn by
    their painters, the panel is a child of its own. Message thread only. */
class KeyprismEditor final : public juce::AudioProcessorEditor,
                             public juce::Timer,
                             public juce::Button::Listener,
                             private ChordListEdits
{
public:
    explicit KeyprismEditor (KeyprismProcessor& p);
    ~KeyprismEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    void buttonClicked (juce::Button* button) override;

    // The frame timer's interval; the animation advances once a tick, whatever time passed.
    static constexpr int frameTickMs = 16;
    static constexpr double frameTickSeconds = frameTickMs / 1000.0;
    static constexpr int chordPanelHeight = ChordListPanel::panelHeight;
    // The notes the frame tick copies: the keyboard's.
    static constexpr int lowestNote = KeyboardGeometry::lowestNote;
    static constexpr int highestNote = KeyboardGeometry::highestNote;
    static constexpr size_t maxParticles = 1500;

    static inline const auto& colourModeNames = ColourSchemes::names;
    static inline const auto& blackKeyPattern = KeyboardGeometry::blackKeyPattern;
    static inline const auto& noteNames = NoteViewPainter::noteNames;

    // Keyboard geometry (KeyboardGeometry.h) at the editor's size.
    static bool isBlackKey (int note) { return KeyboardGeometry::isBlackKey (note); }
    static int whiteKeyIndex (int note) { return KeyboardGeometry::whiteKeyIndex (note); }
    static float whiteKeyWidth (float keyboardWidth) { return KeyboardGeometry::whiteKeyWidth (keyboardWidth); }
    static float keyCentreX (int note, float keyboardX, float keyboardWidth) { return KeyboardGeometry::keyCentreX (note, keyboardX, keyboardWidth); }
    juce::Rectangle<float> getKeyboardArea() const { return KeyboardGeometry::keyboardArea (getWidth(), getHeight()); }
    juce::Rectangle<float> getNoteArea() const { return KeyboardGeometry::noteArea (getWidth(), getHeight()); }
    float noteBarTop (const NoteSlot& note) const { return KeyboardGeometry::noteBarTop (note, getWidth(), getHeight()); }

    // Colour schemes (ColourSchemes.h), in the processor's scheme.
    static juce::Colour noteColour (ColourMode mode, int note, float hue, float alpha) { return ColourSchemes::noteColour (mode, note, hue, alpha); }
    juce::Colour glowColour (const NoteSlot& note) const { return ColourSchemes::glowColour (processorRef.colourMode.load(), note); }

    static float chordRootHue (const juce::String& symbol) { return ::chordRootHue (symbol); }

    // Sparks.
    void spawnParticles (float x, float y, float velocity, juce::Colour colour, int count);
    void updateParticles();

    // The painters' entry points, with this frame's inputs: the note view's (NoteView.h) in the
    // order paint calls them, the chord view's (ChordView.h) and the chord list's.
    void drawBackground (juce::Graphics& g) { NoteViewPainter::drawBackground (g, noteViewFrame()); }
    void drawNoteBars (juce::Graphics& g) { NoteViewPainter::drawNoteBars (g, noteViewFrame()); }
    void drawKeyboard (juce::Graphics& g) { NoteViewPainter::drawKeyboard (g, noteViewFrame()); }
    void drawNoteLabels (juce::Graphics& g) { NoteViewPainter::drawNoteLabels (g, noteViewFrame()); }
    void drawParticles (juce::Graphics& g) { NoteViewPainter::drawParticles (g, noteViewFrame()); }
    void drawChordView (juce::Graphics& g) { ChordViewPainter::paint (g, chordViewFrame()); }
    void drawChordList (juce::Graphics& g) { chordPanel.drawChordList (g); }

    // The chord-list panel's (ChordListPanel.h).
    void rebuildDeleteButtons() { chordPanel.rebuildDeleteButtons(); }
    bool addChordFromInputs() { return chordPanel.addChordFromInputs(); }

    void updateColourButtonText();

    // Editor state: touched only on the message thread, so no lock. Public for the tests and the renderer.
    std::vector<Particle> particles;
    juce::Random random;
    bool showChordView = false;
    bool showChordEditor = false;
    std::vector<NoteSlot> noteSnapshot;
    std::vector<ChordEntry> chordSnapshot;

    juce::TextButton viewButton { "Chord View" };
    juce::TextButton colourButton;
    juce::TextButton editChordsButton { "Edit Chords" };

    // The chord-list panel, which owns its inputs, Add, Learn and the "Del" buttons.
    ChordListPanel chordPanel;
    juce::TextButton& addButton = chordPanel.addButton;
    juce::Label& barLabel = chordPanel.barLabel;
    juce::Label& chordLabel = chordPanel.chordLabel;
    juce::TextEditor& barInput = chordPanel.barInput;
    juce::TextEditor& chordInput = chordPanel.chordInput;
    juce::OwnedArray<juce::TextButton>& deleteButtons = chordPanel.deleteButtons;
    juce::TextButton& learnButton = chordPanel.learnButton;

    KeyprismProcessor& processorRef;

    // The painters as plain Graphics calls: the reference that every faster path must match
    // byte for byte, and the painter used wherever the faster one cannot run.
    bool useReferencePainter = false;

    // What the last repaint that the frame tick asked for showed. The next tick repaints only
    // when the picture's inputs differ from these, and then only the part they reach where that
    // is cheap to tell.
    struct ShownPicture
    {
        bool valid = false;
        int width = 0, height = 0, colourMode = 0, chordListScroll = 0;
        bool chordView = false, chordEditor = false, referencePainter = false;
        double bar = 0.0;
        std::vector<NoteSlot> notes;
        float sparksBottom = -1.0f; // the lowest pixel a drawn spark reached; below 0: none drawn
        juce::String liveChordName;
    };
    ShownPicture shownPicture;
    // Set from the environment (KEYPRISM_REPAINT_EVERY_TICK) to measure what skipping saves.
    bool repaintEveryTick = false;

    // The chord that sounds, named at the last frame tick while the note view names chords, from
    // about the last beat of what sounded.
    juce::String liveChordName;

    // The context menu (EditorContextMenu.h) as the processor's settings stand, and a choice from it.
    juce::PopupMenu contextMenu() const;
    void chooseFromContextMenu (int item);

private:
    friend class NoteViewCache;

    NoteViewFrame noteViewFrame();
    ChordViewFrame chordViewFrame() const;
    void drawLiveChordName (juce::Graphics& g);
    void followProcessorSettings();
    void mouseDown (const juce::MouseEvent& e) override;
    void updateOpacity();
    void repaintWhatChanged (bool chordsChanged);
    bool addChord (double bar, const juce::String& symbol) override;
    void removeChord (int index) override;

    NoteViewCache noteViewCache;
    // The colour mode whose name colourButton shows. The frame tick compares it with the
    // processor's, so a scheme that the host restored is named within one frame.
    int shownColourMode = -1;
    // Whether this editor's first tick has aged the records released before it opened.
    bool fadingCaughtUp = false;
    harmony::LiveChord liveChord;
    std::uint32_t silencedSeen = 0;
    static constexpr int liveChordNameTop = 44, liveChordNameHeight = 56;
    static constexpr int liveChordNameBottom = liveChordNameTop + liveChordNameHeight;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyprismEditor)
};
