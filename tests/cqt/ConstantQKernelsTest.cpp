/*
 * Checks the spectral kernels of the 48 bins in the top octave. The helpers compute that octave's
 * frequencies independently of the engine, build kernels from them and read magnitudes from the
 * stored spectra. The tests go from the window to the index lists that select each kernel's
 * significant values, then to the peak positions, and finally compare whole spectra with a direct
 * calculation.
 */
#include "cqt/ConstantQKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559005768;
constexpr int bins = 48;

// At 440 Hz, bin 0 is 2^4.25 x 440 = 8372.02 Hz and bin 47 is 16503.98 Hz, as in the engine's
// table for octave 0.
std::vector<double> frequenciesOfOctaveZero (double concertPitch)
{
    std::vector<double> frequencies (bins);
    const auto a = std::pow (2.0, 4.25) * concertPitch;

    for (int b = 0; b < bins; ++b)
        frequencies[(std::size_t) b] = std::pow (2.0, (b + 48) / 48.0) * (a / 2.0);

    return frequencies;
}

std::unique_ptr<Cqt::ConstantQKernels> buildKernels (double sampleRate, double concertPitch = 440.0)
{
    auto kernels = std::make_unique<Cqt::ConstantQKernels> (bins);
    kernels->rebuild (frequenciesOfOctaveZero (concertPitch).data(), sampleRate);
    return kernels;
}

// The spectrum interleaves real and imaginary parts, so FFT index k occupies elements 2k and 2k +
// 1.
double magnitude (const Cqt::ConstantQKernels& kernels, int bin, int k)
{
    const auto* spectrum = kernels.getSpectrum (bin);
    return std::hypot (spectrum[2 * k], spectrum[2 * k + 1]);
}
} // namespace

TEST (ConstantQKernels, WindowIsASymmetricHannWindow)
{
    std::vector<double> window (512);
    Cqt::ConstantQKernels::fillWindow (window.data());

    // The first value is exactly 0, while the last may carry the cosine's rounding error. The
    // maximum falls between samples 255 and 256, which are therefore equal.
    EXPECT_EQ (window[0], 0.0);
    EXPECT_NEAR (window[511], 0.0, 1.0e-15);
    EXPECT_NEAR (window[255], window[256], 1.0e-15);

    for (std::size_t n = 0; n < 512; ++n)
        EXPECT_NEAR (window[n], window[511 - n], 1.0e-15);
}

// Each count equals last - first + 1, for example 107 - 88 + 1 = 20, so the lists have no gaps.
// Their length depends on where the centre falls between FFT indices: bin 47 at 48 kHz lies at
// 176.04, almost on an index, and needs 12 values; bin 24 at 44.1 kHz lies at 137.46, about
// midway, and needs 24.
TEST (ConstantQKernels, IndexListsCoverTheKernelsMainLobes)
{
    const struct Case { double rate; int bin, first, last; std::size_t count; } cases[] = {
        { 44100, 0, 88, 107, 20 }, { 44100, 24, 126, 149, 24 }, { 44100, 47, 181, 202, 22 },
        { 48000, 0, 79, 100, 22 }, { 48000, 47, 171, 182, 12 },
    };

    for (const auto& c : cases)
    {
        const auto kernels = buildKernels (c.rate);
        const auto& indices = kernels->getIndices (c.bin);
        // ASSERT, because front and back may not be called on an empty list.
        ASSERT_EQ (indices.size(), c.count) << "rate " << c.rate << ", bin " << c.bin;
        EXPECT_EQ (indices.front(), c.first) << "rate " << c.rate << ", bin " << c.bin;
        EXPECT_EQ (indices.back(), c.last) << "rate " << c.rate << ", bin " << c.bin;
    }
}

