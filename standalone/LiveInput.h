#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

/** Feeds a sound card's input to the plug-in's processor and plays nothing back.

    The standalone app is an analyser of what the input hears: its outputs, if the device has
    any, stay silent, so an open microphone can never howl through the speakers, and the input
    is never muted, so the display shows it from the start.
*/
class LiveInput : public juce::AudioIODeviceCallback
{
public:
    explicit LiveInput (juce::AudioProcessor& processorToFeed);

    /** Prepares the processor for the device's rate and block size, stereo in and out. Called
        by the device manager before the device starts; allocates.
    */
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;

    /** Hands the input (a mono input on both channels) to the processor in blocks of at most
        the prepared size and clears every output. Audio thread; no allocation, no locks.
    */
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;

    void audioDeviceStopped() override;

private:
    juce::AudioProcessor& processor;
    juce::AudioBuffer<float> buffer; // the processor's stereo block, sized to the device's block
    juce::MidiBuffer midi;
};
