#pragma once

#include "display/MagnitudeMeter.h"

#include <vector>

/** Each bin's highest level since the last reset, for the maximum trace. The level in dB is
    worked out only when a bin's maximum rises, so that a settled trace costs a comparison a bin.

    Message thread; allocates only when constructed.
*/
class MaximumTrace
{
public:
    explicit MaximumTrace (size_t binCount);

    /** Forgets every maximum: each bin starts again from silence. No allocation. */
    void reset() noexcept;

    /** Takes bin k's linear magnitude; the maximum rises to it if it is higher. No allocation. */
    void take (size_t k, double magnitude) noexcept
    {
        if (magnitude > maxima[k])
        {
            maxima[k] = magnitude;
            levels[k] = levelInDecibels (magnitude);
        }
    }

    /** Bin k's highest level in dB in the engine's scale; the floor before it heard anything. */
    double levelOf (size_t k) const noexcept { return levels[k]; }

private:
    std::vector<double> maxima;
    std::vector<double> levels;
};
