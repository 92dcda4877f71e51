/*
 * Draws a box with the slope over the bars' bottom-left corner while the slope is not zero.
 * Placing reads no slope and setting the slope moves nothing, so either may come first.
 */
#include "display/TiltLabel.h"

#include "display/OverlayText.h"
#include "display/PixelSnapping.h"

#include <cmath>

namespace
{
/** The widest text the label shows, so that its area does not depend on the slope. */
constexpr const char* widestText = "Tilt 4.5 dB/oct";
} // namespace

void TiltLabel::place (float barsLeft, int barsBottom, int displayHeight)
{
    const auto fontHeight = overlayTextHeight (displayHeight);
    const auto margin = fontHeight * 0.5f;
    const auto textWidth = juce::Font (fontHeight).getStringWidthFloat (widestText);
    const auto height = fontHeight * 1.6f;
    // At a font height of 10 the margin is 5 and the box 16 high, ending 5 above the bars' bottom
    // before snapping.
    area = snapToPixels (barsLeft + margin, static_cast<float> (barsBottom) - margin - height, textWidth + 2.0f * margin, height);
}

bool TiltLabel::setSlope (double dbPerOctave)
{
    if (dbPerOctave == slope)
        return false;

    slope = dbPerOctave;
    const auto wholeDecibels = slope == std::floor (slope);
    // 3.0 reads "Tilt 3 dB/oct", 4.5 keeps its one decimal.
    text = slope != 0.0 ? "Tilt " + juce::String (slope, wholeDecibels ? 0 : 1) + " dB/oct" : juce::String();
    return true;
}

void TiltLabel::paint (juce::Graphics& g, int displayHeight) const
{
    // At slope 0 the text is empty, but the black box would still be filled without this test.
    if (slope == 0.0 || ! g.clipRegionIntersects (area))
        return;

    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.fillRect (area);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (overlayTextHeight (displayHeight)));
    g.drawText (text, area, juce::Justification::centred, false);
}
