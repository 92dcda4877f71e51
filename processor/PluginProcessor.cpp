#include "processor/PluginProcessor.h"

#include "display/MagnitudeMeter.h"
#include "editor/PluginEditor.h"
#include "processor/SavedState.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace
{
void fillTable (AudioPluginAudioProcessor::BinTable& table, double value)
{
    for (auto& row : table)
        for (auto& element : row)
            element.store (value, std::memory_order_relaxed);
}

/** An integer parameter that hosts treat as a set of steps: JUCE's VST3 client gives a discrete
    parameter a step count (one less than its number of values), so a host offers and sends
    only the values the plug-in uses instead of the points between them.
*/
class SteppedIntParameter : public juce::AudioParameterInt
{
public:
    using juce::AudioParameterInt::AudioParameterInt;

    bool isDiscrete() const override { return true; }
};

/** The tuning's range: linear between its limits, legal on the whole hundredths inside them, so
    that 440 and every hundredth from 415.31 to 466.16 are held exactly as typed. The interval
    gives the texts two decimals and a slider the same steps.
*/
juce::NormalisableRange<float> tuningRange()
{
    constexpr auto lowest = static_cast<double> (AudioPluginAudioProcessor::lowestTuning);
    constexpr auto highest = static_cast<double> (AudioPluginAudioProcessor::highestTuning);

    using Function = juce::NormalisableRange<float>::ValueRemapFunction;

    // Typed as functions: a bare lambda would pick the constructor that takes a skew and a flag.
    const Function linear;
    const Function snapToHundredths = [] (float, float, float value)
    {
        const auto hundredths = juce::jlimit (std::ceil (lowest * 100.0), std::floor (highest * 100.0), std::round (static_cast<double> (value) * 100.0));
        return static_cast<float> (hundredths / 100.0);
    };

    juce::NormalisableRange<float> range (AudioPluginAudioProcessor::lowestTuning, AudioPluginAudioProcessor::highestTuning, linear, linear, snapToHundredths);
    range.interval = 0.01f;
    return range;
}

/** A float parameter on the 0.01 grid between its limits, with the unit a host shows beside its
    value (the value's own text stays the bare number).
*/
std::unique_ptr<juce::AudioParameterFloat> makeFloatParameter (const char* id, const char* name, juce::NormalisableRange<float> range,
                                                               float defaultValue, const char* unit = "")
{
    return std::make_unique<juce::AudioParameterFloat> (id, name, range, defaultValue, juce::AudioParameterFloatAttributes().withLabel (unit));
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    const juce::NormalisableRange<float> levels (-100.0f, 40.0f, 0.01f);
    const juce::NormalisableRange<float> coefficients (0.0f, 1.0f, 0.01f);

    return {
        std::make_unique<SteppedIntParameter> ("channel", "Channel", 0, 3, 0),
        makeFloatParameter ("tuning", "Tuning", tuningRange(), 440.0f, "Hz"),
        makeFloatParameter ("rangeMin", "Range min", levels, -50.0f, "dB"),
        makeFloatParameter ("rangeMax", "Range max", levels, 10.0f, "dB"),
        makeFloatParameter ("smoothingUp", "Smoothing up", coefficients, 0.7f),
        makeFloatParameter ("smoothingDown", "Smoothing down", coefficients, 0.9f),
    };
}

/** Tells the processor's listeners every parameter's value. JUCE's LV2 client sends a host a
    parameter's value only when it changes, so a host would otherwise show its own idea of the
    values (zeros, in some) until the user moves each control. Message thread: the listeners
    take locks.
*/
void announceParameterValues (const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    for (auto* parameter : parameters)
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

/** The state tree's property of each display toggle, in the order of DisplayToggle. */
const juce::Identifier& displayToggleProperty (AudioPluginAudioProcessor::DisplayToggle toggle)
{
    static const juce::Identifier properties[] = { "pitchReadout", "noteNames", "peakHold", "freeze", "levelsInDbfs", "cursorReadout", "frequencyAxis", "spectrogram" };
    return properties[static_cast<size_t> (toggle)];
}

/** The state tree's property of the display's tilt, and its texts, in the order of displayTilts;
    no tilt is saved as no property.
*/
const juce::Identifier tiltProperty { "tilt" };
const char* const tiltTexts[] = { "0", "3", "4.5", "6" };

/** The state tree's properties of the overlaid instances' names (one a line) and of the
    collisions' shading; neither is saved while unused.
*/
const juce::Identifier overlaysProperty { "overlays" };
const juce::Identifier collisionsProperty { "collisions" };

/** The index in displayTilts of a slope; none for any other. */
std::optional<size_t> tiltIndexOf (double dbPerOctave)
{
    const auto& tilts = AudioPluginAudioProcessor::displayTilts;
    const auto found = std::find (tilts.begin(), tilts.end(), dbPerOctave);

    if (found == tilts.end())
        return std::nullopt;

    return static_cast<size_t> (found - tilts.begin());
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
        workers.push_back (std::make_unique<WorkerThread> (std::bind (&AudioPluginAudioProcessor::processOctave, this, element),
                                                           [this, watch = WorkerActivity::Watch {}]() mutable { return activity.hasWork (watch, registration.isPublishing()); },
                                                           activity.wakeSignal));
    }

    fillTable (magnitudes, 0.0);
    fillTable (toneFrequencies, 0.0);

    // A display may open before the first prepareToPlay: the frequencies are right from here on.
    followTuning();
    tuningParameter->addListener (this);
}

AudioPluginAudioProcessor::~AudioPluginAudioProcessor()
{
    // First of all: a running job reads the engine, the tables and the toggles.
    for (auto& worker : workers)
        worker->stop();

    tuningParameter->removeListener (this);
}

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

    // The analysis (never the audio) runs at the nearest rate the engine analyses exactly.
    const auto maximumBlock = juce::jmax (0, maximumExpectedSamplesPerBlock);
    const auto analysedRate = Cqt::OctaveFilterBank::analysesExactly (sampleRate) ? sampleRate : Cqt::OctaveFilterBank::nearestSupportedRate (sampleRate);
    analysisRateConverter.prepare (sampleRate, analysedRate, maximumBlock);

    // The engine builds its table and kernels for this tuning in prepare.
    followTuningInEngine();
    cqt.prepare (analysedRate, analysisRateConverter.getMaxOutputCount());

    // Written in full, so that the audio thread's first block touches no fresh page.
    inputBuffer.assign (static_cast<size_t> (maximumBlock), 0.0);

    // The frequencies stay valid throughout: the display may read them at any time.
    fillTable (magnitudes, 0.0);
    fillTable (toneFrequencies, 0.0);

    if (auto* slot = registration.getSlot())
    {
        slot->clearLevels();
        slot->sampleRate.store (static_cast<float> (sampleRate), std::memory_order_relaxed);
    }

    // A hop lasts the same at every octave; a host block may span several.
    const auto blockMilliseconds = sampleRate > 0.0 ? 1000.0 * juce::jmax (0, maximumExpectedSamplesPerBlock) / sampleRate : 0.0;
    activity.setHopsPerBlock (static_cast<int> (std::ceil (blockMilliseconds / cqt.getHopMilliseconds (0))));

    for (int octave = 0; octave < octaveCount; ++octave)
    {
        auto& worker = *workers[static_cast<size_t> (octave)];
        worker.setInterval (static_cast<std::int64_t> (cqt.getHopMilliseconds (octave)));
        worker.start();
    }

    // JUCE's LV2 client sends what it was told here with the first block it runs.
    if (wrapperType == wrapperType_LV2)
        announceParameterValues (getParameters());
}

