/*
 * Turns tick times into the single weight with which take moves each bin's mean power. beginTick
 * has to run before that tick's take calls, since they all share the weight it leaves.
 */
#include "display/AverageTrace.h"

#include <algorithm>

AverageTrace::AverageTrace (size_t binCount, double tickMilliseconds)
    : powers (binCount, 0.0)
    , levels (binCount, levelInDecibels (0.0))
    , firstTickMilliseconds (tickMilliseconds)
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
    std::fill (levels.begin(), levels.end(), levelInDecibels (0.0));
    // Zero sends the next beginTick down its first-tick branch, so lastTick needs no clearing.
    averagedMilliseconds = 0.0;
}

void AverageTrace::beginTick (double nowMilliseconds) noexcept
{
    // The first tick's weight is 1: the average starts at the levels it first sees.
    const auto elapsed = averagedMilliseconds > 0.0 ? std::max (0.0, nowMilliseconds - lastTick) : firstTickMilliseconds;
    averagedMilliseconds += elapsed;
    lastTick = nowMilliseconds;

    const auto share = elapsed / averagedMilliseconds;
    const auto seconds = TraceSettings::secondsOf (average);
    // The larger share wins while the run is short: with 100 ms ticks and a time constant of 1 s,
    // the second tick gets 100 / 200 = 0.5 rather than 1 - exp (-0.1), about 0.095.
    weight = seconds > 0.0 ? std::max (share, -std::expm1 (-elapsed / (1000.0 * seconds))) : share;
}
