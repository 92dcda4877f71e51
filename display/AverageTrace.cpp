#include "display/AverageTrace.h"

#include <algorithm>

AverageTrace::AverageTrace (size_t binCount)
    : powers (binCount, 0.0)
{
}

void AverageTrace::setAverage (Average newAverage) noexcept
{
    if (newAverage == average)
        return;

    average = newAverage;
    reset();
}

void AverageTrace::reset() noexcept
{
    std::fill (powers.begin(), powers.end(), 0.0);
    ticks = 0;
}

void AverageTrace::beginTick (double nowMilliseconds) noexcept
{
    // The first tick's weight is 1: the average starts at the levels it first sees.
    const auto elapsed = ticks > 0 ? std::max (0.0, nowMilliseconds - lastTick) : 0.0;
    ticks = ticks < std::numeric_limits<int>::max() ? ticks + 1 : ticks;
    lastTick = nowMilliseconds;

    const auto equalShare = 1.0 / ticks;
    const auto seconds = TraceSettings::secondsOf (average);
    weight = seconds > 0.0 ? std::max (equalShare, -std::expm1 (-elapsed / (1000.0 * seconds))) : equalShare;
}
