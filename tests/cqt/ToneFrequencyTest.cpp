/*
 * Feeds sines or silence through the engine fixture and checks the frequency reported for the
 * bins. A case prepares the fixture, feeds it and runs the transform with tones for an octave
 * before reading that octave's coefficients or frequencies. Besides accuracy, it checks that the
 * coefficients match those of the transform without tones and that silence gives zero frequencies.
 */
#include "EngineFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using CqtTest::EngineFixture;

namespace
{
// Positive when hz lies above the reference; an octave is 1200 cents.
double centsBetween (double hz, double reference) { return 1200.0 * std::log2 (hz / reference); }

// On a tie the lowest bin wins, as max_element returns the first maximum.
int strongestBin (const std::vector<std::complex<double>>& result)
{
    const auto louder = [] (auto a, auto b) { return std::abs (a) < std::abs (b); };
    return (int) (std::max_element (result.begin(), result.end(), louder) - result.begin());
}

/** Feeds long enough for the octave's frame and its decimators to hold nothing but the sine. */
long settledLength (double rate, int octave) { return (long) (rate / 512.0 * (1 << octave) * 512.0 * 1.5) + 8192; }
} // namespace

// The frequency comes from the phase, not from which bin lights up: it holds between bins, at
// the octave edges, in the lowest octave and at both base rates.
TEST (ToneFrequency, SteadySineReadsItsOwnFrequencyInItsStrongestBin)
{
    // With 48 bins to the octave, bins are 25 cents apart. Every offset stays under the halfway
    // point of 12.5 cents, so the named bin remains the nearest; 12.4 on bin 47 tries the octave's
    // upper edge.
    const struct Case { double rate; int octave, bin; double cents; } cases[] = {
        { 44100, 0, 0, 0.0 }, { 44100, 0, 47, 12.4 }, { 44100, 0, 20, -12.0 }, { 48000, 1, 36, 3.3 },
        { 44100, 3, 11, -7.9 }, { 48000, 5, 36, 0.0 }, { 44100, 6, 1, 9.0 }, { 44100, 9, 36, -4.2 },
        { 48000, 9, 0, 0.0 },  { 96000, 4, 30, 11.0 },
    };

    for (const auto& c : cases)
    {
        EngineFixture fixture;
        fixture.prepare (c.rate, 512);
        const auto hz = fixture.frequency (c.octave, c.bin) * std::exp2 (c.cents / 1200.0);
        // At 44100 Hz, octave 0 gets 66150 + 8192 = 74342 samples; the first term doubles with
        // each octave, so octave 9 takes about 33.9 million.
        fixture.feedSine (hz, 0.4, settledLength (c.rate, c.octave), 0.5);

        fixture.engine->transformOctaveWithTones ({ 0, c.octave, 0 });
        const auto* result = fixture.engine->getOctaveResult (c.octave);
        const auto bin = strongestBin ({ result, result + 48 });
        const auto estimate = fixture.engine->getOctaveToneFrequencies (c.octave)[bin];

        EXPECT_EQ (bin, c.bin) << c.rate << " Hz, octave " << c.octave << ", bin " << c.bin;
        EXPECT_NEAR (centsBetween (estimate, hz), 0.0, 0.001) << c.rate << " Hz, octave " << c.octave << ", bin " << c.bin << ", " << hz << " Hz";
    }
}

TEST (ToneFrequency, CoefficientsAreThoseOfTheSameFrameWithoutTones)
{
    for (const int delay : { 0, 5 })
    {
        EngineFixture fixture;
        fixture.prepare (44100, 512);
        fixture.feedSine (1234.5, 0.0, 512 * 40);

        const auto plain = fixture.transform (3, delay);
        fixture.engine->transformOctaveWithTones ({ 0, 3, delay });
        const auto* withTones = fixture.engine->getOctaveResult (3);

        // Compared exactly, not within a tolerance: working out the tones must leave no rounding
        // difference in the coefficients.
        EXPECT_EQ (std::vector (withTones, withTones + 48), plain) << "delay " << delay;
    }
}

TEST (ToneFrequency, SilenceReadsNoTone)
{
    EngineFixture fixture;
    fixture.prepare (44100, 512);
    fixture.feedSine (440.0, 0.0, 4096, 0.0);

    for (int octave = 0; octave < 10; ++octave)
    {
        fixture.engine->transformOctaveWithTones ({ 0, octave, 0 });
        const auto* tones = fixture.engine->getOctaveToneFrequencies (octave);
        EXPECT_TRUE (std::all_of (tones, tones + 48, [] (double hz) { return hz == 0.0; })) << "octave " << octave;
    }
}
