#include "KeyboardPixels.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

// The Windows bundle's editor in the live host, cross-built, as a user on Windows would open it:
// the host's own process, the held notes of tests/host/scenes/held-notes.mid played in real time
// and the window's pixels copied from the screen. Run under Wine, whose fonts are not Linux's:
// the picture must equal the Linux live host's picture of the same scene outside the text.

namespace
{
juce::File fileOf (const char* path) { return juce::File (juce::String (path).replaceCharacter ('/', '\\')); }

// The scene's notes: six held at full velocity (their bars reach the top of the note area), one
// at velocity 64 (its bar ends halfway, with its white cap and its name above it).
struct HeldNote
{
    int note;
    int velocity;
};

constexpr HeldNote sceneNotes[] = { { 48, 127 }, { 52, 127 }, { 55, 127 }, { 59, 127 }, { 64, 127 }, { 66, 127 }, { 79, 64 } };
constexpr int sceneUnplayedWhiteKeys[] = { 21, 36, 45, 60, 72, 83, 91, 108 };

constexpr int editorWidth = 1100, editorHeight = 520;

// Where text can fall, left out of the comparison. The band across the top holds the buttons'
// labels, the live chord name (44 to 100) and the names of the full bars (inside their tops, below
// the buttons); the sparks of the full bars stay in it too, since they rise from the top of the
// note area. Above the half bar's top, its column holds its name and its sparks, which rise from
// there; 28 pixels each way covers a spark's start (4), its sway (at most 0.5 / 0.09, under 6) and
// its halo (1.6 times 5), and the name's box (one white key each way, under 21).
constexpr int textBandBottom = 104;
constexpr int columnHalfWidth = 28;
constexpr float noteAreaTop = 8.0f, noteAreaHeight = 384.0f, noteAreaBottom = noteAreaTop + noteAreaHeight;

float keyCentreX (int note)
{
    const auto ww = (float) (editorWidth - 24) / 52.0f;
    const auto index = (float) hosttest::whiteKeysBelow (note);
    return 12.0f + (hosttest::isWhiteKey (note) ? (index + 0.5f) * ww : index * ww);
}

bool isMasked (int x, int y)
{
    if (y < textBandBottom)
        return true;

    for (const auto& held : sceneNotes)
    {
        const auto barTop = noteAreaBottom - noteAreaHeight * ((float) held.velocity / 127.0f);

        if ((float) y < barTop + 32.0f && std::abs ((float) x - keyCentreX (held.note)) <= (float) columnHalfWidth)
            return true;
    }

    return false;
}

/** Pixels of sparks in the half bar's column, between 60 and 160 pixels above its top: sparks
    rise from the top of a held note's bar, 1.6 to 5.8 pixels a frame, so only a window that has
    kept painting while the notes were held shows them that high. The background there is near
    black and grey; a spark is its note's colour. */
int risenSparkPixels (const juce::Image& image)
{
    const auto& half = sceneNotes[std::size (sceneNotes) - 1];
    const auto barTop = noteAreaBottom - noteAreaHeight * ((float) half.velocity / 127.0f);
    const auto cx = (int) keyCentreX (half.note);
    int count = 0;

    for (int y = (int) barTop - 160; y < (int) barTop - 60; ++y)
        for (int x = cx - columnHalfWidth; x <= cx + columnHalfWidth; ++x)
            if (const auto c = image.getPixelAt (x, y); c.getSaturation() > 0.4f && c.getBrightness() > 0.25f)
                ++count;

    return count;
}

/** Runs the live host on the scene; the grabbed picture, or an invalid image and a failure. */
juce::Image grabUnderWine (const juce::File& capture)
{
    capture.deleteFile();
    juce::ChildProcess livehost;
    const juce::StringArray command { fileOf (KEYPRISM_TEST_LIVEHOST).getFullPathName(), "--bundle", fileOf (KEYPRISM_TEST_BUNDLE).getFullPathName(),
                                      "--midi", fileOf (KEYPRISM_TEST_SCENE_MIDI).getFullPathName(), "--capture", "4",
                                      "--capture-out", capture.getFullPathName() };

    if (! livehost.start (command))
    {
        ADD_FAILURE() << "cannot start " << command.joinIntoString (" ");
        return {};
    }

    const auto output = livehost.readAllProcessOutput();

    if (! livehost.waitForProcessToFinish (120000) || livehost.getExitCode() != 0)
    {
        ADD_FAILURE() << "the live host failed (exit " << livehost.getExitCode() << "): " << output;
        return {};
    }

    auto image = juce::ImageFileFormat::loadFrom (capture);

    if (! image.isValid())
        ADD_FAILURE() << "the live host wrote no picture: " << output;

    return image;
}
} // namespace

