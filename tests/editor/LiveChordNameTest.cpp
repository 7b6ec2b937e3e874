#include "EditorFixture.h"

#include <gtest/gtest.h>

namespace
{
using namespace editortest;

class LiveChordName : public FrameByFrameTest
{
protected:
    /** The menu's items as (text, ticked). */
    std::vector<std::pair<juce::String, bool>> menuItems() const
    {
        std::vector<std::pair<juce::String, bool>> items;

        // Kept in a local because the iterator refers to the menu it walks; a temporary would be
        // gone before the loop.
        const auto menu = editor.contextMenu();

        // next() has to run before the first getItem(), as the iterator starts ahead of the first
        // item.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            items.push_back ({ it.getItem().text, it.getItem().isTicked });

        return items;
    }

    // Full window width, rows 44 to 99: contains() leaves out the bottom edge at 100.
    const juce::Rectangle<int> nameBox { 0, 44, 1100, 56 };

    // A beat at 120 bpm, the tempo the live name assumes before a host gives one.
    static constexpr int framesOfABeat = (int) (0.5 / KeyprismEditor::frameTickSeconds) + 1;
};
} // namespace

TEST_F (LiveChordName, TheContextMenuTicksWhatIsOnAndAddsNoControl)
{
    const auto children = editor.getNumChildComponents();
    using Items = std::vector<std::pair<juce::String, bool>>;
    const juce::String drums = "Count channel 10 (drums) as harmony";
    EXPECT_EQ (menuItems(), (Items { { "Show chord names", false }, { "Learn", false }, { drums, false }, { "Chord view spans", false } }));

    editor.chooseFromContextMenu (EditorContextMenu::showChordNamesItem);
    EXPECT_TRUE (h.processor.showChordNames.load());
    EXPECT_EQ (menuItems(), (Items { { "Show chord names", true }, { "Learn", false }, { drums, false }, { "Chord view spans", false } }));

    editor.chooseFromContextMenu (EditorContextMenu::learnItem);
    EXPECT_TRUE (h.processor.learner->isEnabled());
    EXPECT_TRUE (editor.learnButton.getToggleState()) << "the panel's Learn follows the menu";
    EXPECT_EQ (menuItems(), (Items { { "Show chord names", true }, { "Learn", true }, { drums, false }, { "Chord view spans", false } }));

    editor.chooseFromContextMenu (EditorContextMenu::countChannel10Item);
    EXPECT_TRUE (h.processor.learner->countsChannel10Now());
    EXPECT_EQ (menuItems(), (Items { { "Show chord names", true }, { "Learn", true }, { drums, true }, { "Chord view spans", false } }));
    editor.chooseFromContextMenu (EditorContextMenu::countChannel10Item);
    EXPECT_FALSE (h.processor.learner->countsChannel10Now());

    // The panel's button switches it back; the menu follows.
    click (editor.learnButton);
    EXPECT_FALSE (h.processor.learner->isEnabled());
    editor.chooseFromContextMenu (EditorContextMenu::showChordNamesItem);
    EXPECT_EQ (menuItems(), (Items { { "Show chord names", false }, { "Learn", false }, { drums, false }, { "Chord view spans", false } }));
    EXPECT_EQ (editor.getNumChildComponents(), children);
}

TEST_F (LiveChordName, TheSettingIsSavedOnlyWhenOnAndTheBytesAreOtherwiseAsBefore)
{
    // A chord makes the saved state hold more than defaults, so the byte comparison covers real
    // content.
    h.processor.addChord (2.0, "G7");
    juce::MemoryBlock before;
    h.processor.getStateInformation (before);

    h.processor.showChordNames.store (true);
    juce::MemoryBlock on;
    h.processor.getStateInformation (on);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (on.getData(), (int) on.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("showChordNames"), "1");

    KeyprismProcessor restored;
    restored.setStateInformation (on.getData(), (int) on.getSize());
    EXPECT_TRUE (restored.showChordNames.load());

    h.processor.showChordNames.store (false);
    juce::MemoryBlock off;
    h.processor.getStateInformation (off);
    // Switching on and off again must leave no trace: the block is compared byte for byte with the
    // one saved first.
    EXPECT_EQ (off, before);

    // This processor has the setting on from the load above, so the check shows that loading
    // clears it and does not merely leave the default alone.
    restored.setStateInformation (before.getData(), (int) before.getSize());
    EXPECT_FALSE (restored.showChordNames.load()) << "a state without the attribute means off";
}

