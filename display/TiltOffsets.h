#pragma once

#include "display/MagnitudeMeter.h"

#include <span>
#include <vector>

/** A shown level (as shownLevel gives it) tilted by `tiltDecibels`: silence, the scale's floor,
    stays at the floor, since a tilt lifts levels, not their absence. No allocation.
*/
inline double tiltedLevel (double level, bool relativeToFullScale, double tiltDecibels) noexcept
{
    return level > shownLevel (0.0, relativeToFullScale) ? level + tiltDecibels : level;
}

/** The tilt of the bars' levels: slope x log2 (f / 1 kHz) dB added to the level of the bin with
    centre frequency f before it is mapped to its bar, so that a spectrum falling by the slope
    reads flat. One offset a bar, recomputed only when the slope or the frequencies change.

    Reads the frequencies of meters it does not own. Message thread; allocates only when
    constructed.
*/
class TiltOffsets
{
public:
    explicit TiltOffsets (std::span<const MagnitudeMeter> metersShown);

    /** Takes up a slope in dB per octave and the bars' frequencies as they are now, when either
        changed since the last call or `frequenciesChanged` says they did. No allocation.
    */
    void follow (double dbPerOctave, bool frequenciesChanged) noexcept;

    /** The slope in force, in dB per octave; 0 for none. */
    double getSlope() const noexcept { return slope; }

    /** The dB added to bar k's level. */
    double offsetOf (size_t k) const noexcept { return offsets[k]; }

private:
    std::span<const MagnitudeMeter> meters;
    std::vector<double> offsets;
    double slope = 0.0;
};
