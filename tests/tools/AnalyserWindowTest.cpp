#include "standalone/AnalyserWindow.h"

#include "../support/WindowManagerAtoms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

// The standalone app's window in a real window (run under xvfb-run), fed by an input device of
// the test's own that plays a tone as a sound card would, block by block in real time.

namespace
{
const bool windowManagerAtomsCreated = createWindowManagerAtoms();

constexpr double defaultRate = 44100.0;
constexpr int blockSize = 512;
constexpr int meterCount = 480;
constexpr int a4Meter = 48 * (9 - 5) + 36; // processor octave 5, bin 36: 440 Hz

/** A capture device that delivers a stereo sine of 440 Hz from its own thread, at any of the
    rates a sound card may offer. */
class ToneDevice : public juce::AudioIODevice,
                   private juce::Thread
{
public:
    ToneDevice() : juce::AudioIODevice ("Tone", "Test tone"), juce::Thread ("tone device") {}
    ~ToneDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return { "out 1", "out 2" }; }
    juce::StringArray getInputChannelNames() override { return { "in 1", "in 2" }; }
    juce::Array<double> getAvailableSampleRates() override { return { 8000, 16000, 22050, 32000, 44100, 50000, 88200, 176400, 192000 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { blockSize }; }
    int getDefaultBufferSize() override { return blockSize; }

    juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double requestedRate, int) override
    {
        sampleRate = requestedRate > 0.0 ? requestedRate : defaultRate;
        inputCount = inputs.countNumberOfSetBits();
        outputCount = outputs.countNumberOfSetBits();
        isDeviceOpen = true;
        return {};
    }

    void close() override
    {
        stop();
        isDeviceOpen = false;
    }

    bool isOpen() override { return isDeviceOpen; }

    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        stop();
        newCallback->audioDeviceAboutToStart (this);
        callback = newCallback;
        startThread();
    }

    void stop() override
    {
        stopThread (2000);

        if (auto* stopped = std::exchange (callback, nullptr))
            stopped->audioDeviceStopped();
    }

    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return blockSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return (1 << outputCount) - 1; }
    juce::BigInteger getActiveInputChannels() const override { return (1 << inputCount) - 1; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    void run() override
    {
        juce::AudioBuffer<float> input (2, blockSize), output (2, blockSize);
        const auto blockMilliseconds = 1000.0 * blockSize / sampleRate;
        auto next = juce::Time::getMillisecondCounterHiRes();
        juce::int64 position = 0;

        while (! threadShouldExit())
        {
            for (int i = 0; i < blockSize; ++i)
                for (int channel = 0; channel < 2; ++channel)
                    input.setSample (channel, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * (double) (position + i) / sampleRate));

            position += blockSize;
            callback->audioDeviceIOCallbackWithContext (input.getArrayOfReadPointers(), inputCount,
                                                        output.getArrayOfWritePointers(), outputCount, blockSize, {});
            next += blockMilliseconds;
            juce::Time::waitForMillisecondCounter ((juce::uint32) next);
        }
    }

    double sampleRate = defaultRate;
    int inputCount = 0, outputCount = 0;
    bool isDeviceOpen = false;
    juce::AudioIODeviceCallback* callback = nullptr;
};

class ToneDeviceType : public juce::AudioIODeviceType
{
public:
    ToneDeviceType() : juce::AudioIODeviceType ("Test tone") {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return { "Tone" }; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice*, bool) const override { return 0; }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override { return new ToneDevice(); }
};

/** The meter whose bar stands tallest in the picture, told by its colour: meter k is drawn in
    the hue k / 480 at full saturation.
*/
int tallestMeter (const juce::Image& image)
{
    auto tallestX = 0, tallestCount = -1;

    for (int x = 0; x < image.getWidth(); ++x)
    {
        auto count = 0;

        for (int y = 0; y < image.getHeight(); ++y)
        {
            const auto pixel = image.getPixelAt (x, y);
            count += pixel.getSaturation() > 0.9f && std::abs (pixel.getBrightness() - 0.725f) < 0.05f ? 1 : 0;
        }

        if (count > tallestCount)
            std::tie (tallestX, tallestCount) = std::make_pair (x, count);
    }

    auto bottom = image.getHeight() - 1;

    while (bottom > 0 && image.getPixelAt (tallestX, bottom).getSaturation() <= 0.9f)
        --bottom;

    return juce::roundToInt (image.getPixelAt (tallestX, bottom).getHue() * meterCount) % meterCount;
}

/** Runs the message loop while the device plays at each rate in turn, and reads the tallest
    meter in the window at the end of each. */
class RateSweep : private juce::Timer
{
public:
    struct Shown
    {
        double requestedRate, deviceRate;
        int tallestMeter;
    };

