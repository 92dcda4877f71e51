#pragma once

#include "AlignedBuffer.h"
#include "ConstantQKernels.h"
#include "Fft.h"
#include "KernelProducts.h"
#include "RingBuffer.h"

#include <array>
#include <atomic>
#include <complex>
#include <cstdint>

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

    /** Allocates zeroed buffers and empty kernels for `binCount` bins, reading from `ring`, with
        the products on `path` (the baseline where this processor lacks it). Message thread;
        allocates. */
    OctaveTransform (int binCount, const RingBuffer& ring, KernelProducts::Path path = KernelProducts::Path::automatic);

    /** Makes `generation` of `kernels` this octave's kernels: copies it into the inactive set
        (once per generation) and activates that set unless a transform is running. Returns true
        once the generation is active; on false, offer it again on a later block.
        Audio thread; wait-free, no allocation. */
    bool offerKernels (const ConstantQKernels& kernels, std::uint64_t generation) noexcept;

    /** Computes the coefficients of the 512 ring samples that end `delay` samples before the
        newest one. Worker thread of this octave, one call at a time; no allocation, no locks. */
    void transform (int delay) noexcept;

    /** As transform, and also estimates the frequency of the tone in each bin, in Hz for an
        octave rate of `rate`: from the advance of the bin's phase between the frame one sample
        earlier and this one. Both frames come from one read of the ring, so they lie exactly one
        sample apart, and an advance of less than half a cycle per sample is never ambiguous.
        Worker thread of this octave, one call at a time; no allocation, no locks. */
    void transformWithTones (int delay, double rate) noexcept;

    /** The coefficients of the last transform, bin 0 first; a view into this object's buffer.
        Worker thread of this octave. */
    const std::complex<double>* getResult() const noexcept { return result.data(); }

    /** The tone frequencies of the last transformWithTones, bin 0 first; a view into this
        object's buffer. Worker thread of this octave. */
    const double* getToneFrequencies() const noexcept { return toneFrequencies.data(); }

private:
    /** The kernels in groups of bins for the products (see KernelProducts::Group). Bins of
        similar kernel range length share a group, so that little padding is needed; members
        beyond the last bin carry zero values and write to spare result entries. */
    struct KernelSet
    {
        explicit KernelSet (int binCount);
        void copyFrom (const ConstantQKernels& kernels) noexcept;

        AlignedBuffer<double> values;                // room for 256 steps per group
        AlignedBuffer<KernelProducts::Group> groups;
        AlignedBuffer<std::int32_t> order;           // copyFrom's scratch: members, group by group
    };

    static constexpr unsigned activeSetMask = 1;
    static constexpr unsigned runningBit = 2;

    const int binCount;
    const int groupCount;
    const RingBuffer& ring;

    // Analysis: the window times 1 / sqrt (512), so that the spectrum comes out scaled; frame,
    // ordered spectrum (slot 0 holds DC and Nyquist), and the result with a spare entry for each
    // padding member of the last group
    AlignedBuffer<double> scaledWindow;
    Fft fft;
    KernelProducts::Multiply multiply;
    AlignedBuffer<double> frame;
    AlignedBuffer<double> spectrum;
    AlignedBuffer<std::complex<double>> result;

    // Tone estimates: one sample more than a frame, the earlier frame's coefficients, and the
    // frequency of each bin's tone
    AlignedBuffer<double> samples;
    AlignedBuffer<std::complex<double>> earlierResult;
    AlignedBuffer<double> toneFrequencies;

    // Kernels: two sets; state = active index | runningBit while a transform reads the kernels
    std::array<KernelSet, 2> kernelSets;
    std::atomic<unsigned> state { 0 };

    // Audio thread only: what each set holds (generation 0 = the initial empty kernels)
    unsigned activeIndex = 0;
    std::uint64_t activeGeneration = 0;
    std::uint64_t inactiveGeneration = 0;
};

} // namespace Cqt
