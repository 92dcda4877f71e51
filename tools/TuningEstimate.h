#pragma once

#include "tools/AnalysisInput.h"

#include <array>
#include <functional>

/** The concert pitch of a recording: the tuning that centres its notes on the note bins.

    The file streams through the engine hop by hop, as the spectrogram reads it. Each octave's
    frames are analysed at least once and at most four times per frame length, and after every
    hop the fundamental of the most salient harmonic series among the 480 bins is found as the
    pitch readout finds it, its frequency combined from its partials' frequencies, each divided
    by its harmonic number. Each partial is read at the centroid of its peak, so that a partial
    spread over several bins by a vibrato or by the voices of a choir reads its mean frequency.
    The estimate is the mean deviation of those fundamentals from the equal-tempered notes over
    the whole file, taken around the circle of a semitone and weighted by how much of each
    frame's energy the fundamental's harmonics hold, leaving out frames whose fundamental's bin
    still grows as a new note fills it: a vibrato cancels over the time a note is held, noise and
    note changes count little, and the estimate lies within half a semitone of
    the reference tuning (a tuning a semitone away centres the same notes). Memory does not grow
    with the file.
*/
class TuningEstimate
{
public:
    struct Result
    {
        double concertPitch = 440.0; // Hz, A4
        double clearSeconds = 0.0;   // how long the file holds a clear note
        double spreadCents = 0.0;    // the circular standard deviation of the frames' fundamentals
    };

    /** Estimates the tuning of the analysed signal `channel` (0 left to 3 side) of the input,
        within half a semitone of `referenceTuning` (Hz). Throws ToolError (badInput) when the file
        holds less than half a second of clear notes (frames whose fundamental's harmonics hold
        at least half their energy). `progress` hears the fraction done. */
    static Result estimate (AnalysisInput& input, int channel, double referenceTuning, const std::function<void (double)>& progress);

    /** The line the tool prints: "A4 = 442.31 Hz (from 12.3 s of clear notes, spread 4.1 cents)". */
    static juce::String describe (const Result& result);
};
