/*
 * Moves the live levels between the meters and liveValues as a freeze starts and ends, and carries
 * both over to a new range.
 */
#include "display/BarLevels.h"

BarLevels::BarLevels (std::span<MagnitudeMeter> metersToDrive)
    : meters (metersToDrive)
    , liveValues (metersToDrive.size(), 0.0)
{
}

void BarLevels::setFrozen (bool shouldFreeze) noexcept
{
    // A repeated freeze must not copy again: the screen's held values would overwrite the live
    // ones that follow has moved on since.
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
