#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/** The smallest VST3 host there is: it loads a built bundle's module with the platform's loader,
    makes its audio component through the factory and hands it saved states through streams of the
    kinds hosts give: one that reports its size, one that does not, and one whose reads return
    fewer bytes than asked. It uses only the SDK's interfaces, so it links no JUCE and the
    plug-in's own copy is the only one in the process. */
namespace vst3state
{
using Bytes = std::vector<unsigned char>;

enum class StreamKind
{
    sized,       // reports its true size (ISizeableStream)
    unsized,     // no size: read until a read returns nothing
    shortReads,  // reports its size, but each read returns at most `maxRead` bytes
    sizeTooLarge // reports more bytes than it holds
};

const char* nameOf (StreamKind kind);

class Host
{
public:
    /** Loads the module (the .so inside the bundle); `error` says why when `ok()` is false. */
    explicit Host (const std::string& modulePath);
    ~Host();

    bool ok() const { return component != nullptr; }
    const std::string& error() const { return errorText; }

    /** component->setState with the bytes in a stream of this kind; true where it returned kResultOk. */
    bool setState (const Bytes& state, StreamKind kind, int maxRead = 1);

    /** component->getState: what the wrapper writes. Empty if it failed. */
    Bytes getState();

private:
    struct Module;
    std::unique_ptr<Module> module;
    void* component = nullptr; // a Steinberg::Vst::IComponent*, kept opaque here
    std::string errorText;
};

} // namespace vst3state
