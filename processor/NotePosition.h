#pragma once

#include <juce_core/juce_core.h>

/** Where a frequency lies among the equal-tempered notes of a concert pitch: the nearest note,
    its octave in scientific numbering (A4 is the concert pitch, C4 the C below it) and the
    deviation from that note in cents, from -50 (inclusive) up to +50 (exclusive).
*/
struct NotePosition
{
    /** 0 for C, 1 for C#, ... 11 for B. */
    int pitchClass = 0;
    int octave = 0;
    double cents = 0.0;

    /** The position of `hz` (positive) for the concert pitch `concertPitch`. Any thread. */
    static NotePosition of (double hz, double concertPitch);

    /** The same pitch named from the next note up: a semitone higher, `cents` 100 lower. */
    NotePosition nextNote() const;

    /** The note's name with its octave: "A4", "C#5". Allocates the string. */
    juce::String name() const;
};

/** The pitch readout's line for a tone at `hz`: note, deviation with one decimal and its sign,
    frequency with two decimals and level with one, e.g. "A4 +0.3 cents 440.08 Hz -12.4 dB".
    The deviation shown runs from -50.0 to +49.9: a tone that would show +50.0 reads as the
    next note's -50.0. Allocates the string.
*/
juce::String formatReadoutLine (double hz, double concertPitch, double levelDb);

/** A bin's note and its offset in whole cents, e.g. "A4 +0 cents" or "A4 +25 cents": the bins
    lie a quarter of a semitone apart, so the offsets are 0, +25, +50 or -25, and a bin halfway
    between two notes reads "+50" from the lower one. Allocates the string.
*/
juce::String formatBinNote (double hz, double concertPitch);
