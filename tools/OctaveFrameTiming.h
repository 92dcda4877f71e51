#pragma once

#include <array>

/** Where in time each octave's constant-Q frame lies, in hops of 512 base-rate samples.

    After the engine has taken hop t, octave k's newest frame covers the last 512 samples of its
    own rate (2^k hops), delayed further by the group delay of the k half-band stages that
    produced it. An offline picture shows each frame at the hop where its centre lies, so that
    a note starts and ends at the same time in every octave.
*/
struct OctaveFrameTiming
{
    static constexpr int octaveCount = 10;

    /** For each octave, how many hops after hop h the frame centred on hop h is complete, for
        octaves whose centre frequencies (Hz) and base rate (Hz) are given. Allocates.
    */
    static std::array<int, octaveCount> hopsUntilCentred (const std::array<double, octaveCount>& centreFrequencies,
                                                          double baseSampleRate);

    /** Group delay in input samples of one half-band decimator at a frequency, in radians per
        input sample. Allocates.
    */
    static double halfBandGroupDelay (double omega);
};
