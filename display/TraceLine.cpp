#include "display/TraceLine.h"

#include <array>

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

    // Every fill goes through all of the clip's rectangles. So the bars go in groups, each group's
    // strokes and risers tested against the clip as one box first: most groups of a line that
    // stays put lie outside what a tick repaints. A riser that adds nothing to its stroke (the
    // next stroke on the same rows) is left out.
    constexpr size_t groupSize = 8;
    std::array<juce::Rectangle<int>, groupSize + 1> strokes;

    for (auto groupStart = first; groupStart < end; groupStart += groupSize)
    {
        const auto count = std::min (groupSize, end - groupStart);
        juce::Rectangle<int> box;

        for (size_t i = 0; i <= count; ++i)
        {
            const auto k = groupStart + i;
            strokes[i] = k < meters.size() ? strokeOf (k, range) : juce::Rectangle<int>();

            if (i < count)
                box = box.getUnion (strokes[i]);
        }

        // The last riser reaches to the next group's first stroke.
        if (box.isEmpty() || ! g.clipRegionIntersects (box.getUnion (riserBetween (strokes[count - 1], strokes[count]))))
            continue;

        // Neighbouring strokes on the same rows go as one fill: a smooth line has many.
        juce::Rectangle<int> run;

        for (size_t i = 0; i < count; ++i)
        {
            const auto& stroke = strokes[i];

            if (! run.isEmpty() && (stroke.getY() != run.getY() || stroke.getBottom() != run.getBottom() || stroke.getX() != run.getRight()))
            {
                g.fillRect (run);
                run = {};
            }

            if (stroke.isEmpty())
                continue;

            run = run.isEmpty() ? stroke : run.withRight (stroke.getRight());

            if (const auto riser = riserBetween (stroke, strokes[i + 1]); ! stroke.contains (riser))
                g.fillRect (riser);
        }

        if (! run.isEmpty())
            g.fillRect (run);
    }
}
