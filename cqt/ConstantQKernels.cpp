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

    // Room for all 256 indices, written once so that a rebuild neither allocates nor first-touches.
    for (auto& indices : kernelIndices)
    {
        indices.resize ((std::size_t) spectrumLength);
        indices.clear();
    }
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
    // The direct form needs a sine and a cosine of ratio x (n x -2 pi) for every n. Here
    // e^(+2 pi i ratio n) is the product of an exact anchor phasor (n rounded down to a multiple
    // of anchorSpacing, its angle rounded like the direct form's) and a short table of the phasors
    // of the offsets 0..anchorSpacing-1, built by rotation. The products are independent, so the
    // loop over the offsets runs at full speed.
    const auto stepAngle = ratio * -twoPi;
    const auto stepRe = std::cos (stepAngle);
    const auto stepIm = -std::sin (stepAngle);
    double offsetRe[anchorSpacing], offsetIm[anchorSpacing];
    offsetRe[0] = 1.0;
    offsetIm[0] = 0.0;

    for (int j = 1; j < anchorSpacing; ++j)
    {
        offsetRe[j] = offsetRe[j - 1] * stepRe - offsetIm[j - 1] * stepIm;
        offsetIm[j] = offsetRe[j - 1] * stepIm + offsetIm[j - 1] * stepRe;
    }

    for (int anchor = 0; anchor < frameLength; anchor += anchorSpacing)
    {
        const auto angle = ratio * (anchor * -twoPi);
        const auto anchorRe = std::cos (angle);
        const auto anchorIm = -std::sin (angle);
        const auto* g = window.data() + anchor;
        auto* out = kernel + 2 * anchor;

        for (int j = 0; j < anchorSpacing; ++j)
        {
            const auto scaled = g[j] * 0.001953125; // w[n] / 512
            out[2 * j] = scaled * (anchorRe * offsetRe[j] - anchorIm * offsetIm[j]);
            out[2 * j + 1] = scaled * (anchorRe * offsetIm[j] + anchorIm * offsetRe[j]);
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
