#pragma once

#include "cqt/ConstantQTransform.h"
#include "cqt/RateConverter.h"
#include "processor/HarmonicPitch.h"
#include "processor/InstanceRegistry.h"
#include "processor/TraceSettings.h"
#include "processor/WorkerActivity.h"
#include "processor/WorkerThread.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

/** The root object of one Tessiview instance, created by the host through createPluginFilter.

    Passes audio through untouched, analyses one signal derived from it (left, right, mid or
    side) with the constant-Q engine, runs each octave's transform on a worker thread of its
    own and hands the 10 x 48 bin magnitudes and centre frequencies to the editor's display.
*/
class AudioPluginAudioProcessor : public juce::AudioProcessor,
                                  private juce::AudioProcessorParameter::Listener
{
public:
    static constexpr int octaveCount = 10;
    static constexpr int binsPerOctave = 48;
    /** How often a display reads the magnitudes and steps its bars. */
    static constexpr int displayTickMilliseconds = 15;

    /** A 10 x 48 table indexed [octave][bin], octave 0 the highest. Each element is read and
        written whole, without locks, by the workers, the message thread and the display.
    */
    using BinTable = std::array<std::array<std::atomic<double>, binsPerOctave>, octaveCount>;

    /** The limits of the "tuning" parameter in Hz, a semitone either side of 440; its legal
        values are the whole hundredths between them.
    */
    static constexpr float lowestTuning = 415.305f;
    static constexpr float highestTuning = 466.164f;

    /** Builds the engine, the six parameters (with `frequencies` filled for the "tuning"
        parameter) and ten stopped workers; starts no thread. Message thread.
    */
    AudioPluginAudioProcessor();
    /** Stops and joins the workers (each finishing its running job) before any member goes. */
    ~AudioPluginAudioProcessor() override;

    const juce::String getName() const override;

    /** Prepares the engine for the rate and block size, tuned to the "tuning" parameter, and
        restarts the ten workers with the hop duration in whole milliseconds. The processor's own
        buffers are written here in full, so the first block touches no fresh memory. The host's
        set-up thread, never during a block; allocates; waits for running jobs. Leaves
        `frequencies`, which belong to the message thread, alone.
    */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    /** Releases nothing: once no audio arrives the workers go to sleep on their own. */
    void releaseResources() override;

    /** Feeds the selected channel to the engine; the audio passes unchanged. A "tuning" that
        changed since the last block (automation, the editor, a restored state) retunes the engine
        first. The first block after a quiet spell wakes the sleeping workers, lock-free. Audio
        thread; no allocation, locks or system calls of its own (the engine rebuilds its kernels
        here after a retune).
    */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    /** As the single-precision version, without any conversion before the engine. */
    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midiMessages) override;
    bool supportsDoublePrecisionProcessing() const override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    /** Writes the parameters, and the display's toggles that are on as properties of the root,
        as the framework's binary XML block (root "Tessiview"). Any thread.
    */
    void getStateInformation (juce::MemoryBlock& destData) override;
    /** Restores the parameters and the toggles (off where absent) from such a block; ignores
        anything else silently: a block whose text is not whole or not UTF-8 is not parsed, and a
        parameter whose saved value is missing or not a finite number keeps its value.
    */
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Selects the analysed signal (0 left, 1 right, 2 mid, 3 side); an unchanged value sends
        nothing to the host. Message thread.
    */
    void setChannel (int channel);

    /** Sets the "tuning" parameter to `hz` (snapped to whole hundredths and clamped to its
        limits); `frequencies` follow at once, the engine at the next block. A value that is not
        finite is ignored. Message thread.
    */
    void setTuning (double hz);

    /** Sets the displayed range in dB; the parameters clamp it to -100 to 40. Message thread. */
    void setRange (double minimum, double maximum);

    /** Sets the display's rise and fall coefficients, 0 to 1. Message thread. */
    void setSmoothing (double up, double down);

    /** What the display shows beyond its bars, each turned on from its context menu. */
    enum class DisplayToggle
    {
        pitchReadout,
        noteNames,
        peakHold,
        freeze,
        levelsInDbfs,
        cursorReadout,
        frequencyAxis,
        spectrogram
    };

    /** Whether a toggle is on; off until turned on. Any thread; no allocation. */
    bool isDisplayToggleOn (DisplayToggle toggle) const noexcept;

    /** Turns a toggle on or off. It is saved as a property of the state tree beside the
        parameters (not a host parameter), so that it outlives the editor and loads with the
        state. Any thread; no allocation.
    */
    void setDisplayToggle (DisplayToggle toggle, bool on);

    /** The slopes the display can tilt its levels by, in dB per octave about 1 kHz; the first,
        no tilt, is the default.
    */
    static constexpr std::array<double, 4> displayTilts { 0.0, 3.0, 4.5, 6.0 };

    /** The display's tilt in dB per octave, one of displayTilts. Any thread; no allocation. */
    double getDisplayTilt() const noexcept;

    /** Sets the display's tilt; a slope that is not one of displayTilts is no tilt. Saved with
        the toggles. Any thread; no allocation.
    */
    void setDisplayTilt (double dbPerOctave);

    /** The display's average and maximum traces and its captured reference, saved with the
        toggles. Any thread; no allocation.
    */
    TraceSettings displayTraces;

    /** The names of the other instances whose levels the display draws over its bars, in the
        order they were ticked; saved with the toggles (one name a line), re-found by name after
        a reload. Any thread but the audio thread: takes a short lock.
    */
    juce::StringArray getOverlayNames() const;

    /** Ticks or unticks another instance by its name. Message thread. */
    void setOverlayShown (const juce::String& name, bool shown);

    /** Counts the changes of the overlay names, so displays re-find them only then. */
    std::uint32_t overlayNamesVersion() const noexcept { return overlayNamesChanges.load (std::memory_order_acquire); }

    /** Whether the display shades the bins this track shares with an overlaid one; saved with
        the toggles. Any thread; no allocation.
    */
    bool areCollisionsShown() const noexcept { return collisionsShown.load (std::memory_order_relaxed); }
    void setCollisionsShown (bool shown) noexcept { collisionsShown.store (shown, std::memory_order_relaxed); }

    /** A display opened: the workers analyse while any display is open and audio flows.
        Displays call this when they are created. Message thread.
    */
    void displayOpened();

    /** Brings `frequencies` to the "tuning" parameter, raising `frequenciesGeneration` when
        they change. The processor calls it for every change made on the message thread; displays
        call it on each tick, so that a change made on another thread (automation on the audio
        thread, a state loaded elsewhere) shows within a tick. Message thread; no allocation.
    */
    void followTuning();

    /** A display closed; with none left open the workers sleep. Message thread. */
    void displayClosed();

    /** Names the instance after the host's track, where the host gives a name. */
    void updateTrackProperties (const TrackProperties& properties) override;

    /** This instance's place among the instances in the process. */
    const InstanceRegistry::Registration& getRegistration() const noexcept { return registration; }

    /** The fundamental of the most salient harmonic series in the latest analysis, from the
        magnitudes and the tone frequencies (estimated only while the pitch readout is on).
        Message thread; no allocation. */
    HarmonicPitch::Fundamental readFundamental() const;

    /** A plain copy of one of the tables, as HarmonicPitch reads them. Any thread; no allocation. */
    static void copyTable (const BinTable& from, HarmonicPitch::Table& to) noexcept;

    /** The linear magnitude of a coefficient, sqrt (re^2 + im^2) in double precision. Any thread. */
    static double magnitudeOf (std::complex<double> coefficient) noexcept
    {
        const auto re = coefficient.real();
        const auto im = coefficient.imag();
        return std::sqrt (re * re + im * im);
    }

    /** The hop of an octave in samples at its own rate: 512 / 2^octave, clamped to 1 to 512, so
        that every octave's hop lasts 512 samples of the base rate.
    */
    static int hopSizeOf (int octave);

    /** Writes `count` samples of the analysed signal for a "channel" value into `destination`:
        0 left, 1 right, 2 mid (R + L), 3 side (L - R), unscaled; sums and differences are formed
        in the sample type, then widened to double. Any thread; no allocation.
    */
    template <typename SampleType>
    static void mixAnalysisSignal (const SampleType* left, const SampleType* right, int channel, double* destination, int count) noexcept
    {
        switch (channel)
        {
            case 1:
                for (int i = 0; i < count; ++i)
                    destination[i] = static_cast<double> (right[i]);
                break;
            case 2:
                for (int i = 0; i < count; ++i)
                    destination[i] = static_cast<double> (right[i] + left[i]);
                break;
            case 3:
                for (int i = 0; i < count; ++i)
                    destination[i] = static_cast<double> (left[i] - right[i]);
                break;
            default:
                for (int i = 0; i < count; ++i)
                    destination[i] = static_cast<double> (left[i]);
                break;
        }
    }

    /** Linear bin magnitudes, [octave][bin]; row k is written by the worker of octave k. */
    BinTable magnitudes;
    /** The frequency in Hz of the tone in each bin, [octave][bin], estimated finer than the bin
        spacing from the advance of the bin's phase over one sample; 0 where a bin is silent.
        Row k is written by the worker of octave k along with its magnitudes.
    */
    BinTable toneFrequencies;
    /** Bin centre frequencies in Hz, [octave][bin], at the "tuning" parameter's value; written
        only on the message thread (followTuning).
    */
    BinTable frequencies;
    /** Counts the rewrites of `frequencies`; each display keeps the count it copied last, so
        that every display of the instance follows every retune.
    */
    std::atomic<std::uint32_t> frequenciesGeneration { 0 };

