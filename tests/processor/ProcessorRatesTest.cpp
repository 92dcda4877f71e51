#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace ProcessorTest;

// Every rate a host or a device may run at: those the engine analyses directly, and others whose
// analysis is converted to the nearest rate it does. The audio passes through untouched either
// way, and a tone reads its own pitch.
TEST (ProcessorRates, ToneReadsItsPitchAtEveryRateAndTheAudioPassesUntouched)
{
    constexpr int a4Octave = 5, a4Bin = 36;
    constexpr int blockSize = 512;

    for (const auto rate : { 8000.0, 16000.0, 22050.0, 32000.0, 50000.0, 88200.0, 176400.0, 192000.0 })
    {
        Processor processor;
        processor.setDisplayToggle (Processor::DisplayToggle::pitchReadout, true);
        processor.prepareToPlay (rate, blockSize);
        processor.displayOpened();

        // The octave boxes and the bars' frequencies are those of the tuning at any rate.
        EXPECT_EQ (processor.frequencies[a4Octave][a4Bin].load(), 440.0) << rate;

        juce::AudioBuffer<float> buffer (2, blockSize), original (2, blockSize);
        juce::MidiBuffer midi;
        auto untouched = true;

        // Two seconds: octave 5's frame lasts 0.37 s.
        for (long time = 0; time < (long) (2.0 * rate); time += blockSize)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                buffer.setSample (0, i, (float) (0.5 * std::sin (2.0 * pi * 440.0 * (double) (time + i) / rate)));
                buffer.setSample (1, i, (float) (0.25 * std::cos (2.0 * pi * 440.0 * (double) (time + i) / rate)));
            }

            original.makeCopyOf (buffer);
            processor.processBlock (buffer, midi);

            for (int channel = 0; channel < 2; ++channel)
                untouched = untouched && std::memcmp (buffer.getReadPointer (channel), original.getReadPointer (channel), sizeof (float) * blockSize) == 0;
        }

        EXPECT_TRUE (untouched) << rate;

        // Waits for what it checks: the strongest bin is A4's and its tone reads 440 Hz.
        Processor::PitchReading reading;
        const auto onItsBin = eventually ([&]
                                          {
                                              reading = processor.readStrongestPitch();
                                              return reading.valid && reading.octave == a4Octave && reading.bin == a4Bin
                                                     && std::abs (1200.0 * std::log2 (reading.frequency / 440.0)) < 0.01;
                                          });

        EXPECT_TRUE (onItsBin) << rate << " Hz: octave " << reading.octave << " bin " << reading.bin << " reads " << reading.frequency << " Hz";
        processor.displayClosed();
    }
}
