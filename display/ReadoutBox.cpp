/*
 * Turns each tick's collected bins into a line of text and draws it. The bins come in through
 * takeBin() before update() reads them; repaintIfChanged() then compares the new line with the one
 * last shown, and paint() draws it.
 */
#include "display/ReadoutBox.h"

#include "display/OverlayText.h"
#include "display/PixelSnapping.h"

void ReadoutBox::setShowing (bool shouldShow)
{
    if (shouldShow == showing)
        return;

    pitchReadout.reset();
    line = {};
    showing = shouldShow;
}

void ReadoutBox::update (const AudioPluginAudioProcessor& processor, double concertPitch, double rangeMin, bool relativeToFullScale, bool frozen)
{
    AudioPluginAudioProcessor::copyTable (processor.toneFrequencies, tones);
    AudioPluginAudioProcessor::copyTable (processor.frequencies, centres);

    pitchReadout.update (frame, tones, centres, concertPitch, rangeMin, relativeToFullScale);

    // The pitch readout has already advanced above, so the first update after a freeze shows the
    // current note.
    if (! frozen)
        line = pitchReadout.getLine();
}

void ReadoutBox::place (int displayWidth, int displayHeight)
{
    const auto fontHeight = overlayTextHeight (displayHeight);
    // Measuring a fixed long text keeps the box still while the line changes. With a font height
    // of 20, the margin is 10 and the box 32 high.
    const auto textWidth = juce::Font (fontHeight).getStringWidthFloat ("A#10 -50.0 cents 99999.99 Hz -100.0 dB");
    const auto margin = fontHeight * 0.5f;
    const auto boxWidth = textWidth + 2.0f * margin;
    area = snapToPixels (static_cast<float> (displayWidth) - margin - boxWidth, margin, boxWidth, fontHeight * 1.6f);
}

void ReadoutBox::repaintIfChanged (juce::Component& display)
{
    if (line == shownLine)
        return;

    shownLine = line;
    // An emptied line also gets here, which erases the old box.
    display.repaint (area);
}

void ReadoutBox::paint (juce::Graphics& g, int displayHeight) const
{
    if (line.isEmpty() || ! g.clipRegionIntersects (area))
        return;

    g.setColour (juce::Colour (0xc0000000));
    g.fillRect (area);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (overlayTextHeight (displayHeight)));
    g.drawText (line, area, juce::Justification::centred, false);
}
