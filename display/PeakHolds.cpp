/*
 * Keeps two sets of levels per bar: live peaks, which follow() updates on each call, and shown
 * levels, which the line geometry and paint() read. A freeze stops only the copying from the first
 * to the second.
 */
#include "display/PeakHolds.h"

#include <algorithm>

PeakHolds::PeakHolds (std::span<const MagnitudeMeter> metersShown)
    : meters (metersShown)
    , peaks (metersShown.size())
    , shownPeaks (metersShown.size(), DisplayRange::noLevel)
{
}

void PeakHolds::setHolding (bool shouldHold) noexcept
{
    if (shouldHold == holding)
        return;

    clear();
    holding = shouldHold;
}

void PeakHolds::clear() noexcept
{
    std::fill (peaks.begin(), peaks.end(), PeakHold {});
    std::fill (shownPeaks.begin(), shownPeaks.end(), DisplayRange::noLevel);
}

void PeakHolds::follow (double now, const BarLevels& levels, const DisplayRange& range) noexcept
{
    for (size_t k = 0; k < meters.size(); ++k)
    {
        auto& peak = peaks[k];
        const auto level = range.levelOfValue (levels.liveValue (k));

        // An equal level restarts the hold. A peak of -20 dB has fallen to -30 dB after 2500 ms,
        // so a live -25 dB then replaces it.
        if (level >= peak.levelAt (now))
            peak = { level, now };

        if (! levels.isFrozen())
            shownPeaks[k] = peak.levelAt (now);
    }
}

void PeakHolds::paint (juce::Graphics& g, juce::Rectangle<int> clipBounds, const DisplayRange& range) const
{
    if (! holding)
        return;

    const auto [first, end] = TraceLine::barsMeeting (meters, clipBounds);

    for (auto k = first; k < end; ++k)
    {
        const auto line = lineOf (k, range);

        // Tests line and riser together, as a clip may meet the riser alone.
        if (! line.isEmpty() && clipBounds.intersects (markOf (k, range)))
        {
            g.setColour (meters[k].colour.brighter (0.6f));
            g.fillRect (line);
            g.fillRect (riserOf (k, range));
        }
    }
}
