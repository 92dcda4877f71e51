#include "RateConverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace Cqt
{

namespace
{
    constexpr double pi = 3.14159265358979323846;

    /** Two doubles in one vector register, where the target has one. */
    using Pair = double __attribute__ ((vector_size (16)));

    Pair loadPair (const double* source) noexcept
    {
        Pair pair;
        std::memcpy (&pair, source, sizeof (pair));
        return pair;
    }

    /** The sum of a[i] x b[i] over `count` elements, in four pairs of lanes that do not wait for
        one another. */
    double dotProduct (const double* a, const double* b, int count) noexcept
    {
        Pair sums[4] = {};
        auto i = 0;

        for (; i + 8 <= count; i += 8)
            for (int lane = 0; lane < 4; ++lane)
                sums[lane] += loadPair (a + i + 2 * lane) * loadPair (b + i + 2 * lane);

        const auto pairs = (sums[0] + sums[1]) + (sums[2] + sums[3]);
        auto sum = pairs[0] + pairs[1];

        for (; i < count; ++i)
            sum += a[i] * b[i];

        return sum;
    }

    /** The low-pass's cutoff, in cycles per sample of the lower rate: the middle of a transition
        band from 90 % to 100 % of that rate's Nyquist frequency. */
    constexpr double cutoff = 0.475;

    /** The modified Bessel function of the first kind, order 0, from its power series. */
    double besselI0 (double x)
    {
        const auto quarterSquare = x * x / 4.0;
        auto term = 1.0;
        auto sum = 1.0;

        for (int k = 1; term > sum * 1.0e-17; ++k)
        {
            term *= quarterSquare / ((double) k * (double) k);
            sum += term;
        }

        return sum;
    }

    /** The Kaiser window's shape for a stopband attenuation in dB. */
    double kaiserBeta (double attenuation)
    {
        return 0.1102 * (attenuation - 8.7);
    }

    /** The windowed sinc: a low-pass of `cutoffFrequency` cycles per sample and unit gain, read at
        `offset` samples from its centre, zero from `halfWidth` on. */
    struct WindowedSinc
    {
        double cutoffFrequency;
        double halfWidth;
        double beta;

        double operator() (double offset) const
        {
            return std::abs (offset) < halfWidth ? inside (offset) : 0.0;
        }

        /** The slope inside the window; at its edges that of the curve the window cuts off, so
            the tiny step to zero there stays a step. */
        double slope (double offset) const
        {
            constexpr double step = 1.0e-6;
            return (inside (offset + step) - inside (offset - step)) / (2.0 * step);
        }

        /** The window's curve, continued flat at its last value beyond the edges. */
        double inside (double offset) const
        {
            const auto relative = std::min (1.0, std::abs (offset) / halfWidth);
            const auto window = besselI0 (beta * std::sqrt (1.0 - relative * relative)) / besselI0 (beta);
            const auto phase = 2.0 * pi * cutoffFrequency * offset;
            const auto sinc = std::abs (phase) < 1.0e-12 ? 2.0 * cutoffFrequency : std::sin (phase) / (pi * offset);
            return sinc * window;
        }
    };
} // namespace

void RateConverter::prepare (double inputRate, double outputRate, int maxInput)
{
    maxInputCount = std::max (maxInput, 0);
    const auto usable = std::isfinite (inputRate) && std::isfinite (outputRate) && inputRate > 0.0 && outputRate > 0.0;
    passThrough = ! usable || inputRate == outputRate;

    if (passThrough)
    {
        halfTaps = tapCount = 0;
        maxOutputCount = maxInputCount;
        pieces = {};
        rows = {};
        history = {};
        outputBuffer = {};
        return;
    }

    const auto step = inputRate / outputRate;
    wholeStep = (std::size_t) step;
    fractionStep = step - (double) wholeStep;
    chooseExactPhases (inputRate, outputRate);

    // Downsampling widens the kernel in input samples by the ratio, keeping its length in
    // samples of the lower rate.
    const auto lowerRateScale = std::min (1.0, outputRate / inputRate);
    designKernel (lowerRateScale);

    // A call of n inputs completes at most ceil (n / step) outputs; one more covers rounding.
    maxOutputCount = maxInputCount == 0 ? 0 : (int) std::ceil (maxInputCount / step) + 1;
    outputBuffer.assign ((std::size_t) maxOutputCount, 0.0);

    // The first output is centred on the first input sample, with silence before it.
    history.assign ((std::size_t) (tapCount + maxInputCount), 0.0);
    filled = (std::size_t) halfTaps - 1;
    position = 0;
    fraction = 0.0;
    exactPhase = 0;
}

void RateConverter::chooseExactPhases (double inputRate, double outputRate)
{
    // Whole rates in a ratio of small numbers (every pair of common rates: 44100 / 32000 is
    // 441 / 320) visit only a few phases, each of which gets its own row of the kernel.
    exactPhaseCount = 0;
    const auto whole = [] (double rate) { return rate == std::floor (rate) && rate < 2147483648.0; };

    if (! whole (inputRate) || ! whole (outputRate))
        return;

    const auto input = (long long) inputRate, output = (long long) outputRate;
    const auto divisor = std::gcd (input, output);

    if (output / divisor <= maximumExactPhaseCount)
    {
        exactPhaseCount = (int) (output / divisor);
        wholeStep = (std::size_t) (input / output);
        exactPhaseStep = (int) ((input / divisor) % exactPhaseCount);
    }
}

void RateConverter::designKernel (double lowerRateScale)
{
    const WindowedSinc kernel { cutoff * lowerRateScale, halfLength / lowerRateScale, kaiserBeta (stopbandAttenuation) };
    halfTaps = (int) std::ceil (kernel.halfWidth);
    tapCount = 2 * halfTaps;

    if (exactPhaseCount > 0)
    {
        pieces = {};
        rows.assign ((std::size_t) (exactPhaseCount * tapCount), 0.0);

        for (int p = 0; p < exactPhaseCount; ++p)
            for (int i = 0; i < tapCount; ++i)
                rows[(std::size_t) (p * tapCount + i)] = kernel ((double) p / exactPhaseCount + (halfTaps - 1 - i));

        return;
    }

    rows = {};

    // Cubic Hermite pieces between neighbouring phases, matching the kernel and its slope at
    // both ends, so the table costs a fraction of what a linear one as exact would.
    pieces.assign ((std::size_t) (phaseCount * tapCount * 4), 0.0);
    const auto phaseWidth = 1.0 / phaseCount;

    for (int p = 0; p < phaseCount; ++p)
    {
        for (int i = 0; i < tapCount; ++i)
        {
            // Tap i lies this far before the output's position when its fraction is p / phaseCount.
            const auto start = p * phaseWidth + (halfTaps - 1 - i);
            const auto end = start + phaseWidth;
            const auto h0 = kernel (start);
            const auto h1 = kernel (end);
            const auto d0 = kernel.slope (start) * phaseWidth;
            const auto d1 = kernel.slope (end) * phaseWidth;

            auto* piece = &pieces[(std::size_t) ((p * tapCount + i) * 4)];
            piece[0] = h0;
            piece[1] = d0;
            piece[2] = 3.0 * (h1 - h0) - 2.0 * d0 - d1;
            piece[3] = 2.0 * (h0 - h1) + d0 + d1;
        }
    }
}

RateConverter::Output RateConverter::process (const double* input, int count) noexcept
{
    if (passThrough)
        return { input, count };

    std::memcpy (history.data() + filled, input, sizeof (double) * (std::size_t) count);
    filled += (std::size_t) count;
    auto produced = 0;

    if (exactPhaseCount > 0)
    {
        while (position + (std::size_t) tapCount <= filled)
        {
            outputBuffer[(std::size_t) produced++] = dotProduct (history.data() + position, rows.data() + exactPhase * tapCount, tapCount);
            position += wholeStep;
            exactPhase += exactPhaseStep;

            if (exactPhase >= exactPhaseCount)
            {
                exactPhase -= exactPhaseCount;
                ++position;
            }
        }
    }
    else
    {
        while (position + (std::size_t) tapCount <= filled)
        {
            outputBuffer[(std::size_t) produced++] = interpolate (history.data() + position, fraction);
            position += wholeStep;
            fraction += fractionStep;

            if (fraction >= 1.0)
            {
                fraction -= 1.0;
                ++position;
            }
        }
    }

    // Keep only what later outputs still need at the front.
    const auto consumed = std::min (position, filled);
    std::memmove (history.data(), history.data() + consumed, sizeof (double) * (filled - consumed));
    filled -= consumed;
    position -= consumed;

    return { outputBuffer.data(), produced };
}

double RateConverter::interpolate (const double* taps, double positionFraction) const noexcept
{
    const auto scaled = positionFraction * phaseCount;
    const auto phase = std::min ((int) scaled, phaseCount - 1);
    const auto within = scaled - phase;
    const auto* piece = pieces.data() + (std::size_t) (phase * tapCount * 4);

    // The four sums, one per power of the fraction, as two pairs of lanes, kept four times
    // over for alternate taps so that the additions do not wait for one another.
    Pair low[4] = {}, high[4] = {};
    auto i = 0;

    for (; i + 4 <= tapCount; i += 4, piece += 16)
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            const Pair tap = { taps[i + lane], taps[i + lane] };
            low[lane] += tap * loadPair (piece + 4 * lane);
            high[lane] += tap * loadPair (piece + 4 * lane + 2);
        }
    }

    for (; i < tapCount; ++i, piece += 4)
    {
        const Pair tap = { taps[i], taps[i] };
        low[0] += tap * loadPair (piece);
        high[0] += tap * loadPair (piece + 2);
    }

    const auto lowSum = (low[0] + low[1]) + (low[2] + low[3]);
    const auto highSum = (high[0] + high[1]) + (high[2] + high[3]);
    const double total[4] = { lowSum[0], lowSum[1], highSum[0], highSum[1] };

    return total[0] + within * (total[1] + within * (total[2] + within * total[3]));
}

} // namespace Cqt
