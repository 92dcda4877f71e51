#include "OctaveTransform.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace Cqt
{

namespace
{
    using KernelProducts::Group;

    int groupsFor (int binCount) noexcept { return (binCount + Group::size - 1) / Group::size; }

    /** Number of FFT indices from the bin's first listed one to its last; 0 for an empty list
        and for the padding members at and above the bin count. */
    int rangeLength (const ConstantQKernels& kernels, int bin) noexcept
    {
        if (bin >= kernels.getBinCount() || kernels.getIndices (bin).empty())
            return 0;

        const auto& list = kernels.getIndices (bin);
        return list.back() - list.front() + 1;
    }

    /** Writes member m's steps of `group`: the bin's listed values, zero elsewhere in its range
        and in the padding. The range starts at the bin's first listed index, moved down where the
        padded range would otherwise run past the last spectrum slot. */
    void fillMember (Group& group, double* values, int m, const ConstantQKernels& kernels, int bin) noexcept
    {
        const auto length = rangeLength (kernels, bin);
        const auto* list = length > 0 ? kernels.getIndices (bin).data() : nullptr;
        const auto* listEnd = list + (length > 0 ? kernels.getIndices (bin).size() : 0);
        const auto* spectrum = length > 0 ? kernels.getSpectrum (bin) : nullptr;
        const auto first = length > 0 ? std::min (*list, ConstantQKernels::spectrumLength - group.steps) : 0;
        group.firstSlot[m] = first;
        group.resultIndex[m] = bin;

        // Pair m / 2 of each step, its first or second half.
        auto* value = values + 8 * (m / 2) + 2 * (m % 2);

        for (int j = 0; j < group.steps; ++j, value += Group::doublesPerStep)
        {
            const auto isListed = list != listEnd && *list == first + j;
            const auto re = isListed ? spectrum[2 * list[0]] : 0.0;
            const auto im = isListed ? spectrum[2 * list[0] + 1] : 0.0;
            value[0] = value[1] = re;
            value[4] = -im;
            value[5] = im;
            list += isListed ? 1 : 0;
        }
    }
} // namespace

OctaveTransform::KernelSet::KernelSet (int binCount)
    : values ((std::size_t) groupsFor (binCount) * ConstantQKernels::spectrumLength * Group::doublesPerStep)
    , groups ((std::size_t) groupsFor (binCount))
    , order ((std::size_t) groupsFor (binCount) * Group::size)
{
    for (auto& group : groups)
        group.values = values.data();
}

void OctaveTransform::KernelSet::copyFrom (const ConstantQKernels& kernels) noexcept
{
    // Shortest ranges first, ties in bin order; std::sort works in place.
    std::iota (order.begin(), order.end(), 0);
    std::sort (order.begin(), order.end(), [&kernels] (int a, int b)
    {
        const auto lengthA = rangeLength (kernels, a), lengthB = rangeLength (kernels, b);
        return lengthA != lengthB ? lengthA < lengthB : a < b;
    });

    auto* next = values.data();

    for (std::size_t g = 0; g < groups.size(); ++g)
    {
        auto& group = groups[g];
        const auto* members = order.data() + g * Group::size;
        group.values = next;
        group.steps = 0;

        for (int m = 0; m < Group::size; ++m)
            group.steps = std::max (group.steps, rangeLength (kernels, members[m]));

        for (int m = 0; m < Group::size; ++m)
            fillMember (group, next, m, kernels, members[m]);

        next += (std::size_t) group.steps * Group::doublesPerStep;
    }
}

OctaveTransform::OctaveTransform (int bins, const RingBuffer& octaveRing, KernelProducts::Path path)
    : binCount (bins)
    , groupCount (groupsFor (bins))
    , ring (octaveRing)
    , scaledWindow ((std::size_t) frameLength)
    , fft (Fft::Kind::real, frameLength)
    , multiply (KernelProducts::isAvailable (path) ? KernelProducts::select (path) : KernelProducts::baselineMultiply())
    , frame ((std::size_t) frameLength)
    , spectrum ((std::size_t) frameLength)
    , result ((std::size_t) groupCount * Group::size)
    , samples ((std::size_t) frameLength + 1)
    , earlierResult ((std::size_t) groupCount * Group::size)
    , toneFrequencies ((std::size_t) bins)
    , kernelSets { KernelSet (bins), KernelSet (bins) }
{
    ConstantQKernels::fillWindow (scaledWindow.data());
    const auto scale = 1.0 / std::sqrt ((double) frameLength);

    for (auto& w : scaledWindow)
        w *= scale;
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
    ring.readWeightedFrame (frame.data(), scaledWindow.data(), delay + frameLength - 1, frameLength);
    fft.forward (frame.data(), spectrum.data());

    // The running bit keeps the audio thread from switching the kernels while they are in use.
    const auto current = state.fetch_or (runningBit, std::memory_order_acquire);
    const auto& kernels = kernelSets[current & activeSetMask];
    multiply (kernels.groups.data(), groupCount, spectrum.data(), result.data());
    state.fetch_and (~runningBit, std::memory_order_release);
}

void OctaveTransform::transformWithTones (int delay, double rate) noexcept
{
    ring.readFrame (samples.data(), delay + frameLength, frameLength + 1);

    // Both frames under one hold of the kernels, so that a retune cannot come between them.
    const auto current = state.fetch_or (runningBit, std::memory_order_acquire);
    const auto& kernels = kernelSets[current & activeSetMask];

    for (auto [source, destination] : { std::pair { samples.data(), earlierResult.data() }, std::pair { samples.data() + 1, result.data() } })
    {
        for (int n = 0; n < frameLength; ++n)
            frame[(std::size_t) n] = source[n] * scaledWindow[(std::size_t) n];

        fft.forward (frame.data(), spectrum.data());
        multiply (kernels.groups.data(), groupCount, spectrum.data(), destination);
    }

    state.fetch_and (~runningBit, std::memory_order_release);

    // A steady tone of f Hz turns each coefficient it dominates by 2 pi f / rate per sample,
    // whichever bin it lies in; below half the rate that turn is less than half a cycle.
    constexpr auto twoPi = 6.283185307179586476925286766559;

    for (std::size_t b = 0; b < toneFrequencies.size(); ++b)
        toneFrequencies[b] = std::arg (result[b] * std::conj (earlierResult[b])) / twoPi * rate;
}

} // namespace Cqt
