#include "cqt/OctaveTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

namespace
{
using Cqt::AlignedBuffer;
using Cqt::ConstantQKernels;
using Cqt::KernelProducts::Path;

/** The transform's arithmetic written out plainly: copy, window, scalar FFT, scaling by
    1 / sqrt (512), and each bin's listed products in ascending index order. */
std::vector<std::complex<double>> plainTransform (const Cqt::RingBuffer& ring, const ConstantQKernels& kernels, int delay)
{
    AlignedBuffer<double> frame (512), spectrum (512);
    ring.readFrame (frame.data(), delay + 511, 512);

    for (std::size_t n = 0; n < 512; ++n)
        frame[n] *= kernels.getWindow()[n];

    Cqt::Fft (Cqt::Fft::Kind::real, 512, Cqt::Fft::Path::generic).forward (frame.data(), spectrum.data());

    for (auto& value : spectrum)
        value *= 1.0 / std::sqrt (512.0);

    std::vector<std::complex<double>> result;

    for (int b = 0; b < kernels.getBinCount(); ++b)
    {
        double re = 0.0, im = 0.0;

        for (const auto k : kernels.getIndices (b))
        {
            const auto xr = spectrum[2 * (std::size_t) k], xi = spectrum[2 * (std::size_t) k + 1];
            const auto kr = kernels.getSpectrum (b)[2 * k], ki = kernels.getSpectrum (b)[2 * k + 1];
            re += xr * kr - xi * ki;
            im += xr * ki + xi * kr;
        }

        result.emplace_back (re, im);
    }

    return result;
}

/** The 48 centre frequencies of octave 0 at concert pitch 440 Hz. */
std::vector<double> octaveZeroFrequencies()
{
    std::vector<double> frequencies;

    for (int b = 0; b < 48; ++b)
        frequencies.push_back (440.0 * std::pow (2.0, 4.25 + b / 48.0));

    return frequencies;
}

/** Every test of this fixture runs on each product path that this processor can run. */
class OctaveTransformPath : public testing::TestWithParam<Path>
{
protected:
    void SetUp() override
    {
        if (! Cqt::KernelProducts::isAvailable (GetParam()))
            GTEST_SKIP() << "this processor cannot run the path";
    }
};

std::string pathName (const testing::TestParamInfo<Path>& info)
{
    const char* names[] = { "automatic", "baseline", "avx2" };
    return names[(int) info.param];
}

INSTANTIATE_TEST_SUITE_P (Paths, OctaveTransformPath, testing::Values (Path::baseline, Path::avx2), pathName);

// The ring (capacity 1024) holds 1500 noise samples, so the frame of delay 0 wraps round the
// ring's end and that of delay 500 does not. Thirteen bins leave three padding members in the
// last group; the spread reaches down to slot 0 (DC and Nyquist) and up to the last slot, 255, where a padded
// range has to start below the bin's first index.
TEST_P (OctaveTransformPath, MatchesAPlainScalarTransformToWithin1e12)
{
    const struct Case { const char* name; std::vector<double> frequencies; double rate; } cases[] = {
        { "octave 0 at 44100", octaveZeroFrequencies(), 44100 },
        { "octave 0 at 48000", octaveZeroFrequencies(), 48000 },
        { "spread", { 60, 150, 900, 2500, 4000, 7000, 9000, 11025, 14000, 17000, 20000, 21700, 22000 }, 44100 },
    };

    std::mt19937 generator (7);
    std::uniform_real_distribution<double> distribution (-1.0, 1.0);
    std::vector<double> noise (1500);

    for (auto& sample : noise)
        sample = distribution (generator);

    Cqt::RingBuffer ring;
    ring.reset (1024);

    for (std::size_t i = 0; i < noise.size(); i += 100)
        ring.write (noise.data() + i, 100);

    for (const auto& c : cases)
    {
        const auto bins = (int) c.frequencies.size();
        ConstantQKernels kernels (bins);
        kernels.rebuild (c.frequencies.data(), c.rate);
        Cqt::OctaveTransform transform (bins, ring, GetParam());
        ASSERT_TRUE (transform.offerKernels (kernels, 1)) << c.name;

        for (const int delay : { 0, 500 })
        {
            transform.transform (delay);
            const auto expected = plainTransform (ring, kernels, delay);

            for (int b = 0; b < bins; ++b)
            {
                const auto actual = transform.getResult()[b];
                ASSERT_GT (std::abs (expected[(std::size_t) b]), 1.0e-3) << c.name << ", bin " << b;
                EXPECT_LE (std::abs (actual - expected[(std::size_t) b]), 1.0e-12 * std::abs (expected[(std::size_t) b]))
                    << c.name << ", delay " << delay << ", bin " << b;
            }
        }
    }

    ConstantQKernels spread (13);
    spread.rebuild (cases[2].frequencies.data(), 44100);
    EXPECT_EQ (spread.getIndices (0).front(), 0);
    EXPECT_EQ (spread.getIndices (12).back(), 255);
}

} // namespace
