#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace ProcessorTest;

namespace
{
/** Feeds `seconds` of a sine at amplitude 0.5 (silence at `hz` 0) in host blocks of 512. */
void feedSine (Processor& processor, double hz, double seconds, double sampleRate)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (long time = 0; time < (long) (seconds * sampleRate); time += buffer.getNumSamples())
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto sample = (float) (0.5 * std::sin (2.0 * pi * hz * (double) (time + i) / sampleRate));
            buffer.setSample (0, i, sample);
            buffer.setSample (1, i, sample);
        }

        processor.processBlock (buffer, midi);
    }
}

double centsBetween (double hz, double reference) { return 1200.0 * std::log2 (hz / reference); }
} // namespace

// The workers run as in a host; the reading is taken once they have analysed the whole sine.
// Octave 9 needs six seconds for its frame (512 samples at 86 Hz). The wait is for the reading
// the test checks, in its octave and bin: a lower octave's worker may run after a higher one,
// whose leakage already reads the sine's frequency in a bin of its own.
TEST (PitchReading, SteadySineReadsToAHundredthOfACentAtAnyTuning)
{
    const struct Case { double rate, tuning, hz; int octave, bin; } cases[] = {
        { 44100, 440.0, 440.0, 5, 36 },   { 44100, 440.0, 442.5, 5, 36 },   { 48000, 442.0, 1234.5, 3, 11 },
        { 44100, 415.31, 27.6, 9, 40 },   { 48000, 466.16, 7900.0, 1, 40 }, { 44100, 432.0, 101.0, 7, 31 },
    };

    for (const auto& c : cases)
    {
        Processor processor;
        processor.setTuning (c.tuning);
        processor.setDisplayToggle (Processor::DisplayToggle::pitchReadout, true);
        processor.prepareToPlay (c.rate, 512);
        processor.displayOpened();
        feedSine (processor, c.hz, c.octave == 9 ? 9.0 : 2.0, c.rate);

        HarmonicPitch::Fundamental reading;
        const auto settled = eventually ([&]
                                         {
                                             reading = processor.readFundamental();
                                             return reading.valid && reading.octave == c.octave && reading.bin == c.bin
                                                    && std::abs (centsBetween (reading.frequency, c.hz)) < 0.01;
                                         });

        EXPECT_TRUE (settled) << c.hz << " Hz at " << c.tuning << " reads " << reading.frequency << " Hz in octave " << reading.octave
                              << ", bin " << reading.bin;
        EXPECT_EQ (reading.strongestPartial, processor.magnitudes[(size_t) c.octave][(size_t) c.bin].load()) << c.hz << " Hz at " << c.tuning;
        EXPECT_GT (reading.harmonicShare, 0.9) << c.hz << " Hz at " << c.tuning;
        processor.displayClosed();
    }
}

// The tones cost the jobs a second transform, so they are estimated only while the readout is on;
// without them no bin holds a partial and nothing is read.
TEST (PitchReading, TonesAreEstimatedOnlyWhileTheReadoutIsOn)
{
    Processor processor;
    processor.prepareToPlay (44100, 512);
    processor.displayOpened();
    feedSine (processor, 442.5, 2.0, 44100);

    const auto& tones = processor.toneFrequencies[5];
    EXPECT_TRUE (eventually ([&] { return processor.magnitudes[5][36].load() > 0.1; }));
    EXPECT_FALSE (processor.readFundamental().valid);
    EXPECT_TRUE (std::all_of (tones.begin(), tones.end(), [] (const auto& tone) { return tone.load() == 0.0; }));

    processor.setDisplayToggle (Processor::DisplayToggle::pitchReadout, true);
    feedSine (processor, 442.5, 0.5, 44100);
    EXPECT_TRUE (eventually ([&]
                             {
                                 const auto reading = processor.readFundamental();
                                 return reading.valid && std::abs (centsBetween (reading.frequency, 442.5)) < 0.01;
                             }));
    processor.displayClosed();
}

TEST (PitchReading, SilenceReadsNothing)
{
    Processor processor;
    processor.setDisplayToggle (Processor::DisplayToggle::pitchReadout, true);
    processor.prepareToPlay (44100, 512);
    EXPECT_FALSE (processor.readFundamental().valid) << "before any audio";

    processor.displayOpened();
    feedSine (processor, 0.0, 9.0, 44100);

    // The workers keep analysing the silence for a few hops before they sleep.
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    EXPECT_FALSE (processor.readFundamental().valid) << "after silence";
    processor.displayClosed();
}
