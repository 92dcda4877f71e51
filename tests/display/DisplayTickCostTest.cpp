/*
 * Runs the display through 200 ticks for each of five trace settings and requires that none of
 * them reaches the heap, a lock or the system. Each case builds its own processor and display, so
 * no display state carries over from the case before. Filling the magnitudes stays outside the
 * counted lambda, so the counts cover only the display's work.
 */
#include "display/MagnitudesComponent.h"
#include "tests/processor/AudioThreadCounter.h"

#include <gtest/gtest.h>

#include <cmath>

// What the display's tick asks of the system with the lines over the bars on: no heap, no lock,
// no system call, on a spectrum that moves on every tick.

namespace
{
using Display = MagnitudesComponent<48, 10>;

void setMovingSpectrum (AudioPluginAudioProcessor& processor, int tick)
{
    for (size_t octave = 0; octave < 10; ++octave)
        for (size_t bin = 0; bin < 48; ++bin)
        {
            // Octave 9 is the lowest, so k rises with frequency from 0 (octave 9, bin 0) to 479
            // (octave 0, bin 47). The squared sine keeps the level between -60 and -20 dB.
            const auto k = static_cast<double> (48 * (9 - octave) + bin);
            const auto db = -60.0 + 40.0 * std::pow (std::sin (0.02 * k + 0.1 * tick), 2.0);
            processor.magnitudes[octave][bin].store (std::pow (10.0, db / 20.0));
        }
}
} // namespace

TEST (DisplayTickCost, TracesPeaksAndTiltTickWithoutHeapLockOrSystemCall)
{
    const struct Case
    {
        const char* what;
        TraceSettings::Average average;
        bool maximum, reference;
    } cases[] = {
        { "nothing over the bars", TraceSettings::Average::off, false, false },
        { "an average over 1 s", TraceSettings::Average::oneSecond, false, false },
        { "an average since the last reset", TraceSettings::Average::sinceReset, false, false },
        { "the maximum", TraceSettings::Average::off, true, false },
        { "every trace and a reference", TraceSettings::Average::tenSeconds, true, true },
    };

    for (const auto& c : cases)
    {
        AudioPluginAudioProcessor processor;
        Display display (processor);
        display.setSize (1100, 516);
        display.setRange (-70.0, 10.0);
        processor.setDisplayTilt (4.5);
        processor.setDisplayToggle (AudioPluginAudioProcessor::DisplayToggle::peakHold, true);
        processor.displayTraces.setAverage (c.average);
        processor.displayTraces.setMaximum (c.maximum);

        if (c.reference)
            processor.displayTraces.setReference (TraceSettings::Levels {});

        // The first ticks take up the frequencies and the settings and meet JUCE's singletons
        // for the first time, which may allocate.
        auto now = 0.0;

        for (int tick = 0; tick < 5; ++tick)
        {
            setMovingSpectrum (processor, -tick);
            display.tick (now += 15.0);
        }

        // Sums the counts of the 200 ticks, so one stray allocation in a single tick is enough to
        // fail the case.
        AudioThreadCounter::Counts counts;

        for (int tick = 0; tick < 200; ++tick)
        {
            setMovingSpectrum (processor, tick);
            counts += AudioThreadCounter::countDuring ([&]
            {
                display.tick (now += 15.0);

                // Fires at ticks 49, 99, 149 and 199, so resetting, clearing and capturing are
                // counted too, and the ticks after the first three run on freshly cleared traces.
                if (tick % 50 == 49)
                {
                    display.resetTraces();
                    display.clearPeakHolds();
                    display.captureReference();
                }
            });
        }

        EXPECT_EQ (counts.heapCalls, 0) << c.what;
        EXPECT_EQ (counts.locks, 0) << c.what;
        EXPECT_EQ (counts.systemCalls, 0) << c.what;
    }
}
