/*
 * Checks the identity that the built VST3 module declares, once from the raw factory behind its
 * exported functions and once through JUCE's hosting. The first test holds the module in a
 * scope-bound guard, which calls the entry function, fetches the factory and undoes both in
 * reverse when the test ends. The second scans the bundle and then creates an instance, because
 * some of the description is known only then.
 */
#include "HostTestSupport.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <map>

namespace
{
using namespace Steinberg;

/** The module's factory, reached through its exported entry points as a VST3 host reaches it. */
class ModuleFactory
{
public:
    ModuleFactory()
    {
        if (! library.open (KEYPRISM_TEST_MODULE))
            return;

        using EntryFn = bool (*) (void*);
        using FactoryFn = IPluginFactory* (*) ();

        const auto entry = (EntryFn) library.getFunction ("ModuleEntry");
        const auto getFactory = (FactoryFn) library.getFunction ("GetPluginFactory");

        // Both exports are looked up before the entry function runs, so a library that lacks
        // either is never entered and needs no exit.
        if (entry == nullptr || getFactory == nullptr || ! entry (library.getNativeHandle()))
            return;

        // Set before the factory is requested, so the destructor still calls ModuleExit if the
        // factory comes back null.
        entered = true;
        factory = getFactory();
    }

    ~ModuleFactory()
    {
        // The factory's code lives in the library, so it is released before ModuleExit; the
        // library member itself is destroyed only after this body.
        if (factory != nullptr)
            factory->release();

        if (entered)
            if (const auto exitFn = (bool (*)()) library.getFunction ("ModuleExit"))
                exitFn();
    }

    juce::DynamicLibrary library;
    bool entered = false;
    IPluginFactory* factory = nullptr;
};

// The SDK's text fields are fixed-size arrays, and strnlen keeps a full one without a terminator
// from being read past its end. The size must be that of the array.
juce::String classString (const char8* text, size_t size) { return juce::String::fromUTF8 (text, (int) strnlen (text, size)); }
} // namespace

TEST (Factory, DeclaresKeyprismFromQuillmarkAsAnFxEffect)
{
    ModuleFactory module;
    ASSERT_TRUE (module.entered) << "ModuleEntry failed or is missing in " << KEYPRISM_TEST_MODULE;
    ASSERT_NE (module.factory, nullptr);

    PFactoryInfo factoryInfo;
    ASSERT_EQ (module.factory->getFactoryInfo (&factoryInfo), kResultOk);
    EXPECT_EQ (classString (factoryInfo.vendor, sizeof (factoryInfo.vendor)), "Quillmark");

    IPluginFactory2* factory2 = nullptr;
    ASSERT_EQ (module.factory->queryInterface (IPluginFactory2::iid, (void**) &factory2), kResultOk);
    ASSERT_NE (factory2, nullptr);

    // Every class of the module, by its category.
    std::map<juce::String, PClassInfo2> classes;

    for (int32 i = 0; i < factory2->countClasses(); ++i)
    {
        PClassInfo2 info;

        if (factory2->getClassInfo2 (i, &info) == kResultOk)
            classes[classString (info.category, sizeof (info.category))] = info;
    }

    // Gives back the reference that queryInterface added; the class infos were copied into the map
    // and stay valid.
    factory2->release();

    // These stop the test first, because operator[] below would insert an empty entry for a
    // missing category.
    ASSERT_EQ (classes.count (kVstAudioEffectClass), 1u) << "no audio module class";
    ASSERT_EQ (classes.count (kVstComponentControllerClass), 1u) << "no controller class";

    for (const auto* category : { kVstAudioEffectClass, kVstComponentControllerClass })
    {
        SCOPED_TRACE (category);
        const auto& info = classes[category];
        EXPECT_EQ (classString (info.name, sizeof (info.name)), "Keyprism");
        EXPECT_EQ (classString (info.vendor, sizeof (info.vendor)), "Quillmark");
        EXPECT_EQ (classString (info.subCategories, sizeof (info.subCategories)), "Fx");
        EXPECT_EQ (classString (info.version, sizeof (info.version)), "1.0.0");
        EXPECT_EQ (classString (info.sdkVersion, sizeof (info.sdkVersion)), "VST 3.7.12");
    }
}

TEST (Factory, JuceHostSeesTheSameIdentity)
{
    hosting::BundleHost host;
    ASSERT_EQ (host.scan (hosttest::bundleFile()), "");

    const auto& d = host.getDescription();
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_EQ (d.name, "Keyprism");
    EXPECT_EQ (d.manufacturerName, "Quillmark");
    EXPECT_EQ (d.version, "1.0.0");
    EXPECT_EQ (d.category, "Fx");
    EXPECT_FALSE (d.isInstrument);

    // The scan leaves the channel counts empty; an instance fills them in.
    auto plugin = hosttest::loadKeyprism();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getPluginDescription().numInputChannels, 2);
    EXPECT_EQ (plugin->getPluginDescription().numOutputChannels, 2);
}
