#pragma once

#include "AlignedBuffer.h"
#include "ConstantQKernels.h"
#include "Fft.h"
#include "RingBuffer.h"

#include <array>
#include <atomic>
#include <complex>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
#endif

namespace Cqt
{

/** One octave's constant-Q transform: the newest 512 samples of the octave's ring, Hann window,
    real FFT scaled by 1 / sqrt (512), and one sparse complex product with each bin's kernel.

    The worker of this octave calls transform; the audio thread hands over new kernels with
    offerKernels. The two never wait for each other. The transform owns two kernel sets and one
    atomic state word holding the active set's index and a "transform running" bit: the transform
    sets the bit, uses the set whose index it read and clears the bit; offerKernels fills the
    inactive set, which no transform can be reading, and activates it with a compare-exchange that
    succeeds only while the bit is clear. So a transform always sees wholly old or wholly new
    kernels, and an octave that is busy takes its new kernels on a later block.
*/
class OctaveTransform
{
public:
    static constexpr int frameLength = ConstantQKernels::frameLength;

    /** Allocates zeroed buffers and empty kernels for `binCount` bins, reading from `ring`.
        Message thread; allocates. */
    OctaveTransform (int binCount, const RingBuffer& ring);

    /** Makes `generation` of `kernels` this octave's kernels: copies it into the inactive set
        (once per generation) and activates that set unless a transform is running. Returns true
        once the generation is active; on false, offer it again on a later block.
        Audio thread; wait-free, no allocation. */
    bool offerKernels (const ConstantQKernels& kernels, std::uint64_t generation) noexcept;

    /** Computes the coefficients of the 512 ring samples that end `delay` samples before the
        newest one. Worker thread of this octave, one call at a time; no allocation, no locks. */
    void transform (int delay) noexcept;

    /** The coefficients of the last transform, bin 0 first; a view into this object's buffer.
        Worker thread of this octave. */
    const std::complex<double>* getResult() const noexcept { return result.data(); }

private:
    /** One bin's kernel against one spectrum: `count` kernel values, each stored as
        (re, im, -im, re), for the `count` consecutive spectrum slots from `slots` on, each slot
        stored as (re, re, im, im). */
    struct BinKernel
    {
        const double* values;
        const double* slots;
        int count;
    };

    /** Each bin's kernel values over the range of FFT indices from its first to its last listed
        one, the bins one after another (so a transform reads a few kilobytes). An index inside
        the range that is not listed holds a zero value: adding its product (+-0) leaves the sum
        unchanged, so the result is that of the sparse list, while the spectrum is read without
        an index per value. (The lists are normally contiguous anyway.) */
    struct KernelSet
    {
        explicit KernelSet (int binCount);
        void copyFrom (const ConstantQKernels& kernels) noexcept;
        BinKernel bin (int b, const double* slots) const noexcept;

        AlignedBuffer<double> values;        // room for 256 values per bin, each (re, im, -im, re)
        AlignedBuffer<std::int32_t> offsets; // bin b's values are offsets[b] .. offsets[b + 1] - 1
        AlignedBuffer<std::int32_t> firstIndex; // bin b's first FFT index
    };

    /** A running complex sum. Adding spectrum slot j of a kernel's range times kernel value j
        forms the plain complex product (re = Xr Kr - Xi Ki, im = Xr Ki + Xi Kr, no conjugation)
        as Xr (Kr, Ki) + Xi (-Ki, Kr): adding Xi (-Ki) rounds exactly like subtracting Xi Ki, and
        the two halves run as one pair of doubles where the processor has them. */
    struct Sum
    {
#if defined(__SSE2__) || defined(_M_X64)
        __m128d pair = _mm_setzero_pd();

        void add (const BinKernel& kernel, int j) noexcept
        {
            const auto* k = kernel.values + 4 * j;
            const auto* x = kernel.slots + 4 * j;
            const auto product = _mm_add_pd (_mm_mul_pd (_mm_load_pd (x), _mm_load_pd (k)),
                                             _mm_mul_pd (_mm_load_pd (x + 2), _mm_load_pd (k + 2)));
            pair = _mm_add_pd (pair, product);
        }

        std::complex<double> get() const noexcept
        {
            alignas (16) double values[2];
            _mm_store_pd (values, pair);
            return { values[0], values[1] };
        }
#else
        double re = 0.0;
        double im = 0.0;

        void add (const BinKernel& kernel, int j) noexcept
        {
            const auto xr = kernel.slots[4 * j];
            const auto xi = kernel.slots[4 * j + 2];
            const auto* k = kernel.values + 4 * j;
            re += xr * k[0] + xi * k[2];
            im += xr * k[1] + xi * k[3];
        }

        std::complex<double> get() const noexcept { return { re, im }; }
#endif
    };

    void multiplyKernels (const KernelSet& kernels) noexcept;

    static constexpr unsigned activeSetMask = 1;
    static constexpr unsigned runningBit = 2;

    const int binCount;
    const RingBuffer& ring;

    // Analysis: window, frame, ordered spectrum and its scaled slots (slot 0 holds DC and
    // Nyquist), each slot stored as (re, re, im, im) for the products, result
    AlignedBuffer<double> window;
    const double scale;
    Fft fft;
    AlignedBuffer<double> frame;
    AlignedBuffer<double> spectrum;
    AlignedBuffer<double> scaledSlots;
    AlignedBuffer<std::complex<double>> result;

    // Kernels: two sets; state = active index | runningBit while a transform reads the kernels
    std::array<KernelSet, 2> kernelSets;
    std::atomic<unsigned> state { 0 };

    // Audio thread only: what each set holds (generation 0 = the initial empty kernels)
    unsigned activeIndex = 0;
    std::uint64_t activeGeneration = 0;
    std::uint64_t inactiveGeneration = 0;
};

} // namespace Cqt
