#include "OctaveTransform.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Cqt
{

OctaveTransform::KernelSet::KernelSet (int binCount)
    : values ((std::size_t) binCount * 4 * ConstantQKernels::spectrumLength)
    , offsets ((std::size_t) binCount + 1)
    , firstIndex ((std::size_t) binCount)
{
}

void OctaveTransform::KernelSet::copyFrom (const ConstantQKernels& kernels) noexcept
{
    std::size_t entry = 0;

    for (int b = 0; b < kernels.getBinCount(); ++b)
    {
        const auto& list = kernels.getIndices (b);
        const auto* spectrum = kernels.getSpectrum (b);
        offsets[(std::size_t) b] = (std::int32_t) entry;
        firstIndex[(std::size_t) b] = list.empty() ? 0 : list.front();
        auto listed = list.begin();

        for (auto k = firstIndex[(std::size_t) b]; listed != list.end(); ++k, ++entry)
        {
            const auto isListed = *listed == k;
            const auto re = isListed ? spectrum[2 * k] : 0.0;
            const auto im = isListed ? spectrum[2 * k + 1] : 0.0;
            values[4 * entry] = re;
            values[4 * entry + 1] = im;
            values[4 * entry + 2] = -im;
            values[4 * entry + 3] = re;
            listed += isListed ? 1 : 0;
        }
    }

    offsets[(std::size_t) kernels.getBinCount()] = (std::int32_t) entry;
}

OctaveTransform::BinKernel OctaveTransform::KernelSet::bin (int b, const double* slots) const noexcept
{
    const auto offset = offsets[(std::size_t) b];
    return { values.data() + 4 * (std::size_t) offset, slots + 4 * firstIndex[(std::size_t) b], offsets[(std::size_t) b + 1] - offset };
}

OctaveTransform::OctaveTransform (int bins, const RingBuffer& octaveRing)
    : binCount (bins)
    , ring (octaveRing)
    , window ((std::size_t) frameLength)
    , scale (1.0 / std::sqrt ((double) frameLength))
    , fft (Fft::Kind::real, frameLength)
    , frame ((std::size_t) frameLength)
    , spectrum ((std::size_t) frameLength)
    , scaledSlots (2 * (std::size_t) frameLength)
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

    auto* x = frame.data();
    const auto* w = window.data();

    for (int n = 0; n < frameLength; ++n)
        x[n] *= w[n];

    fft.forward (frame.data(), spectrum.data());

    // A local copy, so the compiler need not reload it after every store.
    const auto s = scale;
    const auto* in = spectrum.data();
    auto* out = scaledSlots.data();

    for (int k = 0; k < frameLength / 2; ++k)
    {
        out[4 * k] = out[4 * k + 1] = in[2 * k] * s;
        out[4 * k + 2] = out[4 * k + 3] = in[2 * k + 1] * s;
    }

    // The running bit keeps the audio thread from switching the kernels while they are in use.
    const auto current = state.fetch_or (runningBit, std::memory_order_acquire);
    multiplyKernels (kernelSets[current & activeSetMask]);
    state.fetch_and (~runningBit, std::memory_order_release);
}

void OctaveTransform::multiplyKernels (const KernelSet& kernels) noexcept
{
    const auto* x = scaledSlots.data();
    auto b = 0;

    // Bins are taken two at a time so that their sums, each a chain of dependent additions,
    // overlap in the pipeline; each bin still adds its products in ascending index order.
    for (; b + 1 < binCount; b += 2)
    {
        const auto first = kernels.bin (b, x);
        const auto second = kernels.bin (b + 1, x);
        const auto common = std::min (first.count, second.count);
        Sum firstSum, secondSum;

        for (int j = 0; j < common; ++j)
        {
            firstSum.add (first, j);
            secondSum.add (second, j);
        }

        for (int j = common; j < first.count; ++j)
            firstSum.add (first, j);

        for (int j = common; j < second.count; ++j)
            secondSum.add (second, j);

        result[(std::size_t) b] = firstSum.get();
        result[(std::size_t) b + 1] = secondSum.get();
    }

    if (b < binCount)
    {
        const auto last = kernels.bin (b, x);
        Sum sum;

        for (int j = 0; j < last.count; ++j)
            sum.add (last, j);

        result[(std::size_t) b] = sum.get();
    }
}

} // namespace Cqt
