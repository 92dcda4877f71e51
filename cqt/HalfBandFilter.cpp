#include "HalfBandFilter.h"

#include <algorithm>
#include <cmath>

namespace Cqt
{

namespace
{
    constexpr double pi = 3.141592653589793238462643383279502884;

    /** Terms of the design's theta series stop once one is no longer above this (signed). */
    constexpr double seriesEnd = 1.0e-100;

    /** 2 q^(1/4) x sum over m >= 0 of q^(m (m + 1)) (-1)^m sin ((2m + 1) pi i / n). */
    double designNumerator (double q, int i, int n)
    {
        double sum = 0.0;

        for (int m = 0;; ++m)
        {
            const auto term = std::pow (q, m * (m + 1)) * (m % 2 == 0 ? 1.0 : -1.0) * std::sin ((2 * m + 1) * pi * i / n);
            sum += term;

            if (! (term > seriesEnd))
                break;
        }

        return sum * 2.0 * std::pow (q, 0.25);
    }

    /** 1 + 2 x sum over m >= 1 of q^(m^2) (-1)^m cos (2m pi i / n). */
    double designDenominator (double q, int i, int n)
    {
        double sum = 0.0;

        for (int m = 1;; ++m)
        {
            const auto term = std::pow (q, m * m) * (m % 2 == 0 ? 1.0 : -1.0) * std::cos (2 * m * pi * i / n);
            sum += term;

            if (! (term > seriesEnd))
                break;
        }

        return 1.0 + 2.0 * sum;
    }
} // namespace

void HalfBandFilter::setUpBlockMode (int inputLength, double transition)
{
    transitionBandwidth = (transition + transition) * pi;
    computeCoefficients();

    outputCount = inputLength / 2;
    outputBuffer.assign ((std::size_t) outputCount, 0.0);
}

void HalfBandFilter::setUpPerSampleMode (double transition)
{
    transitionBandwidth = (transition + transition) * pi;
    computeCoefficients();
    outputBuffer.clear();
}

void HalfBandFilter::computeCoefficients()
{
    coefficients.clear();

    const auto k = std::pow (std::tan ((pi - transitionBandwidth) * 0.25), 2.0);
    const auto kp = std::sqrt (std::sqrt (1.0 - k * k));
    const auto e = 0.5 * (1.0 - kp) / (1.0 + kp);
    const auto q = e + 2.0 * std::pow (e, 5.0) + 15.0 * std::pow (e, 9.0) + 150.0 * std::pow (e, 13.0);

    for (int i = 1; i <= (order - 1) / 2; ++i)
    {
        const auto w = designNumerator (q, i, order) / designDenominator (q, i, order);
        const auto w2 = w * w;
        const auto a = std::pow ((1.0 - w2 / k) * (1.0 - w2 * k), 0.5) / (w2 + 1.0);
        coefficients.push_back ((1.0 - a) / (1.0 + a));
    }

    for (std::size_t s = 0; s < sectionsA.size(); ++s)
    {
        if (2 * s < coefficients.size())
            sectionsA[s].coefficient = coefficients[2 * s];

        if (2 * s + 1 < coefficients.size())
            sectionsB[s].coefficient = coefficients[2 * s + 1];
    }
}

const double* HalfBandFilter::decimateBlock (const double* input, int count) noexcept
{
    // Working on local copies lets the six recurrences live in registers and overlap in the
    // pipeline: each output needs one step of every section, and the sections only depend on
    // their own previous step. The arithmetic is that of running each section over the block.
    auto a = sectionsA;
    auto b = sectionsB;
    auto previousOdd = carriedOddSample;
    auto* output = outputBuffer.data();
    const auto pairs = std::min (count / 2, outputCount);

    for (int j = 0; j < pairs; ++j)
    {
        output[j] = (processChain (a, input[2 * j]) + processChain (b, previousOdd)) * 0.5;
        previousOdd = input[2 * j + 1];
    }

    sectionsA = a;
    sectionsB = b;
    carriedOddSample = previousOdd;
    return output;
}

} // namespace Cqt
