/*
 * Feeds a hosted plug-in noise block by block and compares each result with a copy taken just
 * before processing, stopping after the first block that differs.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>
#include <random>

/** Whether a hosted plug-in, prepared at the given rate, returns eight blocks of stereo noise of
    the given size exactly as it received them, bit for bit.
*/
template <typename SampleType>
bool passesAudioUnchanged (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize)
{
    /* The plug-in is prepared for 512 samples whatever `blockSize` is, so callers must pass no
       more than that. */
    constexpr int maximumBlockSize = 512;
    /* The precision has to be chosen before `prepareToPlay`, and must match the buffer type passed
       to `processBlock`. */
    plugin.setProcessingPrecision (std::is_same_v<SampleType, double> ? juce::AudioProcessor::doublePrecision
                                                                     : juce::AudioProcessor::singlePrecision);
    plugin.prepareToPlay (sampleRate, maximumBlockSize);

    /* The fixed seed repeats the same noise on each call, so a failure can be reproduced. */
    std::mt19937 random (1234);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);
    juce::AudioBuffer<SampleType> buffer (2, blockSize);
    juce::AudioBuffer<SampleType> original (2, blockSize);
    juce::MidiBuffer midi;
    auto identical = true;

    for (int block = 0; block < 8 && identical; ++block)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (channel, i, static_cast<SampleType> (uniform (random)));

        /* `processBlock` overwrites its input in place, so the copy has to be taken first. */
        original.makeCopyOf (buffer);

        plugin.processBlock (buffer, midi);

        /* Comparing bytes is stricter than comparing values: 0.0 turned into -0.0 counts as a
           change. */
        for (int channel = 0; channel < 2; ++channel)
            identical = identical && std::memcmp (buffer.getReadPointer (channel), original.getReadPointer (channel),
                                                  sizeof (SampleType) * static_cast<size_t> (blockSize)) == 0;
    }

    plugin.releaseResources();
    return identical;
}
