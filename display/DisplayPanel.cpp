#include "display/DisplayPanel.h"

#include "display/BarLayout.h"
#include "display/FrequencyAxis.h"
#include "display/MagnitudeMeter.h"
#include "display/TextHeight.h"

#include <algorithm>
#include <cmath>

namespace
{
bool isWholeNumber (float scale) noexcept
{
    return scale == std::round (scale);
}

/** Height of the line for a level in dB, from the top of the bar area. */
float levelToY (const PanelKey& key, float level, float barHeight)
{
    return static_cast<float> ((key.rangeMax - level) / (key.rangeMax - key.rangeMin) * barHeight);
}

/** The text centred in the box, squeezed sideways (to 70 % at most) where it is wider than the
    room it has, then cut with an ellipsis.
*/
void drawTextSquashedToFit (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box, float room)
{
    if (g.getCurrentFont().getStringWidthFloat (text) <= room)
        g.drawText (text, box, juce::Justification::centred, true);
    else
        g.drawFittedText (text, box.reduced (std::max (0.0f, box.getWidth() - room) / 2.0f, 0.0f).toNearestInt(), juce::Justification::centred, 1, 0.7f);
}
} // namespace

DisplayPanel::DisplayPanel (PanelLayout layoutToUse)
    : layout (layoutToUse)
{
}

void DisplayPanel::paint (juce::Graphics& g, const PanelKey& key, const PanelPlacement& placement)
{
    auto& context = g.getInternalContext();

    if (context.isVectorDevice())
    {
        paintDirectly (g, key);
        return;
    }

    const auto scale = context.getPhysicalPixelScaleFactor();
    updateImage (key, scale, placement);
    paintImage (g, key, scale);
}

void DisplayPanel::paintDirectly (juce::Graphics& g, const PanelKey& key) const
{
    const auto width = static_cast<float> (key.width);
    const auto height = static_cast<float> (key.height);

    g.fillAll (layout.backgroundColour);
    g.setFont (textHeightFor (key.height));

    paintOctaveBoxes (g, key, width, height);
    paintGrid (g, key, width, height);
    paintDbLabels (g, key, width, height);
    paintFrequencyAxis (g, key, width, height);
}

float DisplayPanel::textHeightFor (int displayHeight) noexcept
{
    return legibleTextHeight (static_cast<float> (displayHeight) * 0.023333333f);
}

/** The bars' height: above the octave boxes and the frequency axis, if there is one. */
float DisplayPanel::barHeightOf (const PanelKey& key, float height) const noexcept
{
    return height - height * layout.octaveLabelProportion - static_cast<float> (key.frequencyAxisHeight);
}

/** Redraws the image if the panel or the pixel scale changed since it was drawn: only the strip of
    octave boxes if nothing else did (a tuning being dragged), all of it else.
*/
void DisplayPanel::updateImage (const PanelKey& key, float scale, const PanelPlacement& placement)
{
    const auto drawn = scale == imageScale && image.getImage().isValid();

    if (drawn && key == imageKey)
        return;

    const auto onlyLabels = drawn && key.hasSameGrid (imageKey);
    imageKey = key;
    imageScale = scale;

    if (onlyLabels)
    {
        juce::Graphics panelGraphics (image.getImage());
        panelGraphics.addTransform (juce::AffineTransform::scale (scale));
        panelGraphics.reduceClipRegion (placement.octaveBoxStrip);
        paintDirectly (panelGraphics, key);
        return;
    }

    const auto imageWidth = static_cast<int> (std::ceil (static_cast<float> (key.width) * scale));
    const auto imageHeight = static_cast<int> (std::ceil (static_cast<float> (key.height) * scale));
    auto& panelPixels = image.imageOfSize (imageWidth, imageHeight);

    if (! panelPixels.isValid())
        return;

    {
        juce::Graphics panelGraphics (panelPixels);
        panelGraphics.addTransform (juce::AffineTransform::scale (scale));
        paintDirectly (panelGraphics, key);
    }

    // Under the bars the panel is rows of background and grid lines, crossed by the octave
    // dividers; its pixels meet the physical ones exactly only at a whole-number scale.
    if (isWholeNumber (scale))
        image.findPlainRows ((placement.barArea.toFloat() * scale).toNearestInt(), juce::roundToInt (static_cast<float> (placement.plainColumn) * scale));
}

/** Copies the part of the image under the clip, the rows under the bars as fills where the scale
    lets them be (see updateImage).
*/
void DisplayPanel::paintImage (juce::Graphics& g, const PanelKey& key, float scale) const
{
    const auto clip = g.getClipBounds().getIntersection ({ 0, 0, key.width, key.height });
    image.copy (g, scale, (clip.toFloat() * scale).getSmallestIntegerContainer());
}

