/*
 * Checks the face the processor shows to a host: its name and abilities, its single fixed program,
 * its stereo buses, its editor and the factory function. Each test builds its own processor, and
 * the last gets it from createPluginFilter, the function JUCE's plugin wrappers call.
 */
#include "editor/KeyprismEditor.h"
#include "processor/KeyprismProcessor.h"

#include <gtest/gtest.h>

#include <memory>

TEST (Identity, DescribesItselfToTheHost)
{
    KeyprismProcessor processor;

    EXPECT_EQ (processor.getName(), "Keyprism");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_TRUE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    EXPECT_TRUE (processor.getParameters().isEmpty()) << "no parameters of its own";
    EXPECT_EQ (processor.getBypassParameter(), nullptr);
}

TEST (Identity, OneProgramNamedDefault)
{
    KeyprismProcessor processor;

    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");

    // Selecting or renaming programs is ignored.
    processor.setCurrentProgram (3);
    // The index tried above is past the only program, while this one is valid, so renaming must be
    // ignored for the existing program too.
    processor.changeProgramName (0, "Renamed");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
}

TEST (Identity, StereoBusesInputAndOutputEnabled)
{
    KeyprismProcessor processor;

    // The flag is the one JUCE uses to tell input from output, so one loop puts both directions
    // through the same checks.
    for (const auto& [isInput, name] : { std::pair { true, "Input" }, std::pair { false, "Output" } })
    {
        ASSERT_EQ (processor.getBusCount (isInput), 1) << name;
        const auto* bus = processor.getBus (isInput, 0);
        // An ASSERT ends the test here, since the lines below use the pointer.
        ASSERT_NE (bus, nullptr) << name;
        EXPECT_EQ (bus->getName(), name);
        EXPECT_EQ (bus->getDefaultLayout(), juce::AudioChannelSet::stereo()) << name;
        EXPECT_EQ (bus->getCurrentLayout(), juce::AudioChannelSet::stereo()) << name;
        EXPECT_TRUE (bus->isEnabledByDefault()) << name;
        EXPECT_TRUE (bus->isEnabled()) << name;
    }

    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
}

TEST (Identity, CreateEditorBuildsAKeyprismEditorOnThisProcessor)
{
    KeyprismProcessor processor;
    // createEditor hands ownership to the caller. Declared after the processor, the editor is
    // destroyed first, while the processor it refers to still exists.
    const std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());

    const auto* keyprismEditor = dynamic_cast<KeyprismEditor*> (editor.get());
    ASSERT_NE (keyprismEditor, nullptr);
    EXPECT_EQ (&keyprismEditor->processorRef, &processor);
}

TEST (Identity, FactoryMakesAKeyprismProcessor)
{
    // The factory returns a plain pointer that the caller must delete, so it goes straight into a
    // unique_ptr.
    const std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    EXPECT_NE (dynamic_cast<KeyprismProcessor*> (processor.get()), nullptr);
}
