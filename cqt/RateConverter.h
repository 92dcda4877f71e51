#pragma once

#include <cstddef>
#include <vector>

namespace Cqt
{

/** Streaming sample-rate converter for the analysed channel: a Kaiser-windowed sinc, tabulated
    at each phase two whole rates in a ratio of small numbers visit (all common pairs), or read at
    any fractional position through a table of cubic pieces for any other ratio.

    The low-pass sits below the lower of the two Nyquist frequencies: flat to 90 % of it, at
    least 120 dB down from it on, so a tone keeps its frequency and its images and aliases stay
    far below anything the display shows. The filter is linear-phase; the converted stream lags
    the input by getLatencySamples() input samples. With equal rates it passes the input through
    untouched, at no cost.
*/
class RateConverter
{
public:
    /** Samples of the output stream, valid until the next process. */
    struct Output
    {
        const double* samples;
        int count;
    };

    /** Designs the filter for converting `inputRate` to `outputRate` (Hz, both positive and
        finite; anything else passes the input through) in blocks of at most `maxInputCount`
        samples, and starts from silence. Message thread; allocates. */
    void prepare (double inputRate, double outputRate, int maxInputCount);

    /** Takes the next `count` input samples (at most the prepared maximum) and returns the output
        samples they complete: `input` itself when the rates are equal. Audio thread; no
        allocation, no locks. */
    Output process (const double* input, int count) noexcept;

    /** The most samples one process call returns. */
    int getMaxOutputCount() const noexcept { return maxOutputCount; }

    /** How far the output lags the input, in input samples (0 when passing through). */
    int getLatencySamples() const noexcept { return passThrough ? 0 : halfTaps; }

    /** True when the rates are equal and process hands the input back as it came. */
    bool isPassThrough() const noexcept { return passThrough; }

    /** Half the filter's length, in samples of the lower of the two rates. */
    static constexpr int halfLength = 78;
    /** The filter's stopband attenuation in dB, from which its Kaiser window is shaped. */
    static constexpr double stopbandAttenuation = 120.0;
    /** Steps per input sample of the fractional position at which the cubic pieces are tabulated. */
    static constexpr int phaseCount = 64;
    /** The most phases tabulated one by one (441, for 44100 Hz from 8, 16 or 32 kHz). */
    static constexpr int maximumExactPhaseCount = 512;

private:
    void chooseExactPhases (double inputRate, double outputRate);
    void designKernel (double lowerRateScale);
    double interpolate (const double* taps, double fraction) const noexcept;

    // Design
    bool passThrough = true;
    int halfTaps = 0; // taps either side of the output's position, in input samples
    int tapCount = 0; // 2 x halfTaps
    int maxInputCount = 0;
    int maxOutputCount = 0;
    std::size_t wholeStep = 0; // input samples per output sample: wholeStep + fractionStep
    double fractionStep = 0.0;
    int exactPhaseCount = 0; // phases visited, or 0 for the cubic pieces
    int exactPhaseStep = 0;  // phases advanced per output: fractionStep x exactPhaseCount

    // Kernel: for phase p and tap i, the four coefficients of the cubic in the position's
    // fraction within the phase, stored [p][i][power] so that the four sums run side by side.
    std::vector<double> pieces;
    // Kernel for exact phases: for phase p (a fraction p / exactPhaseCount) and tap i, [p][i].
    std::vector<double> rows;

    // Running state. history holds the input from the oldest sample the next output needs;
    // the next output sits at history[position + halfTaps - 1] plus `fraction` of a sample.
    std::vector<double> history;
    std::size_t filled = 0;
    std::size_t position = 0;
    double fraction = 0.0;
    int exactPhase = 0;
    std::vector<double> outputBuffer;
};

} // namespace Cqt