private:
    // The members are created in this order and destroyed in reverse, after the destructor has
    // stopped and joined the workers: no job outlives anything it reads.

    /** The analysis signal of one block, sized to the largest block announced. */
    std::vector<double> inputBuffer;
    /** Converts the analysis signal of a rate the engine does not analyse exactly to the nearest
        one it does; passes it through at the others. */
    Cqt::RateConverter analysisRateConverter;
    Cqt::ConstantQTransform<binsPerOctave, octaveCount> cqt;
    /** When the workers have work; they sleep on its signal, so it outlives them. */
    WorkerActivity activity;
    /** One per octave, index = octave. */
    std::vector<std::unique_ptr<WorkerThread>> workers;
    /** Publishes this instance to the others' editors; released after the workers stopped and
        before the signal it may raise goes.
    */
    InstanceRegistry::Registration registration { InstanceRegistry::shared(), activity.wakeSignal, "Tessiview" };
    /** The slot's watch epoch each octave's worker published under last; its own worker's. */
    std::array<std::uint32_t, octaveCount> publishedEpochs {};

public:
    /** The six parameters: "channel", "tuning", "rangeMin", "rangeMax", "smoothingUp",
        "smoothingDown".
    */
    juce::AudioProcessorValueTreeState parameters;

private:
    juce::AudioParameterInt* channelParameter = nullptr;
    juce::AudioParameterFloat* tuningParameter = nullptr;
    juce::AudioParameterFloat* rangeMinParameter = nullptr;
    juce::AudioParameterFloat* rangeMaxParameter = nullptr;
    juce::AudioParameterFloat* smoothingUpParameter = nullptr;
    juce::AudioParameterFloat* smoothingDownParameter = nullptr;

    /** The toggles, read by the display on every tick and written into each saved state. */
    std::array<std::atomic<bool>, 8> displayToggles {};

    /** The display's tilt in dB per octave. */
    std::atomic<double> displayTilt { 0.0 };

    /** The overlaid instances' names; guarded by overlayLock (state saves come on any thread). */
    juce::StringArray overlayNames;
    mutable std::mutex overlayLock;
    std::atomic<std::uint32_t> overlayNamesChanges { 0 };
    std::atomic<bool> collisionsShown { false };

    /** Replaces the overlay names (saved as one a line). */
    void setOverlayNames (const juce::StringArray& names);

    /** Reads every toggle and the tilt from the state tree; an absent property is off, an absent
        or unknown tilt none.
    */
    void readDisplayToggles();

    template <typename SampleType>
    void processSamples (juce::AudioBuffer<SampleType>& buffer);

    /** Writes `count` samples of the signal selected by `channel`, read from sample `start` of
        the buffer, into the first `count` elements of inputBuffer. Audio thread.
    */
    template <typename SampleType>
    void writeAnalysisSignal (const juce::AudioBuffer<SampleType>& buffer, int channel, int start, int count);

    /** The job of the worker of element.octave: transforms that octave and stores its 48
        magnitudes and tone frequencies. Worker thread; no allocation, no locks.
    */
    void processOctave (Cqt::ScheduleElement element);

    /** Steps the published levels of an octave towards its new magnitudes as a display smooths
        its bars (a display's 15 ms tick scaled to the octave's hop), and publishes the channel
        and tuning. Worker thread, only while an editor watches; no allocation, no locks.
    */
    void publishOctave (int octave);

    /** Tunes the engine to the "tuning" parameter if it moved since the engine was last tuned.
        Only the thread that owns the engine calls it: prepareToPlay, or the audio thread before
        its block, which the host never runs at the same time, so the bin table and the kernels
        always belong to one tuning. No allocation, no locks.
    */
    void followTuningInEngine() noexcept;

    /** The tuning the engine has; read and written only where followTuningInEngine runs. */
    float engineTuning = 0.0f;
    /** The tuning `frequencies` hold; message thread only. */
    float frequenciesTuning = 0.0f;

    /** Follows a change of the "tuning" parameter made on the message thread at once; one made on
        another thread does nothing here (no lock, allocation or message): the audio thread and
        the displays pick it up themselves.
    */
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPluginAudioProcessor)
};
