/*
 * Tests the half-band decimator at two levels: its designed coefficients, through a frequency
 * response computed directly from them, and its running output in block and per-sample mode. Both
 * modes must share one design and produce identical samples once their different pairing of inputs
 * is allowed for. The filter carries state between calls, so tests of steady behaviour first run
 * enough blocks for the start-up transient to fade.
 */
#include "cqt/HalfBandFilter.h"

#include "UniformNoise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace
{
constexpr double pi = 3.141592653589793238462643383279502884;
// In cycles per input sample, centred on 0.25, so the band edges tested below are 0.24 and 0.26.
// The filter reports it in radians: 0.02 x 2 pi = 0.12566.
constexpr double transition = 0.02;

Cqt::HalfBandFilter makeBlockFilter (int length)
{
    Cqt::HalfBandFilter filter;
    filter.setUpBlockMode (length, transition);
    return filter;
}

Cqt::HalfBandFilter makePerSampleFilter()
{
    Cqt::HalfBandFilter filter;
    filter.setUpPerSampleMode (transition);
    return filter;
}

/** H (e^(i w)) = 0.5 x (A (z^2) + z^-1 B (z^2)) with A from c0, c2, c4 and B from c1, c3, c5. */
std::complex<double> response (const std::vector<double>& c, double cyclesPerSample)
{
    const auto zInverse = std::polar (1.0, -2.0 * pi * cyclesPerSample);
    const auto z2Inverse = zInverse * zInverse;
    std::complex<double> a = 1.0, b = 1.0;

    // Each factor is an all-pass section with magnitude 1, so the two chains differ only in phase;
    // the sum passes where they agree and cancels where they oppose.
    for (std::size_t i = 0; i < c.size(); ++i)
        (i % 2 == 0 ? a : b) *= (c[i] + z2Inverse) / (1.0 + c[i] * z2Inverse);

    return 0.5 * (a + zInverse * b);
}

std::vector<double> noise (std::size_t count)
{
    return CqtTest::uniformNoise (count, 7);
}
} // namespace

TEST (HalfBandFilter, DesignedCoefficientsMatchTheDesignTable)
{
    const double expected[] = { 0.095752048799946879, 0.31949308277391175, 0.55655210388102605,
                                0.74205452458754806, 0.86948836574638655, 0.95997451496317387 };
    // Half a unit in the last printed digit is finer than the spacing of doubles at these values,
    // so this in effect asks for the nearest double.
    const double lastDigit[] = { 1.0e-18, 1.0e-17, 1.0e-17, 1.0e-17, 1.0e-17, 1.0e-17 };

    for (const auto& filter : { makeBlockFilter (512), makePerSampleFilter() })
    {
        EXPECT_DOUBLE_EQ (filter.getTransitionBandwidth(), 0.12566370614359174);
        ASSERT_EQ (filter.getCoefficients().size(), 6u);

        for (std::size_t i = 0; i < 6; ++i)
            EXPECT_NEAR (filter.getCoefficients()[i], expected[i], 0.5 * lastDigit[i]) << "c" << i;
    }
}

TEST (HalfBandFilter, FrequencyResponseMeetsPassbandAndStopbandBounds)
{
    const auto filter = makePerSampleFilter();
    const auto& c = filter.getCoefficients();

    // At 0 each section equals 1, giving H = 1. At 0.25, z^-2 = -1 makes each section -1; with
    // three per chain, H = 0.5 x (-1 + i), of magnitude 1 / sqrt (2).
    EXPECT_NEAR (std::abs (response (c, 0.0)), 1.0, 1.0e-15);
    EXPECT_NEAR (std::abs (response (c, 0.25)), 1.0 / std::sqrt (2.0), 1.0e-12);

    for (double f = 0.0; f <= 0.24; f += 0.0005)
        EXPECT_NEAR (std::abs (response (c, f)), 1.0, 1.0e-6) << "at " << f;

    // The squared magnitudes at f and 0.5 - f add up to 1, so the two bounds belong together:
    // 0.00109 here costs the pass band only about 6e-7.
    for (double f = 0.26; f <= 0.5; f += 0.0005)
        EXPECT_LE (std::abs (response (c, f)), 0.00109) << "at " << f;
}

