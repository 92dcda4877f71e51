#include "display/TraceLine.h"

TraceLine::TraceLine (std::span<const MagnitudeMeter> metersShown, juce::Colour lineColour)
    : meters (metersShown)
    , levels (metersShown.size(), DisplayRange::noLevel)
    , colour (lineColour)
{
}

void TraceLine::clear() noexcept
{
    std::fill (levels.begin(), levels.end(), DisplayRange::noLevel);
    blank = true;
    ++changes;
}

void TraceLine::paint (juce::Graphics& g, juce::Rectangle<int> clipBounds, const DisplayRange& range) const
{
    if (blank)
        return;

    g.setColour (colour);
    const auto [first, end] = barsMeeting (meters, clipBounds);
    auto stroke = first < end ? strokeOf (first, range) : juce::Rectangle<int>();

    // Each stroke is worked out once: as the next bar's, then as its own. Each fill goes
    // through all of the clip's rectangles, so a riser that adds nothing to its stroke (the next
    // stroke on the same rows) is left out.
    for (auto k = first; k < end; ++k)
    {
        const auto next = k + 1 < meters.size() ? strokeOf (k + 1, range) : juce::Rectangle<int>();

        if (! stroke.isEmpty())
        {
            g.fillRect (stroke);

            if (const auto riser = riserBetween (stroke, next); ! stroke.contains (riser))
                g.fillRect (riser);
        }

        stroke = next;
    }
}
