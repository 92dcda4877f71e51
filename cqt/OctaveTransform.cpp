#include "OctaveTransform.h"

#include <cmath>
#include <utility>

namespace Cqt
{

OctaveTransform::KernelSet::KernelSet (int binCount)
    : values ((std::size_t) binCount * 2 * ConstantQKernels::spectrumLength)
    , indices ((std::size_t) binCount * ConstantQKernels::spectrumLength)
    , counts ((std::size_t) binCount)
{
}

void OctaveTransform::KernelSet::copyFrom (const ConstantQKernels& kernels) noexcept
{
    for (int b = 0; b < kernels.getBinCount(); ++b)
    {
        const auto& list = kernels.getIndices (b);
        const auto* spectrum = kernels.getSpectrum (b);
        auto* binValues = values.data() + (std::size_t) b * 2 * ConstantQKernels::spectrumLength;
        auto* binIndices = indices.data() + (std::size_t) b * ConstantQKernels::spectrumLength;

        for (std::size_t j = 0; j < list.size(); ++j)
        {
            binIndices[j] = list[j];
            binValues[2 * j] = spectrum[2 * list[j]];
            binValues[2 * j + 1] = spectrum[2 * list[j] + 1];
        }

        counts[(std::size_t) b] = (std::int32_t) list.size();
    }
}

OctaveTransform::OctaveTransform (int bins, const RingBuffer& octaveRing)
    : binCount (bins)
    , ring (octaveRing)
    , window ((std::size_t) frameLength)
    , scale (1.0 / std::sqrt ((double) frameLength))
    , fft (Fft::Kind::real, frameLength)
    , frame ((std::size_t) frameLength)
    , spectrum ((std::size_t) frameLength)
    , result ((std::size_t) bins)
    , kernelSets { KernelSet (bins), KernelSet (bins) }
{
    ConstantQKernels::fillWindow (window.data());
}

bool OctaveTransform::offerKernels (const ConstantQKernels& kernels, std::uint64_t generation) noexcept
{
    if (activeGeneration == generation)
        return true;

    // No transform reads the inactive set: the last one that did ran before the compare-exchange
    // that deactivated it, and later ones read the index that exchange stored.
    const auto inactiveIndex = activeIndex ^ activeSetMask;

    if (inactiveGeneration != generation)
    {
        kernelSets[inactiveIndex].copyFrom (kernels);
        inactiveGeneration = generation;
    }

    // Fails while a transform runs; never waits for it.
    auto expected = activeIndex;

    if (! state.compare_exchange_strong (expected, inactiveIndex, std::memory_order_acq_rel, std::memory_order_relaxed))
        return false;

    activeIndex = inactiveIndex;
    std::swap (activeGeneration, inactiveGeneration);
    return true;
}

void OctaveTransform::transform (int delay) noexcept
{
    ring.readFrame (frame.data(), delay + frameLength - 1, frameLength);

    for (int n = 0; n < frameLength; ++n)
        frame[(std::size_t) n] *= window[(std::size_t) n];

    fft.forward (frame.data(), spectrum.data());

    for (auto& value : spectrum)
        value *= scale;

    // The running bit keeps the audio thread from switching the kernels while they are in use.
    const auto current = state.fetch_or (runningBit, std::memory_order_acquire);
    multiplyKernels (kernelSets[current & activeSetMask]);
    state.fetch_and (~runningBit, std::memory_order_release);
}

void OctaveTransform::multiplyKernels (const KernelSet& kernels) noexcept
{
    const auto* x = spectrum.data();

    for (int b = 0; b < binCount; ++b)
    {
        const auto* k = kernels.values.data() + (std::size_t) b * 2 * ConstantQKernels::spectrumLength;
        const auto* index = kernels.indices.data() + (std::size_t) b * ConstantQKernels::spectrumLength;
        const auto count = kernels.counts[(std::size_t) b];
        double re = 0.0, im = 0.0;

        // Plain complex products (no conjugation), accumulated in ascending index order.
        for (int j = 0; j < count; ++j)
        {
            const auto xr = x[2 * index[j]];
            const auto xi = x[2 * index[j] + 1];
            const auto kr = k[2 * j];
            const auto ki = k[2 * j + 1];
            re += xr * kr - xi * ki;
            im += xr * ki + xi * kr;
        }

        result[(std::size_t) b] = { re, im };
    }
}

} // namespace Cqt
