#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

/** The root object of one Tessiview instance, created by the host through createPluginFilter.

    Passes audio through untouched, analyses one channel of it with the constant-Q engine and
    hands the 10 x 48 bin magnitudes and centre frequencies to the editor's display.
*/
class AudioPluginAudioProcessor : public juce::AudioProcessor
{
public:
    static constexpr int octaveCount = 10;
    static constexpr int binsPerOctave = 48;

    /** A 10 x 48 table indexed [octave][bin], octave 0 the highest. Each element is read and
        written whole, without locks, by the workers, the message thread and the display.
    */
    using BinTable = std::array<std::array<std::atomic<double>, binsPerOctave>, octaveCount>;

    AudioPluginAudioProcessor();
    ~AudioPluginAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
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

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Linear bin magnitudes, [octave][bin]; written by the octave workers. */
    BinTable magnitudes;
    /** Bin centre frequencies in Hz, [octave][bin]. */
    BinTable frequencies;
    /** Set after `frequencies` was rewritten; the display takes it with an exchange. */
    std::atomic<bool> frequenciesChanged { false };

private:
    template <typename SampleType>
    void processSamples (juce::AudioBuffer<SampleType>& buffer);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPluginAudioProcessor)
};
