#include "OctaveTransform.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Cqt
{

OctaveTransform::KernelSet::KernelSet (int binCount)
    : values ((std::size_t) binCount * 4 * ConstantQKernels::spectrumLength)
    , indices ((std::size_t) binCount * ConstantQKernels::spectrumLength)
    , offsets ((std::size_t) binCount + 1)
{
}

void OctaveTransform::KernelSet::copyFrom (const ConstantQKernels& kernels) noexcept
{
    std::size_t entry = 0;

    for (int b = 0; b < kernels.getBinCount(); ++b)
    {
        const auto* spectrum = kernels.getSpectrum (b);
        offsets[(std::size_t) b] = (std::int32_t) entry;

        for (const auto k : kernels.getIndices (b))
        {
            const auto re = spectrum[2 * k];
            const auto im = spectrum[2 * k + 1];
            indices[entry] = k;
            values[4 * entry] = re;
            values[4 * entry + 1] = im;
            values[4 * entry + 2] = -im;
            values[4 * entry + 3] = re;
            ++entry;
        }
    }

    offsets[(std::size_t) kernels.getBinCount()] = (std::int32_t) entry;
}

OctaveTransform::BinKernel OctaveTransform::KernelSet::bin (int b) const noexcept
{
    const auto offset = (std::size_t) offsets[(std::size_t) b];
    return { values.data() + 4 * offset, indices.data() + offset, offsets[(std::size_t) b + 1] - offsets[(std::size_t) b] };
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
    auto b = 0;

    // Bins are taken two at a time so that their sums, each a chain of dependent additions,
    // overlap in the pipeline; each bin still adds its products in ascending index order.
    for (; b + 1 < binCount; b += 2)
    {
        const auto first = kernels.bin (b);
        const auto second = kernels.bin (b + 1);
        const auto common = std::min (first.count, second.count);
        Sum firstSum, secondSum;

        for (int j = 0; j < common; ++j)
        {
            addProduct (firstSum, x, first, j);
            addProduct (secondSum, x, second, j);
        }

        for (int j = common; j < first.count; ++j)
            addProduct (firstSum, x, first, j);

        for (int j = common; j < second.count; ++j)
            addProduct (secondSum, x, second, j);

        result[(std::size_t) b] = { firstSum.re, firstSum.im };
        result[(std::size_t) b + 1] = { secondSum.re, secondSum.im };
    }

    if (b < binCount)
    {
        const auto last = kernels.bin (b);
        Sum sum;

        for (int j = 0; j < last.count; ++j)
            addProduct (sum, x, last, j);

        result[(std::size_t) b] = { sum.re, sum.im };
    }
}

} // namespace Cqt
