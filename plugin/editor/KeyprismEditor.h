#pragma once

#include "processor/KeyprismProcessor.h"
#include "processor/SavedStateNames.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

/** One spark thrown by a held note in the note view. */
struct Particle
{
    float x = 0.0f;
    float y = 0.0f;
    float vy = 0.0f;
    float life = 0.0f;
    float size = 0.0f;
    float phase = 0.0f;
    float sway = 0.0f;
    juce::Colour colour;
};

/** The colour-scheme index 0..3 kept in the processor's colourMode. */
using ColourMode = int;

/** The plug-in's window: note view, chord view and chord-list panel. Message thread only. */
class KeyprismEditor final : public juce::AudioProcessorEditor,
                             public juce::Timer,
                             public juce::Button::Listener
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
    static constexpr int chordPanelHeight = 190;
    // The chord list's rows: the first one's top below the panel's, and each row's height.
    static constexpr int chordRowsTop = 62;
    static constexpr int chordRowHeight = 24;
    // The keyboard along the bottom: its margin on either side, its keys' height, and how far
    // above the window's bottom its top lies (the keys stand 2 pixels clear of the edge).
    static constexpr float keyboardMargin = 12.0f;
    static constexpr float keyHeight = 116.0f;
    static constexpr float keyboardTopFromBottom = keyHeight + 2.0f;
    // The strip along the bottom that the keyboard takes, 2 pixels more than its keys: the note
    // area ends at its top.
    static constexpr int keyboardStripHeight = 120;
    static constexpr int numWhiteKeys = 52;
    static constexpr int lowestNote = 21;
    static constexpr int highestNote = 108;
    static constexpr size_t maxParticles = 1500;

    static const std::array<const char*, SavedStateNames::numColourModes> colourModeNames;
    static const std::array<bool, 12> blackKeyPattern;
    static const std::array<const char*, 12> noteNames;

    // Keyboard geometry.
    static bool isBlackKey (int note);
    static int whiteKeyIndex (int note);
    static float whiteKeyWidth (float keyboardWidth);
    static float keyCentreX (int note, float keyboardX, float keyboardWidth);
    juce::Rectangle<float> getKeyboardArea() const;
    juce::Rectangle<float> getNoteArea() const;
    float noteBarTop (const NoteSlot& note) const;

    // Colour schemes.
    static juce::Colour noteColour (ColourMode mode, int note, float hue, float alpha);
    juce::Colour glowColour (const NoteSlot& note) const;

    // Chord colours.
    static float chordRootHue (const juce::String& symbol);

    // Sparks.
    void spawnParticles (float x, float y, float velocity, juce::Colour colour, int count);
    void updateParticles();

    // Painters, called by paint in this order.
    void drawBackground (juce::Graphics& g);
    void drawNoteBars (juce::Graphics& g, bool overCachedBackground = false);
    void drawKeyboard (juce::Graphics& g);
    void drawNoteLabels (juce::Graphics& g);
    static juce::String labelText (int noteNumber);
    void drawParticles (juce::Graphics& g);
    void drawChordView (juce::Graphics& g);
    void drawChordList (juce::Graphics& g);

    // Chord-list panel.
    void rebuildDeleteButtons();
    void layOutDeleteButtons();
    /** The "Del" button beside list row, or nullptr when that row is not in view. */
    juce::TextButton* deleteButtonForRow (int row) const;
    bool addChordFromInputs();
    void updateColourButtonText();
    void updateOpacity();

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
    juce::TextButton addButton { "Add" };
    juce::Label barLabel;
    juce::Label chordLabel;
    juce::TextEditor barInput;
    juce::TextEditor chordInput;
    juce::OwnedArray<juce::TextButton> deleteButtons;

    KeyprismProcessor& processorRef;

    // The note view as plain Graphics calls: the reference that every faster path must match
    // byte for byte, and the painter used wherever the faster one cannot run.
    bool useReferencePainter = false;

    // The chord-list panel scrolls by whole rows once the list is longer than the rows that fit
    // below its inputs. This is the first row shown; every reader clamps it to the list, so a list
    // that the host shortened never leaves the view past its end.
    int chordListScroll = 0;
    // Wheel movement not yet turned into a row, so that a touchpad's small steps add up.
    float chordListWheel = 0.0f;
    // The colour mode whose name colourButton shows. The frame tick compares it with the
    // processor's, so a scheme that the host restored is named within one frame.
    int shownColourMode = -1;
    // The list's size when the panel last read it, and the row of deleteButtons[0]: the buttons
    // are those of the rows in view only.
    int chordListSize = 0;
    int deleteButtonsFirstRow = 0;

    int chordRowsInView() const;
    int firstShownChordRow (int numChords) const;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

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
    // Whether this editor's first tick has aged the records released before it opened.
    bool fadingCaughtUp = false;
    // Set from the environment (KEYPRISM_REPAINT_EVERY_TICK) to measure what skipping saves.
    bool repaintEveryTick = false;
    void repaintWhatChanged (bool chordsChanged);
    int lowestChordViewPixel() const;

    // Learn, right of Add in the panel; the context menu holds it too, and "Show chord names".
    juce::TextButton learnButton { "Learn" };
    // The chord that sounds, named at the last frame tick while the note view names chords, from
    // about the last beat of what sounded.
    juce::String liveChordName;
    harmony::LiveChord liveChord;
    std::uint32_t silencedSeen = 0;
    static constexpr int liveChordNameTop = 44, liveChordNameHeight = 56;
    static constexpr int liveChordNameBottom = liveChordNameTop + liveChordNameHeight;

    enum ContextMenuItem
    {
        showChordNamesItem = 1,
        learnItem,
        countChannel10Item,
        chordViewSpanItem = 100 // + the bars spanned: 107, 104, 102
    };

    juce::PopupMenu contextMenu() const;
    void chooseFromContextMenu (int item);
    void mouseDown (const juce::MouseEvent& e) override;
    void followProcessorSettings();
    void drawLiveChordName (juce::Graphics& g);

    // The chord view's symbol box, worked out in float and clamped so that no symbol length overflows.
    static int chordTextBoxWidth (int numCharacters, float textHeight);

    /** A chord symbol's text height and box width in the chord view. */
    struct ChordSymbolFit
    {
        float height = 0.0f;
        int boxWidth = 0;
    };

    /** The height the view gives a symbol at x (taller near the playhead), capped so that its box
        keeps to its share of the room to the neighbouring chords' symbols (their x and length;
        a gap of infinity for none), down to a floor of minChordTextHeight, below which the box
        is cut to its share and the text to what fits in it. */
    static ChordSymbolFit fitChordSymbol (float x, int length, float leftX, int leftLength, float rightX, int rightLength,
                                          float playheadX, float viewWidth);
    static constexpr float minChordTextHeight = 11.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyprismEditor)
};
