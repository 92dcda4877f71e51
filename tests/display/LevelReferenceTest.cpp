#include "display/MagnitudesComponent.h"
#include "tests/support/RecordingContext.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

// The display's two level references: the engine's own scale by default, and with "Levels in
// dBFS" a full-scale sine at 0 dB on its bar, on the grid and in the readout. Real sines go
// through the processor and its workers, as in a host.

namespace
{
using Display = MagnitudesComponent<48, 10>;
using Toggle = AudioPluginAudioProcessor::DisplayToggle;

constexpr double sampleRate = 44100.0;

/** Feeds two seconds of a sine at A4 (440 Hz, the centre of its bin) with the peak amplitude. */
void feedA4 (AudioPluginAudioProcessor& processor, double amplitude)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (juce::int64 time = 0; time < static_cast<juce::int64> (2.0 * sampleRate); time += buffer.getNumSamples())
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto sample = static_cast<float> (amplitude * std::sin (juce::MathConstants<double>::twoPi * 440.0 * static_cast<double> (time + i) / sampleRate));
            buffer.setSample (0, i, sample);
            buffer.setSample (1, i, sample);
        }

        processor.processBlock (buffer, midi);
    }

    // The workers analyse the last frames on their own schedule.
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
}

/** Meter 48 x 4 + 36 shows processor octave 5, bin 36: A4. */
constexpr size_t a4Meter = 48 * 4 + 36;


/** A display as the editor shows it, range -50 to +10 dB, unsmoothed, with the readout. */
struct LevelSession
{
    explicit LevelSession (bool dbfs)
    {
        processor.prepareToPlay (sampleRate, 512);
        processor.setDisplayToggle (Toggle::pitchReadout, true);
        processor.setDisplayToggle (Toggle::levelsInDbfs, dbfs);
        display.setRange (-50.0, 10.0);
        display.setSize (1100, 516);

        for (auto& meter : display.meters)
            meter.smoothingUp = meter.smoothingDown = 0.0;
    }

    /** The level in dB that the A4 bar shows once the sine is analysed. */
    double showA4 (double amplitude)
    {
        feedA4 (processor, amplitude);
        display.tick (1000.0);
        return display.rangeMin + (display.rangeMax - display.rangeMin) * display.meters[a4Meter].value;
    }

    /** The row of the grid line of a level, as the display draws it. */
    float gridRowOf (double level)
    {
        RecordingContext recorder (display.getLocalBounds());
        juce::Graphics g (recorder);
        display.paint (g);
        const auto lines = recorder.ofKind (RecordingContext::Kind::path);
        const auto index = static_cast<size_t> (std::lround ((display.rangeMax - level) / 5.0));
        return index < lines.size() ? lines[index].area.getCentreY() : -1.0f;
    }

    AudioPluginAudioProcessor processor;
    Display display { processor };
};
} // namespace

TEST (LevelReference, DefaultScaleKeepsTheEnginesLevels)
{
    LevelSession session (false);
    EXPECT_NEAR (session.showA4 (std::pow (10.0, -12.0 / 20.0)), -12.0 + fullScaleSineDecibels, 0.05);
    EXPECT_TRUE (session.display.getReadoutLine().endsWith (" 0.5 dB")) << session.display.getReadoutLine();
}

TEST (LevelReference, LevelsInDbfsPutAFullScaleSineAtZeroOnItsBarItsGridLineAndTheReadout)
{
    const struct Case
    {
        double dbfs;
        const char* readoutEnd;
    } cases[] = {
        { 0.0, " 0.0 dB" },
        { -12.0, " -12.0 dB" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.dbfs);
        LevelSession session (true);
        EXPECT_NEAR (session.showA4 (std::pow (10.0, c.dbfs / 20.0)), c.dbfs, 0.05);
        EXPECT_TRUE (session.display.getReadoutLine().endsWith (c.readoutEnd)) << session.display.getReadoutLine();
        if (c.dbfs == 0.0)
        {
            EXPECT_NEAR (session.display.meters[a4Meter].barTop(), session.gridRowOf (0.0), 0.5f) << "the bar's top on the line labelled 0 dB";
        }
    }
}

TEST (LevelReference, IsADisplayToggleKeptWithTheState)
{
    AudioPluginAudioProcessor source;
    source.setDisplayToggle (Toggle::levelsInDbfs, true);
    juce::MemoryBlock state;
    source.getStateInformation (state);

    AudioPluginAudioProcessor restored;
    restored.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_TRUE (restored.isDisplayToggleOn (Toggle::levelsInDbfs));

    // Turned on from the display's menu, beside the other toggles.
    Display display (restored);
    const auto menu = display.createToggleMenu();

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == "Levels in dBFS")
        {
            EXPECT_TRUE (it.getItem().isTicked);
            it.getItem().action();
        }

    EXPECT_FALSE (restored.isDisplayToggleOn (Toggle::levelsInDbfs));
}
