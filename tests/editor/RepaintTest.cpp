#include "EditorFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace
{
/** What the window system sees of the editor: the regions it is asked to repaint, which it then
    paints with the editor's paint clipped to them, as a peer does; first it clears them, unless
    the editor says it is opaque. */
struct RepaintRecorder final : public juce::CachedComponentImage
{
    juce::RectangleList<int> dirty;
    int requests = 0;
    juce::Component* owner = nullptr;

    void paint (juce::Graphics&) override {}

    bool invalidateAll() override
    {
        ++requests;
        dirty.add (owner->getLocalBounds());
        return true;
    }

    bool invalidate (const juce::Rectangle<int>& area) override
    {
        ++requests;
        dirty.add (area.getIntersection (owner->getLocalBounds()));
        return true;
    }

    void releaseResources() override {}
};

/** Byte for byte, row by row: a frame's comparison must cost little, there are hundreds. */
bool sameBytes (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (a.getWidth() * da.pixelStride)) != 0)
            return false;

    return true;
}

class Repaint : public editortest::FrameByFrameTest
{
protected:
    RepaintRecorder* recorder = nullptr;
    juce::Image window;
    int step = 0;

    void SetUp() override
    {
        editortest::FrameByFrameTest::SetUp();
        // Small, so that hundreds of frames painted twice take seconds; the layout is the same.
        editor.setSize (600, 340);
        recorder = new RepaintRecorder();
        recorder->owner = &editor;
        editor.setCachedComponentImage (recorder); // the editor owns it
        window = juce::Image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
        recorder->dirty.add (editor.getLocalBounds());
        present();
    }

    /** Hands the window what was asked for since the last call: a resized window starts afresh,
        as the window system's does; then the asked-for regions are painted. */
    juce::Rectangle<int> present()
    {
        if (window.getWidth() != editor.getWidth() || window.getHeight() != editor.getHeight())
            window = juce::Image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());

        const auto asked = recorder->dirty.getBounds();

        if (! recorder->dirty.isEmpty())
        {
            // Under an opaque editor the peer leaves the last frame's pixels; a colour no picture
            // has stands for them, so a pixel that the paint misses differs from a fresh picture.
            for (const auto& r : recorder->dirty)
                window.clear (r, editor.isOpaque() ? juce::Colour (0xffff00ff) : juce::Colour());

            juce::Graphics g (window);
            g.reduceClipRegion (recorder->dirty);
            editor.paintEntireComponent (g, true);
        }

        recorder->dirty.clear();
        return asked;
    }

    /** One frame: the tick, the window's repaint, and the window against a fresh picture. */
    juce::Rectangle<int> tick (const char* what)
    {
        ++step;
        editor.timerCallback();
        const auto asked = present();
        const auto fresh = imagetest::paintComponent (editor);
        if (! sameBytes (window, fresh))
            ADD_FAILURE() << what << ", frame " << step << ": " << imagetest::countDifferentPixels (window, fresh) << " pixels differ";

        return asked;
    }

    void ticks (int count, const char* what)
    {
        for (int i = 0; i < count; ++i)
            tick (what);
    }

    void expectQuiet (const char* what)
    {
        const auto before = recorder->requests;
        const auto asked = tick (what);
        EXPECT_TRUE (asked.isEmpty()) << what << ": asked for " << asked.toString();
        EXPECT_EQ (recorder->requests, before) << what;
    }
};
} // namespace