void DisplayPanel::paintOctaveBoxes (juce::Graphics& g, const PanelKey& key, float width, float height) const
{
    const auto left = width * layout.dbLabelProportion;
    const auto barAreaWidth = std::max (0.0f, width - left);
    const auto boxWidth = std::max (0.0f, barAreaWidth - 0.9f * barAreaWidth);
    const auto top = (1.0f - layout.octaveLabelProportion) * height + height * 0.0033333334f;
    const juce::Rectangle<float> lowestBox (left, top, boxWidth, std::max (0.0f, height - top));
    const float dashes[] = { 4.0f, 4.0f };
    const auto octaveCount = static_cast<int> (key.noteAFrequencies.size());
    const auto meterCount = layout.binsPerOctave * octaveCount;
    const auto noteABin = layout.binsPerOctave * 3 / 4;

    for (int i = 0; i < octaveCount; ++i)
    {
        const auto box = lowestBox.translated (static_cast<float> (i) * boxWidth, 0.0f);
        const auto noteA = key.noteAFrequencies[static_cast<size_t> (i)];

        g.setColour (juce::Colours::white);
        // The text keeps clear of the frame, whose inner edge lies 4.5 pixels inside the box.
        drawTextSquashedToFit (g, "A" + juce::String (i) + ": " + formatFrequency (noteA), box, boxWidth - 12.0f);

        // Framed in the colour of the octave's A bar; the frame is 3 pixels narrower than the box.
        g.setColour (barColour (static_cast<float> (layout.binsPerOctave * i + noteABin) / static_cast<float> (meterCount)));
        g.drawRect (juce::Rectangle<float> (box.getX() + 1.5f, box.getY(), std::max (0.0f, boxWidth - 3.0f), box.getHeight()), 6.0f);

        g.setColour (juce::Colours::white);
        g.drawDashedLine ({ box.getRight(), 0.0f, box.getRight(), height }, dashes, 2, 1.0f, 0);
    }
}

void DisplayPanel::paintGrid (juce::Graphics& g, const PanelKey& key, float width, float height) const
{
    const auto barHeight = barHeightOf (key, height);
    const auto lineCount = static_cast<int> (std::ceil ((key.rangeMax - key.rangeMin) / layout.gridStepDb));
    auto level = static_cast<float> (key.rangeMax);

    for (int line = 0; line < lineCount; ++line)
    {
        const auto y = levelToY (key, level, barHeight);
        g.setColour (juce::Colours::white);
        g.drawLine (width * layout.dbLabelProportion, y, width, y, 1.0f);
        level -= layout.gridStepDb;
    }
}

void DisplayPanel::paintDbLabels (juce::Graphics& g, const PanelKey& key, float width, float height) const
{
    const auto barHeight = barHeightOf (key, height);
    const auto labelCount = static_cast<int> (std::floor ((key.rangeMax - key.rangeMin) / layout.gridStepDb));
    const auto labelWidth = std::max (0.0f, width - (1.0f - layout.dbLabelProportion) * width);
    const auto topLevel = static_cast<int> (key.rangeMax);
    const auto step = static_cast<int> (layout.gridStepDb);
    auto level = static_cast<float> (key.rangeMax) - layout.gridStepDb;

    // The top line's label hangs just below it, inside the panel.
    g.setColour (juce::Colours::white);
    g.drawText (juce::String (topLevel) + " dB", juce::Rectangle<float> (0.0f, 0.0f, labelWidth, g.getCurrentFont().getHeight() * 1.25f),
                juce::Justification::centred, true);

    for (int j = 1; j <= labelCount; ++j)
    {
        // Two grid steps tall, centred on the label's line.
        const auto above = levelToY (key, level + layout.gridStepDb, barHeight);
        const auto below = levelToY (key, level - layout.gridStepDb, barHeight);
        const auto top = std::min (above, below);

        g.setColour (juce::Colours::white);
        g.drawText (juce::String (topLevel - j * step) + " dB", juce::Rectangle<float> (0.0f, top, labelWidth, below - top),
                    juce::Justification::centred, true);
        level -= layout.gridStepDb;
    }
}

/** The axis in its strip right under the bars, which end on the whole pixel nearest their height. */
void DisplayPanel::paintFrequencyAxis (juce::Graphics& g, const PanelKey& key, float width, float height) const
{
    if (key.frequencyAxisHeight <= 0 || key.noteAFrequencies.empty())
        return;

    const auto octaveCount = static_cast<int> (key.noteAFrequencies.size());
    const BinGrid grid { width * layout.dbLabelProportion, barWidthFor (width, layout.dbLabelProportion, layout.binsPerOctave * octaveCount),
                         layout.binsPerOctave * octaveCount, layout.binsPerOctave, layout.binsPerOctave * 3 / 4, key.noteAFrequencies.front() };
    const auto top = static_cast<float> (juce::roundToInt (std::max (0.0f, barHeightOf (key, height))));
    FrequencyAxis::paint (g, { grid.barsLeft, top, std::max (0.0f, width - grid.barsLeft), static_cast<float> (key.frequencyAxisHeight) }, grid);
}