int AudioPluginAudioProcessor::hopSizeOf (int octave)
{
    return juce::jlimit (1, 512, static_cast<int> (512.0 / std::exp2 (octave)));
}

void AudioPluginAudioProcessor::releaseResources()
{
    // Nothing is released. With no blocks arriving the workers fall asleep after a few hops,
    // keeping the magnitudes of the last samples they received.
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

    followTuningInEngine();
    const auto channel = channelParameter->get();

    // inputBuffer and the engine take at most the largest block announced; a longer block is
    // analysed in pieces of that size. Before the first prepareToPlay nothing is written.
    const auto capacity = static_cast<int> (inputBuffer.size());
    auto start = 0;

    do
    {
        const auto count = juce::jmin (numSamples - start, capacity);
        writeAnalysisSignal (buffer, channel, start, count);
        const auto analysed = analysisRateConverter.process (inputBuffer.data(), count);
        cqt.inputBlock (analysed.samples, analysed.count);
        start += count;
    } while (start < numSamples && capacity > 0);

    if (numSamples > 0)
        activity.audioArrived();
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
    // The tones cost a second transform: they are estimated only while the readout shows them.
    // Without them the row holds 0, which the readout takes as "no estimate" until the next job.
    const auto withTones = isDisplayToggleOn (DisplayToggle::pitchReadout);

    if (withTones)
        cqt.transformOctaveWithTones (element);
    else
        cqt.transformOctave (element);

    const auto* result = cqt.getOctaveResult (element.octave);
    const auto* tones = cqt.getOctaveToneFrequencies (element.octave);
    auto& row = magnitudes[static_cast<size_t> (element.octave)];
    auto& toneRow = toneFrequencies[static_cast<size_t> (element.octave)];

    // Each value is stored whole; a reader may pair a bin's magnitude with the tone of the job
    // before, which is as close as two hops of the same tone are.
    for (size_t bin = 0; bin < static_cast<size_t> (binsPerOctave); ++bin)
    {
        row[bin].store (magnitudeOf (result[bin]), std::memory_order_relaxed);
        toneRow[bin].store (withTones ? tones[bin] : 0.0, std::memory_order_relaxed);
    }

    if (registration.isPublishing())
        publishOctave (element.octave);
}

