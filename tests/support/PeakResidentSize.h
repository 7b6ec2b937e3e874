#pragma once

#if defined(_WIN32)
#include <windows.h>

#include <psapi.h>

/** The process's peak resident size so far, in kilobytes (its peak working set). */
inline long peakResidentKb()
{
    PROCESS_MEMORY_COUNTERS counters {};
    counters.cb = sizeof (counters);
    GetProcessMemoryInfo (GetCurrentProcess(), &counters, sizeof (counters));
    return (long) (counters.PeakWorkingSetSize / 1024);
}
#else
#include <sys/resource.h>

/** The process's peak resident size so far, in kilobytes. */
inline long peakResidentKb()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
#endif