TEST (ConstantQKernels, ListsExactlyTheValuesAboveTheThresholdAndNeverIndexZero)
{
    for (const double rate : { 44100.0, 48000.0 })
    {
        const auto kernels = buildKernels (rate);

        for (int b = 0; b < bins; ++b)
        {
            const auto& indices = kernels->getIndices (b);
            std::size_t next = 0;

            for (int k = 0; k < 256; ++k)
            {
                // Walks the list alongside the indices, moving on only at a match. This relies on
                // ascending order: a duplicate, misplaced or out-of-range entry stops the walk and
                // shows in the final size check.
                const auto listed = next < indices.size() && indices[next] == k;
                EXPECT_EQ (listed, magnitude (*kernels, b, k) > 1.0e-4) << "rate " << rate << ", bin " << b << ", index " << k;
                next += listed ? 1 : 0;
            }

            EXPECT_EQ (next, indices.size());
            EXPECT_NE (indices.front(), 0);
        }
    }
}

TEST (ConstantQKernels, PeakLiesNearTheBinCentre)
{
    const auto frequencies = frequenciesOfOctaveZero (440.0);
    const auto kernels = buildKernels (44100);

    for (int b = 0; b < bins; ++b)
    {
        // The centre in FFT indices. The nearest whole index is at most 0.5 away, and the peak has
        // to be there.
        const auto centre = 512.0 * frequencies[(std::size_t) b] / 44100.0;
        int peak = 0;

        for (int k = 1; k < 256; ++k)
            if (magnitude (*kernels, b, k) > magnitude (*kernels, b, peak))
                peak = k;

        EXPECT_LE (std::abs (peak - centre), 0.5) << "bin " << b;
        // About 0.43 to 0.50: the Hann window's scalloping loss (1.42 dB at half an FFT bin from
        // the centre) gives 0.424 at worst.
        EXPECT_GE (magnitude (*kernels, b, peak), 0.424) << "bin " << b;
        // The window's values sum to 255.5, so with the 1 / 512 scale no magnitude can exceed
        // 0.499.
        EXPECT_LE (magnitude (*kernels, b, peak), 0.50) << "bin " << b;
    }

    EXPECT_NEAR (512.0 * frequencies[0] / 44100.0, 97.2, 0.05);
}

// The rebuild rotates phasors between exact anchors instead of evaluating
// (w[n] / 512) x (cos (r x (n x -2 pi)), -sin (r x (n x -2 pi))) for every sample.
TEST (ConstantQKernels, FastRebuildAgreesWithTheDirectFormToWithin1e12)
{
    std::vector<double> window (512);
    Cqt::AlignedBuffer<double> direct (1024), directSpectrum (1024);
    Cqt::ConstantQKernels::fillWindow (window.data());
    const Cqt::Fft fft (Cqt::Fft::Kind::complex, 512);

    for (const double rate : { 44100.0, 48000.0 })
    {
        for (const double pitch : { 415.305, 440.0, 466.164 })
        {
            const auto frequencies = frequenciesOfOctaveZero (pitch);
            const auto kernels = buildKernels (rate, pitch);
            double worst = 0.0;

            for (int b = 0; b < bins; ++b)
            {
                const auto r = frequencies[(std::size_t) b] / rate;

                for (int n = 0; n < 512; ++n)
                {
                    // The angle is negative and the sine is negated again below, so the kernel
                    // turns at a positive frequency and its peak lands in the lower half of the
                    // spectrum.
                    const auto angle = r * (n * -twoPi);
                    // 0.001953125 is 1 / 512.
                    const auto g = window[(std::size_t) n] * 0.001953125;
                    direct[2 * (std::size_t) n] = g * std::cos (angle);
                    direct[2 * (std::size_t) n + 1] = -(g * std::sin (angle));
                }

                fft.forward (direct.data(), directSpectrum.data());
                const auto* spectrum = kernels->getSpectrum (b);

                // 512 doubles are 256 complex values: only the lower half of the direct spectrum
                // is compared.
                for (std::size_t i = 0; i < 512; ++i)
                    worst = std::max (worst, std::abs (spectrum[i] - directSpectrum[i]));
            }

            EXPECT_LE (worst, 1.0e-12) << "rate " << rate << ", pitch " << pitch;
        }
    }
}
