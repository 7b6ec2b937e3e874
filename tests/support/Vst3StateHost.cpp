/*
 * Loads a VST3 module, keeps the first audio component that initialises, and passes state bytes to
 * and from it through an in-memory stream. The constructor runs the sequence of loading, module
 * entry, factory and component, and stops at the first failure with an error text. State calls
 * then build a short-lived stream whose kind decides which interfaces, read sizes and reported
 * size the component meets. Teardown runs in reverse: the component goes first, then the factory,
 * the module exit and the library itself.
 */
#include "Vst3StateHost.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <algorithm>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace Steinberg::Vst
{
// The SDK header only declares this interface id; it has to be defined once in the program for
// createInstance below to link.
DEF_CLASS_IID (IComponent)
}

namespace vst3state
{
using namespace Steinberg;

const char* nameOf (StreamKind kind)
{
    switch (kind)
    {
        case StreamKind::sized:
            return "sized";
        case StreamKind::unsized:
            return "unsized";
        case StreamKind::shortReads:
            return "short reads";
        case StreamKind::sizeTooLarge:
            return "size too large";
    }

    return "?";
}

namespace
{
/** A stream over bytes in memory, living on the caller's stack: the plug-in may take and drop
    references, but never owns it. */
class MemoryStream final : public IBStream, public ISizeableStream
{
public:
    // A read limit below 1 is raised to 1, since a short read of 0 bytes would look like the end
    // of the stream.
    MemoryStream (Bytes initial, StreamKind k, int maxReadBytes)
        : bytes (std::move (initial))
        , kind (k)
        , maxRead (std::max (1, maxReadBytes))
    {
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        // FUnknown is a base of both interfaces, so its id is answered through IBStream, which
        // gives one unambiguous pointer.
        if (FUnknownPrivate::iidEqual (iid, IBStream::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *obj = static_cast<IBStream*> (this);
            return kResultOk;
        }

        // An unsized stream denies the size interface, so the caller has to find the end by
        // reading.
        if (kind != StreamKind::unsized && FUnknownPrivate::iidEqual (iid, ISizeableStream::iid))
        {
            *obj = static_cast<ISizeableStream*> (this);
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    // The count is a constant 1, so no release can delete the stack object.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        // Cuts the request to what is left: with 10 bytes held and the position at 8, asking for 5
        // gives 2. A position past the end, or a negative request, gives 0.
        auto n = std::clamp<int64> (numBytes, 0, (int64) bytes.size() - std::min<int64> (position, (int64) bytes.size()));

        if (kind == StreamKind::shortReads)
            n = std::min<int64> (n, maxRead);

        if (n > 0)
            std::memcpy (buffer, bytes.data() + position, (size_t) n);

        position += n;

        if (numBytesRead != nullptr)
            *numBytesRead = (int32) n;

        // The result is kResultOk even when nothing was read; only the byte count shows the end.
        return kResultOk;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if (numBytes < 0)
            return kInvalidArgument;

        // Writing overwrites from the position and grows the buffer only as needed: 5 bytes at
        // position 8 of 10 end at 13, so the size becomes 13.
        const auto end = (size_t) position + (size_t) numBytes;

        if (bytes.size() < end)
            bytes.resize (end);

        std::memcpy (bytes.data() + position, buffer, (size_t) numBytes);
        position = (int64) end;

        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;

        return kResultOk;
    }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position
                                                                      : (int64) bytes.size();

        // A target before the start is refused and the position stays put. A target past the end
        // is accepted: reads there return 0 bytes, and a write fills the gap with zeros.
        if (base + pos < 0)
            return kResultFalse;

        position = base + pos;

        if (result != nullptr)
            *result = position;

        return kResultOk;
    }

    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos == nullptr)
            return kInvalidArgument;

        *pos = position;
        return kResultOk;
    }

    tresult PLUGIN_API getStreamSize (int64& size) override
    {
        // With sizeTooLarge, 10 held bytes are reported as 4106, while reads still stop after 10.
        size = (int64) bytes.size() + (kind == StreamKind::sizeTooLarge ? 4096 : 0);
        return kResultOk;
    }

    tresult PLUGIN_API setStreamSize (int64) override { return kNotImplemented; }

    const Bytes& contents() const { return bytes; }

private:
    Bytes bytes;
    StreamKind kind;
    int maxRead;
    int64 position = 0;
};
} // namespace

