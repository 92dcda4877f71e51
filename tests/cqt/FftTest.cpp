/*
 * Checks the forward FFT against spectra obtained another way: a slow direct DFT for random input,
 * and closed-form results for simple signals. The tests build a plan for one kind and length, run
 * it out of place, and compare the output with a reference laid out in that kind's own order.
 * Errors are measured against the spectrum's largest value, with 1e-12 as the bound. A length that
 * cannot be planned must show up as a plan of length 0.
 */
#include "cqt/Fft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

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

    // The roots repeat every n steps, so reducing k * m in integers picks the exact table entry
    // without large angles: for n = 512, k = 100, m = 6 the product 600 reads root 88.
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
    // For real input, X[0] and X[n / 2] have no imaginary part, so they share the first pair. With
    // n = 8 the order is X0, X4, re X1, im X1, re X2, im X2, re X3, im X3; the bins above n / 2
    // are conjugates and are left out.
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

/** Largest difference between the two, relative to the largest magnitude in `expected`. */
double relativeError (const AlignedBuffer<double>& actual, const std::vector<double>& expected)
{
    double error = 0.0, scale = 0.0;

    for (size_t i = 0; i < expected.size(); ++i)
    {
        error = std::max (error, std::abs (actual[i] - expected[i]));
        scale = std::max (scale, std::abs (expected[i]));
    }

    // Dividing by the peak, not by each value, keeps bins close to zero from dominating the
    // result.
    return error / scale;
}

AlignedBuffer<double> transform (const Fft& fft, const AlignedBuffer<double>& input)
{
    // One size serves both kinds: N reals give N ordered values, and N complex pairs give 2N
    // doubles.
    AlignedBuffer<double> output (input.size());
    fft.forward (input.data(), output.data());
    return output;
}

/** Expects every output value to be `expected (index)` within 1e-12 of the spectrum's peak. */
template <typename Expected>
void expectSpectrum (const AlignedBuffer<double>& output, double peak, Expected&& expected)
{
    // A failed assertion leaves only this helper, so the caller still goes on to its next case.
    for (size_t i = 0; i < output.size(); ++i)
        ASSERT_NEAR (output[i], expected (i), 1e-12 * peak) << "at output index " << i;
}

// 512 is the engine's length; the others cover every radix, the shortest plan and the heap scratch.
const int supportedLengths[] = { 512, 4, 8, 24, 60, 100, 384, 1000, 8192 };

//==============================================================================
TEST (Fft, RealKindMatchesDirectDft)
{
    for (const auto length : supportedLengths)
    {
        SCOPED_TRACE (length);
        const Fft fft (Fft::Kind::real, length);
        // Stops here if planning failed, since the buffers below are sized for the requested
        // length.
        ASSERT_EQ (fft.getLength(), length);

        const auto input = randomBuffer (size_t (length), unsigned (length));
        EXPECT_LT (relativeError (transform (fft, input), orderedDirectDft (input)), 1e-12);
    }
}

TEST (Fft, ComplexKindMatchesDirectDft)
{
    for (const auto length : supportedLengths)
    {
        SCOPED_TRACE (length);
        const Fft fft (Fft::Kind::complex, length);
        ASSERT_EQ (fft.getLength(), length);

        const auto input = randomBuffer (size_t (2 * length), unsigned (length) + 1);
        EXPECT_LT (relativeError (transform (fft, input), interleavedDirectDft (input)), 1e-12);
    }
}

TEST (Fft, RealKindTransformsImpulseConstantAndCosine)
{
    struct Case
    {
        const char* name;
        double (*sample) (int n);
        double (*expected) (size_t index);
        double peak;
    };

    // The expected values are indexed by output double, not by bin. The impulse has X[k] = 1
    // everywhere, so both packed reals and each even index hold 1. The cosine splits its 512
    // between bins 100 and 412; only bin 100 is stored, with 256 at index 200.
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

    const Fft fft (Fft::Kind::real, 512);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        AlignedBuffer<double> input (512);

        for (int n = 0; n < 512; ++n)
            input[size_t (n)] = c.sample (n);

        expectSpectrum (transform (fft, input), c.peak, c.expected);
    }
}

TEST (Fft, ComplexExponentialsLandInTheirOwnBins)
{
    struct Case
    {
        double cycles;
        size_t bin;
    };

    const Fft fft (Fft::Kind::complex, 512);

    // A negative frequency wraps to the top of the spectrum: -100 cycles lands in bin 512 - 100 =
    // 412, whose real part is output index 824. Mixing up the sign of the exponent would swap the
    // two cases.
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

TEST (Fft, PlanFailsForLengthsOutsideTheRadices)
{
    // 56 and 44 have quarters 14 and 11 (prime factors 7 and 11); 510 and 514 are no multiples
    // of 4; 0 and -512 are no lengths at all.
    for (const auto length : { 56, 44, 510, 514, 0, -512 })
        for (const auto kind : { Fft::Kind::real, Fft::Kind::complex })
            EXPECT_EQ (Fft (kind, length).getLength(), 0) << "length " << length;
}

} // namespace
