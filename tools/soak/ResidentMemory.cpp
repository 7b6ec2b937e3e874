/*
 * Reads this process's own memory figures from Linux's /proc and asks the kernel to reset the
 * recorded peak. A read succeeds as a whole or gives nothing.
 */
#include "ResidentMemory.h"

#include <fstream>
#include <sstream>
#include <string>

namespace soak
{
std::optional<ResidentMemory> readResidentMemory()
{
    std::ifstream status ("/proc/self/status");

    if (! status)
        return std::nullopt;

    ResidentMemory memory;
    bool haveCurrent = false, havePeak = false;

    for (std::string line; std::getline (status, line);)
    {
        // Matches the key at the start of the line alone; the stream skips the padding, so "VmRSS:
        // 20480 kB" gives 20.0 MB.
        const auto readKb = [&line] (const char* key, double& mb)
        {
            if (line.rfind (key, 0) != 0)
                return false;

            std::istringstream fields (line.substr (std::string (key).size()));
            double kb = 0.0;
            fields >> kb;
            mb = kb / 1024.0;
            return ! fields.fail();
        };

        // The call stands left of the ||, so it runs for each line and a later mismatch cannot
        // clear the flag.
        haveCurrent = readKb ("VmRSS:", memory.currentMb) || haveCurrent;
        havePeak = readKb ("VmHWM:", memory.peakMb) || havePeak;
    }

    if (! haveCurrent || ! havePeak)
        return std::nullopt;

    return memory;
}

bool resetPeak()
{
    std::ofstream clearRefs ("/proc/self/clear_refs");

    if (! clearRefs)
        return false;

    clearRefs << "5"; // 5 resets the peak resident size and nothing else
    // Pushes the write to the kernel now, so that a refusal shows in good().
    clearRefs.flush();
    return clearRefs.good();
}
} // namespace soak
