#pragma once

#include "display/AverageTrace.h"
#include "display/DisplayRange.h"
#include "display/MagnitudeMeter.h"
#include "display/MaximumTrace.h"
#include "display/TiltOffsets.h"
#include "display/TraceLine.h"
#include "processor/TraceSettings.h"

#include <array>
#include <optional>
#include <span>
#include <vector>

/** The lines over the bars that show more than the present: the average trace (each bin's power
    averaged over the chosen time), the maximum trace (each bin's highest level since the last
    reset) and the reference (an average trace captured earlier, kept by the processor with its
    state). Each follows the tilt and the levels' reference as the bars do; under a freeze the
    screen keeps the lines it showed while the traces go on underneath.

    Takes the settings from the processor's TraceSettings on every tick. Costs nothing beyond that
    while every trace is off. Message thread; allocates only when constructed.
*/
class DisplayTraces
{
public:
    enum class Trace
    {
        average,
        maximum,
        reference
    };

    /** Follows the settings for meters ticked every `tickMilliseconds`. */
    DisplayTraces (std::span<const MagnitudeMeter> metersShown, TraceSettings& settingsToFollow, double tickMilliseconds);

    /** Takes up the settings: a trace turned on starts afresh, one turned off leaves the screen.
        No allocation.
    */
    void followSettings() noexcept;

    /** Whether the traces want this tick's magnitudes. */
    bool takesBins() const noexcept { return average.isOn() || maximumOn; }

    /** Starts a tick at `nowMilliseconds`, before its magnitudes come. */
    void beginTick (double nowMilliseconds) noexcept
    {
        if (average.isOn())
            average.beginTick (nowMilliseconds);
    }

    /** Takes bar k's linear magnitude into the traces that are on. No allocation. */
    void takeBin (size_t k, double magnitude) noexcept
    {
        if (average.isOn())
            average.take (k, magnitude);

        if (maximumOn)
            maximum.take (k, magnitude);
    }

    /** Sets the lines' levels as the screen is to show them, in dBFS or in the engine's scale as
        `relativeToFullScale` says and tilted by `tilt`; under a freeze the lines keep what they
        show. No allocation.
    */
    void showLevels (bool relativeToFullScale, const TiltOffsets& tilt, bool frozen) noexcept;

    /** Clears the maximum trace and restarts an average taken since the last reset; the timed
        averages forget by themselves. No allocation.
    */
    void reset() noexcept;

    /** Whether an average trace shows, so that there is one to capture. */
    bool canCapture() const noexcept { return average.isOn() && ! averageLine.isBlank(); }

    /** Keeps the average trace's levels as the screen shows them as the reference (under a
        freeze, those of the freeze); nothing while no average trace shows.
    */
    void captureReference() noexcept;

    /** A trace's level at bar k as the screen shows it, read out as the bars' readouts give
        levels: in dBFS or in the engine's scale, untilted; none while the trace shows no line.
    */
    std::optional<double> levelOf (Trace trace, size_t k, bool relativeToFullScale) const noexcept;

    /** The line a trace is drawn with. */
    const TraceLine& lineOf (Trace trace) const noexcept;

    /** Draws the reference, then the average and the maximum over it, where they meet the clip. */
    void paint (juce::Graphics& g, juce::Rectangle<int> clipBounds, const DisplayRange& range) const;

private:
    void takeReference() noexcept;
    double engineLevelOf (Trace trace, size_t k) const noexcept;
    void show (TraceLine& line, Trace trace, bool relativeToFullScale, const TiltOffsets& tilt) noexcept;

    TraceSettings& settings;
    AverageTrace average;
    MaximumTrace maximum;
    bool maximumOn = false;

    // Each trace's levels in the engine's scale, untilted, as the screen shows them, in the order
    // of Trace.
    std::array<std::vector<double>, 3> shown;

    // The reference as last taken from the settings, and their count of changes then.
    std::vector<double> reference;
    bool referenceHeld = false;
    std::optional<std::uint32_t> referenceTaken;

    TraceLine referenceLine, averageLine, maximumLine;
};
