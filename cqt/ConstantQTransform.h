#pragma once

#include "ConstantQKernels.h"
#include "OctaveFilterBank.h"
#include "OctaveTransform.h"
#include "ScheduleElement.h"

#include <array>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstdint>
#include <utility>

namespace Cqt
{

/** The constant-Q engine: OctaveCount octaves of BinsPerOctave bins each, tuned to a concert pitch.

    The audio thread feeds the analysed channel through inputBlock, which splits it into octave
    streams; each octave's worker calls transformOctave for that octave and reads its coefficients
    with getOctaveResult. Octave 0 is the highest, at the base rate (44100 or 48000 Hz); octave k
    runs at the base rate / 2^k. Bin b of octave k is centred on concertPitch x 2^(4.25 - k + b / 48).

    Threads: the message thread constructs, calls setHopSize and prepare (while nothing else runs
    in the engine), setConcertPitch (at any time, from one thread at a time) and getBinFrequencies
    (at any time); the audio thread calls inputBlock; the worker of octave k calls transformOctave
    and getOctaveResult for octave k.
    These may all run at the same time without data races; none of the audio-thread or worker
    operations allocates, locks or waits.
*/
template <int BinsPerOctave, int OctaveCount>
class ConstantQTransform
{
    static_assert (OctaveCount == OctaveFilterBank::octaveCount, "the filter bank produces ten octaves");
    static_assert (BinsPerOctave > 0);

public:
    /** The bin-frequency table, in Hz: [octave][bin], octave 0 first, bins ascending.

        The elements are atomics because setConcertPitch rewrites them on the message thread while
        the audio thread's kernel rebuild reads them. Read an element with `table[k][b].load()` (or
        by converting it to double); a reader on the message thread always sees the values of the
        last setConcertPitch or prepare, since those also run on the message thread.
    */
    using FrequencyTable = std::array<std::array<std::atomic<double>, BinsPerOctave>, OctaveCount>;

    /** Builds an unprepared engine tuned to 440 Hz. Message thread; allocates. */
    ConstantQTransform()
        : kernels (BinsPerOctave)
        , octaveTransforms (makeOctaveTransforms (std::make_index_sequence<OctaveCount>()))
    {
        for (auto& row : binFrequencies)
            for (auto& frequency : row)
                frequency.store (0.0, std::memory_order_relaxed);
    }

    /** Sets the hop of one octave, in samples at that octave's rate; call before prepare. Message thread. */
    void setHopSize (int octave, int samples) { hopSize[(std::size_t) octave] = samples; }

    /** Prepares for a host rate in Hz and a maximum host block length and builds the kernels for
        that rate and the current concert pitch: the next inputBlock finds everything ready, every
        buffer it or a transform touches already written. Message thread, while neither
        inputBlock nor any transformOctave runs; allocates. */
    void prepare (double sampleRate, int maxBlockSize)
    {
        recalculateFrequencies();
        filterBank.prepare (sampleRate, maxBlockSize);
        baseSampleRate = filterBank.getBaseSampleRate();

        for (std::size_t k = 0; k < (std::size_t) OctaveCount; ++k)
        {
            octaveRate[k] = baseSampleRate / std::pow (2.0, (double) k);
            hopMilliseconds[k] = hopSize[k] / octaveRate[k] * 1000.0;
        }

        // Here rather than at the next inputBlock, where a rebuild costs far more than a block.
        // No transform runs, so every octave takes the new kernels at once.
        kernelsDirty.store (false, std::memory_order_release);
        rebuildKernels();
        offerKernelsToOctaves();
    }

    /** Retunes to `hz`: the bin frequencies change at once, the kernels at the next inputBlock.
        Any one thread at a time (the message thread, or the audio thread before its inputBlock),
        never during prepare; no allocation, no locks. */
    void setConcertPitch (double hz)
    {
        concertPitch = hz;
        recalculateFrequencies();
        // Set only after the whole table is written, so the rebuild it triggers reads all of it.
        kernelsDirty.exchange (true, std::memory_order_acq_rel);
    }

    /** Takes one host block of the analysed channel (any length; longer than the prepared maximum
        is taken in chunks). Rebuilds the kernels first when a tuning change asked for it.
        Audio thread; no allocation, no locks, never waits for a worker. */
    void inputBlock (const double* samples, int numSamples) noexcept
    {
        // A request that arrives while the rebuild runs leaves the flag set for the next block.
        if (kernelsDirty.load (std::memory_order_relaxed) && kernelsDirty.exchange (false, std::memory_order_acquire))
            rebuildKernels();

        offerKernelsToOctaves();
        filterBank.process (samples, numSamples);
    }

    /** Computes the coefficients of element.octave from its newest frame, ending element.delay
        samples before the newest one. Worker thread of that octave; no allocation, locks or waits. */
    void transformOctave (const ScheduleElement& element) noexcept
    {
        octaveTransforms[(std::size_t) element.octave].transform (element.delay);
    }

    /** As transformOctave, and also estimates the frequency in Hz of the tone in each bin of the
        octave, finer than the bin spacing: from the advance of the bin's phase over one sample
        (read them with getOctaveToneFrequencies). About two and a half times transformOctave's cost.
        Worker thread of that octave; no allocation, locks or waits. */
    void transformOctaveWithTones (const ScheduleElement& element) noexcept
    {
        octaveTransforms[(std::size_t) element.octave].transformWithTones (element.delay, octaveRate[(std::size_t) element.octave]);
    }

