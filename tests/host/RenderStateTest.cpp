/*
 * Runs the renderer as a child process once per set of options and checks the state blob it
 * writes, first as raw XML attributes and then through the processor's own reader. One input state
 * is built beforehand in this process, by loading the demo's state into a processor, enabling
 * Learn and saving again. Inputs and results share one temporary folder.
 */
#include "processor/KeyprismProcessor.h"

#include <gtest/gtest.h>

#include <string>

// The state keyprism-render --write-state writes, as a host would load it: the options that
// change the state are in it, and Learn is never left on, or a host that loads the chart
// would record over it.
namespace
{
const juce::File demoMidi { KEYPRISM_TEST_DEMO_MIDI };
const juce::File demoState { KEYPRISM_TEST_DEMO_STATE };

/** The demo's state with Learn switched on, as a host saves it while Learn records. */
juce::File writeLearningState (const juce::File& folder)
{
    juce::MemoryBlock demo;
    // Not ASSERT_TRUE, which returns void and would not compile in a function that returns a file.
    // After a failure here the function carries on.
    EXPECT_TRUE (demoState.loadFileAsData (demo));
    KeyprismProcessor processor;
    processor.setStateInformation (demo.getData(), (int) demo.getSize());
    processor.learner->setEnabled (true);
    juce::MemoryBlock learning;
    processor.getStateInformation (learning);
    const auto file = folder.getChildFile ("learning.state");
    EXPECT_TRUE (file.replaceWithData (learning.getData(), learning.getSize()));
    return file;
}
} // namespace

TEST (RendererState, TheWrittenStateHasTheNamesAskedForAndNeverLearn)
{
    // createTempFile only picks an unused name; the folder exists once createDirectory has run.
    const auto folder = juce::File::createTempFile ("keyprism-render-state");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto learning = writeLearningState (folder);

    struct Case
    {
        const char* name;
        juce::StringArray options;
        const char* showChordNames; // the attribute's text; empty: not written
    };

    const Case cases[] {
        { "the demo's state alone", { "--state", demoState.getFullPathName() }, "" },
        { "--chord-names", { "--state", demoState.getFullPathName(), "--chord-names" }, "1" },
        { "--detect-chords", { "--detect-chords" }, "" },
        { "--detect-chords --chord-names", { "--detect-chords", "--chord-names" }, "1" },
        { "--detect-chords over a state with Learn on", { "--state", learning.getFullPathName(), "--detect-chords" }, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto written = folder.getChildFile ("written.state");
        // Without this, a run that wrote nothing could pass on the file of the case before.
        written.deleteFile();

        juce::StringArray command { KEYPRISM_TEST_RENDER, "--midi", demoMidi.getFullPathName(), "--write-state", written.getFullPathName() };
        command.addArray (c.options);
        juce::ChildProcess render;
        ASSERT_TRUE (render.start (command));
        // Read before waiting: a child that fills the output pipe blocks until someone drains it.
        const auto output = render.readAllProcessOutput();
        ASSERT_TRUE (render.waitForProcessToFinish (60000)) << output;
        ASSERT_EQ (render.getExitCode(), 0u) << output;

        juce::MemoryBlock blob;
        ASSERT_TRUE (written.loadFileAsData (blob)) << output;
        const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
        ASSERT_NE (xml, nullptr);
        // A missing attribute reads as an empty string, so the cases with "" match when nothing
        // was written.
        EXPECT_EQ (xml->getStringAttribute ("showChordNames").toStdString(), std::string (c.showChordNames)) << xml->toString();
        EXPECT_FALSE (xml->hasAttribute ("learn")) << xml->toString();

        const auto loaded = KeyprismProcessor::readStateBlob (blob.getData(), (int) blob.getSize());
        ASSERT_TRUE (loaded.has_value());
        // "1" must load as true and "" as false, so an absent attribute means off.
        EXPECT_EQ (loaded->showChordNames, juce::String (c.showChordNames) == "1");
        EXPECT_FALSE (loaded->learn);
        EXPECT_FALSE (loaded->chords.empty()) << "the demo's chords, or those Learn found in it";
    }

    folder.deleteRecursively();
}
