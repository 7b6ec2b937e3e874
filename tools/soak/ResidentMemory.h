#pragma once

#include <optional>

namespace soak
{
/** The process's resident set as the kernel reports it in /proc/self/status, in megabytes. */
struct ResidentMemory
{
    double currentMb = 0.0; // VmRSS
    double peakMb = 0.0;    // VmHWM: the peak since start or since the last resetPeak()
};

/** Nothing when /proc is not there (not Linux). */
std::optional<ResidentMemory> readResidentMemory();

/** Starts VmHWM afresh at the current resident size (Linux 4.0 and later), so that each loop
    gets a peak of its own; false when the kernel refuses. */
bool resetPeak();
} // namespace soak