TEST_F (Repaint, EveryFrameMatchesAFreshPictureAndAnUnchangedOneIsNotRepainted)
{
    // An idle window: after the first frame nothing is asked for.
    tick ("first frame");
    expectQuiet ("idle note view");
    expectQuiet ("idle note view, again");

    // Notes struck, held with their sparks, released and faded out, the sparks dying after them.
    editortest::pressNote (h.processor, 60, 100);
    editortest::pressNote (h.processor, 64, 60);
    editortest::pressNote (h.processor, 21, 127);
    ticks (6, "held notes");
    editortest::releaseNote (h.processor, 64);
    ticks (6, "one released");
    editortest::releaseNote (h.processor, 60);
    editortest::releaseNote (h.processor, 21);
    ticks (4, "all released");

    for (int i = 0; i < 200 && ! (editor.particles.empty() && editor.noteSnapshot.empty()); ++i)
        tick ("fading and sparks dying");

    ASSERT_TRUE (editor.particles.empty());
    ASSERT_TRUE (editor.noteSnapshot.empty());
    tick ("the last spark gone");
    expectQuiet ("note view idle again");

    // The host restores another scheme: named and painted within one frame.
    editortest::restore (h.processor, editortest::stateWith (2, editortest::chordsAtBars (3)));
    tick ("restored scheme");
    expectQuiet ("after the restore");
    editortest::pressNote (h.processor, 70, 90);
    ticks (5, "a note in the restored scheme");

    // Other schemes restored while notes are lit, held and then fading: their bars, keys and
    // sparks change colour within the frame.
    editortest::pressNote (h.processor, 30, 110);
    ticks (3, "two notes held");
    editortest::restore (h.processor, editortest::stateWith (3, editortest::chordsAtBars (3)));
    tick ("scheme restored over held notes");
    ticks (2, "held notes in the scheme restored over them");
    editortest::releaseNote (h.processor, 30);
    tick ("one of them released");
    editortest::restore (h.processor, editortest::stateWith (1, editortest::chordsAtBars (3)));
    tick ("scheme restored over a fading note");
    ticks (2, "a held and a fading note in the scheme restored over them");
    editortest::releaseNote (h.processor, 70);

    // The chord view scrolling with the host's bar, then standing still.
    editortest::click (editor.viewButton);
    ticks (2, "chord view");

    for (int i = 0; i < 15; ++i)
    {
        h.processor.currentBar.store (1.0 + i * 0.07);
        tick ("scrolling");
    }

    expectQuiet ("the transport stopped");

    // The panel open and scrolled; while only the bar moves, the panel is left alone.
    editortest::restore (h.processor, editortest::stateWith (2, editortest::chordsAtBars (12)));
    editortest::click (editor.editChordsButton);
    ticks (2, "panel open");
    expectQuiet ("panel idle");
    editortest::turnWheel (editor, { 300.0f, 300.0f }, -50.0f / 256.0f);
    ASSERT_GT (editor.chordPanel.scroll, 0);
    ticks (2, "panel scrolled");

    for (int i = 0; i < 10; ++i)
    {
        h.processor.currentBar.store (3.0 + i * 0.05);
        const auto asked = tick ("scrolling above the panel");
        EXPECT_FALSE (asked.isEmpty()) << "frame " << step;
        EXPECT_LE (asked.getBottom(), editor.getHeight() - KeyprismEditor::chordPanelHeight + 62) << "the rows are left alone, frame " << step;
    }

    // The host restores a list behind the editor's back; a Del; an Add.
    editortest::restore (h.processor, editortest::stateWith (2, editortest::chordsAtBars (7)));
    tick ("list restored");
    ASSERT_NE (editor.chordPanel.deleteButtonForRow (2), nullptr);
    editortest::click (*editor.chordPanel.deleteButtonForRow (2));
    tick ("after a Del");
    editor.barInput.setText ("2.5");
    editor.chordInput.setText ("A7");
    editortest::click (editor.addButton);
    ticks (2, "after an Add");
    expectQuiet ("panel idle again");

    // A list of the same length with other chords in it, as a host's undo or Learn replacing a
    // chord in place leaves it: the view and the panel show the new ones.
    auto sameLength = editortest::chordsOf (h.processor);
    ASSERT_FALSE (sameLength.empty());

    for (auto& c : sameLength)
        c.symbol = "Bbm7";

    const auto beforeSameLength = window.createCopy();
    editortest::restore (h.processor, editortest::stateWith (2, sameLength));
    EXPECT_FALSE (tick ("same length, other chords").isEmpty()) << "the list's change was not repainted";
    EXPECT_GT (imagetest::countDifferentPixels (window, beforeSameLength), 0) << "the window still shows the old chords";
    EXPECT_EQ (editor.chordSnapshot.size(), sameLength.size());

    for (size_t i = 0; i < editor.chordSnapshot.size() && i < sameLength.size(); ++i)
        EXPECT_EQ (editor.chordSnapshot[i].symbol, sameLength[i].symbol) << "entry " << i;

    expectQuiet ("panel idle after the same-length change");

    // The same with the panel closed: only the view above shows the list.
    editortest::click (editor.editChordsButton);
    ticks (2, "panel closed");
    // The chord under the playhead, where the view shows it largest.
    const auto bar = h.processor.currentBar.load();
    auto current = std::find_if (sameLength.rbegin(), sameLength.rend(), [bar] (const ChordEntry& c)
                                 { return c.bar <= bar; });
    ASSERT_NE (current, sameLength.rend());
    current->symbol = "F#dim";
    const auto beforeOneChanged = window.createCopy();
    editortest::restore (h.processor, editortest::stateWith (2, sameLength));
    EXPECT_FALSE (tick ("one chord replaced in place").isEmpty()) << "the replaced chord was not repainted";
    EXPECT_GT (imagetest::countDifferentPixels (window, beforeOneChanged), 0) << "the chord view still shows the old chord";
    expectQuiet ("chord view idle after the replacement");
    editortest::click (editor.editChordsButton);
    ticks (2, "panel open again");

    // A resize, in the chord view and back in the note view with notes held.
    editor.setSize (560, 320);
    ticks (2, "resized chord view");
    expectQuiet ("resized, idle");
    editortest::click (editor.viewButton);
    editortest::pressNote (h.processor, 40, 120);
    ticks (6, "resized note view with a note");
    editortest::releaseNote (h.processor, 40);
    ticks (10, "resized, released");
}

