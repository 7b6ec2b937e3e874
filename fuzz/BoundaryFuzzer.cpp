// Hands arbitrary bytes to the instrumented VST3 bundle as a host does, through
// component->setState, with each kind of stream a host may give: one that reports its size, one
// that does not, one that reports more than it holds and one whose reads return fewer bytes
// than asked. Whatever the bytes, every stream must load the same state, and that state, read
// back with getState, must load again as itself.

#include "FuzzCheck.h"
#include "Vst3StateHost.h"

#include <cstdlib>

namespace
{
using vst3state::Bytes;
using vst3state::StreamKind;

vst3state::Host* host = nullptr;
Bytes freshState;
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
    return 0;
}
