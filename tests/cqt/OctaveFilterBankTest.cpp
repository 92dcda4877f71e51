#include "cqt/OctaveFilterBank.h"

#include "UniformNoise.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr double pi = 3.141592653589793238462643383279502884;
using Counts = std::array<long, Cqt::OctaveFilterBank::octaveCount>;

/** Counts the samples written into each octave ring, call by call (each call writes less than a
    ring's capacity). */
class RingCounter
{
public:
    explicit RingCounter (const Cqt::OctaveFilterBank& bankToWatch) : bank (bankToWatch) {}

    void process (Cqt::OctaveFilterBank& processed, const double* samples, int numSamples)
    {
        processed.process (samples, numSamples);

        for (int k = 0; k < Cqt::OctaveFilterBank::octaveCount; ++k)
        {
            const auto& ring = bank.getOctaveRing (k);
            const auto position = ring.getWritePosition();
            counts[(std::size_t) k] += (long) ((position - positions[(std::size_t) k]) & (ring.getCapacity() - 1));
            positions[(std::size_t) k] = position;
        }
    }

    Counts counts {};

private:
    const Cqt::OctaveFilterBank& bank;
    std::array<std::uint64_t, Cqt::OctaveFilterBank::octaveCount> positions {};
};

using Streams = std::array<std::vector<double>, Cqt::OctaveFilterBank::octaveCount>;

/** Appends what each call writes into each octave ring (less than a ring's capacity per call). */
class StreamRecorder
{
public:
    void process (Cqt::OctaveFilterBank& bank, const double* samples, int numSamples)
    {
        bank.process (samples, numSamples);

        for (int k = 0; k < Cqt::OctaveFilterBank::octaveCount; ++k)
        {
            const auto& ring = bank.getOctaveRing (k);
            const auto position = ring.getWritePosition();
            const auto count = (int) ((position - positions[(std::size_t) k]) & (ring.getCapacity() - 1));
            auto& stream = streams[(std::size_t) k];
            stream.resize (stream.size() + (std::size_t) count);
            ring.readFrame (stream.data() + stream.size() - count, count - 1, count);
            positions[(std::size_t) k] = position;
        }
    }

    Streams streams;

private:
    std::array<std::uint64_t, Cqt::OctaveFilterBank::octaveCount> positions {};
};

/** The octave streams of input taken in blocks of exactly `blockLength` samples, built from the
    half-band filters alone: going down the cascade, each stage takes whole blocks while its input
    length stays even (an octave stage also only while it is above 1), and single samples once a
    stage has not; a pre-decimation stage on single samples leaves every octave stage on single
    samples too. */
class WholeBlockCascade
{
public:
    WholeBlockCascade (int preDecimationStages, int blockLength)
        : stages ((std::size_t) (preDecimationStages + Cqt::OctaveFilterBank::stageCount))
        , blockMode (stages.size(), false)
        , preStages (preDecimationStages)
        , length (blockLength)
    {
        auto n = blockLength;
        auto wholeBlocks = true;

        for (std::size_t s = 0; s < stages.size(); ++s)
        {
            const auto isOctaveStage = (int) s >= preStages;
            wholeBlocks = wholeBlocks && n % 2 == 0 && (! isOctaveStage || n > 1);
            blockMode[s] = wholeBlocks;

            if (wholeBlocks)
                stages[s].setUpBlockMode (n, Cqt::OctaveFilterBank::transitionBandwidth);
            else
                stages[s].setUpPerSampleMode (Cqt::OctaveFilterBank::transitionBandwidth);

            n /= 2;
        }
    }

    void process (const double* block)
    {
        std::vector<double> x (block, block + length);

        for (std::size_t s = 0; s < stages.size(); ++s)
        {
            if ((int) s == preStages)
                append (0, x);

            x = blockMode[s] ? decimateBlock (stages[s], x) : decimateSamples (stages[s], x);

            if ((int) s >= preStages)
                append ((int) s - preStages + 1, x);
        }
    }

