#pragma once

#include <sys/resource.h>

/** The process's peak resident size so far, in kilobytes. */
inline long peakResidentKb()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
