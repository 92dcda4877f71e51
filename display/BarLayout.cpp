#include "display/BarLayout.h"

#include "display/PixelSnapping.h"

#include <algorithm>

void layOutBars (std::span<MagnitudeMeter> meters, float width, float height, float dbLabelProportion, float octaveLabelProportion)
{
    const auto left = width * dbLabelProportion;
    const auto barAreaWidth = std::max (0.0f, width - left);
    const auto barWidth = std::max (0.0f, barAreaWidth - (barAreaWidth - barAreaWidth / static_cast<float> (meters.size())));
    const auto barHeight = std::max (0.0f, height - height * octaveLabelProportion);

    auto x = left;

    for (auto& meter : meters)
    {
        meter.bounds = snapToPixels (x, 0.0f, barWidth, barHeight);
        x += barWidth;
    }
}
