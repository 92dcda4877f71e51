#pragma once

#include "PluginHost.h"

/** The plug-in's own state block inside what a host saves and loads: the "IComponent" block of
    JUCE's VST3 host state, or the base64 text under the plug-in's state property in its LV2 state.
*/
namespace HostedState
{

/** The plug-in's own block in what the host saves of `plugin`; empty if there is none. */
inline juce::MemoryBlock pluginBlockOf (juce::AudioPluginInstance& plugin, PluginHost::Format format)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    juce::MemoryBlock block;

    if (format == PluginHost::Format::vst3)
    {
        const auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());

        if (head != nullptr && head->getChildByName ("IComponent") != nullptr)
            block.fromBase64Encoding (head->getChildByName ("IComponent")->getAllSubText());
    }
    else
    {
        const auto text = hostState.toString();
        const auto property = text.fromFirstOccurrenceOf (PluginHost::lv2Uri() + ":StateString>", false, false);
        block.fromBase64Encoding (property.fromFirstOccurrenceOf ("\"", false, false).upToFirstOccurrenceOf ("\"", false, false));
    }

    return block;
}

/** The plug-in's own state parsed, as its block holds it; null if there is none. */
inline std::unique_ptr<juce::XmlElement> pluginStateOf (juce::AudioPluginInstance& plugin, PluginHost::Format format = PluginHost::Format::vst3)
{
    const auto block = pluginBlockOf (plugin, format);
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

/** Loads `block` into `plugin` as its host loads a saved project: as the VST3 component state, or
    as the plug-in's property of an LV2 state that otherwise holds what the instance holds now.
*/
inline void loadPluginBlock (juce::AudioPluginInstance& plugin, PluginHost::Format format, const juce::MemoryBlock& block)
{
    juce::MemoryBlock hostState;

    if (format == PluginHost::Format::vst3)
    {
        juce::XmlElement head ("VST3PluginState");
        head.createNewChildElement ("IComponent")->addTextElement (block.toBase64Encoding());
        juce::AudioProcessor::copyXmlToBinary (head, hostState);
    }
    else
    {
        plugin.getStateInformation (hostState);
        const auto text = hostState.toString();
        const auto property = text.indexOf (PluginHost::lv2Uri() + ":StateString>");
        const auto open = text.indexOfChar (property, '"') + 1;
        const auto close = text.indexOfChar (open, '"');
        jassert (property >= 0 && open > 0 && close >= open);

        const auto replaced = text.substring (0, open) + block.toBase64Encoding() + text.substring (close);
        hostState.replaceAll (replaced.toRawUTF8(), replaced.getNumBytesAsUTF8());
    }

    plugin.setStateInformation (hostState.getData(), (int) hostState.getSize());
}

/** Loads the plug-in's own state `state` into `plugin`, as loadPluginBlock does. */
inline void loadPluginState (juce::AudioPluginInstance& plugin, const juce::XmlElement& state, PluginHost::Format format = PluginHost::Format::vst3)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    loadPluginBlock (plugin, format, block);
}

} // namespace HostedState
