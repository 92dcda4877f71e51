#pragma once

#include "display/MagnitudeMeter.h"

#include <span>

/** Lays the bars edge to edge on whole pixels across a display of the given size: right of the
    share of the width that holds the dB labels, above the share of the height that holds the
    octave boxes. Message thread; allocates nothing.
*/
void layOutBars (std::span<MagnitudeMeter> meters, float width, float height, float dbLabelProportion, float octaveLabelProportion);
