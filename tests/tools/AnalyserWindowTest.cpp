#include "standalone/AnalyserWindow.h"

#include "../support/WindowManagerAtoms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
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

/** A device type of the test's own: its devices by name, each made by the function given. */
class TestDeviceType : public juce::AudioIODeviceType
{
public:
    TestDeviceType (const juce::String& typeName, juce::StringArray names, std::function<juce::AudioIODevice*()> makeDevice)
        : juce::AudioIODeviceType (typeName), deviceNames (std::move (names)), make (std::move (makeDevice))
    {
    }

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return deviceNames; }
    int getDefaultDeviceIndex (bool) const override { return deviceNames.isEmpty() ? -1 : 0; }
    int getIndexOfDevice (juce::AudioIODevice*, bool) const override { return getDefaultDeviceIndex (true); }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override { return make(); }

private:
    juce::StringArray deviceNames;
    std::function<juce::AudioIODevice*()> make;
};

std::unique_ptr<juce::AudioIODeviceType> toneDeviceType()
{
    return std::make_unique<TestDeviceType> ("Test tone", juce::StringArray { "Tone" }, [] { return new ToneDevice(); });
}

/** A device that cannot be opened. */
class BusyDevice : public ToneDevice
{
public:
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return "the device is busy"; }
};

/** The device options' dialog on the desktop, or null. */
juce::DialogWindow* deviceOptions()
{
    for (int index = 0; index < juce::Desktop::getInstance().getNumComponents(); ++index)
        if (auto* dialog = dynamic_cast<juce::DialogWindow*> (juce::Desktop::getInstance().getComponent (index)))
            if (dialog->getName() == "Audio input")
                return dialog;

    return nullptr;
}

/** The meter whose bar stands tallest in the picture, told by its colour: meter k is drawn in
    the hue k / 480 at full saturation.
*/
int tallestMeter (const juce::Image& image)
{
    const auto isBar = [] (juce::Colour pixel) { return pixel.getSaturation() > 0.9f && std::abs (pixel.getBrightness() - 0.725f) < 0.05f; };

    auto tallestX = 0, tallestCount = -1;

    for (int x = 0; x < image.getWidth(); ++x)
    {
        auto count = 0;

        for (int y = 0; y < image.getHeight(); ++y)
        {
            count += isBar (image.getPixelAt (x, y)) ? 1 : 0;
        }

        if (count > tallestCount)
            std::tie (tallestX, tallestCount) = std::make_pair (x, count);
    }

    // The colour of the column's longest run: above and below the bar, the sliders and the
    // octave boxes are drawn in colours of their own (the box of the octave a tone lies in
    // would name the octave, not the bin).
    auto runStart = 0, longestStart = 0, longest = 0;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        if (! isBar (image.getPixelAt (tallestX, y)))
            runStart = y + 1;
        else if (y + 1 - runStart > longest)
            std::tie (longestStart, longest) = std::make_pair (runStart, y + 1 - runStart);
    }

    return juce::roundToInt (image.getPixelAt (tallestX, longestStart).getHue() * meterCount) % meterCount;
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
    devices.addAudioDeviceType (toneDeviceType());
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
    devices.addAudioDeviceType (toneDeviceType());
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

TEST (AnalyserWindow, NamesTheOpenDeviceAndTheRateItRunsAtInTheTitleBar)
{
    juce::AudioDeviceManager devices;
    devices.addAudioDeviceType (toneDeviceType());
    juce::PropertySet settings;
    AnalyserWindow window (devices, settings);

    EXPECT_EQ (window.deviceLabel.getText(), "Test tone: Tone, 44100 Hz");
    EXPECT_TRUE (window.deviceLabel.isVisible());
    EXPECT_FALSE (window.notice.isVisible());
}

TEST (AnalyserWindow, WithoutAnInputSaysWhyWhereTheDisplayWouldBeAndOpensTheOptionsFromThere)
{
    juce::XmlElement busySetup ("DEVICESETUP");
    busySetup.setAttribute ("deviceType", "Busy type");
    busySetup.setAttribute ("audioInputDeviceName", "Busy");

    const struct
    {
        const char* name;
        bool busy;
        const char* message;
    } cases[] = {
        { "no device at all", false, "No audio input is open: no input device was found.\nChoose an input in Options." },
        // The saved device is not swapped for another behind the user's back.
        { "the saved device is busy", true, "The audio input could not be opened: the device is busy\nChoose an input in Options." },
    };

    for (const auto& c : cases)
    {
        juce::AudioDeviceManager devices;
        juce::PropertySet settings;

        if (c.busy)
        {
            devices.addAudioDeviceType (std::make_unique<TestDeviceType> ("Busy type", juce::StringArray { "Busy" }, [] { return new BusyDevice(); }));
            devices.addAudioDeviceType (toneDeviceType());
            settings.setValue ("audioSetup", &busySetup);
        }
        else
        {
            devices.addAudioDeviceType (std::make_unique<TestDeviceType> ("Empty", juce::StringArray(), [] { return nullptr; }));
        }

        AnalyserWindow window (devices, settings);
        window.setVisible (true);

        EXPECT_EQ (devices.getCurrentAudioDevice() != nullptr && devices.getCurrentAudioDevice()->isOpen(), false) << c.name;
        EXPECT_EQ (window.notice.getMessage(), c.message) << c.name;
        EXPECT_TRUE (window.notice.isShowing()) << c.name;
        ASSERT_NE (window.getContentComponent(), nullptr);
        EXPECT_EQ (window.notice.getBounds(), window.getContentComponent()->getBounds()) << c.name;
        EXPECT_EQ (window.deviceLabel.getText(), "") << c.name;

        ASSERT_EQ (deviceOptions(), nullptr);
        ASSERT_NE (window.notice.optionsButton.onClick, nullptr);
        window.notice.optionsButton.onClick();
        std::unique_ptr<juce::DialogWindow> options (deviceOptions());
        EXPECT_NE (options, nullptr) << c.name;
    }
}

TEST (AnalyserWindow, OffersJackBesideAlsaWithJackFirst)
{
    juce::AudioDeviceManager devices;
    AnalyserWindow::addInputDeviceTypes (devices);

    juce::StringArray names;

    for (auto* type : devices.getAvailableDeviceTypes())
        names.add (type->getTypeName());

    EXPECT_EQ (names, juce::StringArray ({ "JACK", "ALSA" }));
}
