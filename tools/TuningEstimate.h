#pragma once

#include "tools/AnalysisInput.h"

#include <array>
#include <functional>

/** The concert pitch of a recording: the tuning that centres its strong peaks on note bins.

    The file streams through the engine hop by hop, as the spectrogram reads it. Each octave's
    frames are analysed at least once and at most four times per frame length, and every clear peak among the 480 bins
    (a local maximum well above the bins beside it, within 40 dB of the loudest bin and above -60
    dB full scale, whose tone frequency lies within half a bin of the bin's centre) adds its
    tone's deviation from the equal-tempered notes to a histogram over the 100 cents of a
    semitone. The estimate is the mean deviation of the peaks around the histogram's mode, so
    that the inharmonic partials of real instruments do not pull it, and it lies within half a
    semitone of the reference tuning (a tuning a semitone away centres the same peaks). Memory
    does not grow with the file.
*/
class TuningEstimate
{
public:
    struct Result
    {
        double concertPitch = 440.0; // Hz, A4
        int peaks = 0;               // the clear peaks found
        double spreadCents = 0.0;    // their RMS deviation from the estimate's notes
    };

    /** The fewest clear peaks that make an estimate. */
    static constexpr int fewestPeaks = 20;

    /** Estimates the tuning of the analysed signal `channel` (0 left to 3 side) of the input,
        within half a semitone of `referenceTuning` (Hz). Throws ToolError (badInput) when the file
        has fewer than fewestPeaks clear peaks. `progress` hears the fraction done. */
    static Result estimate (AnalysisInput& input, int channel, double referenceTuning, const std::function<void (double)>& progress);

    /** The line the tool prints: "A4 = 442.3 Hz (from 1830 peaks, spread 4.1 cents)". */
    static juce::String describe (const Result& result);
};
