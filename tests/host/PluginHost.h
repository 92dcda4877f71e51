#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** Loads the built Tessiview.vst3 the way a host does, through JUCE's VST3 hosting. */
struct PluginHost
{
    /** The path of the built module bundle. */
    static juce::File moduleFile();

    /** The description the VST3 format reads from the module; fails the test if there is none. */
    static juce::PluginDescription describe();

    /** A new instance, not yet prepared; null (with a test failure) if it cannot be created. */
    static std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate = 44100.0, int blockSize = 512);
};
