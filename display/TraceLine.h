#pragma once

#include "display/DisplayRange.h"
#include "display/MagnitudeMeter.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

/** A line over the bars: one level a bar in dB, drawn as a stroke across the bar's column at that
    level with a riser in the column's last pixels to the next bar's stroke, so that neighbouring
    strokes read as one line. A bar whose level lies at or below the range's floor has no stroke.

    The strokes' rows follow the one rule the peak lines use, so that lines of every kind meet the
    bars in the same way. Reads the bounds of meters it does not own. Message thread; allocates
    only when constructed.
*/
class TraceLine
{
public:
    /** The height of a stroke in pixels. */
    static constexpr int thickness = 2;

    TraceLine (std::span<const MagnitudeMeter> metersShown, juce::Colour lineColour);

    /** The rows of a stroke of `strokeThickness` at `level` across a bar's bounds, kept inside
        them; empty at or below the floor, or where the bar is lower than the stroke.
    */
    static juce::Rectangle<int> strokeIn (juce::Rectangle<int> bounds, double level, const DisplayRange& range, int strokeThickness)
    {
        if (! (level > range.min) || bounds.getHeight() < strokeThickness)
            return {};

        const auto y = static_cast<double> (bounds.getY()) + (range.max - level) * range.inverseSpan * bounds.getHeight();
        const auto top = juce::jlimit (bounds.getY(), bounds.getBottom() - strokeThickness, juce::roundToInt (y) - strokeThickness / 2);
        return bounds.withY (top).withHeight (strokeThickness);
    }

    /** The riser from a stroke to the next bar's, in the stroke's last column; empty unless both
        are there.
    */
    static juce::Rectangle<int> riserBetween (juce::Rectangle<int> stroke, juce::Rectangle<int> next)
    {
        if (stroke.isEmpty() || next.isEmpty())
            return {};

        return juce::Rectangle<int>::leftTopRightBottom (stroke.getRight() - 1, std::min (stroke.getY(), next.getY()),
                                                         stroke.getRight(), std::max (stroke.getBottom(), next.getBottom()));
    }

    /** The bars, first and one past the last, whose columns meet the clip: the bars stand left
        to right, edge to edge.
    */
    static std::pair<size_t, size_t> barsMeeting (std::span<const MagnitudeMeter> meters, juce::Rectangle<int> clipBounds)
    {
        const auto first = std::partition_point (meters.begin(), meters.end(), [&] (const MagnitudeMeter& m) { return m.bounds.getRight() <= clipBounds.getX(); });
        const auto end = std::partition_point (first, meters.end(), [&] (const MagnitudeMeter& m) { return m.bounds.getX() < clipBounds.getRight(); });
        return { static_cast<size_t> (first - meters.begin()), static_cast<size_t> (end - meters.begin()) };
    }

    /** Sets bar k's level in dB as the screen is to show it; DisplayRange::noLevel for none. */
    void setLevel (size_t k, double level) noexcept
    {
        if (levels[k] != level || blank)
        {
            levels[k] = level;
            blank = false;
            ++changes;
        }
    }

    double levelOf (size_t k) const noexcept { return levels[k]; }

    /** Takes every stroke away. No allocation. */
    void clear() noexcept;

    /** True while no level was set since the line was cleared: it draws nothing. */
    bool isBlank() const noexcept { return blank; }

    /** Counts the changes of the levels: while it stands, so do the strokes (in one range and
        layout).
    */
    std::uint32_t getChangeCount() const noexcept { return changes; }

    /** The riser from bar k's stroke to the next bar's; empty unless both are there. */
    juce::Rectangle<int> riserOf (size_t k, const DisplayRange& range) const
    {
        return k + 1 < meters.size() ? riserBetween (strokeOf (k, range), strokeOf (k + 1, range)) : juce::Rectangle<int>();
    }

    juce::Rectangle<int> strokeOf (size_t k, const DisplayRange& range) const
    {
        return strokeIn (meters[k].bounds, levels[k], range, thickness);
    }

    /** Draws the strokes and risers that meet the clip, in the line's colour. */
    void paint (juce::Graphics& g, juce::Rectangle<int> clipBounds, const DisplayRange& range) const;

private:
    std::span<const MagnitudeMeter> meters;
    std::vector<double> levels;
    juce::Colour colour;
    bool blank = true;
    std::uint32_t changes = 0;
};