// The live chord name can change while nothing else on the picture does: notes held by the
// pedal have faded from the bars, and the pedal lifts.
TEST_F (Repaint, ALiveChordNameThatAloneChangesIsRepainted)
{
    h.processor.showChordNames.store (true);
    tick ("names on");

    editortest::sendMidi (h.processor, { juce::MidiMessage::controllerEvent (1, 64, 127) });

    for (const auto note : { 48, 52, 55 })
        editortest::pressNote (h.processor, note, 90);

    ticks (3, "a chord held");
    ASSERT_EQ (editor.liveChordName, "C");

    for (const auto note : { 48, 52, 55 })
        editortest::releaseNote (h.processor, note);

    for (int i = 0; i < 200 && ! (editor.particles.empty() && editor.noteSnapshot.empty()); ++i)
        tick ("released under the pedal");

    ASSERT_TRUE (editor.noteSnapshot.empty());
    tick ("the last spark gone");
    EXPECT_EQ (editor.liveChordName, "C");
    expectQuiet ("the pedal holds the chord");

    // The name dies away within a beat or two of the pedal lifting (it hears about the last
    // beat); the tick it goes in repaints it.
    editortest::sendMidi (h.processor, { juce::MidiMessage::controllerEvent (1, 64, 0) });
    auto asked = tick ("the pedal lifted");

    for (int i = 0; i < 100 && ! editor.liveChordName.isEmpty(); ++i)
        asked = tick ("the chord dying away");

    EXPECT_TRUE (editor.liveChordName.isEmpty());
    EXPECT_FALSE (asked.isEmpty()) << "the name that went was not repainted";
    expectQuiet ("no name, idle");
}

// A soft note's sparks rise slowly and outlive its 84-frame fade: with the note gone they alone
// move, and every frame is repainted until the last has left.
TEST_F (Repaint, ASoftNotesSparksOutlivingItsFadeAreRepaintedToTheLast)
{
    editor.random.setSeed (37);
    tick ("first frame");
    editortest::pressNote (h.processor, 60, 1);
    ticks (4, "a soft note held");
    editortest::releaseNote (h.processor, 60);

    int framesWithOnlySparks = 0;

    for (int i = 0; i < 400 && ! (editor.particles.empty() && editor.noteSnapshot.empty()); ++i)
    {
        const auto onlySparks = editor.noteSnapshot.empty() && ! editor.particles.empty();
        const auto asked = tick ("the soft note fading, its sparks rising");

        if (onlySparks && editor.shownPicture.sparksBottom >= 0.0f)
        {
            ++framesWithOnlySparks;
            EXPECT_FALSE (asked.isEmpty()) << "sparks moved on screen and nothing was repainted, frame " << step;
        }
    }

    ASSERT_TRUE (editor.particles.empty());
    ASSERT_TRUE (editor.noteSnapshot.empty());
    ASSERT_GT (framesWithOnlySparks, 0) << "the sparks did not outlive the note: the case shows nothing";
    expectQuiet ("idle after the last spark");
}

// The frame after the last drawn spark has gone, nothing else has changed, and the pixels it was
// drawn on last frame are painted over: here a spark at the fastest a note gives them, its trail
// over the top rows, which leaves through the top edge in the next step.
TEST_F (Repaint, TheLastDrawnSparkIsWipedTheFrameAfterItLeaves)
{
    tick ("first frame");
    expectQuiet ("idle");

    Particle spark;
    spark.x = 300.0f;
    spark.y = -14.2f; // -19 after the next step: its 24-pixel trail reaches row 5
    spark.vy = -4.8f;
    spark.life = 0.5f;
    spark.size = 4.0f;
    spark.phase = 0.5f;
    spark.sway = 0.2f;
    spark.colour = juce::Colours::white;
    editor.particles = { spark };

    EXPECT_FALSE (tick ("a spark at the top edge").isEmpty());
    ASSERT_EQ (editor.particles.size(), 1u);
    ASSERT_GE (editor.shownPicture.sparksBottom, 0.0f) << "the spark was to be drawn";

    EXPECT_FALSE (tick ("the spark gone").isEmpty()) << "the pixels of the last spark were not repainted";
    ASSERT_TRUE (editor.particles.empty());
    expectQuiet ("idle after the spark");
}
