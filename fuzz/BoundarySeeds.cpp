// Writes the boundary target's seeds: states the plug-in saved through its VST3 wrapper
// (getState), one for each plug-in state given, and the first again with the bypass on.
// Usage: keyprism_fuzz_boundary_seeds <Keyprism.so> <out-folder> <plug-in state files...>

#include "Vst3StateHost.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

int main (int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf (stderr, "usage: %s <Keyprism.so> <out-folder> <plug-in state files...>\n", argv[0]);
        return 2;
    }

    vst3state::Host host (argv[1]);

    if (! host.ok())
    {
        std::fprintf (stderr, "%s\n", host.error().c_str());
        return 1;
    }

    const std::filesystem::path out (argv[2]);
    std::filesystem::create_directories (out);
    const auto fresh = host.getState();

    const auto write = [&] (const std::string& name, const vst3state::Bytes& bytes)
    {
        std::ofstream (out / name, std::ios::binary).write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize) bytes.size());
    };

    for (int i = 3; i < argc; ++i)
    {
        std::ifstream in (argv[i], std::ios::binary);
        const vst3state::Bytes blob ((std::istreambuf_iterator<char> (in)), {});
        host.setState (fresh, vst3state::StreamKind::sized);
        host.setState (blob, vst3state::StreamKind::sized);
        auto saved = host.getState();
        write (std::filesystem::path (argv[i]).stem().string() + ".state", saved);

        // The private data's Bypass bool is its last byte but one: 3 false, 2 true.
        if (i == 3 && saved.size() > 25 && saved[saved.size() - 25] == 3)
        {
            saved[saved.size() - 25] = 2;
            host.setState (saved, vst3state::StreamKind::sized);
            write (std::filesystem::path (argv[i]).stem().string() + "-bypassed.state", host.getState());
        }
    }

    return 0;
}
