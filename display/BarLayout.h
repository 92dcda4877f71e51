#pragma once

#include "display/MagnitudeMeter.h"

#include <span>

/** The width of each of `barCount` bars standing edge to edge right of the share of the width
    that holds the dB labels, before the edges are rounded to whole pixels. No allocation.
*/
float barWidthFor (float width, float dbLabelProportion, int barCount) noexcept;

/** Lays the bars edge to edge on whole pixels across a display of the given size: right of the
    share of the width that holds the dB labels, above the share of the height that holds the
    octave boxes and `axisHeight` pixels more below them. Message thread; allocates nothing.
*/
void layOutBars (std::span<MagnitudeMeter> meters, float width, float height, float dbLabelProportion, float octaveLabelProportion, int axisHeight = 0);