void AudioPluginAudioProcessor::publishOctave (int octave)
{
    auto& slot = *registration.getSlot();
    const auto o = static_cast<size_t> (octave);

    // Levels published under an earlier watch are long out of date: the first job jumps.
    const auto epoch = slot.watchEpoch.load (std::memory_order_relaxed);
    const auto jump = publishedEpochs[o] != epoch;
    publishedEpochs[o] = epoch;

    // The display steps once a tick; this job runs once a hop.
    const auto ticksPerHop = cqt.getHopMilliseconds (octave) / static_cast<double> (displayTickMilliseconds);
    const auto rise = jump ? 0.0 : std::pow (static_cast<double> (smoothingUpParameter->get()), ticksPerHop);
    const auto fall = jump ? 0.0 : std::pow (static_cast<double> (smoothingDownParameter->get()), ticksPerHop);

    for (size_t bin = 0; bin < static_cast<size_t> (binsPerOctave); ++bin)
    {
        auto& level = slot.levels[o * static_cast<size_t> (binsPerOctave) + bin];
        const auto target = levelInDecibels (magnitudes[o][bin].load (std::memory_order_relaxed));
        const auto previous = static_cast<double> (level.load (std::memory_order_relaxed));
        const auto coefficient = target > previous ? rise : fall;
        level.store (static_cast<float> ((1.0 - coefficient) * target + coefficient * previous), std::memory_order_relaxed);
    }

    slot.channel.store (channelParameter->get(), std::memory_order_relaxed);
    slot.tuning.store (tuningParameter->get(), std::memory_order_relaxed);
}

void AudioPluginAudioProcessor::updateTrackProperties (const TrackProperties& properties)
{
    // The saved selection keeps one name a line.
    registration.rename (properties.name.replaceCharacters ("\r\n", "  ").toRawUTF8());
}

HarmonicPitch::Fundamental AudioPluginAudioProcessor::readFundamental() const
{
    HarmonicPitch::Table levels, tones, centres;
    copyTable (magnitudes, levels);
    copyTable (toneFrequencies, tones);
    copyTable (frequencies, centres);
    return HarmonicPitch::findFundamental (levels, tones, centres);
}

void AudioPluginAudioProcessor::copyTable (const BinTable& from, HarmonicPitch::Table& to) noexcept
{
    static_assert (HarmonicPitch::octaveCount == octaveCount && HarmonicPitch::binsPerOctave == binsPerOctave);

    for (size_t octave = 0; octave < from.size(); ++octave)
        for (size_t bin = 0; bin < from[octave].size(); ++bin)
            to[octave][bin] = from[octave][bin].load (std::memory_order_relaxed);
}

void AudioPluginAudioProcessor::followTuningInEngine() noexcept
{
    const auto tuning = tuningParameter->get();

    if (tuning != engineTuning && std::isfinite (tuning))
    {
        engineTuning = tuning;
        cqt.setConcertPitch (static_cast<double> (tuning));
    }
}

void AudioPluginAudioProcessor::followTuning()
{
    const auto tuning = tuningParameter->get();

    if (tuning == frequenciesTuning || ! std::isfinite (tuning))
        return;

    frequenciesTuning = tuning;

    for (int octave = 0; octave < octaveCount; ++octave)
        for (int bin = 0; bin < binsPerOctave; ++bin)
            frequencies[static_cast<size_t> (octave)][static_cast<size_t> (bin)].store (decltype (cqt)::binFrequency (tuning, octave, bin), std::memory_order_relaxed);

    // Raised after the whole table, so that a display that sees the new count copies all of it.
    frequenciesGeneration.fetch_add (1, std::memory_order_release);
}

void AudioPluginAudioProcessor::parameterValueChanged (int, float)
{
    // On the audio thread this must stay free of locks and messages: the next block retunes the
    // engine and the displays' next ticks the frequencies. (Asking whether this is the message
    // thread takes a lock; asking whether it holds the message thread does not.)
    if (juce::MessageManager::existsAndIsLockedByCurrentThread())
        followTuning();
}

void AudioPluginAudioProcessor::displayOpened()
{
    followTuning();
    activity.displayOpened();
}

