#pragma once

/** How the engine analyses a file's sample rate, as its filter bank decides it.

    The engine works at a base rate of 44100 or 48000 Hz, halving higher rates down to it; a
    rate that is not one of those times a power of two is analysed as if it were, so that its
    frequencies read off by the ratio between the two.
*/
struct AnalysisRate
{
    /** Asks the engine's filter bank how it treats sampleRate (Hz). Allocates. */
    explicit AnalysisRate (double sampleRate);

    /** Host samples that make one hop of 512 samples at the base rate. */
    int inputSamplesPerHop() const;

    /** True when the file's rate is the base rate times a power of two, so frequencies are exact. */
    bool isExact() const;

    /** The rate the engine takes the file to have, in Hz. */
    double getAssumedRate() const;

    double sampleRate;
    double baseSampleRate;
    int preDecimationStages;

    static constexpr int baseHop = 512; // the hop of octave 0, in base-rate samples
};
