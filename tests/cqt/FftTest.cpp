#include "cqt/Fft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace Cqt
{
/** Names the paths in test output. */
void PrintTo (Fft::Path path, std::ostream* stream)
{
    const char* names[] = { "automatic", "generic", "sse2", "avx2" };
    *stream << names[int (path)];
}
} // namespace Cqt

namespace
{
using Cqt::AlignedBuffer;
using Cqt::Fft;
using LongComplex = std::complex<long double>;

constexpr double pi = 3.14159265358979323846;

/** Direct O(N^2) DFT in long double, X[k] = sum x[n] e^(-2 pi i k n / N). */
std::vector<LongComplex> directDft (const std::vector<LongComplex>& x)
{
    const auto n = x.size();
    std::vector<LongComplex> roots (n), spectrum (n);

    for (size_t j = 0; j < n; ++j)
        roots[j] = std::polar (1.0L, -2.0L * 3.141592653589793238462643383279502884L * (long double) j / (long double) n);

    for (size_t k = 0; k < n; ++k)
        for (size_t m = 0; m < n; ++m)
            spectrum[k] += x[m] * roots[(k * m) % n];

    return spectrum;
}

/** The direct DFT of real samples, in the real kind's ordered form. */
std::vector<double> orderedDirectDft (const AlignedBuffer<double>& samples)
{
    const auto dft = directDft (std::vector<LongComplex> (samples.begin(), samples.end()));
    const auto n = samples.size();
    std::vector<double> ordered (n);
    ordered[0] = double (dft[0].real());
    ordered[1] = double (dft[n / 2].real());

    for (size_t k = 1; k < n / 2; ++k)
    {
        ordered[2 * k] = double (dft[k].real());
        ordered[2 * k + 1] = double (dft[k].imag());
    }

    return ordered;
}

/** The direct DFT of (re, im) pairs, as (re, im) pairs. */
std::vector<double> interleavedDirectDft (const AlignedBuffer<double>& pairs)
{
    std::vector<LongComplex> x (pairs.size() / 2);

    for (size_t m = 0; m < x.size(); ++m)
        x[m] = { pairs[2 * m], pairs[2 * m + 1] };

    std::vector<double> interleaved;

    for (const auto& value : directDft (x))
    {
        interleaved.push_back (double (value.real()));
        interleaved.push_back (double (value.imag()));
    }

    return interleaved;
}

AlignedBuffer<double> randomBuffer (size_t size, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<double> distribution (-1.0, 1.0);
    AlignedBuffer<double> buffer (size);

    for (auto& value : buffer)
        value = distribution (generator);

    return buffer;
}

/** Random input of a kind and length; the same on every call. */
AlignedBuffer<double> randomInput (Fft::Kind kind, int length)
{
    const auto size = size_t (kind == Fft::Kind::real ? length : 2 * length);
    return randomBuffer (size, unsigned (length));
}

/** Largest difference between the two, relative to the largest magnitude in `expected`. */
double relativeError (const AlignedBuffer<double>& actual, const std::vector<double>& expected)
{
    double error = 0.0, scale = 0.0;

    for (size_t i = 0; i < expected.size(); ++i)
    {
        error = std::max (error, std::abs (actual[i] - expected[i]));
        scale = std::max (scale, std::abs (expected[i]));
    }

    return error / scale;
}

AlignedBuffer<double> transform (const Fft& fft, const AlignedBuffer<double>& input)
{
    AlignedBuffer<double> output (input.size());
    fft.forward (input.data(), output.data());
    return output;
}

/** Expects every output value to be `expected (index)` within 1e-12 of the spectrum's peak. */
template <typename Expected>
void expectSpectrum (const AlignedBuffer<double>& output, double peak, Expected&& expected)
{
    for (size_t i = 0; i < output.size(); ++i)
        ASSERT_NEAR (output[i], expected (i), 1e-12 * peak) << "at output index " << i;
}

/** The direct DFT of randomInput (kind, length), computed once per kind and length. */
const std::vector<double>& referenceSpectrum (Fft::Kind kind, int length)
{
    static std::map<std::pair<Fft::Kind, int>, std::vector<double>> cache;
    auto& spectrum = cache[{ kind, length }];

    if (spectrum.empty())
        spectrum = kind == Fft::Kind::real ? orderedDirectDft (randomInput (kind, length))
                                           : interleavedDirectDft (randomInput (kind, length));

    return spectrum;
}

void expectMatchesDirectDft (Fft::Kind kind, int length, Fft::Path path)
{
    SCOPED_TRACE (testing::Message() << (kind == Fft::Kind::real ? "real" : "complex") << " length " << length);
    const Fft fft (kind, length, path);
    ASSERT_EQ (fft.getLength(), length);
    EXPECT_LT (relativeError (transform (fft, randomInput (kind, length)), referenceSpectrum (kind, length)), 1e-12);
}

const Fft::Kind bothKinds[] = { Fft::Kind::real, Fft::Kind::complex };

//==============================================================================
/** Every test of this fixture runs on each path that this processor can run. */
class FftPath : public testing::TestWithParam<Fft::Path>
{
protected:
    void SetUp() override
    {
        if (! Fft::isAvailable (GetParam()))
            GTEST_SKIP() << "this processor cannot run the path";
    }
};

std::string pathName (const testing::TestParamInfo<Fft::Path>& info)
{
    return testing::PrintToString (info.param);
}

INSTANTIATE_TEST_SUITE_P (Paths, FftPath,
                          testing::Values (Fft::Path::automatic, Fft::Path::generic, Fft::Path::sse2, Fft::Path::avx2),
                          pathName);

TEST_P (FftPath, PowerOfTwoLengthsMatchDirectDft)
{
    // 512 is the engine's length; 32 is the shortest vector plan, 128 and 512 end their lane
    // transforms on a radix-2 stage, 8192 takes its scratch from the heap.
    for (const auto length : { 512, 32, 64, 128, 256, 1024, 8192 })
        for (const auto kind : bothKinds)
            expectMatchesDirectDft (kind, length, GetParam());
}

TEST_P (FftPath, RealKindTransformsImpulseConstantAndCosine)
{
    struct Case
    {
        const char* name;
        double (*sample) (int n);
        double (*expected) (size_t index);
        double peak;
    };

    const Case cases[] = {
        { "impulse at n = 0", [] (int n)
          { return n == 0 ? 1.0 : 0.0; },
          [] (size_t index)
          { return index < 2 || index % 2 == 0 ? 1.0 : 0.0; },
          1.0 },
        { "constant 1.0", [] (int)
          { return 1.0; },
          [] (size_t index)
          { return index == 0 ? 512.0 : 0.0; },
          512.0 },
        { "cosine of 100 cycles", [] (int n)
          { return std::cos (2.0 * pi * 100.0 * n / 512.0); },
          [] (size_t index)
          { return index == 200 ? 256.0 : 0.0; },
          256.0 },
    };

    const Fft fft (Fft::Kind::real, 512, GetParam());
    ASSERT_EQ (fft.getLength(), 512);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        AlignedBuffer<double> input (512);

        for (int n = 0; n < 512; ++n)
            input[size_t (n)] = c.sample (n);

        expectSpectrum (transform (fft, input), c.peak, c.expected);
    }
}

