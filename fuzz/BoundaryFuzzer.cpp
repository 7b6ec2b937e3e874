// Hands arbitrary bytes to the instrumented VST3 bundle as a host does, through
// component->setState, with each kind of stream a host may give: one that reports its size, one
// that does not, one that reports more than it holds and one whose reads return fewer bytes
// than asked. Whatever the bytes, every stream must load the same state, and that state, read
// back with getState, must load again as itself. The same bytes then go to the LV2 bundle's
// state restore, as the text a host stored and as that text encoded as JUCE's wrapper stores it.

#include "FuzzCheck.h"
#include "Lv2StateHost.h"
#include "Vst3StateHost.h"

#include <cstdlib>
#include <string>

namespace
{
using vst3state::Bytes;
using vst3state::StreamKind;

vst3state::Host* host = nullptr;
Bytes freshState;
lv2state::Host* lv2 = nullptr;
std::string lv2FreshState;

/** MemoryBlock::toBase64Encoding's text: the size, a dot, then six bits a character, low first. */
std::string juceBase64 (const std::uint8_t* data, size_t size)
{
    static const char table[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    auto text = std::to_string (size) + ".";

    for (size_t i = 0; i < (size * 8 + 5) / 6; ++i)
    {
        int value = 0;

        for (size_t k = 0; k < 6; ++k)
            if (const auto bit = i * 6 + k; bit / 8 < size)
                value |= ((data[bit / 8] >> (bit % 8)) & 1) << k;

        text += table[value];
    }

    return text + '\0';
}

/** Whatever the text, a restore that succeeds leaves a state that saves and loads as itself. */
void restoreLv2 (const std::string& text)
{
    KEYPRISM_FUZZ_CHECK (lv2->restore (lv2FreshState));

    if (! lv2->restore (text))
        return;

    const auto saved = lv2->save();
    KEYPRISM_FUZZ_CHECK (saved.has_value());
    KEYPRISM_FUZZ_CHECK (lv2->restore (*saved));
    KEYPRISM_FUZZ_CHECK (lv2->save() == saved);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Loaded before the first input, so libFuzzer sees the module's coverage from the start.
    host = new vst3state::Host (KEYPRISM_FUZZ_MODULE);

    if (! host->ok())
    {
        std::fprintf (stderr, "%s\n", host->error().c_str());
        std::abort();
    }

    freshState = host->getState();
    KEYPRISM_FUZZ_CHECK (! freshState.empty());

    lv2 = new lv2state::Host (KEYPRISM_FUZZ_LV2_BUNDLE, KEYPRISM_FUZZ_LV2_URI);

    if (! lv2->ok())
    {
        std::fprintf (stderr, "%s\n", lv2->error().c_str());
        std::abort();
    }

    lv2FreshState = lv2->save().value_or (std::string());
    KEYPRISM_FUZZ_CHECK (! lv2FreshState.empty());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const Bytes input (data, data + size);
    const int maxReads[] = { 1, 3, 4095 };
    const auto maxRead = maxReads[size % 3];

    Bytes first;

    for (const auto kind : { StreamKind::sized, StreamKind::unsized, StreamKind::sizeTooLarge, StreamKind::shortReads })
    {
        KEYPRISM_FUZZ_CHECK (host->setState (freshState, StreamKind::sized));
        host->setState (input, kind, maxRead);
        const auto loaded = host->getState();
        KEYPRISM_FUZZ_CHECK (! loaded.empty());

        if (kind == StreamKind::sized)
            first = loaded;
        else
            KEYPRISM_FUZZ_CHECK (loaded == first);
    }

    KEYPRISM_FUZZ_CHECK (host->setState (first, StreamKind::unsized));
    KEYPRISM_FUZZ_CHECK (host->getState() == first);

    restoreLv2 (std::string (reinterpret_cast<const char*> (data), size));
    const auto encoded = juceBase64 (data, size);
    restoreLv2 (encoded);
    return 0;
}
