/*
 * Checks the engine's table of bin centre frequencies, 10 octaves of 48 bins with octave 0 the
 * highest, and the duration of a hop. The table is read directly after preparing or retuning, with
 * no audio fed, so the tests cover the tuning arithmetic and not the analysis.
 */
#include "EngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using CqtTest::Engine;

TEST (BinFrequencies, MatchTheTableAt440Hz)
{
    const struct Case { int octave, bin; double hz; } cases[] = {
        { 0, 0, 8372.018090 }, { 0, 24, 11839.821527 }, { 0, 36, 14080.000000 }, { 0, 47, 16503.980259 },
        { 4, 0, 523.251131 },  { 4, 24, 739.988845 },   { 4, 36, 880.000000 },   { 4, 47, 1031.498766 },
        { 5, 0, 261.625565 },  { 5, 24, 369.994423 },   { 5, 36, 440.000000 },   { 5, 47, 515.749383 },
        { 9, 0, 16.351598 },   { 9, 24, 23.124651 },    { 9, 36, 27.500000 },    { 9, 47, 32.234336 },
    };

    Engine engine;
    CqtTest::prepareEngine (engine, 44100, 512);
    const auto& table = engine.getBinFrequencies();

    // The expected values have six decimals, so the tolerance is half a unit of the last one.
    for (const auto& c : cases)
        EXPECT_NEAR (table[(std::size_t) c.octave][(std::size_t) c.bin].load(), c.hz, 0.5e-6) << "octave " << c.octave << ", bin " << c.bin;

    EXPECT_NEAR (table[5][36].load(), 440.0, 440.0 * 1.0e-12);

    // Equality can be exact here because doubling a floating-point number changes only its
    // exponent.
    for (std::size_t k = 0; k + 1 < 10; ++k)
        for (std::size_t b = 0; b < 48; ++b)
            EXPECT_EQ (table[k][b].load(), 2.0 * table[k + 1][b].load()) << "octave " << k << ", bin " << b;
}

// Every legal tuning: the hundredths from 415.31 to 466.16 and both limits.
TEST (BinFrequencies, NoteAIsExactlyTheConcertPitchTimesAPowerOfTwo)
{
    std::vector<double> tunings { 415.305, 466.164 };

    // Counting in whole hundredths keeps rounding errors from adding up, as they would by
    // repeatedly adding 0.01. With the two limits this makes 5088 tunings.
    for (int hundredths = 41531; hundredths <= 46616; ++hundredths)
        tunings.push_back (hundredths / 100.0);

    Engine engine;
    CqtTest::prepareEngine (engine, 48000, 512);

    for (const auto tuning : tunings)
    {
        engine.setConcertPitch (tuning);

        // Bin 36 holds the note A: the pitch itself in octave 5, 32 times it in octave 0 and a
        // sixteenth in octave 9. ASSERT ends the test at the first mismatch instead of reporting
        // thousands.
        for (int k = 0; k < 10; ++k)
            ASSERT_EQ (engine.getBinFrequencies()[(std::size_t) k][36].load(), tuning * std::pow (2.0, 5 - k)) << "tuning " << tuning << ", octave " << k;
    }
}

// The grid is the one of 2^(b / 48) steps from a C 51 - 12k semitones above the concert pitch,
// evaluated as 2^((b + 48) / 48) x (2^4.25 x pitch / 2^(k + 1)).
TEST (BinFrequencies, EveryBinStaysOnTheQuarterSemitoneGrid)
{
    Engine engine;

    for (const auto tuning : { 415.305, 427.47, 432.0, 440.0, 442.0, 451.23, 466.164 })
    {
        engine.setConcertPitch (tuning);
        const auto a = std::pow (2.0, 4.25) * tuning;

        for (int k = 0; k < 10; ++k)
        {
            for (int b = 0; b < 48; ++b)
            {
                // For octave 5, bin 36 the exponents are 84 / 48 + 4.25 - 6 = 0, which leaves the
                // pitch itself.
                const auto grid = std::pow (2.0, (b + 48) / 48.0) * (a / std::pow (2.0, k + 1));
                EXPECT_NEAR (engine.getBinFrequencies()[(std::size_t) k][(std::size_t) b].load(), grid, grid * 1.0e-12)
                    << "tuning " << tuning << ", octave " << k << ", bin " << b;
            }
        }
    }
}

TEST (BinFrequencies, AreZeroUntilPreparedOrTuned)
{
    Engine engine;

    for (const auto& row : engine.getBinFrequencies())
        for (const auto& frequency : row)
            EXPECT_EQ (frequency.load(), 0.0);

    // Tuning alone fills the table; the engine has not been prepared and has no sample rate yet.
    engine.setConcertPitch (440.0);
    EXPECT_NEAR (engine.getBinFrequencies()[5][36].load(), 440.0, 1.0e-9);
}

TEST (BinFrequencies, FollowTheConcertPitchAtOnce)
{
    Engine engine;
    CqtTest::prepareEngine (engine, 48000, 480);
    double before[10][48];

    for (std::size_t k = 0; k < 10; ++k)
        for (std::size_t b = 0; b < 48; ++b)
            before[k][b] = engine.getBinFrequencies()[k][b].load();

    engine.setConcertPitch (432.0);

    // The ratio assumes that an engine nobody has tuned starts at 440 Hz.
    for (std::size_t k = 0; k < 10; ++k)
        for (std::size_t b = 0; b < 48; ++b)
            EXPECT_NEAR (engine.getBinFrequencies()[k][b].load(), before[k][b] * 432.0 / 440.0, before[k][b] * 1.0e-12);
}

// The hop is 512 samples at the base rate, 44.1 or 48 kHz: 512 / 44100 s = 11.61 ms. Rates of two
// or four times the base give the same duration, because they are reduced to it first.
TEST (HopDuration, IsOneBaseRateHopForEveryOctave)
{
    const struct Case { double rate, milliseconds; } cases[] = {
        { 44100, 11.609977324263038 }, { 88200, 11.609977324263038 }, { 176400, 11.609977324263038 },
        { 48000, 10.666666666666666 }, { 96000, 10.666666666666666 }, { 192000, 10.666666666666666 },
    };

    for (const auto& c : cases)
    {
        Engine engine;
        CqtTest::prepareEngine (engine, c.rate, 512);

        for (int k = 0; k < 10; ++k)
            EXPECT_NEAR (engine.getHopMilliseconds (k), c.milliseconds, 1.0e-12) << "rate " << c.rate << ", octave " << k;
    }
}
