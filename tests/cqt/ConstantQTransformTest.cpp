/*
 * Feeds sines, silence and damaged input through a prepared engine and checks the complex result
 * of each bin. A test prepares a fixture, feeds it enough samples to fill the frames it examines,
 * then transforms one octave at a time. Fixtures are created afresh for each case, since earlier
 * audio stays in an engine's history. Several tests compare two runs for exact equality, which
 * holds only if both analyse identical samples.
 */
#include "EngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using CqtTest::EngineFixture;

namespace
{
// The magnitude expected of a unit sine at the centre of its bin, in whichever octave it is read.
constexpr double peakMagnitude = 4.234247;
constexpr double sixDigits = 0.5e-6;
} // namespace

TEST (ConstantQTransform, UnitSineAtABinCentreReadsTheSameMagnitudeAtAnyPhase)
{
    for (const int bin : { 0, 24, 36, 47 })
    {
        for (const double phase : { 0.0, 0.7, 2.1, 4.5 })
        {
            EngineFixture fixture;
            fixture.prepare (44100, 512);
            // 2048 samples are four frames of 512, so the frame in octave 0 contains nothing but
            // the sine.
            fixture.feedSine (fixture.frequency (0, bin), phase, 2048);
            EXPECT_NEAR (std::abs (fixture.transform (0)[(std::size_t) bin]), peakMagnitude, sixDigits) << "bin " << bin << ", phase " << phase;
        }
    }
}

// The overlaps differ because the bins lie closer together, counted in FFT indices, at the low end
// of the octave: bin 0 leaks 1.845 into its neighbour, bin 47 only 0.062.
TEST (ConstantQTransform, NeighbouringBinsReadTheKernelsOverlap)
{
    const struct Case { int bin, neighbour; double magnitude; } cases[] = {
        { 24, 23, 0.755 }, { 24, 25, 0.712 }, { 0, 1, 1.845 }, { 47, 46, 0.062 },
    };

    for (const auto& c : cases)
    {
        EngineFixture fixture;
        fixture.prepare (44100, 512);
        fixture.feedSine (fixture.frequency (0, c.bin), 0.3, 2048);
        EXPECT_NEAR (std::abs (fixture.transform (0)[(std::size_t) c.neighbour]), c.magnitude, 0.0005) << "bin " << c.bin << ", neighbour " << c.neighbour;
    }
}

// The same sine reaches every octave through one or more half-band stages (pass-band gain 1),
// whatever mix of block and per-sample stages, pre-decimation and block sizes carries it. 441 at
// 96 kHz and 882 at 192 kHz are not multiples of 2^preDecimationStages.
TEST (ConstantQTransform, LowerOctavesReadTheSameMagnitudeOnceTheDecimatorsSettle)
{
    const struct Case { double rate; int maxBlock, octave, bin; } cases[] = {
        { 44100, 512, 1, 0 }, { 44100, 512, 3, 24 }, { 48000, 480, 6, 10 }, { 96000, 512, 0, 0 },
        { 96000, 441, 0, 0 }, { 96000, 441, 2, 30 }, { 192000, 882, 1, 5 }, { 88200, 100, 0, 47 },
    };

    for (const auto& c : cases)
    {
        EngineFixture fixture;
        fixture.prepare (c.rate, c.maxBlock);
        const auto hostSamplesPerBaseSample = c.rate >= 176400 ? 4 : c.rate >= 88200 ? 2 : 1;
        // Multiplication binds tighter than the shift: at 96 kHz, octave 2 needs (512 x 2) << 2 =
        // 4096 host samples per frame. Three such frames are fed, so that the decimators' start
        // has left the one analysed.
        const auto hostSamplesPerFrame = 512L * hostSamplesPerBaseSample << c.octave;
        fixture.feedSine (fixture.frequency (c.octave, c.bin), 1.0, 3 * hostSamplesPerFrame);
        EXPECT_NEAR (std::abs (fixture.transform (c.octave)[(std::size_t) c.bin]), peakMagnitude, 5.0e-6)
            << "rate " << c.rate << ", maximum " << c.maxBlock << ", octave " << c.octave << ", bin " << c.bin;
    }
}

TEST (ConstantQTransform, SilenceAndDcGiveNoResponse)
{
    EngineFixture silent, constant;
    silent.prepare (44100, 512);
    constant.prepare (44100, 512);
    const std::vector<double> zeros (512, 0.0), ones (512, 1.0);

    for (int block = 0; block < 4; ++block)
    {
        silent.engine->inputBlock (zeros.data(), 512);
        constant.engine->inputBlock (ones.data(), 512);
    }

    for (int k = 0; k < 10; ++k)
        for (const auto& value : silent.transform (k))
            EXPECT_EQ (value, std::complex<double> (0.0, 0.0)) << "octave " << k;

    // A constant falls on FFT index 0, which the kernels' lists leave out. After four blocks, the
    // frame of octave 0 contains only ones.
    for (const auto& value : constant.transform (0))
        EXPECT_LT (std::abs (value), 1.0e-8);
}

