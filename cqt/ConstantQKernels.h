#pragma once

#include "AlignedBuffer.h"
#include "Fft.h"

#include <cstdint>
#include <vector>

namespace Cqt
{

/** The master set of spectral kernels shared by every octave, and the analysis window.

    Kernel b is the 512-point spectrum (bins 0..255) of (w[n] / 512) e^(+2 pi i r n), r being bin
    b's centre frequency as a fraction of the octave rate, with w the symmetric Hann window. Since
    every octave runs at half the rate of the one above, one set serves all octaves. Only the
    spectral values above magnitudeThreshold are listed in the bin's index list.
*/
class ConstantQKernels
{
public:
    static constexpr int frameLength = 512;
    static constexpr int spectrumLength = frameLength / 2;

    /** Kernel values at or below this magnitude are left out of the index lists. */
    static constexpr double magnitudeThreshold = 1.0e-4;

    /** Allocates zeroed kernels for `binCount` bins (empty index lists, room for 256 each) and
        computes the window. Message thread; allocates. */
    explicit ConstantQKernels (int binCount);

    /** Rebuilds every kernel, bin b centred on frequencies[b] Hz at `sampleRate`. Audio thread
        after a tuning change, message thread in the engine's prepare; no allocation, no locks. */
    void rebuild (const double* frequencies, double sampleRate) noexcept;

    /** Writes the time-domain kernel (w[n] / 512) e^(+2 pi i ratio n), n = 0..511, as 512 (re, im)
        pairs. Uses 17 exact sines and cosines per kernel and a rotation table, within about
        1e-14 (relative) of evaluating every sample directly. No allocation. */
    void computeTemporalKernel (double ratio, double* kernel) const noexcept;

    /** Fills `window` (512 values) with the symmetric Hann window (1 - cos (n 2 pi / 511)) / 2. */
    static void fillWindow (double* window) noexcept;

    int getBinCount() const noexcept { return binCount; }

    /** Bin b's kernel spectrum: 256 (re, im) pairs, FFT bins 0..255. */
    const double* getSpectrum (int bin) const noexcept { return kernelSpectrum.data() + (std::size_t) bin * 2 * spectrumLength; }

    /** Bin b's FFT indices, ascending, whose kernel magnitude exceeds magnitudeThreshold. */
    const std::vector<std::int32_t>& getIndices (int bin) const noexcept { return kernelIndices[(std::size_t) bin]; }

    /** The analysis window, 512 values. */
    const double* getWindow() const noexcept { return window.data(); }

private:
    void listSignificantIndices (int bin) noexcept;

    const int binCount;

    AlignedBuffer<double> window;
    Fft kernelFft;

    // Working buffers for one bin at a time: time-domain kernel and its full spectrum, each 512
    // (re, im) pairs
    AlignedBuffer<double> temporalKernel;
    AlignedBuffer<double> fullSpectrum;

    // The result: binCount rows of 256 (re, im) pairs, and the index lists, each reserved for all
    // 256 indices so that rebuilding never allocates
    AlignedBuffer<double> kernelSpectrum;
    std::vector<std::vector<std::int32_t>> kernelIndices;
};

} // namespace Cqt
