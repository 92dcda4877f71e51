#pragma once

// Internal to Cqt::Fft: the interface between its planner and the vector kernels, which are
// compiled once per instruction set. This header stays free of inline code, so that no function
// compiled for a wider instruction set can stand in for the baseline one at link time.

namespace Cqt::FftKernels
{

/** The plan data the vector kernels read: sizes and twiddles laid out for four-double loads.

    A transform of 4 L complex points runs as four interleaved L-point sub-transforms, one per
    vector lane (sub-transform j takes the points 4 n + j). Each lane transform is a chain of
    Stockham stages of radix 4, with a final radix 2 when L is not a power of 4; a finalisation
    pass then combines the four sub-spectra with a radix-4 butterfly. The real kind runs this on
    the N / 2 pairs (x[2n], x[2n + 1]) and splits the result into the spectrum of x.
*/
struct Layout
{
    static constexpr int maxStages = 16;

    int lanePoints;                         // L, a power of two, at least 4
    int numStages;
    int stageLengths[maxStages];            // the sub-length each stage splits; 2 means radix 2
    const double* stageTwiddles[maxStages]; // radix 4: for each butterfly p, w^p, w^2p, w^3p as (re, im)
    const double* finalTwiddles;            // per group of four k: re then im of w^(jk) for j = 1, 2, 3
    const double* splitTwiddles;            // real kind, per group of four k: re then im of -i w^k / 2
};

/** One forward transform: input and output as Fft::forward; scratch holds as many doubles as the
    output. No allocation, no locks. */
using Transform = void (*) (const Layout& layout, const double* input, double* output, double* scratch) noexcept;

struct Kernels
{
    Transform real;
    Transform complex;
};

/** The x86-64 baseline kernels (SSE2). */
Kernels sse2Kernels() noexcept;

/** The AVX2 and FMA kernels; call them only where the processor supports both. */
Kernels avx2Kernels() noexcept;

} // namespace Cqt::FftKernels