// The held chord, with the pedal holding a released note: the name is drawn in the box near the
// top in its root's colour, and nothing else of the picture changes.
TEST_F (LiveChordName, OnlyTheNameIsAddedToThePicture)
{
    sendMidi (h.processor, { juce::MidiMessage::controllerEvent (1, 64, 127), juce::MidiMessage::noteOn (1, 45, (juce::uint8) 100),
                             juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100),
                             juce::MidiMessage::noteOff (1, 45) });
    h.processor.showChordNames.store (true);

    for (int frame = 0; frame < framesOfABeat; ++frame)
        editor.timerCallback();

    EXPECT_EQ (editor.liveChordName, "Am");
    const auto on = imagetest::paintComponent (editor, juce::Image::RGB);

    h.processor.showChordNames.store (false);
    const auto off = imagetest::paintComponent (editor, juce::Image::RGB);

    int insideBox = 0, outsideBox = 0;
    juce::Colour brightestInBox;

    for (int y = 0; y < on.getHeight(); ++y)
        for (int x = 0; x < on.getWidth(); ++x)
            if (on.getPixelAt (x, y) != off.getPixelAt (x, y))
            {
                if (nameBox.contains (x, y))
                {
                    ++insideBox;

                    if (imagetest::brightest (on.getPixelAt (x, y)) > imagetest::brightest (brightestInBox))
                        brightestInBox = on.getPixelAt (x, y);
                }
                else
                {
                    ++outsideBox;
                }
            }

    EXPECT_EQ (outsideBox, 0);
    EXPECT_GT (insideBox, 300) << "the name should be drawn large";
    EXPECT_TRUE (imagetest::colourNear (brightestInBox, juce::Colour (KeyprismEditor::chordRootHue ("Am"), 0.8f, 1.0f, 1.0f), 40));

    // The pedal lifts: A goes, C E alone name nothing, and once A has died away (a beat or so)
    // no name is drawn.
    sendMidi (h.processor, { juce::MidiMessage::controllerEvent (1, 64, 0) });
    h.processor.showChordNames.store (true);

    for (int frame = 0; frame < 3 * framesOfABeat; ++frame)
        editor.timerCallback();

    EXPECT_EQ (editor.liveChordName, "");
}

// Over bars that reach the top, the name has a dark edge of its own: pixels of bright bars next
// to its letters turn dark, so its letters stand apart from pink and white bars.
TEST_F (LiveChordName, TheNameHasADarkEdgeOverBarsThatReachTheTop)
{
    // C major over two octaves at full velocity: the bars rise to the top behind the name.
    for (const auto note : { 48, 52, 55, 60, 64, 67, 72, 76, 79 })
        sendMidi (h.processor, { juce::MidiMessage::noteOn (1, note, (juce::uint8) 127) });

    h.processor.showChordNames.store (true);

    for (int frame = 0; frame < framesOfABeat; ++frame)
        editor.timerCallback();

    ASSERT_EQ (editor.liveChordName, "C");
    const auto on = imagetest::paintComponent (editor, juce::Image::RGB);
    h.processor.showChordNames.store (false);
    const auto off = imagetest::paintComponent (editor, juce::Image::RGB);

    int darkened = 0, bright = 0;

    for (int y = nameBox.getY(); y < nameBox.getBottom(); ++y)
        for (int x = nameBox.getX(); x < nameBox.getRight(); ++x)
        {
            bright += imagetest::brightest (off.getPixelAt (x, y)) > 150 ? 1 : 0;
            darkened += imagetest::brightest (off.getPixelAt (x, y)) > 150 && imagetest::brightest (on.getPixelAt (x, y)) < 70 ? 1 : 0;
        }

    ASSERT_GT (bright, 500) << "the bars do not reach behind the name";
    EXPECT_GT (darkened, 40) << "no dark edge around the name over the bars";
    imagetest::savePicture (on, "live-chord-name-over-bars");
}

// The live name hears about the last beat: a broken chord, one short note at a time, is named
// while it plays, keeps its name without flicker between its notes, and all notes off (or all
// sound off) ends it at the next frame.
TEST_F (LiveChordName, ABrokenChordIsNamedWhileItPlaysAndSilencingEndsIt)
{
    h.processor.showChordNames.store (true);

    for (const auto silencer : { 123, 120 })
    {
        std::vector<juce::String> names;

        // Eighths at 120 bpm (15-16 frames each), each sounding for 8 frames: C3 E3 G3 C4 ...
        for (int step = 0; step < 16; ++step)
        {
            constexpr int broken[] = { 48, 52, 55, 60 };
            const auto note = broken[step % 4];
            sendMidi (h.processor, { juce::MidiMessage::noteOn (1, note, (juce::uint8) 90) });

            for (int frame = 0; frame < 16; ++frame)
            {
                if (frame == 8)
                    sendMidi (h.processor, { juce::MidiMessage::noteOff (1, note) });

                editor.timerCallback();
                names.push_back (editor.liveChordName);
            }
        }

        // From the second bar's first note on, every frame names C.
        std::string seen;

        for (const auto& n : names)
            seen += (n.isEmpty() ? "-" : n.toStdString()) + " ";

        for (size_t frame = 4 * 16; frame < names.size(); ++frame)
            ASSERT_EQ (names[frame], "C") << "frame " << frame << " after CC " << silencer << ": " << seen;

        sendMidi (h.processor, { juce::MidiMessage::noteOn (1, 48, (juce::uint8) 90), juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90),
                                 juce::MidiMessage::noteOn (1, 67, (juce::uint8) 90) });

        for (int frame = 0; frame < framesOfABeat; ++frame)
            editor.timerCallback();

        ASSERT_EQ (editor.liveChordName, "C");
        sendMidi (h.processor, { juce::MidiMessage::controllerEvent (2, silencer, 0) });
        editor.timerCallback();
        EXPECT_EQ (editor.liveChordName, "") << "CC " << silencer << " left the name on";

        // Nothing sounds after it, so no name comes back.
        for (int frame = 0; frame < framesOfABeat; ++frame)
            editor.timerCallback();

        EXPECT_EQ (editor.liveChordName, "") << "CC " << silencer << " left the notes sounding";
    }
}
