/*
 * Sets linear maxima and dB levels together, so each level matches the maximum take() compares
 * against.
 */
#include "display/MaximumTrace.h"

#include <algorithm>

MaximumTrace::MaximumTrace (size_t binCount)
    : maxima (binCount, 0.0)
    , levels (binCount, levelInDecibels (0.0))
{
}

void MaximumTrace::reset() noexcept
{
    std::fill (maxima.begin(), maxima.end(), 0.0);
    std::fill (levels.begin(), levels.end(), levelInDecibels (0.0));
}
