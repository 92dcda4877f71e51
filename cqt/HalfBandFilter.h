#pragma once

#include <array>
#include <optional>
#include <vector>

namespace Cqt
{

/** Polyphase IIR half-band low-pass with 2:1 decimation; two chains of three first-order allpass
    sections, each running at the output rate.

    The octave filter bank uses one per rate halving, either on whole blocks (decimateBlock) or
    sample by sample (pushSample); a filter is used in one mode only. Section states persist
    between calls, so consecutive blocks or samples form one continuous signal.
*/
class HalfBandFilter
{
public:
    /** Filter order; (order - 1) / 2 = 6 allpass coefficients. */
    static constexpr int order = 13;

    HalfBandFilter() = default;

    /** Sets the filter up for blocks of `inputLength` samples (even), with `transition` the
        transition bandwidth as a fraction of the input rate. Keeps the running state.
        Message thread; allocates. */
    void setUpBlockMode (int inputLength, double transition);

    /** Sets the filter up for pushSample, `transition` as in setUpBlockMode. Keeps the running
        state. Message thread; allocates. */
    void setUpPerSampleMode (double transition);

    /** Designs the coefficients from order and transition bandwidth and gives them to the
        sections (c0, c2, c4 to chain A; c1, c3, c5 to chain B). Message thread; allocates. */
    void computeCoefficients();

    /** Block mode: decimates `count` (the set-up input length) samples and returns the
        getOutputCount() samples produced, in a buffer the filter owns (valid until the next call).
        Output j is (A (s[2j]) + B (s[2j - 1])) / 2, s[-1] being the previous block's last sample.
        Audio thread; no allocation. */
    const double* decimateBlock (const double* input, int count) noexcept;

    /** Block mode: samples produced per block. */
    int getOutputCount() const noexcept { return outputCount; }

    /** Per-sample mode: takes one sample; every second call returns (A (x) + B (previous x)) / 2.
        Audio thread; no allocation. */
    std::optional<double> pushSample (double x) noexcept
    {
        phase = ! phase;

        if (phase)
        {
            previousSample = x;
            return std::nullopt;
        }

        const auto output = (processChain (sectionsA, x) + processChain (sectionsB, previousSample)) * 0.5;
        previousSample = x;
        return output;
    }

    /** The designed coefficients c0..c5, ascending. */
    const std::vector<double>& getCoefficients() const noexcept { return coefficients; }

    /** Transition bandwidth in radians at the input rate. */
    double getTransitionBandwidth() const noexcept { return transitionBandwidth; }

private:
    /** First-order allpass (c + z^-1) / (1 + c z^-1) at the chain's rate. */
    struct Section
    {
        double coefficient = 0.0;
        double previousInput = 0.0;
        double previousOutput = 0.0;
    };

    using Chain = std::array<Section, 3>;

    static double processSection (Section& section, double x) noexcept
    {
        const auto y = (x - section.previousOutput) * section.coefficient + section.previousInput;
        section.previousInput = x;
        section.previousOutput = y;
        return y;
    }

    static double processChain (Chain& chain, double x) noexcept
    {
        for (auto& section : chain)
            x = processSection (section, x);

        return x;
    }

    // Design
    double transitionBandwidth = 0.0;
    std::vector<double> coefficients;

    // Running state; per-sample mode pairs samples through phase and previousSample
    Chain sectionsA {};
    Chain sectionsB {};
    bool phase = false;
    double previousSample = 0.0;
    double carriedOddSample = 0.0;

    // Block mode: outputCount = set-up input length / 2 samples out per block
    int outputCount = 0;
    std::vector<double> outputBuffer;
};

} // namespace Cqt
