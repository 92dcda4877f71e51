#pragma once

#include "processor/PitchFollower.h"

#include <memory>
#include <vector>

/** The pitch readout as it follows a signal, one reading per hop of 512 samples at the base
    rate: the engine fed in blocks of 512 and every octave analysed after each block, as the
    workers analyse them, each frame passed to one PitchFollower, as the display ticks. Without
    threads, so the same signal always reads the same.
*/
class HopReadout
{
public:
    HopReadout (double sampleRate, double tuning);
    ~HopReadout();

    /** The reading after each hop of `signal` (mono), in order, as the display shows it with
        the default range, from -50 dB: nothing where the note's strongest partial lies below. */
    std::vector<PitchFollower::Reading> read (const std::vector<float>& signal);

    /** The levels of every bin after each hop of the last `read`, in order, linear as the
        display reads them. */
    std::vector<HarmonicPitch::Table> hopLevels;

    /** The level in dB of the loudest bin of the last `read`, over all its hops: where it lies
        below `rangeMin` the display shows nothing of the sound, and the readout rightly names
        nothing. */
    double loudestLevel() const;

    /** The lower end of the default range in dB. */
    static constexpr double rangeMin = -50.0;

    /** The time of the reading of hop n, in seconds from the start: the end of its block. */
    double secondsOf (size_t hop) const;

    /** The bin centre frequencies, [octave][bin]. */
    HarmonicPitch::Table centres {};

private:
    struct Engine;
    std::unique_ptr<Engine> engine;
    double rate;
};
