#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>

/** The layout's rounding rule: each edge of a float box is rounded to the nearest whole pixel
    (halves to even), and a width or height that would turn negative becomes 0. Allocates nothing.
*/
inline juce::Rectangle<int> snapToPixels (float x, float y, float width, float height)
{
    const auto left = juce::roundToInt (x);
    const auto top = juce::roundToInt (y);
    return { left, top, std::max (0, juce::roundToInt (x + width) - left), std::max (0, juce::roundToInt (y + height) - top) };
}
