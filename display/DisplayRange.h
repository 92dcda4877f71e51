#pragma once

#include <algorithm>
#include <limits>

/** The displayed range of levels in dB and the one mapping between a level and a bar's value: 0
    (empty) at `min`, 1 (full) at `max`. Whoever sets the ends keeps inverseSpan = 1 / (max - min).
    A plain value; allocates nothing.
*/
struct DisplayRange
{
    double min = -50.0;
    double max = 0.0;
    double inverseSpan = 1.0;

    /** The level of no line: below any range. */
    static constexpr double noLevel = -std::numeric_limits<double>::infinity();

    /** A level's value, the level clamped to the range first. */
    double valueOf (double level) const noexcept
    {
        const auto clamped = std::max (min, std::min (max, level));
        return 1.0 - (max - clamped) * inverseSpan;
    }

    /** The level in dB of a bar's value; an empty bar has none. */
    double levelOfValue (double value) const noexcept
    {
        return value > 0.0 ? min + (max - min) * value : noLevel;
    }

    /** A value shown in the range from previousMin to previousMax re-expressed in this one,
        keeping its level in dB.
    */
    double rescaled (double value, double previousMin, double previousMax) const noexcept
    {
        const auto level = previousMin + (previousMax - previousMin) * value;

        // A bar that stood at the old floor stays empty rather than showing the floor as a level.
        if (min < level && level < max && level > previousMin)
            return 1.0 - (max - level) * inverseSpan;

        return level >= max ? 1.0 : 0.0;
    }
};
