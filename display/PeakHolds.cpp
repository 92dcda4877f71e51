#include "display/PeakHolds.h"

#include <algorithm>

PeakHolds::PeakHolds (std::span<const MagnitudeMeter> metersShown)
    : meters (metersShown),
      peaks (metersShown.size()),
      shownPeaks (metersShown.size(), DisplayRange::noLevel)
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

        if (level >= peak.levelAt (now))
            peak = { level, now };

        if (! levels.isFrozen())
            shownPeaks[k] = peak.levelAt (now);
    }
}

juce::Rectangle<int> PeakHolds::lineOf (size_t k, const DisplayRange& range) const
{
    const auto level = shownPeaks[k];
    const auto& bounds = meters[k].bounds;

    if (! (level > range.min) || bounds.getHeight() < lineThickness)
        return {};

    const auto y = static_cast<double> (bounds.getY()) + (range.max - level) * range.inverseSpan * bounds.getHeight();
    const auto top = juce::jlimit (bounds.getY(), bounds.getBottom() - lineThickness, juce::roundToInt (y) - lineThickness / 2);
    return bounds.withY (top).withHeight (lineThickness);
}

juce::Rectangle<int> PeakHolds::riserOf (size_t k, const DisplayRange& range) const
{
    if (k + 1 >= meters.size())
        return {};

    const auto line = lineOf (k, range);
    const auto next = lineOf (k + 1, range);

    if (line.isEmpty() || next.isEmpty())
        return {};

    return juce::Rectangle<int>::leftTopRightBottom (line.getRight() - 1, std::min (line.getY(), next.getY()),
                                                      line.getRight(), std::max (line.getBottom(), next.getBottom()));
}

juce::Rectangle<int> PeakHolds::markOf (size_t k, const DisplayRange& range) const
{
    const auto line = lineOf (k, range);
    const auto riser = riserOf (k, range);
    return riser.isEmpty() ? line : line.getUnion (riser);
}

void PeakHolds::paint (juce::Graphics& g, juce::Rectangle<int> clipBounds, const DisplayRange& range) const
{
    if (! holding)
        return;

    for (size_t k = 0; k < meters.size(); ++k)
    {
        const auto line = lineOf (k, range);

        if (! line.isEmpty() && clipBounds.intersects (markOf (k, range)))
        {
            g.setColour (meters[k].colour.brighter (0.6f));
            g.fillRect (line);
            g.fillRect (riserOf (k, range));
        }
    }
}