TEST (ConstantQTransform, DelayedJobAnalysesTheFrameOfThatManySamplesEarlier)
{
    // At 44.1 kHz with blocks of 512, octave k advances by 512 / 2^k samples per block.
    const struct Case { int octave, blocks; double frequency; } cases[] = {
        { 0, 1, 9000.0 }, { 3, 1, 1234.5 }, { 3, 2, 1234.5 }, { 5, 1, 300.0 }, { 9, 3, 20.0 },
    };

    for (const auto& c : cases)
    {
        EngineFixture fixture;
        fixture.prepare (44100, 512);
        // In the octave's own samples: two blocks at octave 3 are 2 x 64 = 128, three blocks at
        // octave 9 are 3 x 1 = 3.
        const auto delay = c.blocks * (512 >> c.octave);
        // 600 blocks, because octave 9 gains one sample per block and needs 512 for a full frame.
        fixture.feedSine (c.frequency, 0.0, 512 * 600);
        const auto earlier = fixture.transform (c.octave);
        fixture.feedSine (c.frequency, 0.0, 512 * c.blocks);

        EXPECT_EQ (fixture.transform (c.octave, delay), earlier) << "octave " << c.octave << ", delay " << delay;
        // Without the delay the result must differ, or the equality above would also pass for an
        // engine that ignored it.
        EXPECT_NE (fixture.transform (c.octave, 0), earlier) << "octave " << c.octave << ", delay " << delay;
    }
}

TEST (ConstantQTransform, TuningReachesTheResultsOnlyAtTheNextInputBlock)
{
    EngineFixture retuned, reference;
    retuned.prepare (44100, 512);
    reference.engine->setConcertPitch (432.0);
    reference.prepare (44100, 512);

    // Taken before the retuning, so both engines receive the same sine, centred for 440 Hz.
    const auto frequency = retuned.frequency (0, 0);
    retuned.feedSine (frequency, 0.0, 2048);
    reference.feedSine (frequency, 0.0, 2048);
    const auto before = retuned.transform (0);

    retuned.engine->setConcertPitch (432.0);
    EXPECT_NEAR (retuned.frequency (0, 0), frequency * 432.0 / 440.0, 1.0e-9);
    // The frequency table has already changed, yet the transform still uses the old kernels.
    EXPECT_EQ (retuned.transform (0), before);

    // An empty block is enough to apply the tuning, and it leaves the audio history as it was.
    retuned.engine->inputBlock (nullptr, 0);
    const auto after = retuned.transform (0);
    const auto expected = reference.transform (0);

    for (std::size_t b = 0; b < 48; ++b)
        EXPECT_NEAR (std::abs (after[b] - expected[b]), 0.0, 1.0e-12) << "bin " << b;

    // The sine now lies about 1.27 bins above bin 0, so its reading must have moved clearly away
    // from the peak.
    EXPECT_GT (std::abs (std::abs (after[0]) - peakMagnitude), 0.5);
}

TEST (ConstantQTransform, BlocksAboveTheMaximumAreAnalysedInFull)
{
    EngineFixture chunked, regular;
    chunked.prepare (48000, 256);
    regular.prepare (48000, 256);
    // 3000 is not a multiple of 256, so the two runs split the same signal at different places and
    // must still agree exactly.
    chunked.feedSine (700.0, 0.0, 30000, 1.0, 3000);
    regular.feedSine (700.0, 0.0, 30000, 1.0, 256);

    for (int k = 0; k < 10; ++k)
        EXPECT_EQ (chunked.transform (k), regular.transform (k)) << "octave " << k;
}

TEST (ConstantQTransform, NonFiniteInputLeavesEveryResultFinite)
{
    EngineFixture fixture;
    fixture.prepare (96000, 512);
    std::vector<double> block (512, std::numeric_limits<double>::quiet_NaN());
    block[7] = std::numeric_limits<double>::infinity();
    fixture.feedSine (440.0, 0.0, 4096);
    fixture.engine->inputBlock (block.data(), 512);
    fixture.feedSine (440.0, 0.0, 96000);

    // At 96 kHz a frame of octave 9 spans 512 x 2 x 512 = 524288 host samples, so the bad block
    // still lies within it after 96000 more. The results are finite only if the bad values were
    // kept out of the history, not merely pushed through it.
    for (int k = 0; k < 10; ++k)
        for (const auto& value : fixture.transform (k))
            EXPECT_TRUE (std::isfinite (value.real()) && std::isfinite (value.imag())) << "octave " << k;

    // Octave 5 needs 32768 host samples per frame, so the sine alone fills it again and the
    // reading returns to normal.
    EXPECT_NEAR (std::abs (fixture.transform (5)[36]), peakMagnitude, 1.0e-3);
}
