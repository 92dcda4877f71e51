#pragma once

#include "display/DisplayRange.h"
#include "display/MagnitudeMeter.h"
#include "display/TiltOffsets.h"

#include <span>
#include <vector>

/** The bars' levels: each bar's one-pole step towards the level of its bin's magnitude in the
    displayed range, with the bar's own rise and fall coefficients; the freeze, under which the
    bars keep what the screen shows while the live levels go on in an array of their own; and the
    rescale that keeps each bar's level in dB when the range changes.

    Drives the values of meters it does not own. Message thread; allocates only when constructed.
*/
class BarLevels
{
public:
    explicit BarLevels (std::span<MagnitudeMeter> metersToDrive);

    /** One tick's step of bar k's live level towards a linear magnitude, read in dBFS or in the
        engine's scale as `relativeToFullScale` says, with `tiltDecibels` added unless it is at the
        floor. No allocation.
    */
    void follow (size_t k, double magnitude, const DisplayRange& range, bool relativeToFullScale, double tiltDecibels) noexcept
    {
        auto& value = liveValueOf (k);
        const auto& meter = meters[k];
        const auto level = shownLevel (magnitude, relativeToFullScale);
        const auto target = range.valueOf (tiltedLevel (level, relativeToFullScale, tiltDecibels));
        const auto coefficient = target > value ? meter.smoothingUp : meter.smoothingDown;
        value = (1.0 - coefficient) * target + coefficient * value;
    }

    /** The value bar k stands at, live: under a freeze the screen's value is not it. */
    double liveValue (size_t k) const noexcept
    {
        return frozen ? liveValues[k] : meters[k].value;
    }

    /** Starts or ends a freeze: it keeps the screen's values, and its end shows the live ones at
        once. No allocation.
    */
    void setFrozen (bool shouldFreeze) noexcept;
    bool isFrozen() const noexcept { return frozen; }

    /** Re-expresses every value, the screen's and the live ones, from the range previousMin to
        previousMax in `range`, so that each bar keeps its level in dB. No allocation.
    */
    void rescale (const DisplayRange& range, double previousMin, double previousMax) noexcept;

private:
    // Defined here, as follow and liveValue are: they run for every bar on every tick.
    double& liveValueOf (size_t k) noexcept
    {
        return frozen ? liveValues[k] : meters[k].value;
    }

    std::span<MagnitudeMeter> meters;
    // While frozen, the bars' live values; the meters keep what the screen shows.
    std::vector<double> liveValues;
    bool frozen = false;
};