namespace
{
// The platform's loader, and the module's entry and exit as a VST3 module names them there.
#if defined(_WIN32)
void* openModule (const std::string& path)
{
    return reinterpret_cast<void*> (LoadLibraryA (path.c_str()));
}
void* symbolOf (void* handle, const char* name) { return reinterpret_cast<void*> (GetProcAddress (static_cast<HMODULE> (handle), name)); }
void closeModule (void* handle) { FreeLibrary (static_cast<HMODULE> (handle)); }
std::string loadError() { return "error " + std::to_string (GetLastError()); }
bool enterModule (void* handle)
{
    auto* initDll = reinterpret_cast<bool (*)()> (symbolOf (handle, "InitDll"));
    return initDll != nullptr && initDll();
}
void exitModule (void* handle)
{
    if (auto* exitDll = reinterpret_cast<bool (*)()> (symbolOf (handle, "ExitDll")))
        exitDll();
}
#else
void* openModule (const std::string& path)
{
    // RTLD_NOW makes an unresolved symbol fail here instead of at a later call; RTLD_LOCAL keeps
    // the module's symbols from resolving those of libraries loaded afterwards.
    return dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
}
void* symbolOf (void* handle, const char* name) { return dlsym (handle, name); }
void closeModule (void* handle) { dlclose (handle); }
std::string loadError() { return dlerror(); }
bool enterModule (void* handle)
{
    // Unlike InitDll, this entry is given the loader's handle.
    auto* moduleEntry = reinterpret_cast<bool (*) (void*)> (symbolOf (handle, "ModuleEntry"));
    return moduleEntry != nullptr && moduleEntry (handle);
}
void exitModule (void* handle)
{
    if (auto* moduleExit = reinterpret_cast<bool (*)()> (symbolOf (handle, "ModuleExit")))
        moduleExit();
}
#endif
} // namespace

struct Host::Module
{
    void* handle = nullptr;
    IPluginFactory* factory = nullptr;

    // The order matters: the factory's code lives in the module, so it is released before the exit
    // call, and the library is unloaded last. Null checks let this run after a load that stopped
    // halfway.
    ~Module()
    {
        if (factory != nullptr)
            factory->release();

        if (handle != nullptr)
        {
            exitModule (handle);
            closeModule (handle);
        }
    }
};

Host::Host (const std::string& modulePath)
    : module (std::make_unique<Module>())
{
    module->handle = openModule (modulePath);

    if (module->handle == nullptr)
    {
        errorText = "cannot load " + modulePath + ": " + loadError();
        return;
    }

    auto* getFactory = reinterpret_cast<IPluginFactory* (*) ()> (symbolOf (module->handle, "GetPluginFactory"));

    // The factory is requested only after the module's entry has succeeded.
    if (getFactory == nullptr || ! enterModule (module->handle))
    {
        errorText = modulePath + " has no VST3 module entry";
        return;
    }

    module->factory = getFactory();

    for (int32 i = 0; module->factory != nullptr && i < module->factory->countClasses(); ++i)
    {
        PClassInfo info {};

        // A module may list other kinds of class, such as edit controllers; those are skipped.
        if (module->factory->getClassInfo (i, &info) != kResultOk || std::strcmp (info.category, kVstAudioEffectClass) != 0)
            continue;

        void* object = nullptr;

        if (module->factory->createInstance (info.cid, Vst::IComponent::iid, &object) == kResultOk && object != nullptr)
        {
            auto* c = static_cast<Vst::IComponent*> (object);

            // The component is initialised without a host context. One that refuses is released
            // without terminate, and the search goes on with the next class.
            if (c->initialize (nullptr) == kResultOk)
            {
                component = c;
                return;
            }

            c->release();
        }
    }

    errorText = modulePath + ": the factory made no audio component";
}

Host::~Host()
{
    // Runs before the module member is destroyed, so the component's code is still loaded for
    // these calls.
    if (auto* c = static_cast<Vst::IComponent*> (component))
    {
        c->terminate();
        c->release();
    }
}

// Needs ok() to be true, as the component is used unchecked. The stream holds its own copy of the
// state and ends with this call; maxRead matters only for shortReads.
bool Host::setState (const Bytes& state, StreamKind kind, int maxRead)
{
    MemoryStream stream (state, kind, maxRead);
    return static_cast<Vst::IComponent*> (component)->setState (&stream) == kResultOk;
}

Bytes Host::getState()
{
    // Starts empty and grows as the component writes; the read limit of 1 has no effect on a sized
    // stream. Like setState, this needs ok().
    MemoryStream stream ({}, StreamKind::sized, 1);

    if (static_cast<Vst::IComponent*> (component)->getState (&stream) != kResultOk)
        return {};

    return stream.contents();
}

} // namespace vst3state
