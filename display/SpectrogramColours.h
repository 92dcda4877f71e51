#pragma once

#include "editor/OtherLookAndFeel.h"

#include <juce_graphics/juce_graphics.h>

/** The colour of a level t from 0 (the lower end of the range) to 1 (the upper end), as the
    spectrograms show it: black, then the accent blue, then white, each channel rising with t.
    Levels outside 0 to 1 take the colour of the nearer end. No allocation.
*/
inline juce::Colour spectrogramColour (double t)
{
    const auto level = static_cast<float> (juce::jlimit (0.0, 1.0, t));

    return level < 0.5f ? juce::Colours::black.interpolatedWith (accentColour, level * 2.0f)
                        : accentColour.interpolatedWith (juce::Colours::white, level * 2.0f - 1.0f);
}
