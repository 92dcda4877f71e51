#include "display/BarLevels.h"

BarLevels::BarLevels (std::span<MagnitudeMeter> metersToDrive)
    : meters (metersToDrive),
      liveValues (metersToDrive.size(), 0.0)
{
}

void BarLevels::follow (size_t k, double magnitude, const DisplayRange& range, bool relativeToFullScale) noexcept
{
    auto& value = liveValueOf (k);
    const auto& meter = meters[k];
    const auto target = range.valueOf (shownLevel (magnitude, relativeToFullScale));
    const auto coefficient = target > value ? meter.smoothingUp : meter.smoothingDown;
    value = (1.0 - coefficient) * target + coefficient * value;
}

double BarLevels::liveValue (size_t k) const noexcept
{
    return frozen ? liveValues[k] : meters[k].value;
}

double& BarLevels::liveValueOf (size_t k) noexcept
{
    return frozen ? liveValues[k] : meters[k].value;
}

void BarLevels::setFrozen (bool shouldFreeze) noexcept
{
    if (shouldFreeze == frozen)
        return;

    for (size_t k = 0; k < meters.size(); ++k)
    {
        if (shouldFreeze)
            liveValues[k] = meters[k].value;
        else
            meters[k].value = liveValues[k];
    }

    frozen = shouldFreeze;
}

void BarLevels::rescale (const DisplayRange& range, double previousMin, double previousMax) noexcept
{
    for (size_t k = 0; k < meters.size(); ++k)
    {
        meters[k].value = range.rescaled (meters[k].value, previousMin, previousMax);

        // While frozen the levels underneath keep their dB as well.
        if (frozen)
            liveValues[k] = range.rescaled (liveValues[k], previousMin, previousMax);
    }
}
