#include "processor/PluginProcessor.h"

#include "editor/PluginEditor.h"

namespace
{
void fillTable (AudioPluginAudioProcessor::BinTable& table, double value)
{
    for (auto& row : table)
        for (auto& element : row)
            element.store (value, std::memory_order_relaxed);
}
} // namespace

AudioPluginAudioProcessor::AudioPluginAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    fillTable (magnitudes, 0.0);
    fillTable (frequencies, 0.0);
}

AudioPluginAudioProcessor::~AudioPluginAudioProcessor() = default;

const juce::String AudioPluginAudioProcessor::getName() const
{
    return "Tessiview";
}

void AudioPluginAudioProcessor::prepareToPlay (double, int)
{
}

void AudioPluginAudioProcessor::releaseResources()
{
    // Nothing is released: the analysis keeps running on the last samples it received.
}

void AudioPluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processSamples (buffer);
}

void AudioPluginAudioProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    processSamples (buffer);
}

template <typename SampleType>
void AudioPluginAudioProcessor::processSamples (juce::AudioBuffer<SampleType>& buffer)
{
    // Audio thread: no allocation, no locks. The input channels pass through untouched.
    juce::ScopedNoDenormals noDenormals;
    const auto numSamples = buffer.getNumSamples();

    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);
}

bool AudioPluginAudioProcessor::supportsDoublePrecisionProcessing() const
{
    return true;
}

double AudioPluginAudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool AudioPluginAudioProcessor::acceptsMidi() const
{
    return false;
}

bool AudioPluginAudioProcessor::producesMidi() const
{
    return false;
}

bool AudioPluginAudioProcessor::isMidiEffect() const
{
    return false;
}

juce::AudioProcessorEditor* AudioPluginAudioProcessor::createEditor()
{
    return new AudioPluginAudioProcessorEditor (*this);
}

bool AudioPluginAudioProcessor::hasEditor() const
{
    return true;
}

int AudioPluginAudioProcessor::getNumPrograms()
{
    return 1;
}

int AudioPluginAudioProcessor::getCurrentProgram()
{
    return 0;
}

void AudioPluginAudioProcessor::setCurrentProgram (int)
{
}

const juce::String AudioPluginAudioProcessor::getProgramName (int)
{
    // VST3 hosts' conformance checks reject an unnamed entry in the program list that JUCE's
    // VST3 client publishes, so the single program carries a name.
    return "Default";
}

void AudioPluginAudioProcessor::changeProgramName (int, const juce::String&)
{
}

void AudioPluginAudioProcessor::getStateInformation (juce::MemoryBlock&)
{
}

void AudioPluginAudioProcessor::setStateInformation (const void*, int)
{
}

bool AudioPluginAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new AudioPluginAudioProcessor();
}
