#include "display/TiltOffsets.h"

#include <cmath>

TiltOffsets::TiltOffsets (std::span<const MagnitudeMeter> metersShown)
    : meters (metersShown)
    , offsets (metersShown.size(), 0.0)
{
}

void TiltOffsets::follow (double dbPerOctave, bool frequenciesChanged) noexcept
{
    if (dbPerOctave == slope && ! frequenciesChanged)
        return;

    slope = dbPerOctave;

    for (size_t k = 0; k < meters.size(); ++k)
    {
        const auto frequency = meters[k].frequency;
        // A bar without a frequency yet has no place on the slope.
        offsets[k] = slope != 0.0 && frequency > 0.0 ? slope * std::log2 (frequency / 1000.0) : 0.0;
    }
}