    Streams streams;

private:
    static std::vector<double> decimateBlock (Cqt::HalfBandFilter& filter, const std::vector<double>& x)
    {
        const auto* output = filter.decimateBlock (x.data(), (int) x.size());
        return { output, output + filter.getOutputCount() };
    }

    static std::vector<double> decimateSamples (Cqt::HalfBandFilter& filter, const std::vector<double>& x)
    {
        std::vector<double> output;

        for (const auto sample : x)
            if (const auto y = filter.pushSample (sample))
                output.push_back (*y);

        return output;
    }

    void append (int octave, const std::vector<double>& x)
    {
        auto& stream = streams[(std::size_t) octave];
        stream.insert (stream.end(), x.begin(), x.end());
    }

    std::vector<Cqt::HalfBandFilter> stages;
    std::vector<bool> blockMode;
    int preStages, length;
};

std::vector<double> noise (std::size_t count)
{
    return CqtTest::uniformNoise (count, 9);
}

/** Amplitude of a sine with a whole number of cycles in the newest 512 samples of a ring. */
double amplitudeInNewestFrame (const Cqt::RingBuffer& ring, int cycles)
{
    std::vector<double> frame (512);
    ring.readFrame (frame.data(), 511, 512);
    double re = 0.0, im = 0.0;

    for (int n = 0; n < 512; ++n)
    {
        re += frame[(std::size_t) n] * std::cos (2.0 * pi * cycles * n / 512.0);
        im += frame[(std::size_t) n] * std::sin (2.0 * pi * cycles * n / 512.0);
    }

    return 2.0 * std::hypot (re, im) / 512.0;
}
} // namespace

TEST (OctaveFilterBank, ChoosesTheBaseRateAndPreDecimationFromTheHostRate)
{
    const struct Case { double rate, base; int stages; } cases[] = {
        { 44100, 44100, 0 }, { 48000, 48000, 0 }, { 88200, 44100, 1 }, { 96000, 48000, 1 },
        { 176400, 44100, 2 }, { 192000, 48000, 2 }, { 32000, 44100, 0 }, { 50000, 44100, 0 },
        { 100000, 44100, 1 }
    };

    for (const auto& c : cases)
    {
        Cqt::OctaveFilterBank bank;
        bank.prepare (c.rate, 512);
        EXPECT_EQ (bank.getBaseSampleRate(), c.base) << "rate " << c.rate;
        EXPECT_EQ (bank.getPreDecimationStages(), c.stages) << "rate " << c.rate;
    }
}

// Within 0.01 % of 44100 x 2^n or 48000 x 2^n a rate is analysed as that one; farther away the
// integer rate decides as for any other rate.
TEST (OctaveFilterBank, TakesARateNearASupportedOneAsThatRate)
{
    const struct Case { double rate, base; int stages; } cases[] = {
        { 47999.99, 48000, 0 }, { 48004.7, 48000, 0 }, { 44095.6, 44100, 0 }, { 88199.99, 44100, 1 },
        { 96000.004, 48000, 1 }, { 95990.5, 48000, 1 }, { 176382.4, 44100, 2 }, { 192019.1, 48000, 2 },
        { 352799.99, 44100, 3 }, { 767999.5, 48000, 4 },
        // Farther than 0.01 %.
        { 47990, 44100, 0 }, { 88190, 44100, 0 }, { 95990, 44100, 1 }, { 44105, 44100, 0 },
        { 192020, 44100, 2 }, { 22050, 44100, 0 },
    };

    for (const auto& c : cases)
    {
        Cqt::OctaveFilterBank bank;
        bank.prepare (c.rate, 512);
        EXPECT_EQ (bank.getBaseSampleRate(), c.base) << "rate " << c.rate;
        EXPECT_EQ (bank.getPreDecimationStages(), c.stages) << "rate " << c.rate;
    }
}

