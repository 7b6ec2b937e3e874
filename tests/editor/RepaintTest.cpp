#include "EditorTestSupport.h"
#include "ImageTestSupport.h"

#include <gtest/gtest.h>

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
    ASSERT_GT (editor.chordListScroll, 0);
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
    ASSERT_NE (editor.deleteButtonForRow (2), nullptr);
    editortest::click (*editor.deleteButtonForRow (2));
    tick ("after a Del");
    editor.barInput.setText ("2.5");
    editor.chordInput.setText ("A7");
    editortest::click (editor.addButton);
    ticks (2, "after an Add");
    expectQuiet ("panel idle again");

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
