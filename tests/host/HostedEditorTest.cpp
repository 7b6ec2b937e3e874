#include "HostTestSupport.h"

// These tests read the hosted editor's pixels back from the X server: the plug-in draws with
// its own copy of JUCE into its own child window, so only the screen shows what it painted.

namespace
{
constexpr int middleC = 60;
constexpr int d4 = 62;
constexpr int e4 = 64;

/** The note view's background behind the note bars: near black, slightly blue. */
bool looksLikeBackground (juce::Colour c) { return c.getRed() < 0x20 && c.getGreen() < 0x20 && c.getBlue() < 0x28; }

testing::AssertionResult lit (const juce::Image& image, int note)
{
    const auto s = hosttest::whiteKeySaturation (image, note);
    return s > hosttest::litSaturation ? testing::AssertionSuccess()
                                       : testing::AssertionFailure() << "key " << note << " is not lit (saturation " << s << ")";
}

testing::AssertionResult unlit (const juce::Image& image, int note)
{
    const auto s = hosttest::whiteKeySaturation (image, note);
    return s < hosttest::unlitSaturation ? testing::AssertionSuccess()
                                         : testing::AssertionFailure() << "key " << note << " is lit (saturation " << s << ")";
}
} // namespace

TEST (HostedEditor, OpensAt1100By520DrawsAndClosesCleanly)
{
    KEYPRISM_REQUIRE_DISPLAY();
    auto plugin = hosttest::loadKeyprism();
    ASSERT_NE (plugin, nullptr);

    // Twice: a host closes and reopens the window as often as the user likes.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE ("opening " + juce::String (round + 1));
        {
            hosttest::OnScreenEditor screen (*plugin);
            ASSERT_NE (screen.editor, nullptr);
            EXPECT_EQ (screen.editor->getWidth(), 1100);
            EXPECT_EQ (screen.editor->getHeight(), 520);
            EXPECT_EQ (plugin->getActiveEditor(), screen.editor.get());

            // Drawn means: the dark note view above an unlit keyboard, all from the plug-in's window.
            const auto drawn = [] (const juce::Image& image)
            {
                return looksLikeBackground (image.getPixelAt (550, 200)) && hosttest::keyIsUnlit (image, middleC) && image.getPixelAt (500, 500).getBrightness() > 0.6f;
            };

            ASSERT_TRUE (screen.waitForPicture (drawn, 15000)) << "the editor did not draw its note view";
            const auto image = screen.grab();
            EXPECT_EQ (image.getWidth(), 1100);
            EXPECT_EQ (image.getHeight(), 520);
        }

        hosttest::pump (100);
        EXPECT_EQ (plugin->getActiveEditor(), nullptr) << "the closed editor is still registered";
    }
}

// Control changes 120 (all sound off) and 123 (all notes off) release held notes; 121 (reset all
// controllers) and silence do not. The fade after a release takes about 1.34 s.
TEST (HostedEditor, AllSoundOffAndAllNotesOffFromTheHostReleaseHeldNotes)
{
    KEYPRISM_REQUIRE_DISPLAY();

    struct Case
    {
        const char* name;
        int controller; // -1: nothing is sent
        bool releases;
    };

    const Case cases[] = { { "all notes off (123)", 123, true },
                           { "all sound off (120)", 120, true },
                           { "reset all controllers (121)", 121, false },
                           { "nothing sent", -1, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto plugin = hosttest::loadKeyprism();
        ASSERT_NE (plugin, nullptr);
        hosttest::OnScreenEditor screen (*plugin);
        ASSERT_NE (screen.editor, nullptr);

        hosttest::processMidi (*plugin, { juce::MidiMessage::noteOn (1, middleC, (juce::uint8) 100),
                                          juce::MidiMessage::noteOn (1, e4, (juce::uint8) 60) });
        ASSERT_TRUE (screen.waitForPicture ([] (const auto& image)
                                            { return hosttest::keyIsLit (image, middleC) && hosttest::keyIsLit (image, e4); },
                                            10000))
            << "the held notes never lit their keys";

        // Sent on another channel than the notes: the controllers clear every channel.
        if (c.controller >= 0)
            hosttest::processMidi (*plugin, { juce::MidiMessage::controllerEvent (7, c.controller, 0) });
        else
            hosttest::processMidi (*plugin, {});

        if (c.releases)
        {
            EXPECT_TRUE (screen.waitForPicture ([] (const auto& image)
                                                { return hosttest::keyIsUnlit (image, middleC) && hosttest::keyIsUnlit (image, e4); },
                                                15000))
                << "the keys stayed lit";
        }
        else
        {
            hosttest::pump (2000);
            const auto image = screen.grab();
            EXPECT_TRUE (lit (image, middleC));
            EXPECT_TRUE (lit (image, e4));
        }
    }
}

// While the host bypasses the plug-in, JUCE's wrapper must not call processBlock: notes played
// then are never seen, and notes held before stay held through a note-off sent meanwhile.
TEST (HostedEditor, BypassKeepsProcessBlockFromSeeingMidi)
{
    KEYPRISM_REQUIRE_DISPLAY();
    auto plugin = hosttest::loadKeyprism();
    ASSERT_NE (plugin, nullptr);
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr) << "the VST3 component offers no bypass parameter";

    hosttest::OnScreenEditor screen (*plugin);
    ASSERT_NE (screen.editor, nullptr);

    hosttest::processMidi (*plugin, { juce::MidiMessage::noteOn (1, e4, (juce::uint8) 100) });
    ASSERT_TRUE (screen.waitForPicture ([] (const auto& image)
                                        { return hosttest::keyIsLit (image, e4); },
                                        10000));

    bypass->setValueNotifyingHost (1.0f);
    hosttest::processMidi (*plugin, {}); // carries the parameter change
    hosttest::processMidi (*plugin, { juce::MidiMessage::noteOn (1, middleC, (juce::uint8) 100),
                                      juce::MidiMessage::noteOff (1, e4) });
    hosttest::pump (2000);

    auto image = screen.grab();
    EXPECT_TRUE (unlit (image, middleC)) << "a note played during bypass reached the processor";
    EXPECT_TRUE (lit (image, e4)) << "a note-off sent during bypass reached the processor";

    bypass->setValueNotifyingHost (0.0f);
    hosttest::processMidi (*plugin, {});
    hosttest::pump (500);
    image = screen.grab();
    EXPECT_TRUE (unlit (image, middleC)) << "the note played during bypass appeared afterwards";
    EXPECT_TRUE (lit (image, e4));

    // Processing is back: the same messages now arrive.
    hosttest::processMidi (*plugin, { juce::MidiMessage::noteOn (1, d4, (juce::uint8) 100),
                                      juce::MidiMessage::noteOff (1, e4) });
    EXPECT_TRUE (screen.waitForPicture ([] (const auto& i)
                                        { return hosttest::keyIsLit (i, d4) && hosttest::keyIsUnlit (i, e4); },
                                        15000))
        << "processing did not resume after bypass";
}