TEST (WindowsEditor, HeldNotesLightTheirKeysAndTheNoteViewMatchesLinuxOutsideTheText)
{
    const auto pictures = fileOf (KEYPRISM_TEST_PICTURES);
    pictures.createDirectory();
    const auto image = grabUnderWine (pictures.getChildFile ("windows-editor-under-wine.png"));
    ASSERT_TRUE (image.isValid());
    ASSERT_EQ (image.getWidth(), editorWidth);
    ASSERT_EQ (image.getHeight(), editorHeight);

    for (const auto& held : sceneNotes)
    {
        if (hosttest::isWhiteKey (held.note))
        {
            EXPECT_TRUE (hosttest::keyIsLit (image, held.note)) << "held key " << held.note << " is not lit (saturation "
                                                                << hosttest::whiteKeySaturation (image, held.note) << ")";
        }
    }

    for (const auto note : sceneUnplayedWhiteKeys)
        EXPECT_TRUE (hosttest::keyIsUnlit (image, note)) << "key " << note << " is lit (saturation " << hosttest::whiteKeySaturation (image, note) << ")";

    EXPECT_GT (risenSparkPixels (image), 20) << "no sparks have risen above the half bar: the window stopped painting after its first frames";

    const auto linuxFile = fileOf (KEYPRISM_TEST_LINUX_PICTURE);

    if (! linuxFile.existsAsFile())
        GTEST_SKIP() << "no Linux picture of the scene at " << linuxFile.getFullPathName() << " (test-windows.sh makes it with a Linux tree's live host)";

    const auto linux = juce::ImageFileFormat::loadFrom (linuxFile);
    ASSERT_TRUE (linux.isValid()) << "cannot read " << linuxFile.getFullPathName();
    ASSERT_EQ (linux.getWidth(), editorWidth);
    ASSERT_EQ (linux.getHeight(), editorHeight);
    EXPECT_GT (risenSparkPixels (linux), 20) << "the Linux picture shows no risen sparks";

    int compared = 0, different = 0, largest = 0;
    juce::Point<int> first { -1, -1 };

    for (int y = 0; y < editorHeight; ++y)
    {
        for (int x = 0; x < editorWidth; ++x)
        {
            if (isMasked (x, y))
                continue;

            ++compared;
            const auto a = image.getPixelAt (x, y), b = linux.getPixelAt (x, y);
            const auto difference = juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()));

            if (difference == 0)
                continue;

            if (different++ == 0)
                first = { x, y };

            largest = juce::jmax (largest, difference);
        }
    }

    std::cout << "risen spark pixels: " << risenSparkPixels (image) << " here, " << risenSparkPixels (linux) << " on Linux\n";
    std::cout << "compared " << compared << " pixels outside the text with the Linux picture: " << different << " differ\n";
    EXPECT_EQ (different, 0) << different << " of " << compared << " pixels differ from the Linux picture (the first at " << first.x << ", " << first.y
                             << ": " << image.getPixelAt (first.x, first.y).toDisplayString (false) << " here, "
                             << linux.getPixelAt (first.x, first.y).toDisplayString (false) << " on Linux; the largest difference " << largest << ")";
}
