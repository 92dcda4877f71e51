#pragma once

#include "display/CursorLevelSource.h"
#include "display/LevelSmoothing.h"
#include "display/MagnitudeMeter.h"

#include <vector>

/** The bars' own levels for the cursor readout: each bin's level in dB as the bar shows it,
    smoothed with the bar's coefficients, untilted and not clamped at the top of the range, so it
    is the tone's own level. The display follows them on every tick, with the box shown or not,
    and stops while it is frozen, so the rows read what the screen shows. Message thread;
    allocates only when constructed.
*/
class CursorBarLevels : public CursorLevelSource
{
public:
    explicit CursorBarLevels (size_t meterCount)
        : levels (meterCount, -100.0)
    {
    }

    /** One tick's step of meter k's level towards its bin's level in dB as the bars read it. */
    void follow (size_t k, double shownDecibels, const MagnitudeMeter& meter, double rangeMin) noexcept
    {
        levels[k] = smoothedLevel (levels[k], shownDecibels, meter, rangeMin);
    }

    const juce::String& getCursorLabel() const noexcept override { return label; }

    std::optional<double> getCursorLevel (size_t k) const noexcept override { return levels[k]; }

private:
    const juce::String label { "Level" };
    std::vector<double> levels;
};
