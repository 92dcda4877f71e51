#pragma once

#include "standalone/InputNotice.h"
#include "standalone/LiveInput.h"

#include <juce_audio_utils/juce_audio_utils.h>

/** The standalone app's window: the plug-in's editor, analysing a sound card's input live.

    The title bar's "Options" button chooses the input device, its channels, rate and block
    size; the app opens devices for input only. Beside it the title bar names the open device
    and the rate it runs at. While no input is open, a notice says why where the display would
    be (and on standard error) and offers the options. The plug-in's settings and the device
    setup are restored from, and saved to, the settings given.
*/
class AnalyserWindow : public juce::DocumentWindow,
                       private juce::ChangeListener
{
public:
    /** Creates the processor and its editor, restores the settings and starts the saved input
        device, or the default one when none was saved (with the device types the manager
        already has, or the platform's). A saved device that cannot be opened is not replaced by
        another: the notice names it. Message thread; allocates.
    */
    AnalyserWindow (juce::AudioDeviceManager& devices, juce::PropertySet& settings);
    ~AnalyserWindow() override;

    /** Saves the plug-in's settings. */
    void saveState();

    /** Gives a device manager the types of input device the app offers on Linux: JACK first, so
        that a running JACK server (PipeWire's too) is the default, then ALSA.
    */
    static void addInputDeviceTypes (juce::AudioDeviceManager& devices);

    void closeButtonPressed() override;
    void resized() override;

    /** The smallest window in which the editor's controls stay readable, title bar included. */
    static constexpr int minimumWidth = 800;
    static constexpr int minimumHeight = 460;

    std::unique_ptr<juce::AudioProcessor> processor;

    /** The open device's type, name and rate, in the title bar; empty while none is open. */
    juce::Label deviceLabel;
    InputNotice notice;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void showDeviceOptions();

    /** Names the open device in the title bar, or shows the notice (and prints its message once)
        when no input is open; an error from opening the device says why.
    */
    void showInputState (const juce::String& openingError);

    juce::AudioDeviceManager& deviceManager;
    juce::PropertySet& properties;
    LiveInput liveInput;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::TextButton optionsButton { "Options" };
};
