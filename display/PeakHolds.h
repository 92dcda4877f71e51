#pragma once

#include "display/BarLevels.h"
#include "display/DisplayRange.h"
#include "display/MagnitudeMeter.h"
#include "display/TraceLine.h"

#include <algorithm>
#include <span>
#include <vector>

/** The peak lines: each bar's highest level, held for a while and then falling, drawn as a short
    line in the bar's colour with a riser to the next bar's line, so that neighbouring peaks read
    as one line across the bars. A click or a change of reference clears them; while the bars are
    frozen the peaks move on underneath and the screen keeps the lines it showed.

    Reads the bounds and colours of meters it does not own. Message thread; allocates only when
    constructed.
*/
class PeakHolds
{
public:
    /** How long a line stays at the highest level its bar reached, then how fast it falls. */
    static constexpr double holdMilliseconds = 2000.0;
    static constexpr double fallDecibelsPerSecond = 20.0;
    /** The height of a line in pixels. */
    static constexpr int lineThickness = 2;

    explicit PeakHolds (std::span<const MagnitudeMeter> metersShown);

    /** Turns the lines on or off; either way they start afresh. */
    void setHolding (bool shouldHold) noexcept;
    bool isHolding() const noexcept { return holding; }

    /** Drops every line to its bar; the lines rise again from there. Under a freeze the lines go
        and come back at the freeze's end. No allocation.
    */
    void clear() noexcept;

    /** Raises each peak to its bar's live level at `now` (milliseconds), or lets it hold and fall;
        the screen takes the lines unless the bars are frozen. No allocation.
    */
    void follow (double now, const BarLevels& levels, const DisplayRange& range) noexcept;

    // The three below are defined here: the repaint planning asks them for every bar on every tick.

    /** The rows of meter k's line as the screen shows it; empty without one. */
    juce::Rectangle<int> lineOf (size_t k, const DisplayRange& range) const
    {
        return TraceLine::strokeIn (meters[k].bounds, shownPeaks[k], range, lineThickness);
    }

    /** The riser from meter k's line to that of the bar at its right, in the last column of k;
        empty unless both have one.
    */
    juce::Rectangle<int> riserOf (size_t k, const DisplayRange& range) const
    {
        if (k + 1 >= meters.size())
            return {};

        return TraceLine::riserBetween (lineOf (k, range), lineOf (k + 1, range));
    }

    /** Where meter k's line and riser are drawn. */
    juce::Rectangle<int> markOf (size_t k, const DisplayRange& range) const
    {
        const auto line = lineOf (k, range);
        const auto riser = riserOf (k, range);
        return riser.isEmpty() ? line : line.getUnion (riser);
    }

    /** Each shown line and its riser in its bar's colour, brighter, where they meet the clip. */
    void paint (juce::Graphics& g, juce::Rectangle<int> clipBounds, const DisplayRange& range) const;

private:
    /** The highest level a bar reached and when, in milliseconds of the tick's clock. */
    struct PeakHold
    {
        double level = DisplayRange::noLevel;
        double since = 0.0;

        /** The line's level at `now`: held, then falling. */
        double levelAt (double now) const noexcept
        {
            const auto falling = std::max (0.0, now - since - holdMilliseconds);
            return level - fallDecibelsPerSecond * falling / 1000.0;
        }
    };

    std::span<const MagnitudeMeter> meters;
    // Each bar's peak, live, and the level of the line the screen shows (noLevel for none).
    std::vector<PeakHold> peaks;
    std::vector<double> shownPeaks;
    bool holding = false;
};
