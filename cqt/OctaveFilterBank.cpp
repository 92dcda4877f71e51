#include "OctaveFilterBank.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Cqt
{

namespace
{
    /** floor (log2 (x)) for x >= 1, and 0 for x < 1. */
    int floorLog2 (std::int32_t x)
    {
        int result = 0;

        for (; x >= 2; x /= 2)
            ++result;

        return result;
    }

    /** A host rate this close to 44100 x 2^n or 48000 x 2^n (relative) is taken as that rate:
        hosts and devices report rates such as 47999.99 or 96000.004. */
    constexpr double rateTolerance = 1.0e-4;

    /** Highest n for which 44100 x 2^n or 48000 x 2^n is looked for. */
    constexpr int maximumRateDoublings = 16;

    /** The length host samples are re-blocked to. The announced maximum when it yields at most
        maximumBaseBlockSize base-rate samples; above that, the longest length that does and has
        as many factors of two as the maximum (counted up to the limit's own). Since a stage works
        on whole blocks or sample by sample according to those factors alone, every stage keeps
        the mode it would have on blocks of the maximum, and the octave streams stay the same
        sample for sample (the two modes pair the input one sample apart). */
    int reBlockingLength (int maximum, int preDecimationStages)
    {
        const auto limit = OctaveFilterBank::maximumBaseBlockSize << preDecimationStages;

        if (maximum <= limit)
            return maximum;

        const auto powerOfTwo = std::min (maximum & -maximum, limit);
        return powerOfTwo == limit ? limit : limit - powerOfTwo;
    }
} // namespace

OctaveFilterBank::OctaveFilterBank() = default;

void OctaveFilterBank::prepare (double sampleRate, int maxBlockSize)
{
    const auto maximum = std::max (maxBlockSize, 0);
    chooseBaseRate (sampleRate);

    blockSize = reBlockingLength (maximum, preDecimationStages);
    inputFifo.reset (2 * (std::size_t) blockSize);
    blockBuffer.assign ((std::size_t) blockSize, 0.0);
    pendingCount = 0;
    setUpPreChain();

    // A worker copying its newest 512 samples, up to one maximum host block before the newest,
    // is never overtaken by one block of writes.
    for (auto& ring : octaveRings)
        ring.reset ((std::size_t) maximum + 512);
}

bool OctaveFilterBank::analysesExactly (double sampleRate)
{
    const auto nearest = nearestSupportedRate (sampleRate);
    return std::abs (sampleRate - nearest) <= nearest * rateTolerance;
}

double OctaveFilterBank::nearestSupportedRate (double sampleRate)
{
    auto nearest = 44100.0;

    for (const auto base : { 44100.0, 48000.0 })
    {
        for (int doublings = 0; doublings <= maximumRateDoublings; ++doublings)
        {
            const auto supported = std::ldexp (base, doublings);

            if (std::abs (std::log (supported / sampleRate)) < std::abs (std::log (nearest / sampleRate)))
                nearest = supported;
        }
    }

    return nearest;
}

void OctaveFilterBank::chooseBaseRate (double sampleRate)
{
    if (analysesExactly (sampleRate))
    {
        const auto nearest = nearestSupportedRate (sampleRate);
        baseSampleRate = std::fmod (nearest, 48000.0) == 0.0 ? 48000.0 : 44100.0;
        preDecimationStages = (int) std::lround (std::log2 (nearest / baseSampleRate));
        return;
    }

    // Far from every supported rate: an exact multiple of a base rate picks that base; any other
    // rate takes 44100, halved once for each whole doubling of 44100 that it reaches.
    const auto rate = (std::int32_t) sampleRate;

    if (rate % 44100 == 0)
    {
        baseSampleRate = 44100.0;
        preDecimationStages = floorLog2 (rate / 44100);
    }
    else if (rate % 48000 == 0)
    {
        baseSampleRate = 48000.0;
        preDecimationStages = floorLog2 (rate / 48000);
    }
    else
    {
        baseSampleRate = 44100.0;
        preDecimationStages = floorLog2 (rate / 44100);
    }
}

void OctaveFilterBank::setUpPreChain()
{
    // New filters, starting from silence.
    preChain.assign ((std::size_t) preDecimationStages, HalfBandFilter());
    preBlockStageCount = 0;
    auto length = blockSize;

    // A stage works on whole blocks while its input length is even. When the maximum block size
    // is not a multiple of 2^preDecimationStages, the remaining stages take single samples: the
    // base rate then receives a varying number of samples per block, but a continuous signal.
    for (int p = 0; p < preDecimationStages; ++p)
    {
        if (preBlockStageCount == p && length % 2 == 0)
        {
            preChain[(std::size_t) p].setUpBlockMode (length, transitionBandwidth);
            ++preBlockStageCount;
        }
        else
        {
            preChain[(std::size_t) p].setUpPerSampleMode (transitionBandwidth);
        }

        length /= 2;
    }

    setUpStages (preBlockStageCount == preDecimationStages ? length : 0);
}

void OctaveFilterBank::setUpStages (int baseBlockSize)
{
    auto n = baseBlockSize;
    blockStageCount = 0;

    while (n > 1 && n % 2 == 0 && blockStageCount < stageCount)
    {
        n /= 2;
        ++blockStageCount;
    }

    // Redesigned, but their running states carry over.
    for (int s = 0; s < stageCount; ++s)
    {
        if (s < blockStageCount)
            stageFilters[(std::size_t) s].setUpBlockMode (baseBlockSize >> s, transitionBandwidth);
        else
            stageFilters[(std::size_t) s].setUpPerSampleMode (transitionBandwidth);
    }

    perSampleStages.clear();

    for (int p = preBlockStageCount; p < preDecimationStages; ++p)
        perSampleStages.push_back ({ &preChain[(std::size_t) p], p == preDecimationStages - 1 ? &octaveRings[0] : nullptr });

    for (int s = blockStageCount; s < stageCount; ++s)
        perSampleStages.push_back ({ &stageFilters[(std::size_t) s], &octaveRings[(std::size_t) s + 1] });
}

void OctaveFilterBank::process (const double* samples, int numSamples) noexcept
{
    if (blockSize == 0)
        return;

    // Chunks of at most one block keep the FIFO (2 x blockSize) from overwriting unprocessed
    // samples, and every block they complete is processed at once, so nothing falls behind.
    while (numSamples > 0)
    {
        const auto chunk = std::min (numSamples, blockSize);
        inputFifo.write (samples, (std::size_t) chunk);
        pendingCount += (std::size_t) chunk;

        while (pendingCount >= (std::size_t) blockSize)
            processNextBlock();

        samples += chunk;
        numSamples -= chunk;
    }
}

void OctaveFilterBank::processNextBlock() noexcept
{
    pendingCount -= (std::size_t) blockSize;
    inputFifo.readFrame (blockBuffer.data(), blockSize - 1 + (int) pendingCount, blockSize);

    // A NaN or infinity would stay in the recursive filters' state for good.
    for (auto& sample : blockBuffer)
        sample = std::isfinite (sample) ? sample : 0.0;

    const double* x = blockBuffer.data();
    auto n = blockSize;

    for (int p = 0; p < preBlockStageCount; ++p)
    {
        x = preChain[(std::size_t) p].decimateBlock (x, n);
        n = preChain[(std::size_t) p].getOutputCount();
    }

    if (preBlockStageCount == preDecimationStages)
        octaveRings[0].write (x, (std::size_t) n);

    for (int s = 0; s < blockStageCount; ++s)
    {
        x = stageFilters[(std::size_t) s].decimateBlock (x, n);
        n = stageFilters[(std::size_t) s].getOutputCount();
        octaveRings[(std::size_t) s + 1].write (x, (std::size_t) n);
    }

    runPerSampleStages (x, n);
}

void OctaveFilterBank::runPerSampleStages (const double* input, int count) noexcept
{
    if (perSampleStages.empty())
        return;

    // Each stage completes a pair only every second sample, so the chain stops at the first stage
    // that yields nothing and each lower stage is visited half as often as the one above.
    for (int i = 0; i < count; ++i)
    {
        auto value = input[i];

        for (auto& stage : perSampleStages)
        {
            const auto output = stage.filter->pushSample (value);

            if (! output)
                break;

            value = *output;

            if (stage.ring != nullptr)
                stage.ring->write (&value, 1);
        }
    }
}

} // namespace Cqt
