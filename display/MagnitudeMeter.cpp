/*
 * Turns a bar's value into a filled rectangle, and its frequency into text stored ahead of time
 * for the tooltip.
 */
#include "display/MagnitudeMeter.h"

#include <algorithm>
#include <cmath>

juce::String formatFrequency (double hz)
{
    if (hz < 1000.0)
        return juce::String (static_cast<juce::int64> (std::round (hz))) + " Hz";

    return juce::String (hz / 1000.0, 2) + " kHz";
}

float MagnitudeMeter::barTop() const noexcept
{
    const auto height = static_cast<double> (bounds.getHeight());
    // Y grows downwards: bounds at y 10, 200 high, with value 0.25 give 10 + (200 - 50) = 160.
    return static_cast<float> (bounds.getY()) + static_cast<float> (height - height * value);
}

void MagnitudeMeter::paint (juce::Graphics& g) const
{
    const auto area = bounds.toFloat();
    const auto top = barTop();
    // A value below 0 puts the top under the bottom edge; the clamp then leaves an empty bar.
    const auto barHeight = std::max (0.0f, area.getBottom() - top);

    g.setColour (colour);
    g.fillRect (juce::Rectangle<float> (area.getX(), top, area.getWidth(), barHeight));
}

juce::String MagnitudeMeter::getTooltip() const
{
    return frequencyText;
}

void MagnitudeMeter::setFrequency (double hz)
{
    frequency = hz;
    // Formatted here so that getTooltip only returns it; writing frequency directly would leave
    // the old text.
    frequencyText = formatFrequency (hz);
}
