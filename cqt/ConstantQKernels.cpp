#include "ConstantQKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Cqt
{

namespace
{
    constexpr double twoPi = 6.283185307179586476925286766559005768;

    /** Samples between exact evaluations of a kernel's phase; each rotation step in between adds
        an error of about one unit in the last place. */
    constexpr int anchorSpacing = 32;
} // namespace

ConstantQKernels::ConstantQKernels (int bins)
    : binCount (bins)
    , window ((std::size_t) frameLength)
    , kernelFft (Fft::Kind::complex, frameLength)
    , temporalKernel (2 * (std::size_t) frameLength)
    , fullSpectrum (2 * (std::size_t) frameLength)
    , kernelSpectrum ((std::size_t) bins * 2 * spectrumLength)
    , kernelIndices ((std::size_t) bins)
{
    fillWindow (window.data());

    for (auto& indices : kernelIndices)
        indices.reserve ((std::size_t) spectrumLength);
}

void ConstantQKernels::fillWindow (double* w) noexcept
{
    for (int n = 0; n < frameLength; ++n)
        w[n] = (1.0 - std::cos (n * twoPi / (frameLength - 1))) * 0.5;
}

void ConstantQKernels::rebuild (const double* frequencies, double sampleRate) noexcept
{
    for (int b = 0; b < binCount; ++b)
    {
        computeTemporalKernel (frequencies[b] / sampleRate, temporalKernel.data());
        kernelFft.forward (temporalKernel.data(), fullSpectrum.data());
        std::memcpy (kernelSpectrum.data() + (std::size_t) b * 2 * spectrumLength, fullSpectrum.data(), 2 * spectrumLength * sizeof (double));
        listSignificantIndices (b);
    }
}

void ConstantQKernels::computeTemporalKernel (double ratio, double* kernel) const noexcept
{
    // The direct form needs a sine and a cosine of ratio x (n x -2 pi) for every n. Here they are
    // evaluated exactly at every anchor (with the same rounding of the angle), and each anchor's
    // phasor is rotated by e^(+2 pi i ratio) for the samples up to the next anchor. The anchors'
    // rotations are independent, so they run side by side.
    constexpr int anchorCount = frameLength / anchorSpacing;
    const auto stepAngle = ratio * -twoPi;
    const auto stepRe = std::cos (stepAngle);
    const auto stepIm = -std::sin (stepAngle);
    double re[anchorCount], im[anchorCount];

    for (int a = 0; a < anchorCount; ++a)
    {
        const auto angle = ratio * (a * anchorSpacing * -twoPi);
        re[a] = std::cos (angle);
        im[a] = -std::sin (angle);
    }

    for (int j = 0; j < anchorSpacing; ++j)
    {
        for (int a = 0; a < anchorCount; ++a)
        {
            const auto n = a * anchorSpacing + j;
            const auto g = window[(std::size_t) n] * 0.001953125; // w[n] / 512
            kernel[2 * n] = g * re[a];
            kernel[2 * n + 1] = g * im[a];

            const auto nextRe = re[a] * stepRe - im[a] * stepIm;
            im[a] = re[a] * stepIm + im[a] * stepRe;
            re[a] = nextRe;
        }
    }
}

void ConstantQKernels::listSignificantIndices (int bin) noexcept
{
    // Squared magnitudes against the squared threshold: the same list as hypot (re, im) > 1e-4
    // but without a hypot per value.
    constexpr auto threshold = magnitudeThreshold * magnitudeThreshold;
    const auto* spectrum = getSpectrum (bin);
    auto& indices = kernelIndices[(std::size_t) bin];
    indices.clear();

    for (int k = 0; k < spectrumLength; ++k)
    {
        const auto re = spectrum[2 * k];
        const auto im = spectrum[2 * k + 1];

        if (re * re + im * im > threshold)
            indices.push_back (k); // within the reserved 256: no allocation
    }
}

} // namespace Cqt
