/*
 * Divides the width right of the dB labels evenly among the bars and snaps each bar's rectangle to
 * whole pixels.
 */
#include "display/BarLayout.h"

#include "display/PixelSnapping.h"

#include <algorithm>

float barWidthFor (float width, float dbLabelProportion, int barCount) noexcept
{
    const auto barAreaWidth = std::max (0.0f, width - width * dbLabelProportion);
    // The subtractions come down to barAreaWidth / barCount: a width of 1000 with a label share of
    // 0.1 and 90 bars gives 900 / 90 = 10.
    return std::max (0.0f, barAreaWidth - (barAreaWidth - barAreaWidth / static_cast<float> (barCount)));
}

void layOutBars (std::span<MagnitudeMeter> meters, float width, float height, float dbLabelProportion, float octaveLabelProportion, int axisHeight)
{
    const auto barWidth = barWidthFor (width, dbLabelProportion, static_cast<int> (meters.size()));
    const auto barHeight = std::max (0.0f, height - height * octaveLabelProportion - static_cast<float> (axisHeight));

    auto x = width * dbLabelProportion;

    for (auto& meter : meters)
    {
        meter.bounds = snapToPixels (x, 0.0f, barWidth, barHeight);
        // x advances by the unrounded width, so rounding does not add up across the bars.
        x += barWidth;
    }
}