    RateSweep (juce::AudioDeviceManager& devicesToSet, juce::Component& editorToWatch, std::vector<double> ratesToPlay)
        : devices (devicesToSet)
        , editor (editorToWatch)
        , rates (std::move (ratesToPlay))
    {
    }

    /** The first rate is the one the device already runs at. */
    std::vector<Shown> run()
    {
        // Long enough for the bars to rise through their smoothing after each new start.
        startTimer (1500);
        juce::MessageManager::getInstance()->runDispatchLoop();
        return shown;
    }

private:
    void timerCallback() override
    {
        const auto picture = editor.createComponentSnapshot (editor.getLocalBounds());
        shown.push_back ({ rates[shown.size()], devices.getCurrentAudioDevice()->getCurrentSampleRate(), tallestMeter (picture) });

        if (shown.size() == rates.size())
        {
            stopTimer();
            juce::MessageManager::getInstance()->stopDispatchLoop();
            return;
        }

        auto setup = devices.getAudioDeviceSetup();
        setup.sampleRate = rates[shown.size()];
        EXPECT_TRUE (devices.setAudioDeviceSetup (setup, true).isEmpty());
    }

    juce::AudioDeviceManager& devices;
    juce::Component& editor;
    std::vector<double> rates;
    std::vector<Shown> shown;
};
} // namespace

TEST (AnalyserWindow, ShowsTheLiveInputOnItsBinWithoutBeingAskedToAtEveryRateTheDeviceRuns)
{
    juce::AudioDeviceManager devices;
    devices.addAudioDeviceType (std::make_unique<ToneDeviceType>());
    juce::PropertySet settings;

    AnalyserWindow window (devices, settings);
    window.setVisible (true);
    ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (devices.getCurrentAudioDevice()->getActiveInputChannels().countNumberOfSetBits(), 2);
    EXPECT_EQ (devices.getCurrentAudioDevice()->getActiveOutputChannels().countNumberOfSetBits(), 0);
    auto* editor = window.getContentComponent();
    ASSERT_NE (editor, nullptr);

    // The rate the window starts the device at, then each other one as the options set it.
    // (The message loop runs once per test program; this is the one test that needs it.)
    RateSweep sweep (devices, *editor, { defaultRate, 8000, 16000, 22050, 32000, 50000, 88200, 176400, 192000 });

    for (const auto& shown : sweep.run())
    {
        EXPECT_EQ (shown.deviceRate, shown.requestedRate);
        EXPECT_NEAR (shown.tallestMeter, a4Meter, 1) << "at " << shown.requestedRate << " Hz";
    }
}

TEST (AnalyserWindow, KeepsItsControlsReadable)
{
    juce::AudioDeviceManager devices;
    devices.addAudioDeviceType (std::make_unique<ToneDeviceType>());
    juce::PropertySet settings;
    AnalyserWindow window (devices, settings);

    window.setBoundsConstrained ({ 0, 0, 200, 100 });
    EXPECT_EQ (window.getWidth(), AnalyserWindow::minimumWidth);
    EXPECT_EQ (window.getHeight(), AnalyserWindow::minimumHeight);

    // The editor's own resize corner stops at the same size.
    auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (window.getContentComponent());
    ASSERT_NE (editor, nullptr);
    ASSERT_NE (editor->getConstrainer(), nullptr);
    EXPECT_EQ (editor->getConstrainer()->getMinimumWidth(), editor->getWidth());
    EXPECT_EQ (editor->getConstrainer()->getMinimumHeight(), editor->getHeight());
}

TEST (AnalyserWindow, PlaysNothingBackThroughOutputs)
{
    // A device that opens outputs anyway (a duplex card chosen by an older setup) gets silence.
    // The processor is one of the test's own: the window's would be fed by its device's thread
    // while this test prepares it.
    const std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    LiveInput input (*processor);
    ToneDevice device;
    input.audioDeviceAboutToStart (&device);

    juce::AudioBuffer<float> in (2, blockSize), out (2, blockSize);
    for (int channel = 0; channel < 2; ++channel)
    {
        juce::FloatVectorOperations::fill (in.getWritePointer (channel), 0.5f, blockSize);
        juce::FloatVectorOperations::fill (out.getWritePointer (channel), 0.25f, blockSize);
    }

    // Twice the announced block: taken in two blocks, all of the output cleared.
    juce::AudioBuffer<float> longIn (2, 2 * blockSize), longOut (2, 2 * blockSize);
    longIn.copyFrom (0, 0, in, 0, 0, blockSize);
    longOut.copyFrom (0, 0, out, 0, 0, blockSize);
    longOut.copyFrom (1, blockSize, out, 1, 0, blockSize);
    input.audioDeviceIOCallbackWithContext (longIn.getArrayOfReadPointers(), 2, longOut.getArrayOfWritePointers(), 2, 2 * blockSize, {});
    input.audioDeviceStopped();

    EXPECT_EQ (longOut.getMagnitude (0, 2 * blockSize), 0.0f);
}
