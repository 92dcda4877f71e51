/*
 * Copies the device's input into a stereo buffer and runs the processor on it, leaving the outputs
 * silent. The buffer is sized when the device is about to start, so the audio callback only reuses
 * it, and the processor is released when the device stops.
 */
#include "standalone/LiveInput.h"

LiveInput::LiveInput (juce::AudioProcessor& processorToFeed)
    : processor (processorToFeed)
{
}

void LiveInput::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    const auto sampleRate = device->getCurrentSampleRate();
    // At least 1, because the callback's loop advances by the buffer's length and would never end
    // with 0.
    const auto blockSize = std::max (1, device->getCurrentBufferSizeSamples());

    buffer.setSize (2, blockSize);
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

void LiveInput::audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                                  float* const* outputChannelData, int numOutputChannels, int numSamples,
                                                  const juce::AudioIODeviceCallbackContext&)
{
    for (int channel = 0; channel < numOutputChannels; ++channel)
        if (outputChannelData[channel] != nullptr)
            juce::FloatVectorOperations::clear (outputChannelData[channel], numSamples);

    // A device may deliver more than it announced; the processor never sees a longer block. The
    // block refers to the buffer's channels (no allocation).
    for (int start = 0; start < numSamples; start += buffer.getNumSamples())
    {
        // With a buffer of 512, a delivery of 1200 samples is processed as 512, 512 and 176.
        const auto count = std::min (buffer.getNumSamples(), numSamples - start);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, count);

        for (int channel = 0; channel < 2; ++channel)
        {
            // The channel index is capped at the last input, so a mono input feeds both sides.
            const auto* source = numInputChannels > 0 ? inputChannelData[std::min (channel, numInputChannels - 1)] : nullptr;

            if (source != nullptr)
                block.copyFrom (channel, 0, source + start, count);
            else
                block.clear (channel, 0, count);
        }

        processor.processBlock (block, midi);
        midi.clear();
    }
}

void LiveInput::audioDeviceStopped()
{
    processor.releaseResources();
}
