#pragma once

#include <vector>

/** What the panel under the bars shows: the display's size, the range, the height of the
    frequency axis under the bars (0 without one) and each octave's note-A frequency, lowest
    octave first. Comparing or assigning keys of the same octave count allocates
    nothing.
*/
struct PanelKey
{
    int width = -1, height = -1;
    double rangeMin = 0.0, rangeMax = 0.0;
    int frequencyAxisHeight = 0;
    std::vector<double> noteAFrequencies;

    /** The same size, range and axis: the same grid, labels and bar layout. */
    bool hasSameGrid (const PanelKey& other) const noexcept
    {
        return width == other.width && height == other.height && rangeMin == other.rangeMin && rangeMax == other.rangeMax
               && frequencyAxisHeight == other.frequencyAxisHeight;
    }

    bool operator== (const PanelKey& other) const
    {
        return hasSameGrid (other) && noteAFrequencies == other.noteAFrequencies;
    }
};
