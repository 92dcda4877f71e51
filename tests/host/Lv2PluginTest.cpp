#include "AudioPassThrough.h"
#include "HostedState.h"

#include <gtest/gtest.h>

#include <map>

// The LV2 bundle loaded through JUCE's own LV2 hosting: what LV2 hosts see of the plug-in, side by
// side with what VST3 hosts see of the same code.

namespace
{
using Format = PluginHost::Format;

/** The hosted parameter with this name, or null (with a test failure). */
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (100) == name)
            return parameter;

    ADD_FAILURE() << "no parameter " << name;
    return nullptr;
}

/** A hosted parameter's value in its own units at a normalised value: as the host shows it, or,
    for a parameter of steps that an LV2 host shows by name, the step's number (the channel's
    steps start at 0).
*/
double valueAt (const juce::AudioProcessorParameter& parameter, float normalised)
{
    if (parameter.isDiscrete())
        return juce::roundToInt (normalised * (float) (parameter.getNumSteps() - 1));

    return parameter.getText (normalised, 100).getDoubleValue();
}

/** The normalised value of a value in the parameter's own units: the inverse of valueAt. */
float normalisedFor (const juce::AudioProcessorParameter& parameter, double value)
{
    if (parameter.isDiscrete())
        return (float) value / (float) (parameter.getNumSteps() - 1);

    return parameter.getValueForText (juce::String (value));
}

/** Runs one block, so that parameter changes queued by the host reach the plug-in and back. */
void processOneBlock (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    plugin.processBlock (buffer, midi);
}

/** The six parameters and what they are set to for the state round trip, in their own units. */
const struct ParameterCase
{
    const char* name;
    const char* id;
    double minimum, defaultValue, maximum;
    bool isWholeNumber;
    double changed;
} parameterCases[] = {
    { "Channel", "channel", 0.0, 0.0, 3.0, true, 3.0 },
    { "Tuning", "tuning", 415.305, 440.0, 466.164, false, 442.0 },
    { "Range min", "rangeMin", -100.0, -50.0, 40.0, false, -70.0 },
    { "Range max", "rangeMax", -100.0, 10.0, 40.0, false, 20.0 },
    { "Smoothing up", "smoothingUp", 0.0, 0.7, 1.0, false, 0.25 },
    { "Smoothing down", "smoothingDown", 0.0, 0.9, 1.0, false, 0.5 },
};

} // namespace

