#include "display/BarTooltip.h"

#include "processor/NotePosition.h"

#include <algorithm>

juce::String barTooltipAt (std::span<const MagnitudeMeter> meters, juce::Point<int> position, bool withNoteNames, double concertPitch)
{
    const auto after = std::upper_bound (meters.begin(), meters.end(), position.x,
                                         [] (int x, const MagnitudeMeter& meter) { return x < meter.bounds.getRight(); });

    if (after == meters.end() || ! after->bounds.contains (position))
        return {};

    return binTooltip (*after, withNoteNames, concertPitch);
}

juce::String binTooltip (const MagnitudeMeter& meter, bool withNoteNames, double concertPitch)
{
    if (! withNoteNames)
        return meter.getTooltip();

    return formatBinNote (meter.frequency, concertPitch) + ", " + meter.getTooltip();
}
