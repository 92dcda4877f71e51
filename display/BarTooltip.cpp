/*
 * Finds the bar under a point and builds its tooltip, putting the note in front on request.
 */
#include "display/BarTooltip.h"

#include "processor/NotePosition.h"

#include <algorithm>

std::optional<size_t> barIndexAt (std::span<const MagnitudeMeter> meters, juce::Point<int> position) noexcept
{
    // The binary search relies on meters ordered from left to right. The right edge is exclusive:
    // with bars spanning 0 to 10 and 10 to 20, x = 10 passes over the first and finds the second.
    const auto after = std::upper_bound (meters.begin(), meters.end(), position.x,
                                         [] (int x, const MagnitudeMeter& meter) { return x < meter.bounds.getRight(); });

    // The search compares x only, so contains still has to reject points above, below or left of
    // the bar found.
    if (after == meters.end() || ! after->bounds.contains (position))
        return std::nullopt;

    return static_cast<size_t> (after - meters.begin());
}

juce::String barTooltipAt (std::span<const MagnitudeMeter> meters, juce::Point<int> position, bool withNoteNames, double concertPitch)
{
    const auto k = barIndexAt (meters, position);

    if (! k.has_value())
        return {};

    return binTooltip (meters[*k], withNoteNames, concertPitch);
}

juce::String binTooltip (const MagnitudeMeter& meter, bool withNoteNames, double concertPitch)
{
    if (! withNoteNames)
        return meter.getTooltip();

    return formatBinNote (meter.frequency, concertPitch) + ", " + meter.getTooltip();
}
