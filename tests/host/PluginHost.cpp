#include "PluginHost.h"

#include <gtest/gtest.h>

juce::File PluginHost::moduleFile()
{
    return juce::File (TESSIVIEW_VST3_PATH);
}

juce::PluginDescription PluginHost::describe()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, moduleFile().getFullPathName());

    EXPECT_EQ (found.size(), 1) << "no single plug-in in " << moduleFile().getFullPathName();
    return found.isEmpty() ? juce::PluginDescription() : *found.getFirst();
}

std::unique_ptr<juce::AudioPluginInstance> PluginHost::createInstance (double sampleRate, int blockSize)
{
    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VST3PluginFormat());

    juce::String error;
    auto instance = formats.createPluginInstance (describe(), sampleRate, blockSize, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}
