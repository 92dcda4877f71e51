#pragma once

#include "display/MagnitudeMeter.h"
#include "processor/TraceSettings.h"

#include <cmath>
#include <limits>
#include <vector>

/** Each bin's power averaged over time, for the average trace: over the last 1, 3 or 10 seconds
    as an exponential average with that time constant, or over all the time since the last reset.
    Each tick's powers count for the time since the tick before (the first one for the ticks'
    usual interval), so a tick at the same moment as the last changes nothing. Until a timed average has
    run for its time it is the plain mean of the time it has, so that it shows a fair level from
    its first tick on.

    Message thread; allocates only when constructed.
*/
class AverageTrace
{
public:
    using Average = TraceSettings::Average;

    /** Averages binCount bins taken on ticks usually `tickMilliseconds` apart. */
    AverageTrace (size_t binCount, double tickMilliseconds);

    /** Chooses what to average over; a new choice starts afresh. No allocation. */
    void setAverage (Average newAverage) noexcept;
    Average getAverage() const noexcept { return average; }
    bool isOn() const noexcept { return average != Average::off; }

    /** Forgets every power: the next tick starts the average. No allocation. */
    void reset() noexcept;

    /** Starts a tick at `nowMilliseconds`: sets the weight this tick's powers get. */
    void beginTick (double nowMilliseconds) noexcept;

    /** Takes bin k's linear magnitude into its average; a magnitude that is not a finite positive
        number counts as silence. The level is worked out again only when the average moved, so
        a settled average costs no logarithm. No allocation.
    */
    void take (size_t k, double magnitude) noexcept
    {
        const auto power = magnitude > 0.0 && magnitude <= std::numeric_limits<double>::max() ? magnitude * magnitude : 0.0;
        auto& average = powers[k];
        const auto updated = average + weight * (power - average);

        if (updated != average)
        {
            average = updated;
            levels[k] = levelInDecibels (std::sqrt (updated));
        }
    }

    /** Bin k's average level in dB in the engine's scale: the level of its mean power. */
    double levelOf (size_t k) const noexcept { return levels[k]; }

private:
    std::vector<double> powers;
    std::vector<double> levels;
    // The time the first tick after a reset counts for.
    const double firstTickMilliseconds;
    Average average = Average::off;
    double weight = 1.0;
    double lastTick = 0.0;
    // The time averaged since the reset, in milliseconds; 0 before the first tick.
    double averagedMilliseconds = 0.0;
};
