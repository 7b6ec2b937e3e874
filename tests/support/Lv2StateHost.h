#pragma once

#include <memory>
#include <optional>
#include <string>

/** The LV2 counterpart of Vst3StateHost.h: loads the built LV2 bundle's library, makes one
    instance with the features JUCE's wrapper needs, and hands it saved states through the state
    extension's restore, as a host does when it opens a session. Links no JUCE. */
namespace lv2state
{
class Host
{
public:
    /** The bundle folder (holding libKeyprism.so) and the plug-in's URI. */
    Host (const std::string& bundle, const std::string& uri);
    ~Host();

    bool ok() const { return instance != nullptr; }
    const std::string& error() const { return errorText; }

    /** restore() with this text as the state string (`size` bytes, the terminator included
        when there is one); true where it returned LV2_STATE_SUCCESS. */
    bool restore (const std::string& bytes);

    /** save(): the state string the wrapper stores, or nothing when it stored none. */
    std::optional<std::string> save();

    struct Library;

private:
    std::unique_ptr<Library> library;
    void* instance = nullptr;
    std::string errorText;
};
} // namespace lv2state
