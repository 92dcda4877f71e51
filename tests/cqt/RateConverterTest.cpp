#include "cqt/RateConverter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

// Every allocation of this test program passes through here, so that a test can count those of
// the calls it watches on its own thread.
namespace
{
thread_local bool countingAllocations = false;
thread_local long allocationCount = 0;
} // namespace

void* operator new (std::size_t size)
{
    if (countingAllocations)
        ++allocationCount;

    if (auto* memory = std::malloc (size == 0 ? 1 : size))
        return memory;

    throw std::bad_alloc();
}

void operator delete (void* memory) noexcept
{
    std::free (memory);
}

void operator delete (void* memory, std::size_t) noexcept
{
    std::free (memory);
}

namespace
{
constexpr double pi = 3.141592653589793238462643383279502884;
constexpr int maxBlock = 512;

/** Host blocks of uneven lengths, up to the announced maximum. */
constexpr int blockPattern[] = { 512, 1, 37, 300, 511, 64, 2 };

/** Converts `input` in the blocks of blockPattern; fails the test if a call returns more than
    the converter announced. */
std::vector<double> convert (Cqt::RateConverter& converter, const std::vector<double>& input)
{
    std::vector<double> output;
    std::size_t start = 0;

    for (std::size_t call = 0; start < input.size(); ++call)
    {
        const auto count = std::min<std::size_t> ((std::size_t) blockPattern[call % std::size (blockPattern)], input.size() - start);
        const auto converted = converter.process (input.data() + start, (int) count);
        EXPECT_LE (converted.count, converter.getMaxOutputCount());
        output.insert (output.end(), converted.samples, converted.samples + converted.count);
        start += count;
    }

    return output;
}

std::vector<double> sine (double frequency, double rate, std::size_t count)
{
    std::vector<double> samples (count);

    for (std::size_t i = 0; i < count; ++i)
        samples[i] = std::sin (2.0 * pi * frequency * (double) i / rate);

    return samples;
}

struct RatePair
{
    double input, output;
};

// Device rates below the engine's, one above, and the extremes of the ratios the nearest rate
// gives (the widest gap, just under 1.36, either way); then rates whose ratio to the engine's is
// no ratio of small numbers, converted through the cubic pieces.
constexpr RatePair ratePairs[] = {
    { 8000, 44100 }, { 16000, 44100 }, { 22050, 44100 }, { 32000, 44100 }, { 50000, 48000 },
    { 64000, 48000 }, { 66000, 88200 }, { 100000, 96000 },
    { 8000.5, 44100 }, { 32001, 44100 }, { 50000.25, 48000 }, { 64999, 48000 },
};
} // namespace

// A tone anywhere in the passband (to 90 % of the lower rate's Nyquist frequency) comes out as
// the same tone at the new rate, in time with the input, to better than -110 dB: so no image or
// alias of it, nor any error of the interpolated kernel, shows above the display's floor.
TEST (RateConverter, ToneInThePassbandComesOutAsThatToneAtTheNewRate)
{
    for (const auto& rates : ratePairs)
    {
        const auto nyquist = 0.5 * std::min (rates.input, rates.output);

        for (const auto share : { 0.01, 0.3, 0.62, 0.9 })
        {
            const auto frequency = share * nyquist;
            Cqt::RateConverter converter;
            converter.prepare (rates.input, rates.output, maxBlock);
            const auto output = convert (converter, sine (frequency, rates.input, 40000));

            // The converter starts from silence: the outputs whose kernel reaches before the
            // first input are left out.
            const auto settled = (std::size_t) std::ceil (2.0 * converter.getLatencySamples() * rates.output / rates.input);
            ASSERT_GT (output.size(), settled + 1000);
            const auto expected = sine (frequency, rates.output, output.size());
            auto worst = 0.0;

            for (auto j = settled; j < output.size(); ++j)
                worst = std::max (worst, std::abs (output[j] - expected[j]));

            EXPECT_LT (20.0 * std::log10 (worst), -110.0) << rates.input << " Hz to " << rates.output << " Hz, tone at " << frequency << " Hz";
        }
    }
}

// Between the two Nyquist frequencies, where a tone would alias when the rate falls, nothing
// gets through: such a tone is 120 dB down.
TEST (RateConverter, ToneAboveTheLowerNyquistFrequencyIsRemoved)
{
    for (const auto& rates : ratePairs)
    {
        if (rates.output > rates.input)
            continue;

        for (const auto share : { 0.0, 0.3, 0.9 })
        {
            const auto frequency = 0.5 * (rates.output + share * (rates.input - rates.output));
            Cqt::RateConverter converter;
            converter.prepare (rates.input, rates.output, maxBlock);
            const auto output = convert (converter, sine (frequency, rates.input, 40000));
            const auto settled = (std::size_t) converter.getLatencySamples() * 2;
            ASSERT_GT (output.size(), settled + 1000);
            const auto worst = std::abs (*std::max_element (output.begin() + (long) settled, output.end(), [] (double a, double b)
                                                            { return std::abs (a) < std::abs (b); }));

            EXPECT_LT (20.0 * std::log10 (worst), -120.0) << rates.input << " Hz to " << rates.output << " Hz, tone at " << frequency << " Hz";
        }
    }
}