TEST (HalfBandFilter, BlockModeSettlesToUnityForConstantInput)
{
    auto filter = makeBlockFilter (64);
    const std::vector<double> ones (64, 1.0);
    const double* output = nullptr;

    // Only the last block is checked; the 19 before it let the start-up transient die away.
    for (int block = 0; block < 20; ++block)
        output = filter.decimateBlock (ones.data(), 64);

    ASSERT_EQ (filter.getOutputCount(), 32);

    for (int j = 0; j < 32; ++j)
        EXPECT_NEAR (output[j], 1.0, 1.0e-12);
}

TEST (HalfBandFilter, DecimatorRejectsUpperHalfBand)
{
    constexpr int length = 256;
    auto filter = makeBlockFilter (length);

    for (const double cyclesPerSample : { 0.26, 0.3, 0.4, 0.49 })
    {
        std::vector<double> block (length);
        double peak = 0.0;

        for (int b = 0; b < 40; ++b)
        {
            // The phase runs on across blocks; restarting it would add jumps with energy in the
            // pass band.
            for (int n = 0; n < length; ++n)
                block[(std::size_t) n] = std::sin (2.0 * pi * cyclesPerSample * (b * length + n));

            const auto* output = filter.decimateBlock (block.data(), length);

            // The first 20 blocks are skipped as settling time. What remains is the alias: 0.26 at
            // the input appears as 0.48 cycles per output sample.
            for (int j = 0; b >= 20 && j < filter.getOutputCount(); ++j)
                peak = std::max (peak, std::abs (output[j]));
        }

        EXPECT_LE (peak, 0.00109) << "at " << cyclesPerSample;
    }
}

// Per-sample output n pairs s[2n + 1] (chain A) with s[2n] (chain B); block output j pairs s[2j]
// with s[2j - 1], s[-1] = 0 at first and the carried odd sample afterwards. So the per-sample
// filter fed with s delayed by one sample gives exactly the block filter's output for s.
TEST (HalfBandFilter, PerSampleModePairsOneSampleLaterThanBlockMode)
{
    for (const int length : { 2, 8, 62 })
    {
        const auto input = noise (40 * (std::size_t) length);
        auto block = makeBlockFilter (length);
        std::vector<double> blockOutput;

        for (std::size_t start = 0; start < input.size(); start += (std::size_t) length)
        {
            const auto* output = block.decimateBlock (input.data() + start, length);
            blockOutput.insert (blockOutput.end(), output, output + block.getOutputCount());
        }

        std::vector<double> delayed (input.size(), 0.0);
        // The leading zero plays the part of s[-1]: output 0 pairs s[0] with 0 and output 1 pairs
        // s[2] with s[1], as in block mode. The last sample is dropped to keep the length.
        std::copy (input.begin(), input.end() - 1, delayed.begin() + 1);
        auto perSample = makePerSampleFilter();
        std::vector<double> perSampleOutput;

        for (const auto x : delayed)
            if (const auto y = perSample.pushSample (x))
                perSampleOutput.push_back (*y);

        ASSERT_EQ (block.getOutputCount(), length / 2);
        ASSERT_EQ (blockOutput.size(), input.size() / 2);
        ASSERT_EQ (perSampleOutput.size(), input.size() / 2);

        for (std::size_t n = 0; n < blockOutput.size(); ++n)
            ASSERT_EQ (perSampleOutput[n], blockOutput[n]) << "block length " << length << ", output " << n;
    }
}

TEST (HalfBandFilter, ResettingUpKeepsTheRunningState)
{
    const auto input = noise (64);
    auto continuous = makeBlockFilter (32);
    auto redesigned = makeBlockFilter (32);

    continuous.decimateBlock (input.data(), 32);
    redesigned.decimateBlock (input.data(), 32);
    // Setting up again with the same values must not clear the state left by the first block, or
    // the next outputs would start from silence and differ from the uninterrupted filter's.
    redesigned.setUpBlockMode (32, transition);

    const auto* expected = continuous.decimateBlock (input.data() + 32, 32);
    const auto* actual = redesigned.decimateBlock (input.data() + 32, 32);

    for (int j = 0; j < 16; ++j)
        EXPECT_EQ (actual[j], expected[j]);
}