TEST (Lv2Plugin, DescribesItselfAsAStereoAnalyserByFerrowaveUnderItsUri)
{
    const auto description = PluginHost::describe (Format::lv2);

    // Hosts recognise saved instances by the URI: it never changes.
    EXPECT_EQ (description.fileOrIdentifier, "https://ferrowave.example/plugins/tessiview");
    EXPECT_EQ (description.name, "Tessiview");
    EXPECT_EQ (description.manufacturerName, "Ferrowave");
    EXPECT_EQ (description.category, "Analyser Plugin");
    EXPECT_EQ (description.pluginFormatName, "LV2");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);

    auto plugin = PluginHost::createInstance (Format::lv2);
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "Tessiview");
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_TRUE (plugin->hasEditor());
    EXPECT_EQ (plugin->getBusesLayout().getMainInputChannelSet(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (plugin->getBusesLayout().getMainOutputChannelSet(), juce::AudioChannelSet::stereo());
}

TEST (Lv2Plugin, HostSeesTheSixParametersWithTheirRangesAndDefaults)
{
    auto plugin = PluginHost::createInstance (Format::lv2);
    ASSERT_NE (plugin, nullptr);

    for (const auto& c : parameterCases)
    {
        auto* parameter = findParameter (*plugin, c.name);

        if (parameter == nullptr)
            continue;

        EXPECT_NEAR (valueAt (*parameter, 0.0f), c.minimum, 1.0e-3) << c.name;
        EXPECT_NEAR (valueAt (*parameter, parameter->getDefaultValue()), c.defaultValue, 1.0e-3) << c.name;
        EXPECT_NEAR (valueAt (*parameter, parameter->getValue()), c.defaultValue, 1.0e-3) << c.name;
        EXPECT_NEAR (valueAt (*parameter, 1.0f), c.maximum, 1.0e-3) << c.name;
        EXPECT_EQ (parameter->isDiscrete(), c.isWholeNumber) << c.name;
        EXPECT_TRUE (parameter->isAutomatable()) << c.name;
    }

    // The channel's four steps, shown by name and taken by name.
    if (auto* channel = findParameter (*plugin, "Channel"))
    {
        EXPECT_EQ (channel->getNumSteps(), 4);
        const char* names[] = { "Left", "Right", "Mid", "Side" };

        for (int step = 0; step < 4; ++step)
        {
            EXPECT_EQ (channel->getText ((float) step / 3.0f, 100), names[step]);
            EXPECT_NEAR (channel->getValueForText (names[step]), (float) step / 3.0f, 1.0e-6f) << names[step];
        }
    }
}

TEST (Lv2Plugin, ParametersAreTheVst3sParameters)
{
    auto lv2 = PluginHost::createInstance (Format::lv2);
    auto vst3 = PluginHost::createInstance (Format::vst3);
    ASSERT_NE (lv2, nullptr);
    ASSERT_NE (vst3, nullptr);

    // Each format adds a bypass: the VST3 its own parameter, the LV2 its "enabled" port.
    for (auto* plugin : { lv2.get(), vst3.get() })
    {
        ASSERT_NE (plugin->getBypassParameter(), nullptr);
        EXPECT_EQ (plugin->getBypassParameter()->getName (100), "Bypass");
    }

    const auto& vst3Parameters = vst3->getParameters();
    ASSERT_EQ (lv2->getParameters().size(), vst3Parameters.size());

    for (const auto* vst3Parameter : vst3Parameters)
    {
        if (vst3Parameter == vst3->getBypassParameter())
            continue;

        const auto name = vst3Parameter->getName (100);
        const auto* lv2Parameter = findParameter (*lv2, name);

        if (lv2Parameter == nullptr)
            continue;

        // Both ranges are linear, so equal normalised defaults are equal defaults.
        EXPECT_NEAR (lv2Parameter->getDefaultValue(), vst3Parameter->getDefaultValue(), 1.0e-6f) << name;

        // The VST3 shows two decimals, the LV2 host all that a float holds.
        for (const auto normalised : { 0.0f, 1.0f })
            EXPECT_NEAR (valueAt (*lv2Parameter, normalised), valueAt (*vst3Parameter, normalised), 0.006) << name;
    }
}

TEST (Lv2Plugin, PassesAudioThroughBitIdentical)
{
    auto plugin = PluginHost::createInstance (Format::lv2);
    ASSERT_NE (plugin, nullptr);

    // The rates the engine analyses directly and others, whose analysis is converted.
    for (const auto sampleRate : { 8000.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 50000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
        for (const auto blockSize : { 1, 7, 64, 512 })
            EXPECT_TRUE (passesAudioUnchanged<float> (*plugin, sampleRate, blockSize)) << sampleRate << " Hz, " << blockSize << " samples";
}

TEST (Lv2Plugin, SavedStateHoldsTheProcessorsStateAndRestoresWhatTheVst3Restores)
{
    const struct
    {
        Format format;
        const char* name;
    } formats[] = { { Format::lv2, "LV2" }, { Format::vst3, "VST3" } };

    std::map<juce::String, float> restoredByFormat[2];

    for (size_t f = 0; f < 2; ++f)
    {
        const auto format = formats[f].format;
        auto saved = PluginHost::createInstance (format);
        ASSERT_NE (saved, nullptr) << formats[f].name;
        saved->prepareToPlay (44100.0, 512);

        for (const auto& c : parameterCases)
            if (auto* parameter = findParameter (*saved, c.name))
                parameter->setValueNotifyingHost (normalisedFor (*parameter, c.changed));

        processOneBlock (*saved);

        juce::MemoryBlock state;
        saved->getStateInformation (state);

        if (format == Format::lv2)
        {
            // Through LV2's state extension: the block that the VST3 saves, with every value in it
            // (the plug-in keeps them on a grid of hundredths).
            const auto xml = HostedState::pluginStateOf (*saved, format);
            ASSERT_NE (xml, nullptr) << state.toString();
            EXPECT_EQ (xml->getTagName(), "Tessiview");

            for (const auto& c : parameterCases)
            {
                const auto* element = xml->getChildByAttribute ("id", c.id);
                ASSERT_NE (element, nullptr) << c.id;
                EXPECT_NEAR (element->getDoubleAttribute ("value"), c.changed, 0.01) << c.id;
            }
        }

        auto restored = PluginHost::createInstance (format);
        ASSERT_NE (restored, nullptr) << formats[f].name;
        restored->setStateInformation (state.getData(), (int) state.getSize());
        restored->prepareToPlay (44100.0, 512);
        processOneBlock (*restored);

        for (const auto& c : parameterCases)
        {
            auto* parameter = findParameter (*restored, c.name);
            ASSERT_NE (parameter, nullptr);
            EXPECT_NEAR (valueAt (*parameter, parameter->getValue()), c.changed, 0.01) << formats[f].name << " " << c.name;
            restoredByFormat[f][c.name] = parameter->getValue();
        }
    }

    for (const auto& c : parameterCases)
        EXPECT_NEAR (restoredByFormat[0][c.name], restoredByFormat[1][c.name], 1.0e-6f) << c.name;
}