// Output j stands at input time j x (input rate / output rate) and leaves once the input has
// passed it by the stated latency: the count after every call pins both.
TEST (RateConverter, EachOutputLeavesOnceTheInputPassedItByTheLatency)
{
    for (const auto& rates : ratePairs)
    {
        Cqt::RateConverter converter;
        converter.prepare (rates.input, rates.output, maxBlock);
        const auto latency = converter.getLatencySamples();
        // Half the kernel, in seconds: its half-length in samples of the lower rate.
        EXPECT_NEAR (latency / rates.input, Cqt::RateConverter::halfLength / std::min (rates.input, rates.output), 1.0 / rates.input);

        const std::vector<double> block (maxBlock, 0.25);
        long inputs = 0, outputs = 0;

        for (int call = 0; call < 400; ++call)
        {
            const auto count = blockPattern[(std::size_t) call % std::size (blockPattern)];
            outputs += converter.process (block.data(), count).count;
            inputs += count;

            // Outputs j with floor (j x step) + latency <= inputs - 1.
            const auto step = rates.input / rates.output;
            long expected = 0;

            while (std::floor ((double) expected * step) + latency <= (double) (inputs - 1))
                ++expected;

            // The converter steps by the ratio in floating point: where an output falls exactly
            // on an input it may leave a call earlier or later than the exact count says.
            ASSERT_NEAR (outputs, expected, 1) << rates.input << " Hz to " << rates.output << " Hz after " << inputs << " inputs";
        }
    }
}

// However the host cuts the stream into blocks, the converted stream is the same, bit for bit.
TEST (RateConverter, OutputDoesNotDependOnTheBlockLengths)
{
    for (const auto& rates : ratePairs)
    {
        const auto input = sine (1000.0, rates.input, 20000);
        Cqt::RateConverter uneven, whole;
        uneven.prepare (rates.input, rates.output, maxBlock);
        whole.prepare (rates.input, rates.output, maxBlock);
        const auto expected = convert (uneven, input);

        std::vector<double> output;

        for (std::size_t start = 0; start < input.size(); start += maxBlock)
        {
            const auto converted = whole.process (input.data() + start, (int) std::min<std::size_t> (maxBlock, input.size() - start));
            output.insert (output.end(), converted.samples, converted.samples + converted.count);
        }

        EXPECT_EQ (output, expected) << rates.input << " Hz to " << rates.output << " Hz";
    }
}

// A second prepare starts again from silence, whatever came before.
TEST (RateConverter, PrepareStartsAgainFromSilence)
{
    Cqt::RateConverter fresh, reused;
    fresh.prepare (32000, 44100, maxBlock);
    reused.prepare (50000, 48000, 2 * maxBlock);
    convert (reused, sine (3000.0, 50000, 5000));
    reused.prepare (32000, 44100, maxBlock);

    const auto input = sine (440.0, 32000, 10000);
    EXPECT_EQ (convert (reused, input), convert (fresh, input));
}

// Equal rates, and rates that are no rates, hand the input back as it came, at no cost.
TEST (RateConverter, EqualOrUnusableRatesPassTheInputThrough)
{
    const RatePair cases[] = {
        { 44100, 44100 }, { 32000, 32000 }, { 0, 44100 }, { -8000, 44100 },
        { std::numeric_limits<double>::quiet_NaN(), 44100 }, { std::numeric_limits<double>::infinity(), 48000 },
    };
    const std::vector<double> input (300, 0.5);

    for (const auto& rates : cases)
    {
        Cqt::RateConverter converter;
        converter.prepare (rates.input, rates.output, maxBlock);
        EXPECT_TRUE (converter.isPassThrough()) << rates.input;
        EXPECT_EQ (converter.getLatencySamples(), 0);
        EXPECT_EQ (converter.getMaxOutputCount(), maxBlock);

        const auto converted = converter.process (input.data(), (int) input.size());
        EXPECT_EQ (converted.samples, input.data());
        EXPECT_EQ (converted.count, (int) input.size());
    }
}

// The audio thread's part allocates nothing, at any ratio and for any block length up to the
// announced maximum.
TEST (RateConverter, ConvertsWithoutAllocating)
{
    const std::vector<double> input (maxBlock, 0.5);

    for (const auto& rates : ratePairs)
    {
        Cqt::RateConverter converter;
        converter.prepare (rates.input, rates.output, maxBlock);
        allocationCount = 0;
        countingAllocations = true;

        for (int call = 0; call < 200; ++call)
            converter.process (input.data(), blockPattern[(std::size_t) call % std::size (blockPattern)]);

        countingAllocations = false;
        EXPECT_EQ (allocationCount, 0) << rates.input << " Hz to " << rates.output << " Hz";
    }
}
