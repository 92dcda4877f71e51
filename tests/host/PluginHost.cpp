#include "PluginHost.h"

#include <gtest/gtest.h>

namespace
{
/** The format's hosting, ready to find the built plug-in. */
std::unique_ptr<juce::AudioPluginFormat> createFormat (PluginHost::Format format)
{
    if (format == PluginHost::Format::vst3)
        return std::make_unique<juce::VST3PluginFormat>();

    // LV2 hosting knows the plug-ins of the folders it has searched: the default ones and the build's.
    auto lv2 = std::make_unique<juce::LV2PluginFormat>();
    lv2->searchPathsForPlugins (juce::FileSearchPath (PluginHost::lv2BundleFile().getParentDirectory().getFullPathName()), false, false);
    return lv2;
}

/** What the format takes to find the plug-in: a VST3 module's path, an LV2 plug-in's URI. */
juce::String identifierFor (PluginHost::Format format)
{
    return format == PluginHost::Format::vst3 ? PluginHost::moduleFile().getFullPathName() : PluginHost::lv2Uri();
}

juce::PluginDescription describeWith (juce::AudioPluginFormat& format, const juce::String& identifier)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, identifier);

    EXPECT_EQ (found.size(), 1) << "no single plug-in in " << identifier;
    return found.isEmpty() ? juce::PluginDescription() : *found.getFirst();
}
} // namespace

juce::File PluginHost::moduleFile()
{
    return juce::File (TESSIVIEW_VST3_PATH);
}

juce::File PluginHost::lv2BundleFile()
{
    return juce::File (TESSIVIEW_LV2_PATH);
}

juce::String PluginHost::lv2Uri()
{
    return TESSIVIEW_LV2_URI;
}

juce::PluginDescription PluginHost::describe (Format format)
{
    return describeWith (*createFormat (format), identifierFor (format));
}

std::unique_ptr<juce::AudioPluginInstance> PluginHost::createInstance (Format format, double sampleRate, int blockSize)
{
    const auto hosting = createFormat (format);

    juce::String error;
    auto instance = hosting->createInstanceFromDescription (describeWith (*hosting, identifierFor (format)), sampleRate, blockSize, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

std::unique_ptr<juce::AudioPluginInstance> PluginHost::createInstance (double sampleRate, int blockSize)
{
    return createInstance (Format::vst3, sampleRate, blockSize);
}