TEST_P (FftPath, ComplexExponentialsLandInTheirOwnBins)
{
    struct Case
    {
        double cycles;
        size_t bin;
    };

    const Fft fft (Fft::Kind::complex, 512, GetParam());
    ASSERT_EQ (fft.getLength(), 512);

    for (const auto c : { Case { 100.0, 100 }, Case { -100.0, 412 } })
    {
        SCOPED_TRACE (c.cycles);
        AlignedBuffer<double> input (1024);

        for (size_t n = 0; n < 512; ++n)
        {
            input[2 * n] = std::cos (2.0 * pi * c.cycles * double (n) / 512.0);
            input[2 * n + 1] = std::sin (2.0 * pi * c.cycles * double (n) / 512.0);
        }

        expectSpectrum (transform (fft, input), 512.0, [&] (size_t index)
                        { return index == 2 * c.bin ? 512.0 : 0.0; });
    }
}

TEST_P (FftPath, PlanFailsForLengthsOutsideTheRadices)
{
    // 56 and 44 have quarters 14 and 11 (prime factors 7 and 11); 510 and 514 are no multiples
    // of 4; 0 and -512 are no lengths at all.
    for (const auto length : { 56, 44, 510, 514, 0, -512 })
        for (const auto kind : bothKinds)
            EXPECT_EQ (Fft (kind, length, GetParam()).getLength(), 0) << "length " << length;
}

//==============================================================================
TEST (Fft, MixedRadixLengthsMatchDirectDft)
{
    // Every radix, with the shortest plans; the automatic path takes these to the generic code.
    for (const auto length : { 4, 8, 16, 24, 60, 100, 384, 1000 })
        for (const auto kind : bothKinds)
            for (const auto path : { Fft::Path::automatic, Fft::Path::generic })
                expectMatchesDirectDft (kind, length, path);
}

TEST (Fft, VectorPathsRefuseLengthsTheyCannotServe)
{
    // Supported lengths, but not powers of two from 32 points.
    for (const auto path : { Fft::Path::sse2, Fft::Path::avx2 })
        for (const auto length : { 4, 8, 16, 24, 384 })
            for (const auto kind : bothKinds)
                EXPECT_EQ (Fft (kind, length, path).getLength(), 0) << "length " << length;
}

} // namespace