// Rates analysed exactly are kept; any other is named its nearest supported rate by ratio, from
// which the analysis of a device or host at that rate is converted.
TEST (OctaveFilterBank, NamesTheNearestSupportedRateOfAnyRate)
{
    const struct Case { double rate, nearest; bool exact; } cases[] = {
        { 8000, 44100, false }, { 11025, 44100, false }, { 16000, 44100, false }, { 22050, 44100, false },
        { 32000, 44100, false }, { 37800, 44100, false }, { 44100, 44100, true }, { 47990, 48000, false },
        { 47999.99, 48000, true }, { 48000, 48000, true }, { 50000, 48000, false }, { 64000, 48000, false },
        { 66000, 88200, false }, { 88200, 88200, true }, { 100000, 96000, false }, { 176400, 176400, true },
        { 192000, 192000, true }, { 1.0e6, 768000, false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (Cqt::OctaveFilterBank::nearestSupportedRate (c.rate), c.nearest) << "rate " << c.rate;
        EXPECT_EQ (Cqt::OctaveFilterBank::analysesExactly (c.rate), c.exact) << "rate " << c.rate;
    }
}

TEST (OctaveFilterBank, EachOctaveReceivesItsShareOfTheSamples)
{
    const struct Case { double rate; int maxBlock, hostBlock, calls; Counts expected; } cases[] = {
        // Nine block stages; octave 9 gets one sample per block.
        { 44100, 512, 512, 1, { 512, 256, 128, 64, 32, 16, 8, 4, 2, 1 } },
        // Five block stages, then four per-sample stages fed 15 samples per block: on average
        // 7.5, 3.75, 1.875 and 0.9375 samples per block.
        { 48000, 480, 480, 16, { 7680, 3840, 1920, 960, 480, 240, 120, 60, 30, 15 } },
        // One pre-chain stage, eight block stages, one per-sample stage fed one sample per block.
        { 96000, 512, 512, 2, { 512, 256, 128, 64, 32, 16, 8, 4, 2, 1 } },
        { 96000, 512, 512, 1, { 256, 128, 64, 32, 16, 8, 4, 2, 1, 0 } },
        // Odd maximum: no block stage at all.
        { 44100, 441, 441, 2, { 882, 441, 220, 110, 55, 27, 13, 6, 3, 1 } },
        // 441 is not a multiple of 2^1: the pre-chain takes single samples.
        { 96000, 441, 441, 2, { 441, 220, 110, 55, 27, 13, 6, 3, 1, 0 } },
        // 882 halves once in block mode, then the second pre-chain stage takes single samples.
        { 192000, 882, 882, 2, { 441, 220, 110, 55, 27, 13, 6, 3, 1, 0 } },
        // Short host blocks are collected into full blocks: 6 x 100 completes one of 512.
        { 44100, 512, 100, 5, { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
        { 44100, 512, 100, 6, { 512, 256, 128, 64, 32, 16, 8, 4, 2, 1 } },
        { 44100, 512, 100, 10, { 512, 256, 128, 64, 32, 16, 8, 4, 2, 1 } },
        { 44100, 512, 100, 11, { 1024, 512, 256, 128, 64, 32, 16, 8, 4, 2 } },
        // Host blocks above the maximum are taken in chunks; every full block is processed.
        { 44100, 256, 700, 1, { 512, 256, 128, 64, 32, 16, 8, 4, 2, 1 } },
        { 44100, 256, 700, 3, { 2048, 1024, 512, 256, 128, 64, 32, 16, 8, 4 } },
    };

    for (const auto& c : cases)
    {
        Cqt::OctaveFilterBank bank;
        bank.prepare (c.rate, c.maxBlock);
        RingCounter counter (bank);
        const std::vector<double> block ((std::size_t) c.hostBlock, 0.25);

        for (int call = 0; call < c.calls; ++call)
            counter.process (bank, block.data(), c.hostBlock);

        EXPECT_EQ (counter.counts, c.expected) << "rate " << c.rate << ", maximum " << c.maxBlock
                                               << ", host blocks " << c.hostBlock << " x " << c.calls;
    }
}

// Whatever mix of block and per-sample stages a configuration uses, every octave stream carries
// a pass-band sine at unit amplitude (the half-band pass band is flat to within 1e-6).
TEST (OctaveFilterBank, OctaveStreamsPassASineAtUnitGain)
{
    const struct Case { double rate; int maxBlock; } cases[] = {
        { 44100, 512 }, { 48000, 480 }, { 96000, 512 }, { 96000, 441 }, { 192000, 882 }, { 88200, 100 }, { 44100, 1 }
    };
    constexpr int cycles = 20; // per 512 samples of the octave that is checked

    for (const auto& c : cases)
    {
        for (const int octave : { 0, 3, 6 })
        {
            Cqt::OctaveFilterBank bank;
            bank.prepare (c.rate, c.maxBlock);
            const auto frequency = bank.getBaseSampleRate() / std::pow (2.0, octave) * cycles / 512.0;
            const auto hostSamples = (long) (c.rate / bank.getBaseSampleRate() * 512 * std::pow (2.0, octave) * 4);
            std::vector<double> block ((std::size_t) c.maxBlock);

            for (long start = 0; start < hostSamples; start += c.maxBlock)
            {
                for (int n = 0; n < c.maxBlock; ++n)
                    block[(std::size_t) n] = std::sin (2.0 * pi * frequency * (double) (start + n) / c.rate);

                bank.process (block.data(), c.maxBlock);
            }

            EXPECT_NEAR (amplitudeInNewestFrame (bank.getOctaveRing (octave), cycles), 1.0, 1.0e-5)
                << "rate " << c.rate << ", maximum " << c.maxBlock << ", octave " << octave;
        }
    }
}

TEST (OctaveFilterBank, NonFiniteSamplesEnterAsSilence)
{
    constexpr int blockSize = 480;
    std::vector<double> poisoned (blockSize), silenced (blockSize);

    for (int n = 0; n < blockSize; ++n)
        poisoned[(std::size_t) n] = silenced[(std::size_t) n] = std::sin (0.1 * n);

    for (const int n : { 3, 100, 101, 479 })
        silenced[(std::size_t) n] = 0.0;

    poisoned[3] = std::numeric_limits<double>::quiet_NaN();
    poisoned[100] = std::numeric_limits<double>::infinity();
    poisoned[101] = -std::numeric_limits<double>::infinity();
    poisoned[479] = std::numeric_limits<double>::signaling_NaN();

    Cqt::OctaveFilterBank poisonedBank, silencedBank;

    for (auto* bank : { &poisonedBank, &silencedBank })
        bank->prepare (96000, blockSize);

    for (int call = 0; call < 40; ++call)
    {
        poisonedBank.process (call == 0 ? poisoned.data() : silenced.data(), blockSize);
        silencedBank.process (silenced.data(), blockSize);
    }

    for (int k = 0; k < Cqt::OctaveFilterBank::octaveCount; ++k)
    {
        std::vector<double> actual (512), expected (512);
        poisonedBank.getOctaveRing (k).readFrame (actual.data(), 511, 512);
        silencedBank.getOctaveRing (k).readFrame (expected.data(), 511, 512);
        EXPECT_EQ (actual, expected) << "octave " << k;
    }
}

TEST (OctaveFilterBank, WritesNothingBeforePrepare)
{
    Cqt::OctaveFilterBank bank;
    const std::vector<double> block (512, 1.0);
    bank.process (block.data(), 512);

    for (int k = 0; k < Cqt::OctaveFilterBank::octaveCount; ++k)
        EXPECT_EQ (bank.getOctaveRing (k).getWritePosition(), 0u) << "octave " << k;
}

// Maxima above one hop at the base rate are re-blocked to shorter blocks; the streams stay those
// of blocks of the maximum, whatever mix of block and per-sample stages the maximum implies, for
// host blocks of any length. 4800 = 2^6 x 75; 1000 = 2^3 x 125; 4410 at 192 kHz is not a multiple
// of 2^2, so the pre-decimation takes single samples.
TEST (OctaveFilterBank, StreamsAreThoseOfWholeBlocksOfTheMaximum)
{
    const struct Case { double rate; int maxBlock; } cases[] = {
        { 44100, 64 }, { 44100, 512 }, { 44100, 2048 }, { 48000, 8192 }, { 44100, 4800 }, { 48000, 8193 },
        { 48000, 1000 }, { 48000, 1023 }, { 96000, 8192 }, { 88200, 3000 }, { 192000, 6000 }, { 192000, 4410 },
        { 384000, 16384 }, { 384000, 12288 },
    };
    const int hostBlocks[] = { 64, 1, 127, 300, 64, 2 };

    for (const auto& c : cases)
    {
        Cqt::OctaveFilterBank bank;
        bank.prepare (c.rate, c.maxBlock);
        const auto blocks = std::max (3, 49152 / c.maxBlock);
        const auto input = noise ((std::size_t) ((blocks + 1) * c.maxBlock));

        WholeBlockCascade reference (bank.getPreDecimationStages(), c.maxBlock);

        for (int block = 0; block < blocks; ++block)
            reference.process (input.data() + block * c.maxBlock);

        // One maximum block more than the reference, so the bank has processed all of its input.
        StreamRecorder recorder;

        for (std::size_t start = 0, call = 0; start < input.size(); ++call)
        {
            const auto count = std::min ((std::size_t) hostBlocks[call % std::size (hostBlocks)], input.size() - start);
            recorder.process (bank, input.data() + start, (int) count);
            start += count;
        }

        for (std::size_t k = 0; k < (std::size_t) Cqt::OctaveFilterBank::octaveCount; ++k)
        {
            const auto& expected = reference.streams[k];
            const auto& actual = recorder.streams[k];
            ASSERT_GE (actual.size(), expected.size()) << "rate " << c.rate << ", maximum " << c.maxBlock << ", octave " << k;
            EXPECT_TRUE (std::equal (expected.begin(), expected.end(), actual.begin()))
                << "rate " << c.rate << ", maximum " << c.maxBlock << ", octave " << k;
        }

        EXPECT_GT (reference.streams[9].size(), 0u) << "rate " << c.rate << ", maximum " << c.maxBlock;
    }
}

// However large the announced maximum, the newest sample in octave 0's ring is at most one hop
// (512 base-rate samples) behind the newest input.
TEST (OctaveFilterBank, NewestRingSampleTrailsTheInputByAtMostOneHop)
{
    const struct Case { double rate; int maxBlock, hostBlock; } cases[] = {
        { 48000, 64, 64 }, { 48000, 512, 64 }, { 48000, 2048, 64 }, { 44100, 8192, 64 }, { 44100, 8193, 64 },
        { 48000, 4800, 37 }, { 96000, 8192, 64 }, { 192000, 6000, 64 }, { 192000, 4410, 100 },
        { 384000, 16384, 256 }, { 44100, 1 << 16, 64 },
    };

    for (const auto& c : cases)
    {
        Cqt::OctaveFilterBank bank;
        bank.prepare (c.rate, c.maxBlock);
        RingCounter counter (bank);
        const std::vector<double> block ((std::size_t) c.hostBlock, 0.25);
        const auto hostSamplesPerBaseSample = 1L << bank.getPreDecimationStages();
        long worstLag = 0;

        for (long fed = c.hostBlock; fed <= 40000; fed += c.hostBlock)
        {
            counter.process (bank, block.data(), c.hostBlock);
            worstLag = std::max (worstLag, fed / hostSamplesPerBaseSample - counter.counts[0]);
        }

        EXPECT_LE (worstLag, 512) << "rate " << c.rate << ", maximum " << c.maxBlock << ", host blocks " << c.hostBlock;
    }
}
