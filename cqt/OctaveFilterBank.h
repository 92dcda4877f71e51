#pragma once

#include "HalfBandFilter.h"
#include "RingBuffer.h"

#include <array>
#include <cstddef>
#include <vector>

namespace Cqt
{

/** Splits the analysed channel into ten octave streams, each written into its own ring.

    Host samples are re-blocked to a fixed length: the prepared maximum block length, or a shorter
    one when the maximum would yield more than maximumBaseBlockSize base-rate samples, so that the
    rings never lag the input by a hop or more. High host rates are first halved down to the base
    rate (44100 or 48000 Hz), which is octave 0; nine cascaded half-band stages then produce
    octaves 1 to 9 (base rate / 2^k). Stages whose block length is even work on whole blocks, the
    rest sample by sample. Non-finite input samples enter as silence.
*/
class OctaveFilterBank
{
public:
    static constexpr int octaveCount = 10;
    static constexpr int stageCount = octaveCount - 1;

    /** Transition bandwidth of every half-band filter, as a fraction of its input rate. */
    static constexpr double transitionBandwidth = 0.02;

    /** The most base-rate samples one re-blocked block yields: one hop of octave 0, the longest
        the newest ring sample may trail the newest input. */
    static constexpr int maximumBaseBlockSize = 512;

    OctaveFilterBank();

    /** Chooses the base rate for `sampleRate` (Hz), sets up the filters for host blocks of at most
        `maxBlockSize` samples and restarts the rings (their samples are kept). Message thread,
        while neither process nor a ring reader runs; allocates. */
    void prepare (double sampleRate, int maxBlockSize);

    /** Takes one host block and writes every full block that it completes into the octave rings.
        A block of any length is taken in chunks of at most the re-blocking length, so every block
        it completes is processed within the call.
        Does nothing before the first prepare. Audio thread; no allocation, no locks. */
    void process (const double* samples, int numSamples) noexcept;

    /** True when `sampleRate` (Hz) is analysed exactly: 44100 or 48000 Hz times 2^n, n >= 0, as
        near as hosts and devices report them (within 0.01 %). Any thread. */
    static bool analysesExactly (double sampleRate);

    /** Among 44100 and 48000 Hz times 2^n, n >= 0, the rate nearest to `sampleRate` (Hz) by
        ratio. Any thread. */
    static double nearestSupportedRate (double sampleRate);

    /** The stream of one octave, 0 = base rate; read side for that octave's transform. */
    const RingBuffer& getOctaveRing (int octave) const noexcept { return octaveRings[(std::size_t) octave]; }

    /** The rate of octave 0 in Hz: 44100 or 48000. Valid after prepare. */
    double getBaseSampleRate() const noexcept { return baseSampleRate; }

    /** Number of rate halvings from the host rate to the base rate. Valid after prepare. */
    int getPreDecimationStages() const noexcept { return preDecimationStages; }

private:
    /** A filter run sample by sample, and the ring its outputs go to (none for a pre-chain stage
        above the base rate). */
    struct PerSampleStage
    {
        HalfBandFilter* filter;
        RingBuffer* ring;
    };

    void chooseBaseRate (double sampleRate);
    void setUpPreChain();
    void setUpStages (int baseBlockSize);
    void processNextBlock() noexcept;
    void runPerSampleStages (const double* input, int count) noexcept;

    // Design: host rate = baseSampleRate x 2^preDecimationStages; host samples re-blocked to
    // blockSize (at most maximumBaseBlockSize x 2^preDecimationStages)
    int preDecimationStages = 0;
    int blockSize = 0;
    double baseSampleRate = 44100.0;

    // Filters. The first preBlockStageCount pre-chain filters and the first blockStageCount
    // octave stages run on whole blocks; perSampleStages lists the remaining ones in cascade
    // order. A pre-chain that falls back to single samples (an odd length above the base rate)
    // leaves no octave stage in block mode, since the base rate then gets a varying count.
    std::vector<HalfBandFilter> preChain;
    int preBlockStageCount = 0;
    std::array<HalfBandFilter, stageCount> stageFilters;
    int blockStageCount = 0;
    std::vector<PerSampleStage> perSampleStages;

    // Streams and re-blocking
    std::array<RingBuffer, octaveCount> octaveRings;
    RingBuffer inputFifo;
    std::size_t pendingCount = 0;
    std::vector<double> blockBuffer;
};

} // namespace Cqt
