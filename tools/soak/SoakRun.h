#pragma once

#include "SoakOptions.h"

/** Plays the soak that options describe, on the message thread of an initialised JUCE; true
    when it passed. Every failure is reported on stderr first. */
bool runSoak (const SoakOptions& options);
