/*
 * Plays the host's side of the LV2 C interface: it opens the library, picks the descriptor by URI,
 * instantiates it and then calls its state extension. Library is also the handle that the C
 * callbacks get back: restore() fills restoring, which the plug-in reads through retrieve, and
 * save() empties saved, which the plug-in fills through store. Both callbacks recognise the state
 * property by its URI, looked up in the table that mapUri builds. restore() and save() use the
 * instance unchecked, so ok() must be true first.
 */
#include "Lv2StateHost.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <dlfcn.h>
#include <vector>

namespace lv2state
{
// The plug-in is given pointers to this object and its members, so it must not be copied or moved
// once built.
struct Host::Library
{
    void* handle = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
    const LV2_State_Interface* state = nullptr;
    // A URI's id is its index plus one, as LV2 reserves 0. Entries are only appended, so ids stay
    // valid.
    std::vector<std::string> uris;
    LV2_URID_Map map { this, &Library::mapUri };
    int32_t maxBlockLength = 512;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature { LV2_URID__map, &map };
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, nullptr };
    const LV2_Feature* features[4] { &mapFeature, &boundedFeature, &optionsFeature, nullptr };

    // What restore() is handed and what save() stored.
    std::string restoring;
    // Empty means nothing was stored, which differs from a stored string of length 0.
    std::optional<std::string> saved;

    static LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& self = *static_cast<Library*> (handle);

        for (size_t i = 0; i < self.uris.size(); ++i)
            if (self.uris[i] == uri)
                return (LV2_URID) i + 1;

        self.uris.emplace_back (uri);
        return (LV2_URID) self.uris.size();
    }

    LV2_URID urid (const char* uri) { return mapUri (this, uri); }

    bool isStateKey (uint32_t key) const
    {
        // at() throws for key 0, which wraps round, and for ids never handed out.
        const auto& uri = uris.at (key - 1);
        // The length test comes first because size() - 11 would wrap for a shorter URI.
        return uri.size() >= 11 && uri.compare (uri.size() - 11, 11, "StateString") == 0;
    }

    static const void* retrieve (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
    {
        auto& self = *static_cast<Library*> (handle);

        if (! self.isStateKey (key))
            return nullptr;

        *size = self.restoring.size();
        *type = self.urid (LV2_ATOM__String);
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return self.restoring.data();
    }

    static LV2_State_Status store (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t, uint32_t)
    {
        auto& self = *static_cast<Library*> (handle);

        // The value is copied because it need not outlive the call; other properties are accepted
        // but dropped.
        if (self.isStateKey (key))
            self.saved = std::string (static_cast<const char*> (value), size);

        return LV2_STATE_SUCCESS;
    }

    ~Library()
    {
        if (handle != nullptr)
            dlclose (handle);
    }
};

Host::Host (const std::string& bundle, const std::string& uri)
    : library (std::make_unique<Library>())
{
    auto& lib = *library;
    const auto path = bundle + "/libKeyprism.so";
    // RTLD_NOW makes an unresolved symbol fail here rather than at a later call.
    lib.handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (lib.handle == nullptr)
    {
        errorText = "cannot load " + path + ": " + dlerror();
        return;
    }

    auto* descriptorOf = reinterpret_cast<LV2_Descriptor_Function> (dlsym (lib.handle, "lv2_descriptor"));

    for (uint32_t i = 0; descriptorOf != nullptr; ++i)
    {
        const auto* d = descriptorOf (i);

        if (d == nullptr)
            break;

        if (uri == d->URI)
            lib.descriptor = d;
    }

    if (lib.descriptor == nullptr)
    {
        errorText = path + " does not describe " + uri;
        return;
    }

    lib.options = { { LV2_OPTIONS_INSTANCE, 0, lib.urid (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), lib.urid (LV2_ATOM__Int), &lib.maxBlockLength },
                    { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
    // Set only now, because the assignment above allocates the array.
    lib.optionsFeature.data = lib.options.data();

    const auto dir = bundle + "/";
    instance = lib.descriptor->instantiate (lib.descriptor, 48000.0, dir.c_str(), lib.features);

    if (instance == nullptr)
    {
        errorText = uri + " would not instantiate";
        return;
    }

    if (lib.descriptor->extension_data != nullptr)
        lib.state = static_cast<const LV2_State_Interface*> (lib.descriptor->extension_data (LV2_STATE__interface));

    if (lib.state == nullptr)
    {
        errorText = uri + " has no state interface";
        // Clearing instance after cleanup makes ok() false and keeps the destructor from cleaning
        // up twice.
        lib.descriptor->cleanup (instance);
        instance = nullptr;
    }
}

Host::~Host()
{
    // This runs before the library member is destroyed, so the plug-in's code is still loaded.
    if (instance != nullptr)
        library->descriptor->cleanup (instance);
}

bool Host::restore (const std::string& bytes)
{
    library->restoring = bytes;
    return library->state->restore (instance, &Library::retrieve, library.get(), 0, library->features) == LV2_STATE_SUCCESS;
}

std::optional<std::string> Host::save()
{
    // Otherwise a save that stores nothing would return the previous result.
    library->saved.reset();

    if (library->state->save (instance, &Library::store, library.get(), 0, library->features) != LV2_STATE_SUCCESS)
        return std::nullopt;

    return library->saved;
}
} // namespace lv2state
