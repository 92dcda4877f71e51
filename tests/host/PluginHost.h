#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** Loads the built plug-in the way a host does, through JUCE's own VST3 or LV2 hosting. */
struct PluginHost
{
    enum class Format
    {
        vst3,
        lv2
    };

    /** The path of the built VST3 module bundle. */
    static juce::File moduleFile();

    /** The path of the built LV2 bundle. */
    static juce::File lv2BundleFile();

    /** The URI that identifies the LV2 plug-in. */
    static juce::String lv2Uri();

    /** The description the format reads from the built plug-in; fails the test if there is none. */
    static juce::PluginDescription describe (Format format = Format::vst3);

    /** A new instance, not yet prepared; null (with a test failure) if it cannot be created. */
    static std::unique_ptr<juce::AudioPluginInstance> createInstance (Format format, double sampleRate = 44100.0, int blockSize = 512);

    /** A new instance of the VST3 module, not yet prepared. */
    static std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate = 44100.0, int blockSize = 512);
};
