#include "ParameterRecorder.h"
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

// The editor and the parameters as a host meets them through the built module: opening and
// closing the editor, and host changes while it is open, bring nothing back to the host.

namespace
{
/** Lets the host's and the plug-in's message handling run for a while. */
void runMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Runs one block, so that parameter changes queued by the host reach the plug-in. */
void processOneBlock (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    plugin.processBlock (buffer, midi);
}

/** The hosted parameters' normalised values, the six of Tessiview. */
std::vector<float> normalisedValues (juce::AudioPluginInstance& plugin)
{
    std::vector<float> values;

    for (int index = 0; index < 6; ++index)
        values.push_back (plugin.getParameters()[index]->getValue());

    return values;
}

/** Sets the six parameters as a host does, in their own units (channel, tuning in Hz, range in
    dB, smoothing), through their texts, as a host's generic panel takes typed values.
*/
void setAsHost (juce::AudioPluginInstance& plugin, const std::vector<const char*>& texts)
{
    for (int index = 0; index < 6; ++index)
    {
        auto* parameter = plugin.getParameters()[index];
        parameter->setValueNotifyingHost (parameter->getValueForText (texts[(size_t) index]));
    }

    processOneBlock (plugin);
}

juce::MemoryBlock stateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    return state;
}

std::unique_ptr<juce::AudioPluginInstance> preparedInstance()
{
    auto plugin = PluginHost::createInstance();

    if (plugin != nullptr)
        plugin->prepareToPlay (44100.0, 512);

    return plugin;
}

const std::vector<const char*> defaults { "0", "440", "-50", "10", "0.7", "0.9" };
// Off the range slider's 5 dB steps, crossed smoothing, a smoothing of 1.
const std::vector<const char*> offGrid { "2", "432", "-83", "27", "1", "0.25" };
} // namespace

TEST (HostedEditorParameters, OpeningAndClosingTheEditorWritesNothing)
{
    for (const auto* values : { &defaults, &offGrid })
    {
        SCOPED_TRACE (juce::StringArray (values->data(), (int) values->size()).joinIntoString (" "));
        auto plugin = preparedInstance();
        ASSERT_NE (plugin, nullptr);
        setAsHost (*plugin, *values);
        runMessages (50);

        const auto before = normalisedValues (*plugin);
        const auto state = stateOf (*plugin);
        ParameterRecorder recorder (*plugin);

        for (int opening = 0; opening < 2; ++opening)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);
            runMessages (100);
            processOneBlock (*plugin);
            editor.reset();
            runMessages (50);
        }

        processOneBlock (*plugin);
        EXPECT_EQ (recorder.recorded(), std::vector<juce::String>());
        EXPECT_EQ (normalisedValues (*plugin), before);
        EXPECT_EQ (stateOf (*plugin), state);
    }
}

TEST (HostedEditorParameters, HostChangesWhileTheEditorIsOpenAreKeptAsTheHostMadeThem)
{
    const auto savedState = []
    {
        auto source = preparedInstance();
        setAsHost (*source, offGrid);
        return stateOf (*source);
    }();

    const struct Case
    {
        const char* how;
        std::function<void (juce::AudioPluginInstance&)> change;
    } cases[] = {
        { "automation", [] (juce::AudioPluginInstance& plugin) { setAsHost (plugin, offGrid); } },
        { "a state load", [&] (juce::AudioPluginInstance& plugin) { plugin.setStateInformation (savedState.getData(), (int) savedState.getSize()); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.how);
        auto plugin = preparedInstance();
        ASSERT_NE (plugin, nullptr);
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        runMessages (100);

        c.change (*plugin);
        ParameterRecorder recorder (*plugin);
        const auto changed = normalisedValues (*plugin);
        runMessages (200);
        processOneBlock (*plugin);

        // The editor follows without writing anything back.
        EXPECT_EQ (recorder.recorded(), std::vector<juce::String>());
        EXPECT_EQ (normalisedValues (*plugin), changed);

        for (int index = 0; index < 6; ++index)
        {
            auto* parameter = plugin->getParameters()[index];
            EXPECT_NEAR (parameter->getValue(), parameter->getValueForText (offGrid[(size_t) index]), 1.0e-6f) << parameter->getName (100);
        }

        editor.reset();
        runMessages (50);
        EXPECT_EQ (stateOf (*plugin), savedState);
    }
}
