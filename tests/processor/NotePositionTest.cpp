/*
 * Checks how a frequency is turned into a note name, octave and deviation in cents relative to a
 * tunable A4. The first two tests build their input with pitchOf from a known distance to A4, so
 * the expected note follows from the semitones and cents in each row. The third starts from an
 * octave and bin index instead. Together they pin down which note owns the point halfway between
 * two semitones, and the readout line and the bin label settle it differently.
 */
#include "processor/NotePosition.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** The frequency `semitones` plus `cents` above A4 at the concert pitch. */
double pitchOf (double concertPitch, int semitones, double cents)
{
    return concertPitch * std::exp2 ((semitones + cents / 100.0) / 12.0);
}
} // namespace

// From A0 to B8 across the tuning's range, and the boundaries of the shown deviation: +49.9 is
// the highest, -50.0 the lowest, and whatever would round to +50.0 is the next note's -50.0.
TEST (NotePosition, ReadoutLineNamesTheNoteAndItsDeviation)
{
    // The tenth that would be printed decides the note: 49.94 above C5 prints as +49.9, while
    // 49.96 would print as +50.0 and so becomes C#5, where its -50.04 prints as -50.0. A deviation
    // of -0.04 keeps its minus sign as -0.0.
    const struct Case { double concertPitch; int semitones; double cents; const char* expected; } cases[] = {
        { 440.0, 0, 0.0, "A4 +0.0 cents 440.00 Hz -12.4 dB" },
        { 440.0, 0, 0.3, "A4 +0.3 cents 440.08 Hz -12.4 dB" },
        { 440.0, 0, -0.04, "A4 -0.0 cents 439.99 Hz -12.4 dB" },
        { 440.0, -48, 0.0, "A0 +0.0 cents 27.50 Hz -12.4 dB" },
        { 440.0, -57, 0.0, "C0 +0.0 cents 16.35 Hz -12.4 dB" },
        { 440.0, 50, 0.0, "B8 +0.0 cents 7902.13 Hz -12.4 dB" },
        { 440.0, 3, 49.9, "C5 +49.9 cents 538.55 Hz -12.4 dB" },
        { 440.0, 3, 49.94, "C5 +49.9 cents 538.56 Hz -12.4 dB" },
        { 440.0, 3, 49.96, "C#5 -50.0 cents 538.57 Hz -12.4 dB" },
        { 440.0, 3, 50.0, "C#5 -50.0 cents 538.58 Hz -12.4 dB" },
        { 440.0, 4, -50.0, "C#5 -50.0 cents 538.58 Hz -12.4 dB" },
        { 440.0, 4, -49.96, "C#5 -50.0 cents 538.60 Hz -12.4 dB" },
        { 440.0, 2, 50.0, "C5 -50.0 cents 508.36 Hz -12.4 dB" },
        { 440.0, -10, 49.97, "C4 -50.0 cents 254.17 Hz -12.4 dB" },
        { 415.31, 0, 0.0, "A4 +0.0 cents 415.31 Hz -12.4 dB" },
        { 415.31, -9, -12.5, "C4 -12.5 cents 245.17 Hz -12.4 dB" },
        { 415.31, -45, 25.0, "C1 +25.0 cents 31.32 Hz -12.4 dB" },
        { 466.16, 14, -49.9, "B5 -49.9 cents 1016.76 Hz -12.4 dB" },
        { 466.16, 38, 7.0, "B7 +7.0 cents 4202.93 Hz -12.4 dB" },
        { 442.0, -25, -3.0, "G#2 -3.0 cents 104.12 Hz -12.4 dB" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (formatReadoutLine (pitchOf (c.concertPitch, c.semitones, c.cents), c.concertPitch, -12.4), c.expected)
            << c.concertPitch << " Hz, " << c.semitones << " semitones " << c.cents << " cents";
}

// Octaves change at C, nine semitones below A, and must round down below C0: -58 semitones gives 9
// - 58 = -49, which is pitch class 11 in octave -1.
TEST (NotePosition, PositionSplitsIntoNoteOctaveAndCentsFromMinus50UpTo50)
{
    const struct Case { double concertPitch; int semitones; double cents; int pitchClass, octave; double expectedCents; } cases[] = {
        { 440.0, 0, 0.0, 9, 4, 0.0 },     { 440.0, 3, 0.0, 0, 5, 0.0 },      { 440.0, 2, 49.0, 11, 4, 49.0 },
        { 440.0, 2, 50.0, 0, 5, -50.0 },  { 432.0, -58, 0.0, 11, -1, 0.0 },  { 466.16, 51, -20.0, 0, 9, -20.0 },
    };

    for (const auto& c : cases)
    {
        const auto position = NotePosition::of (pitchOf (c.concertPitch, c.semitones, c.cents), c.concertPitch);
        EXPECT_EQ (position.pitchClass, c.pitchClass) << c.semitones << " semitones " << c.cents << " cents at " << c.concertPitch;
        EXPECT_EQ (position.octave, c.octave) << c.semitones << " semitones " << c.cents << " cents at " << c.concertPitch;
        // The tolerance covers only rounding on the way to a frequency and back; +50 in place of
        // -50 would miss by 100 cents.
        EXPECT_NEAR (position.cents, c.expectedCents, 1.0e-9) << c.semitones << " semitones " << c.cents << " cents at " << c.concertPitch;
    }
}

// Bin b of octave k lies b / 4 semitones above that octave's C.
TEST (NotePosition, BinNotesReadTheirQuarterToneOffsets)
{
    // A bin exactly halfway stays with the lower note: bin 38 is A4 +50, and bin 39 is already A#4
    // -25.
    const struct Case { double concertPitch; int octave, bin; const char* expected; } cases[] = {
        { 440.0, 5, 36, "A4 +0 cents" },   { 440.0, 5, 37, "A4 +25 cents" }, { 440.0, 5, 38, "A4 +50 cents" },
        { 440.0, 5, 39, "A#4 -25 cents" }, { 440.0, 5, 40, "A#4 +0 cents" }, { 440.0, 5, 47, "C5 -25 cents" },
        { 440.0, 4, 0, "C5 +0 cents" },    { 440.0, 9, 2, "C0 +50 cents" },  { 415.31, 0, 46, "B9 +50 cents" },
        { 466.16, 7, 3, "C#2 -25 cents" }, { 442.0, 2, 25, "F#7 +25 cents" },
    };

    for (const auto& c : cases)
    {
        // Octave indices count downwards in pitch, and the 0.25 is the three semitones from A up
        // to C. Octave 5, bin 36 gives 4.25 - 5 + 0.75 = 0, the concert pitch itself.
        const auto hz = c.concertPitch * std::exp2 (4.25 - c.octave + c.bin / 48.0);
        EXPECT_EQ (formatBinNote (hz, c.concertPitch), c.expected) << "octave " << c.octave << ", bin " << c.bin << " at " << c.concertPitch;
    }
}
