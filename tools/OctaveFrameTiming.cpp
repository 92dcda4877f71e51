#include "tools/OctaveFrameTiming.h"

#include "cqt/OctaveFilterBank.h"

#include <cmath>
#include <complex>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr int hop = 512; // base-rate samples per hop, also the frame length of every octave

/** Response of the decimator's polyphase structure at omega (input rate): the mean of the
    allpass chain A at the even samples and chain B one sample earlier, each of first-order
    sections (c + z^-1) / (1 + c z^-1) running at half the input rate.
*/
std::complex<double> halfBandResponse (const std::vector<double>& coefficients, double omega)
{
    const auto zInverse = std::polar (1.0, -2.0 * omega);
    std::complex<double> a = 1.0, b = 1.0;

    for (size_t i = 0; i < coefficients.size(); ++i)
        (i % 2 == 0 ? a : b) *= (coefficients[i] + zInverse) / (1.0 + coefficients[i] * zInverse);

    return 0.5 * (a + std::polar (1.0, -omega) * b);
}
} // namespace

double OctaveFrameTiming::halfBandGroupDelay (double omega)
{
    Cqt::HalfBandFilter filter;
    filter.setUpPerSampleMode (Cqt::OctaveFilterBank::transitionBandwidth);
    const auto& coefficients = filter.getCoefficients();

    // The phase's slope, from the response's ratio across a small step (free of phase wrapping).
    constexpr double step = 1.0e-5;
    const auto ratio = halfBandResponse (coefficients, omega + step) / halfBandResponse (coefficients, omega - step);
    return -std::arg (ratio) / (2.0 * step);
}

std::array<int, OctaveFrameTiming::octaveCount> OctaveFrameTiming::hopsUntilCentred (
    const std::array<double, octaveCount>& centreFrequencies, double baseSampleRate)
{
    std::array<int, octaveCount> hops {};

    for (int octave = 0; octave < octaveCount; ++octave)
    {
        // Delay of the stages down to this octave, in base-rate samples: stage s runs at the
        // base rate / 2^(s - 1).
        auto delay = 0.0;

        for (int stage = 1; stage <= octave; ++stage)
        {
            const auto stageRate = baseSampleRate / (1 << (stage - 1));
            delay += halfBandGroupDelay (2.0 * pi * centreFrequencies[(size_t) octave] / stageRate) * (1 << (stage - 1));
        }

        // The frame after hop t ends at base sample (t + 1) * hop and spans 2^octave hops; its
        // centre (less the delay) lies in the middle of hop h when t = h + (2^octave - 1) / 2 + delay / hop.
        const auto frameHops = static_cast<double> (1 << octave);
        hops[(size_t) octave] = static_cast<int> (std::lround ((frameHops - 1.0) / 2.0 + delay / hop));
    }

    return hops;
}
