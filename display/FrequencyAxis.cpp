/*
 * Turns frequencies into x positions on a logarithmic grid of bars, and draws ticks and labels at
 * those positions. The painting takes the ticks from lowest to highest and asks the grid for each
 * one's place, which lets a single running edge decide whether a label still has room.
 */
#include "display/FrequencyAxis.h"

#include <cmath>

std::optional<float> BinGrid::positionOf (double hz) const noexcept
{
    // Written as a negation so that a NaN is turned away too, before the logarithm.
    if (! (lowestNoteA > 0.0 && hz > 0.0))
        return std::nullopt;

    const auto bin = static_cast<double> (noteABin) + static_cast<double> (binsPerOctave) * std::log2 (hz / lowestNoteA);

    // Bin k's column runs from k - 0.5 to k + 0.5 about its centre.
    if (bin < -0.5 || bin > static_cast<double> (binCount) - 0.5)
        return std::nullopt;

    // Bin -0.5 gives the bars' left edge, and binCount - 0.5 their right edge.
    return barsLeft + static_cast<float> (bin + 0.5) * barWidth;
}

int FrequencyAxis::stripHeight (float textHeight) noexcept
{
    return juce::roundToInt (textHeight * 1.6f);
}

juce::String FrequencyAxis::labelOf (double hz)
{
    // Rounds to whole kilohertz: 1200 would read 1k.
    return hz < 1000.0 ? juce::String (juce::roundToInt (hz)) : juce::String (juce::roundToInt (hz / 1000.0)) + "k";
}

void FrequencyAxis::paint (juce::Graphics& g, juce::Rectangle<float> strip, const BinGrid& grid)
{
    const auto& font = g.getCurrentFont();
    const auto textHeight = std::min (strip.getHeight(), font.getHeight() * 1.15f);
    const auto tickLength = strip.getHeight() - textHeight;
    // A gap of half a letter between two labels.
    const auto gap = font.getHeight() * 0.3f;
    auto freeFrom = strip.getX();

    for (const auto hz : tickFrequencies)
    {
        const auto x = grid.positionOf (hz);

        if (! x.has_value())
            continue;

        g.setColour (juce::Colours::white);
        g.fillRect (juce::Rectangle<float> (std::floor (*x), strip.getY(), 1.0f, std::max (1.0f, tickLength)));

        const auto text = labelOf (hz);
        const auto width = font.getStringWidthFloat (text) + gap;
        const auto box = juce::Rectangle<float> (*x - width / 2.0f, strip.getBottom() - textHeight, width, textHeight);

        // Only a drawn label moves freeFrom, so a dropped one takes no room from the next.
        if (box.getX() < freeFrom || box.getRight() > strip.getRight())
            continue;

        // The label covers the octave divider it may stand on.
        g.setColour (juce::Colours::black);
        g.fillRect (box);
        g.setColour (juce::Colours::white);
        g.drawText (text, box, juce::Justification::centred, false);
        freeFrom = box.getRight();
    }
}
