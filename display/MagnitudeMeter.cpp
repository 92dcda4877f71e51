#include "display/MagnitudeMeter.h"

#include <algorithm>
#include <cmath>

juce::String formatFrequency (double hz)
{
    if (hz < 1000.0)
        return juce::String (static_cast<juce::int64> (std::round (hz))) + " Hz";

    return juce::String (hz / 1000.0, 2) + " kHz";
}

MagnitudeMeter::MagnitudeMeter() = default;

void MagnitudeMeter::paint (juce::Graphics& g)
{
    // The bounds are the meter's place in the parent: the parent paints the bars itself, so a
    // pass through the framework's child painting, clipped to the meter, leaves nothing.
    const auto bounds = getBounds().toFloat();
    const auto height = static_cast<double> (bounds.getHeight());
    const auto top = bounds.getY() + static_cast<float> (height - height * value);
    const auto barHeight = std::max (0.0f, bounds.getBottom() - top);

    g.setColour (colour);
    g.fillRect (juce::Rectangle<float> (bounds.getX(), top, bounds.getWidth(), barHeight));
}

juce::String MagnitudeMeter::getTooltip()
{
    return frequencyText;
}

void MagnitudeMeter::setFrequency (double hz)
{
    frequency = hz;
    frequencyText = formatFrequency (hz);
}
