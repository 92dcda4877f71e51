#pragma once

#include <array>

/** The fundamental of the most salient harmonic series in one analysis frame of 10 octaves of
    48 bins, for the pitch readout and the tuning estimate.

    Every bin is a candidate fundamental. A candidate is weighed by the partials found at the bins
    of its first eight harmonics (48 log2 h bins above it: 48, 76.1, 96, 111.5, 124.1, 134.8 and 144
    for the 2nd to the 8th), so a missing or weak fundamental is still named. A partial is a local
    peak whose tone frequency lies in its own bin; the partials that a series an octave, a
    twelfth or two octaves and a third above would not explain decide between the two. The
    octaves below 262 Hz, whose long frames still hold the notes before, count less. The
    frequency is the partials' own tone frequencies, each divided by its harmonic number,
    weighted by power. A candidate whose own
    fundamental does not sound is a note only where it leaves no strong partial unexplained: a
    chord's notes are the harmonics of a root below that no one plays. A note whose octave holds a
    dense comb of partials, equally spaced at a k-th of its frequency (k 4 to 16), is the k-th
    partial of the comb's fundamental: a low piano string's energy lies in its partials 5 to 20,
    each of which has a harmonic series of its own among them. How much of the frame's energy
    lies in the series tells a note from noise and drums.

    Plain C++; the tables are indexed like the processor's `magnitudes`, [octave][bin] with
    octave 0 the highest; bin b of octave k lies 48 (9 - k) + b bins above the lowest bin.
    Any thread; no allocation, no locks.
*/
class HarmonicPitch
{
public:
    static constexpr int octaveCount = 10;
    static constexpr int binsPerOctave = 48;
    static constexpr int binCount = octaveCount * binsPerOctave;
    static constexpr int harmonicCount = 8;
    /** The highest octaves, from 523 Hz up, whose frames are 0.13 s long and shorter: octaves 0
        to this count less one. */
    static constexpr int briefOctaveCount = 5;

    /** A 10 x 48 table [octave][bin], octave 0 the highest. */
    using Table = std::array<std::array<double, binsPerOctave>, octaveCount>;

    /** One candidate's evidence in a frame. */
    struct Fundamental
    {
        /** False when no partial supports any candidate (silence). */
        bool valid = false;
        /** The fundamental's bin, octave as in the tables (0 the highest) and bin 0 to 47: the
            bin nearest the combined frequency, whether or not the fundamental itself sounds. */
        int octave = 0;
        int bin = 0;
        /** The fundamental's frequency in Hz, combined from its partials. */
        double frequency = 0.0;
        /** The weighted sum of the partials' magnitudes that ranks the candidates. */
        double salience = 0.0;
        /** The share of the frame's energy (sum of squared magnitudes over all bins) in the
            candidate's partials and the two bins either side of each, 0 to 1: the larger of the
            share as the tables hold the energy and as the low octaves count it (less, as above).
            Near 1 for a clean harmonic tone, below 0.2 for noise. For a note of a chord whose
            notes are the harmonics of a root below that does not sound, the root's share where
            that is larger: the chord is as much a pitched sound as that series says. */
        double harmonicShare = 0.0;
        /** The magnitude of the candidate's strongest partial, linear as in the tables. */
        double strongestPartial = 0.0;
        /** The magnitude of the fundamental's own partial, linear as in the tables; 0 where it
            does not sound. */
        double fundamentalPartial = 0.0;
        /** How many of the eight harmonics were found as partials. */
        int partials = 0;
        /** The part of `salience` from partials in the octaves from 262 Hz up, whose short frames
            hold the present alone. */
        double freshSalience = 0.0;
        /** The share of the energy in the octaves from 262 Hz up that lies in the candidate's
            partials there, 0 to 1. */
        double freshShare = 0.0;
        /** The part of `salience` from partials in the octaves from 523 Hz up, whose frames are
            0.13 s long and shorter, and the share of the energy there in the candidate's partials
            there: what shows a note's end and the next one's start first. */
        double briefSalience = 0.0;
        double briefShare = 0.0;
        /** 1 for a note named by its own series; k for one named as the fundamental of a dense
            comb of partials, the series of whose k-th partial the frame holds. */
        int combDivisor = 1;
        /** True for a note named as the fundamental of a more salient series, one of its 2nd,
            3rd or 5th harmonics, by the partials of its own that series leaves unexplained:
            the low octaves where they lie count less in its salience. */
        bool explainsMoreSalient = false;
    };

    /** True when `older`, a fundamental below 262 Hz, is what the long frames of the low octaves
        still remember rather than what sounds: the present octaves hold far more of `newer`'s
        partials than of its, and they are a real part of the frame and a harmonic series there,
        not noise. A low note that sounds
        has its upper harmonics there too. */
    static bool isStale (const Fundamental& older, const Fundamental& newer);

    /** The most salient candidate of the frame: `levels` linear magnitudes, `tones` each bin's
        tone frequency in Hz (0 or not finite for none), `centres` the bin centre frequencies. */
    static Fundamental findFundamental (const Table& levels, const Table& tones, const Table& centres);

    /** The evidence for one given candidate, the fundamental at `octave` and `bin`: for
        following a note from frame to frame. */
    static Fundamental evaluate (const Table& levels, const Table& tones, const Table& centres, int octave, int bin);

    /** The most salient of the candidates at `note`'s bin and the two bins beside it, and for the
        fundamental of a comb, of the comb read through the series of its k-th partial and the
        bins beside it: for following a note whose pitch moves, as with vibrato. */
    static Fundamental evaluateNear (const Table& levels, const Table& tones, const Table& centres, const Fundamental& note);
};