    /** The BinsPerOctave coefficients of the octave's last transformOctave (or
        transformOctaveWithTones), bin 0 first: a view into the octave's own buffer, valid until
        its next transform. Worker thread of that octave. */
    const std::complex<double>* getOctaveResult (int octave) const noexcept
    {
        return octaveTransforms[(std::size_t) octave].getResult();
    }

    /** The BinsPerOctave tone frequencies in Hz of the octave's last transformOctaveWithTones,
        bin 0 first: a view into the octave's own buffer, valid until its next one. A bin without
        signal reads 0. Worker thread of that octave. */
    const double* getOctaveToneFrequencies (int octave) const noexcept
    {
        return octaveTransforms[(std::size_t) octave].getToneFrequencies();
    }

    /** The bin centre frequencies in Hz, octave 0 first, bins ascending (see FrequencyTable).
        Any thread; all zero until the first prepare or setConcertPitch. */
    const FrequencyTable& getBinFrequencies() const noexcept { return binFrequencies; }

    /** The centre frequency in Hz of bin b of octave k at a concert pitch, exactly as the table
        holds it once the engine is tuned to that pitch. Any thread. */
    static double binFrequency (double pitch, int octave, int bin) noexcept
    {
        return inOctave (aboveNoteA (pitch, bin), octave);
    }

    /** The hop of an octave in milliseconds; valid after prepare. Any thread. */
    double getHopMilliseconds (int octave) const noexcept { return hopMilliseconds[(std::size_t) octave]; }

    /** True while a kernel rebuild waits for the next inputBlock: from construction to the first
        prepare, and after setConcertPitch. Any thread. */
    bool isKernelRebuildPending() const noexcept { return kernelsDirty.load (std::memory_order_acquire); }

private:
    //==============================================================================
    template <std::size_t... octave>
    std::array<OctaveTransform, OctaveCount> makeOctaveTransforms (std::index_sequence<octave...>)
    {
        return { { OctaveTransform (BinsPerOctave, filterBank.getOctaveRing ((int) octave))... } };
    }

    // pitch x 2^(4.25 - k + b / 48), factored as the bin's distance from note A within the octave
    // times a power of two: note A's factor is exactly 1 and 2^(5 - k) is exact, so every A comes
    // out as exactly pitch x 2^n and each octave is exactly half the one above.
    static double aboveNoteA (double pitch, int bin) noexcept { return pitch * std::exp2 ((bin - noteABin) / (double) BinsPerOctave); }
    static double inOctave (double fromNoteA, int octave) noexcept { return fromNoteA * std::ldexp (1.0, noteAOctave - octave); }

    /** Fills the frequency table from concertPitch. The thread that calls setConcertPitch or prepare. */
    void recalculateFrequencies()
    {
        // One power per bin rather than per element: the audio thread retunes here.
        for (int b = 0; b < BinsPerOctave; ++b)
        {
            const auto fromNoteA = aboveNoteA (concertPitch, b);

            for (int k = 0; k < OctaveCount; ++k)
                binFrequencies[(std::size_t) k][(std::size_t) b].store (inOctave (fromNoteA, k), std::memory_order_relaxed);
        }
    }

    /** Rebuilds the master kernels from octave 0's frequencies. Audio thread after a tuning
        change, message thread in prepare; no allocation. */
    void rebuildKernels() noexcept
    {
        std::array<double, BinsPerOctave> frequencies;

        for (std::size_t b = 0; b < frequencies.size(); ++b)
            frequencies[b] = binFrequencies[0][b].load (std::memory_order_relaxed);

        kernels.rebuild (frequencies.data(), baseSampleRate);
        ++kernelGeneration;
    }

    /** Hands the newest kernels to every octave that does not have them yet. An octave whose
        transform is running takes them on a later block. Audio thread; wait-free, no allocation. */
    void offerKernelsToOctaves() noexcept
    {
        for (auto& octave : octaveTransforms)
            octave.offerKernels (kernels, kernelGeneration);
    }

    //==============================================================================
    // Tuning. Note A (three quarters up the octave from its C) of octave noteAOctave is the
    // concert pitch itself.
    static constexpr double noteABin = 0.75 * BinsPerOctave;
    static constexpr int noteAOctave = 5;
    double concertPitch = 440.0;
    FrequencyTable binFrequencies;
    std::atomic<bool> kernelsDirty { true };

    // Kernels: the master set, and its generation (audio thread only; 0 = never built, the
    // octaves start with empty kernels of generation 0)
    ConstantQKernels kernels;
    std::uint64_t kernelGeneration = 0;

    // Rates and hops
    std::array<int, OctaveCount> hopSize {};
    double baseSampleRate = 44100.0;
    std::array<double, OctaveCount> octaveRate {};
    std::array<double, OctaveCount> hopMilliseconds {};

    // Signal path; the transforms read the filter bank's rings, so it is built first
    OctaveFilterBank filterBank;
    std::array<OctaveTransform, OctaveCount> octaveTransforms;
};

} // namespace Cqt
