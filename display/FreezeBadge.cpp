/*
 * Sizes a rectangle from the display's height and the text's width, then fills and letters it
 * while frozen; place must run before paint, with the same height.
 */
#include "display/FreezeBadge.h"

#include "display/OverlayText.h"
#include "display/PixelSnapping.h"

void FreezeBadge::place (float barsLeft, int displayHeight)
{
    const auto fontHeight = overlayTextHeight (displayHeight);
    const auto margin = fontHeight * 0.5f;
    const auto textWidth = juce::Font (fontHeight, juce::Font::bold).getStringWidthFloat (text);
    // A font height of 20 gives a margin of 10 on each side and a box 32 high, before snapping.
    area = snapToPixels (barsLeft + margin, margin, textWidth + 2.0f * margin, fontHeight * 1.6f);
}

void FreezeBadge::paint (juce::Graphics& g, bool frozen, int displayHeight) const
{
    if (! frozen || ! g.clipRegionIntersects (area))
        return;

    g.setColour (juce::Colour (0xff046db9));
    g.fillRect (area);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (overlayTextHeight (displayHeight), juce::Font::bold));
    g.drawText (text, area, juce::Justification::centred, false);
}
