#pragma once

#include "standalone/LiveInput.h"

#include <juce_audio_utils/juce_audio_utils.h>

/** The standalone app's window: the plug-in's editor, analysing a sound card's input live.

    The title bar's "Options" button chooses the input device, its channels, rate and block
    size; the app opens devices for input only. The plug-in's settings and the device setup are
    restored from, and saved to, the settings given.
*/
class AnalyserWindow : public juce::DocumentWindow,
                       private juce::ChangeListener
{
public:
    /** Creates the processor and its editor, restores the settings and starts the device
        manager's current or default input device (with the device types it already has, or
        the platform's). Message thread; allocates.
    */
    AnalyserWindow (juce::AudioDeviceManager& devices, juce::PropertySet& settings);
    ~AnalyserWindow() override;

    /** Saves the plug-in's settings. */
    void saveState();

    void closeButtonPressed() override;
    void resized() override;

    /** The smallest window in which the editor's controls stay readable, title bar included. */
    static constexpr int minimumWidth = 800;
    static constexpr int minimumHeight = 460;

    std::unique_ptr<juce::AudioProcessor> processor;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void showDeviceOptions();

    juce::AudioDeviceManager& deviceManager;
    juce::PropertySet& properties;
    LiveInput liveInput;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::TextButton optionsButton { "Options" };
};
