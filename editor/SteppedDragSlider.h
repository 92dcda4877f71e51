#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

/** A slider whose thumbs move in whole steps, counted from its minimum, while the user drags
    them, and which still shows any value set from outside on its own finer interval (a host's
    -83 dB on a slider dragged in 5 dB steps). Message thread.
*/
class SteppedDragSlider : public juce::Slider
{
public:
    explicit SteppedDragSlider (double stepWhileDragging) : dragStep (stepWhileDragging) {}

    double snapValue (double attemptedValue, DragMode dragMode) override
    {
        if (dragMode == notDragging)
            return attemptedValue;

        const auto lowest = getMinimum();
        const auto stepped = lowest + dragStep * std::round ((attemptedValue - lowest) / dragStep);
        return juce::jlimit (lowest, getMaximum(), stepped);
    }

private:
    const double dragStep;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SteppedDragSlider)
};
