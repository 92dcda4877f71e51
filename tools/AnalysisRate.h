#pragma once

/** How the engine analyses a sample rate, as its filter bank decides it.

    The engine works at a base rate of 44100 or 48000 Hz, halving higher rates down to it; a
    rate that is not one of those times a power of two would be analysed as if it were, so the
    tools resample such files to the nearest rate the engine analyses exactly.
*/
struct AnalysisRate
{
    /** Asks the engine's filter bank how it treats sampleRate (Hz). Allocates. */
    explicit AnalysisRate (double sampleRate);

    /** Host samples that make one hop of 512 samples at the base rate. */
    int inputSamplesPerHop() const;

    /** True when the rate is the base rate times a power of two, so frequencies are exact. */
    bool isExact() const;

    /** The rate the engine takes the input to have, in Hz. */
    double getAssumedRate() const;

    /** The rate nearest to sampleRate (by ratio) among 44100 and 48000 Hz times 2^n, n >= 0:
        sampleRate itself when it is one of them. Allocates.
    */
    static double nearestExactRate (double sampleRate);

    double sampleRate;
    double baseSampleRate;
    int preDecimationStages;

    static constexpr int baseHop = 512; // the hop of octave 0, in base-rate samples
};
