#pragma once

#include <cstdint>

namespace Cqt
{

/** One octave job for the engine's transformOctave: which octave, and how far back its frame ends.

    A plain record passed by value. The processor's jobs are { 0, k, 0 } for octave k.
*/
struct ScheduleElement
{
    /** Position within the input block at which the job fell due; the engine ignores it. */
    std::int32_t sampleIndex;

    /** Octave to transform, 0 (highest) to OctaveCount - 1. */
    std::int32_t octave;

    /** Number of the octave's newest samples left out: the frame ends this many octave-rate
        samples before the newest one. 0 to the prepared maximum block size. */
    std::int32_t delay;
};

} // namespace Cqt
