#include "../support/DamagedStates.h"
#include "HostedState.h"

#include <gtest/gtest.h>

#include <cmath>

// Damaged projects loaded into the built VST3 module and LV2 bundle, as hosts load them: the
// plug-in refuses a block whose framing or text is damaged, and a parameter whose saved value is
// missing or not a finite number keeps the value it had.

namespace
{
using Format = PluginHost::Format;

const char* const parameterIds[] = { "channel", "tuning", "rangeMin", "rangeMax", "smoothingUp", "smoothingDown" };

/** Normalised values for the six parameters: what the instance holds before a load, and what the
    saved state holds.
*/
const float valuesBefore[] = { 1.0f / 3.0f, 0.2f, 0.3f, 0.8f, 0.4f, 0.45f };
const float savedValues[] = { 1.0f, 0.25f, 0.1f, 0.9f, 0.33f, 0.66f };

void processOneBlock (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    plugin.processBlock (buffer, midi);
}

/** The hosted parameter with an ID: the VST3 lists the six first, in their order; the LV2 names
    each by a URI that ends in its ID.
*/
juce::AudioProcessorParameter* parameterOf (juce::AudioPluginInstance& plugin, Format format, int index)
{
    if (format == Format::vst3)
        return plugin.getParameters()[index];

    for (auto* parameter : plugin.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter); hosted != nullptr && hosted->getParameterID().endsWith (juce::String (":") + parameterIds[index]))
            return parameter;

    ADD_FAILURE() << "no parameter " << parameterIds[index];
    return nullptr;
}

/** A prepared instance whose six parameters hold `values`, sent as a host sends them. */
std::unique_ptr<juce::AudioPluginInstance> instanceHolding (Format format, const float (&values)[6])
{
    auto plugin = PluginHost::createInstance (format);

    if (plugin == nullptr)
        return nullptr;

    plugin->prepareToPlay (44100.0, 512);

    for (int index = 0; index < 6; ++index)
        if (auto* parameter = parameterOf (*plugin, format, index))
            parameter->setValueNotifyingHost (values[index]);

    processOneBlock (*plugin);
    return plugin;
}

std::vector<juce::String> texts (juce::AudioPluginInstance& plugin, Format format)
{
    std::vector<juce::String> result;

    for (int index = 0; index < 6; ++index)
        if (auto* parameter = parameterOf (plugin, format, index))
            result.push_back (parameter->getCurrentValueAsText());

    return result;
}

/** A saved state with one parameter's child damaged: `value` null removes the value. */
struct ValueCase
{
    int parameter;
    const char* tag;
    const char* value;
};

const ValueCase valueCases[] = {
    { 1, "PARAM", "nan" },
    { 1, "Other", "nan" },
    { 1, "PARAM", "inf" },
    { 2, "PARAM", nullptr },
    { 3, "param", "-inf" },
    { 4, "PARAM", "1e99999999999999999999" },
    { 5, "PARAM", "abc" },
    { 0, "Other", "-nan" },
};
} // namespace

TEST (HostedState, DamagedProjectsLeaveTheParametersAsTheyWereInBothFormats)
{
    for (const auto format : { Format::vst3, Format::lv2 })
    {
        const auto formatName = format == Format::vst3 ? "VST3: " : "LV2: ";

        auto donor = instanceHolding (format, savedValues);
        ASSERT_NE (donor, nullptr);
        const auto valid = HostedState::pluginBlockOf (*donor, format);
        const auto validXml = juce::AudioProcessor::getXmlFromBinary (valid.getData(), (int) valid.getSize());
        ASSERT_NE (validXml, nullptr) << formatName;
        const auto loadedTexts = texts (*donor, format);

        auto reference = instanceHolding (format, valuesBefore);
        ASSERT_NE (reference, nullptr);
        const auto textsBefore = texts (*reference, format);

        for (int index = 0; index < 6; ++index)
            ASSERT_NE (textsBefore[(size_t) index], loadedTexts[(size_t) index]) << formatName << parameterIds[index];

        // Refused whole: every parameter keeps its value.
        for (const auto& damaged : DamagedStates::damagedFraming (valid))
        {
            auto plugin = instanceHolding (format, valuesBefore);
            ASSERT_NE (plugin, nullptr);
            HostedState::loadPluginBlock (*plugin, format, damaged.block);
            processOneBlock (*plugin);
            EXPECT_EQ (texts (*plugin, format), textsBefore) << formatName << damaged.name;
        }

        // One value damaged: that parameter keeps its value, the others load.
        for (const auto& c : valueCases)
        {
            auto state = *validXml;
            auto* child = state.getChildByAttribute ("id", parameterIds[c.parameter]);
            child->setTagName (c.tag);

            if (c.value == nullptr)
                child->removeAttribute ("value");
            else
                child->setAttribute ("value", c.value);

            const auto what = juce::String (formatName) + parameterIds[c.parameter] + " in <" + c.tag + "> = " + (c.value == nullptr ? "(missing)" : c.value);

            auto plugin = instanceHolding (format, valuesBefore);
            ASSERT_NE (plugin, nullptr);
            HostedState::loadPluginState (*plugin, state, format);
            processOneBlock (*plugin);

            auto expected = loadedTexts;
            expected[(size_t) c.parameter] = textsBefore[(size_t) c.parameter];
            EXPECT_EQ (texts (*plugin, format), expected) << what;

            // Nothing that is not finite is saved again.
            const auto saved = HostedState::pluginStateOf (*plugin, format);
            ASSERT_NE (saved, nullptr) << what;

            for (const auto* id : parameterIds)
            {
                const auto* param = saved->getChildByAttribute ("id", id);
                ASSERT_NE (param, nullptr) << what << ": " << id;
                EXPECT_TRUE (std::isfinite (param->getDoubleAttribute ("value"))) << what << ": " << id;
            }
        }
    }
}
