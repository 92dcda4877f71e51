#pragma once

#include "cqt/AlignedBuffer.h"

#include <memory>

namespace Cqt
{

/** Forward, unscaled, double-precision FFT of one planned length, real or complex input.

    X[k] = sum over n of x[n] e^(-2 pi i k n / N). The real kind writes the ordered half spectrum
    ([0] = DC, [1] = Nyquist, then Re/Im pairs for k = 1 .. N/2 - 1); the complex kind reads and
    writes N (re, im) pairs in natural order. Lengths are multiples of 4 whose quarter has no prime
    factors other than 2, 3 and 5. A plan is immutable, so one object may be used by one thread at
    a time without further care.
*/
class Fft
{
public:
    enum class Kind
    {
        real,
        complex
    };

    /** Plans a forward transform of `length` points; allocates, not for the audio thread.
        An unsupported length leaves the object without a plan and getLength() == 0. */
    Fft (Kind kind, int length);
    ~Fft();

    Fft (const Fft&) = delete;
    Fft& operator= (const Fft&) = delete;

    /** Transforms `input` into `output` (64-byte aligned, not overlapping; sizes as described
        above). Any thread; no allocation, no locks; scratch is on the stack up to 4096 points. */
    void forward (const double* input, double* output) const noexcept;

    /** The planned length in points, or 0 when planning failed. */
    int getLength() const noexcept;

private:
    struct Plan;

    static constexpr int stackThreshold = 4096;

    std::unique_ptr<Plan> plan;
    mutable AlignedBuffer<double> work; // heap scratch, only for lengths above stackThreshold
    int length = 0;
};

} // namespace Cqt
