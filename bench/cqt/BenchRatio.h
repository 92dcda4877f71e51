#pragma once

#include <string>

namespace Bench
{

/** Registers a speed target as the ratio of two benchmarks' median times per iteration.

    Define one at namespace scope in any benchmark file, e.g.
    `static const Bench::RatioTarget target { "myThing", "fftw/r2c/512", 1.25 };`; after the run
    the program prints "myThing / fftw/r2c/512 = x.xx (target <= 1.25): met|MISSED". Names are the
    benchmarks' full names as the console shows them.
*/
struct RatioTarget
{
    RatioTarget (std::string numerator, std::string denominator, double maximumRatio);
};

} // namespace Bench
