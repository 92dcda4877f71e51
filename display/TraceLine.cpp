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
}

void TraceLine::paint (juce::Graphics& g, juce::Rectangle<int> clipBounds, const DisplayRange& range) const
{
    if (blank)
        return;

    g.setColour (colour);

    for (size_t k = 0; k < meters.size(); ++k)
    {
        const auto mark = markOf (k, range);

        if (! mark.isEmpty() && clipBounds.intersects (mark))
        {
            g.fillRect (strokeOf (k, range));
            g.fillRect (riserOf (k, range));
        }
    }
}
