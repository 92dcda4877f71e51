#include "processor/PluginProcessor.h"

#include "editor/PluginEditor.h"

#include <cmath>
#include <functional>

namespace
{
void fillTable (AudioPluginAudioProcessor::BinTable& table, double value)
{
    for (auto& row : table)
        for (auto& element : row)
            element.store (value, std::memory_order_relaxed);
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    return {
        std::make_unique<juce::AudioParameterInt> ("channel", "Channel", 0, 3, 0),
        std::make_unique<juce::AudioParameterFloat> ("tuning", "Tuning", 415.305f, 466.164f, 440.0f),
        std::make_unique<juce::AudioParameterFloat> ("rangeMin", "RangeMin", -100.0f, 40.0f, -50.0f),
        std::make_unique<juce::AudioParameterFloat> ("rangeMax", "RangeMax", -100.0f, 40.0f, 10.0f),
        std::make_unique<juce::AudioParameterFloat> ("smoothingUp", "SmoothingUp", 0.0f, 1.0f, 0.7f),
        std::make_unique<juce::AudioParameterFloat> ("smoothingDown", "SmoothingDown", 0.0f, 1.0f, 0.9f),
    };
}

template <typename Parameter>
Parameter* findParameter (juce::AudioProcessorValueTreeState& parameters, const char* id)
{
    return dynamic_cast<Parameter*> (parameters.getParameter (id));
}

} // namespace

AudioPluginAudioProcessor::AudioPluginAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameters (*this, nullptr, "Tessiview", createParameterLayout())
    , channelParameter (findParameter<juce::AudioParameterInt> (parameters, "channel"))
    , tuningParameter (findParameter<juce::AudioParameterFloat> (parameters, "tuning"))
    , rangeMinParameter (findParameter<juce::AudioParameterFloat> (parameters, "rangeMin"))
    , rangeMaxParameter (findParameter<juce::AudioParameterFloat> (parameters, "rangeMax"))
    , smoothingUpParameter (findParameter<juce::AudioParameterFloat> (parameters, "smoothingUp"))
    , smoothingDownParameter (findParameter<juce::AudioParameterFloat> (parameters, "smoothingDown"))
{
    for (int octave = 0; octave < octaveCount; ++octave)
    {
        const Cqt::ScheduleElement element { 0, octave, 0 };
        workers.push_back (std::make_unique<WorkerThread> (std::bind (&AudioPluginAudioProcessor::processOctave, this, element)));
    }

    fillTable (magnitudes, 0.0);
    fillTable (frequencies, 0.0);
}

AudioPluginAudioProcessor::~AudioPluginAudioProcessor() = default;

const juce::String AudioPluginAudioProcessor::getName() const
{
    return "Tessiview";
}

void AudioPluginAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // No job may run while the engine is reconfigured: every worker rests until it restarts.
    for (auto& worker : workers)
        worker->stop();

    for (int octave = 0; octave < octaveCount; ++octave)
        cqt.setHopSize (octave, hopSizeOf (octave));

    cqt.prepare (sampleRate, maximumExpectedSamplesPerBlock);
    inputBuffer.resize (static_cast<size_t> (maximumExpectedSamplesPerBlock));

    fillTable (magnitudes, 0.0);
    fillTable (frequencies, 0.0);

    for (int octave = 0; octave < octaveCount; ++octave)
    {
        auto& worker = *workers[static_cast<size_t> (octave)];
        worker.setInterval (static_cast<std::int64_t> (cqt.getHopMilliseconds (octave)));
        worker.start();
    }

    refreshFrequencies();
}

int AudioPluginAudioProcessor::hopSizeOf (int octave)
{
    return juce::jlimit (1, 512, static_cast<int> (512.0 / std::exp2 (octave)));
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

    const auto channel = channelParameter->get();

    // inputBuffer and the engine take at most the largest block announced; a longer block is
    // analysed in pieces of that size. Before the first prepareToPlay nothing is written.
    const auto capacity = static_cast<int> (inputBuffer.size());
    auto start = 0;

    do
    {
        const auto count = juce::jmin (numSamples - start, capacity);
        writeAnalysisSignal (buffer, channel, start, count);
        cqt.inputBlock (inputBuffer.data(), count);
        start += count;
    } while (start < numSamples && capacity > 0);
}

template <typename SampleType>
void AudioPluginAudioProcessor::writeAnalysisSignal (const juce::AudioBuffer<SampleType>& buffer, int channel, int start, int count)
{
    // A mono input is a centred signal: both sides read its one channel, so mid is twice that
    // channel and side is silent. Single-precision sums are formed in float, then widened.
    const auto* left = buffer.getReadPointer (0) + start;
    const auto* right = getTotalNumInputChannels() > 1 ? buffer.getReadPointer (1) + start : left;
    mixAnalysisSignal (left, right, channel, inputBuffer.data(), count);
}

void AudioPluginAudioProcessor::processOctave (Cqt::ScheduleElement element)
{
    cqt.transformOctave (element);

    const auto* result = cqt.getOctaveResult (element.octave);
    auto& row = magnitudes[static_cast<size_t> (element.octave)];

    for (int bin = 0; bin < binsPerOctave; ++bin)
        row[static_cast<size_t> (bin)].store (magnitudeOf (result[bin]), std::memory_order_relaxed);
}

void AudioPluginAudioProcessor::refreshFrequencies()
{
    const auto& table = cqt.getBinFrequencies();

    for (size_t octave = 0; octave < static_cast<size_t> (octaveCount); ++octave)
        for (size_t bin = 0; bin < static_cast<size_t> (binsPerOctave); ++bin)
            frequencies[octave][bin].store (table[octave][bin].load (std::memory_order_relaxed), std::memory_order_relaxed);

    frequenciesChanged.store (true);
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
    return new AudioPluginAudioProcessorEditor (*this, parameters);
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

void AudioPluginAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (const auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void AudioPluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Anything that is not our own block is ignored and every parameter keeps its value.
    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml != nullptr && xml->hasTagName (parameters.state.getType()))
        parameters.replaceState (juce::ValueTree::fromXml (*xml));
}

bool AudioPluginAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

void AudioPluginAudioProcessor::setChannel (int channel)
{
    // The parameter's assignment sends nothing when the value is unchanged, and no gesture.
    *channelParameter = channel;
}

void AudioPluginAudioProcessor::setTuning (double hz)
{
    *tuningParameter = static_cast<float> (hz);
    cqt.setConcertPitch (hz);
    refreshFrequencies();
}

void AudioPluginAudioProcessor::setRange (double minimum, double maximum)
{
    *rangeMinParameter = static_cast<float> (minimum);
    *rangeMaxParameter = static_cast<float> (maximum);
}

void AudioPluginAudioProcessor::setSmoothing (double up, double down)
{
    *smoothingUpParameter = static_cast<float> (up);
    *smoothingDownParameter = static_cast<float> (down);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new AudioPluginAudioProcessor();
}
