#pragma once

#include <juce_core/juce_core.h>

/** The number of threads this process runs now, as Linux reports it. */
inline int countProcessThreads()
{
    const auto status = juce::File ("/proc/self/status").loadFileAsString();
    return status.fromFirstOccurrenceOf ("Threads:", false, false).trim().getIntValue();
}