void AudioPluginAudioProcessor::displayClosed()
{
    jassert (activity.isDisplayOpen());
    activity.displayClosed();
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
    // The toggles go into the copy only, so that the host may save on any thread while the
    // message thread turns one: the shared tree is never written outside the framework's lock.
    auto state = parameters.copyState();

    for (auto toggle : { DisplayToggle::pitchReadout, DisplayToggle::noteNames, DisplayToggle::peakHold, DisplayToggle::freeze, DisplayToggle::levelsInDbfs,
                         DisplayToggle::cursorReadout, DisplayToggle::frequencyAxis,
                         DisplayToggle::spectrogram })
        SavedState::setSwitch (state, displayToggleProperty (toggle), isDisplayToggleOn (toggle));

    const auto tilt = tiltIndexOf (getDisplayTilt());
    SavedState::setOrRemove (state, tiltProperty, tilt.has_value() && *tilt > 0 ? std::optional<juce::var> (tiltTexts[*tilt]) : std::nullopt);

    displayTraces.writeTo (state);

    const auto names = getOverlayNames();
    SavedState::setOrRemove (state, overlaysProperty, names.isEmpty() ? std::nullopt : std::optional<juce::var> (names.joinIntoString ("\n")));
    SavedState::setSwitch (state, collisionsProperty, areCollisionsShown());

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void AudioPluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Anything that is not our own block is ignored and every parameter keeps its value. The
    // framework's parser reads past the end of text that is not whole UTF-8: it never sees that.
    if (! SavedState::isWholeXmlBlock (data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()) || SavedState::repeatsAnAttribute (*xml))
        return;

    auto state = juce::ValueTree::fromXml (*xml);
    SavedState::checkParameterValues (state, parameters);
    parameters.replaceState (state);
    readDisplayToggles();
}

bool AudioPluginAudioProcessor::isDisplayToggleOn (DisplayToggle toggle) const noexcept
{
    return displayToggles[static_cast<size_t> (toggle)].load (std::memory_order_relaxed);
}

void AudioPluginAudioProcessor::setDisplayToggle (DisplayToggle toggle, bool on)
{
    displayToggles[static_cast<size_t> (toggle)].store (on, std::memory_order_relaxed);
}

double AudioPluginAudioProcessor::getDisplayTilt() const noexcept
{
    return displayTilt.load (std::memory_order_relaxed);
}

void AudioPluginAudioProcessor::setDisplayTilt (double dbPerOctave)
{
    displayTilt.store (tiltIndexOf (dbPerOctave).has_value() ? dbPerOctave : 0.0, std::memory_order_relaxed);
}

juce::StringArray AudioPluginAudioProcessor::getOverlayNames() const
{
    const std::lock_guard<std::mutex> guard (overlayLock);
    return overlayNames;
}

void AudioPluginAudioProcessor::setOverlayShown (const juce::String& name, bool shown)
{
    auto names = getOverlayNames();

    if (shown)
        names.addIfNotAlreadyThere (name);
    else
        names.removeString (name);

    setOverlayNames (names);
}

void AudioPluginAudioProcessor::setOverlayNames (const juce::StringArray& names)
{
    {
        const std::lock_guard<std::mutex> guard (overlayLock);

        if (names == overlayNames)
            return;

        overlayNames = names;
    }

    overlayNamesChanges.fetch_add (1, std::memory_order_release);
}

void AudioPluginAudioProcessor::readDisplayToggles()
{
    auto names = juce::StringArray::fromLines (parameters.state.getProperty (overlaysProperty).toString());
    names.removeEmptyStrings();
    names.removeDuplicates (false);
    setOverlayNames (names);
    setCollisionsShown (SavedState::readSwitch (parameters.state.getProperty (collisionsProperty).toString()));

    const auto tiltText = parameters.state.getProperty (tiltProperty).toString();
    const auto* const tiltFound = std::find (std::begin (tiltTexts), std::end (tiltTexts), tiltText);
    setDisplayTilt (tiltFound == std::end (tiltTexts) ? 0.0 : displayTilts[static_cast<size_t> (tiltFound - std::begin (tiltTexts))]);

    for (auto toggle : { DisplayToggle::pitchReadout, DisplayToggle::noteNames, DisplayToggle::peakHold, DisplayToggle::freeze, DisplayToggle::levelsInDbfs,
                         DisplayToggle::cursorReadout, DisplayToggle::frequencyAxis,
                         DisplayToggle::spectrogram })
        displayToggles[static_cast<size_t> (toggle)].store (SavedState::readSwitch (parameters.state.getProperty (displayToggleProperty (toggle)).toString()),
                                                             std::memory_order_relaxed);

    displayTraces.readFrom (parameters.state);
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
    if (! std::isfinite (hz))
        return;

    // Also without a message loop, where the parameter's listener does not follow it.
    *tuningParameter = static_cast<float> (hz);
    followTuning();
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
