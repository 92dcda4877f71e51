#pragma once

#include "display/MagnitudeMeter.h"

#include <algorithm>

/** One tick's step of a level in dB towards `targetDecibels` with a bar's rise and fall
    coefficients, from the range's lower end up as the bar rises from it: the level the bar
    shows wherever the bar stands below the top of the range, and the tone's own level above it.
    No allocation.
*/
inline double smoothedLevel (double level, double targetDecibels, const MagnitudeMeter& meter, double rangeMin) noexcept
{
    const auto from = std::max (rangeMin, level);
    const auto target = std::max (rangeMin, targetDecibels);
    const auto coefficient = target > from ? meter.smoothingUp : meter.smoothingDown;
    return (1.0 - coefficient) * target + coefficient * from;
}
