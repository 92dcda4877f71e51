#include "PluginHost.h"

#include <gtest/gtest.h>

namespace
{
/** The hosted parameters' normalised values, in the order the host lists them. */
std::vector<float> normalisedValues (juce::AudioPluginInstance& plugin)
{
    std::vector<float> values;

    for (auto* parameter : plugin.getParameters())
        values.push_back (parameter->getValue());

    return values;
}

/** Runs one block, so that parameter changes queued by the host reach the plug-in. */
void processOneBlock (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    plugin.processBlock (buffer, midi);
}
} // namespace

TEST (HostedParameters, HostSeesTheSixParametersWithTheirRangesAndDefaultsThenTheBypass)
{
    auto plugin = PluginHost::createInstance();
    ASSERT_NE (plugin, nullptr);

    const struct Case
    {
        const char* name;
        const char* atMinimum;
        const char* atDefault;
        const char* atMaximum;
        const char* halfWay;
    } cases[] = {
        { "Channel", "0", "0", "3", "2" },
        // The tuning's 0.01 grid counts from 415.305, so the host sees the default 440 as 440.005.
        { "Tuning", "415.30", "440.01", "466.16", "440.73" },
        { "RangeMin", "-100.00", "-50.00", "40.00", "-30.00" },
        { "RangeMax", "-100.00", "10.00", "40.00", "-30.00" },
        { "SmoothingUp", "0.00", "0.70", "1.00", "0.50" },
        { "SmoothingDown", "0.00", "0.90", "1.00", "0.50" },
    };

    const auto& parameters = plugin->getParameters();
    ASSERT_EQ (parameters.size(), 7);

    for (int index = 0; index < 6; ++index)
    {
        const auto& c = cases[index];
        auto* parameter = parameters[index];

        EXPECT_EQ (parameter->getName (100), c.name);
        EXPECT_EQ (parameter->getLabel(), "") << c.name;
        EXPECT_TRUE (parameter->isAutomatable()) << c.name;
        EXPECT_EQ (parameter->getText (0.0f, 100), c.atMinimum) << c.name;
        EXPECT_EQ (parameter->getText (parameter->getDefaultValue(), 100), c.atDefault) << c.name;
        EXPECT_EQ (parameter->getCurrentValueAsText(), c.atDefault) << c.name;
        EXPECT_EQ (parameter->getText (1.0f, 100), c.atMaximum) << c.name;
        EXPECT_EQ (parameter->getText (0.5f, 100), c.halfWay) << c.name;
    }

    EXPECT_EQ (plugin->getBypassParameter(), parameters[6]);
    EXPECT_EQ (parameters[6]->getName (100), "Bypass");
}

TEST (HostedParameters, SavedStateSurvivesARoundTripThroughTheHost)
{
    auto saved = PluginHost::createInstance();
    ASSERT_NE (saved, nullptr);
    saved->prepareToPlay (44100.0, 512);

    const float changed[] = { 1.0f, 0.25f, 0.1f, 0.9f, 0.33f, 0.66f };

    for (int index = 0; index < 6; ++index)
        saved->getParameters()[index]->setValueNotifyingHost (changed[index]);

    processOneBlock (*saved);
    const auto values = normalisedValues (*saved);

    for (int index = 0; index < 6; ++index)
        EXPECT_NE (values[(size_t) index], saved->getParameters()[index]->getDefaultValue()) << "parameter " << index;

    juce::MemoryBlock state;
    saved->getStateInformation (state);

    auto restored = PluginHost::createInstance();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int) state.getSize());
    restored->prepareToPlay (44100.0, 512);
    processOneBlock (*restored);

    const auto restoredValues = normalisedValues (*restored);

    for (int index = 0; index < 6; ++index)
    {
        // The host keeps what it sent; the plug-in holds it snapped to the 0.01 grid.
        EXPECT_NEAR (restoredValues[(size_t) index], values[(size_t) index], 2.0e-4) << "parameter " << index;
        EXPECT_EQ (restored->getParameters()[index]->getCurrentValueAsText(), saved->getParameters()[index]->getCurrentValueAsText());
    }
}
