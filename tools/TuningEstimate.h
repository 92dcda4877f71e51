#pragma once

#include "tools/AnalysisInput.h"

#include <array>
#include <functional>

/** The concert pitch of a recording: the tuning that centres its notes on the note bins.

    The file streams through the engine hop by hop, as the spectrogram reads it. Each octave's
    frames are analysed at least once and at most four times per frame length, and after every
    hop the fundamental of the most salient harmonic series among the 480 bins is found as the
    pitch readout finds it: its partials' tone frequencies, each divided by its harmonic number.
    Frames whose harmonics hold most of the frame's energy follow each held note; its mean over
    the note's length (a vibrato cancels) is one note's deviation from the equal-tempered notes,
    weighted by that length in a histogram over the 100 cents of a semitone. The estimate is the
    mean deviation of the notes around the histogram's mode, so that a note named by the wrong
    harmonic does not pull it, and it lies within half a semitone of the reference tuning (a
    tuning a semitone away centres the same notes). Memory does not grow with the file.
*/
class TuningEstimate
{
public:
    struct Result
    {
        double concertPitch = 440.0; // Hz, A4
        int notes = 0;               // the held notes found
        double spreadCents = 0.0;    // their RMS deviation from the estimate's notes, by length
    };

    /** Estimates the tuning of the analysed signal `channel` (0 left to 3 side) of the input,
        within half a semitone of `referenceTuning` (Hz). Throws ToolError (badInput) when the file
        holds less than half a second of clear notes. `progress` hears the fraction done. */
    static Result estimate (AnalysisInput& input, int channel, double referenceTuning, const std::function<void (double)>& progress);

    /** The line the tool prints: "A4 = 442.31 Hz (from 24 notes, spread 4.1 cents)". */
    static juce::String describe (const Result& result);
};
