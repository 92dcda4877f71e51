/*
 * Puts one processor and its editor in a window and ties them to the sound input. The constructor
 * restores the processor's state, opens the input, then attaches the change listener and the audio
 * callback. Later device changes arrive as change messages, which store the setup and refresh the
 * label and the notice. The processor's state is stored only by saveState, so the owner calls it
 * before destroying the window.
 */
#include "standalone/AnalyserWindow.h"

#include <algorithm>
#include <iostream>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

// The keys of the settings file, as earlier versions of the app wrote them.
namespace
{
const char* const deviceSetupKey = "audioSetup";
const char* const pluginStateKey = "filterState";
constexpr int maximumSize = 16384;

std::unique_ptr<juce::AudioProcessor> createStandaloneProcessor()
{
    // AudioProcessor's constructor reads this type, so it is set before the factory runs and reset
    // afterwards, or processors made later would count as standalone too.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    std::unique_ptr<juce::AudioProcessor> created (createPluginFilter());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return created;
}
} // namespace

AnalyserWindow::AnalyserWindow (juce::AudioDeviceManager& devices, juce::PropertySet& settings)
    : juce::DocumentWindow ("Tessiview",
                            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton),
      processor (createStandaloneProcessor()),
      deviceManager (devices),
      properties (settings),
      liveInput (*processor)
{
    juce::MemoryBlock state;

    // Done before the audio callback and the editor exist, so both start from the restored values.
    // Text that does not decode leaves the processor's defaults.
    if (state.fromBase64Encoding (properties.getValue (pluginStateKey)) && state.getSize() > 0)
        processor->setStateInformation (state.getData(), (int) state.getSize());

    // Input channels only: there is nothing to play back, so no output is ever opened.
    const auto savedSetup = properties.getXmlValue (deviceSetupKey);
    const auto openingError = deviceManager.initialise (2, 0, savedSetup.get(), false);
    // Added after the opening, whose outcome the constructor's last call shows with its error
    // text; a change message carries no such text.
    deviceManager.addChangeListener (this);
    deviceManager.addAudioCallback (&liveInput);

    editor.reset (processor->createEditorIfNeeded());
    setContentNonOwned (editor.get(), true);
    setResizable (true, false);
    setResizeLimits (minimumWidth, minimumHeight, maximumSize, maximumSize);

    // The editor's own resize corner stops where the window does.
    const auto frameWidth = getWidth() - editor->getWidth();
    const auto frameHeight = getHeight() - editor->getHeight();
    editor->setResizeLimits (minimumWidth - frameWidth, minimumHeight - frameHeight, maximumSize, maximumSize);

    // The qualified call avoids ResizableWindow's own version, which in debug builds objects to
    // children added beside the content.
    Component::addAndMakeVisible (optionsButton);
    optionsButton.setTriggeredOnMouseDown (true);
    optionsButton.onClick = [this] { showDeviceOptions(); };

    deviceLabel.setFont (juce::Font (13.0f));
    deviceLabel.setInterceptsMouseClicks (false, false);
    Component::addAndMakeVisible (deviceLabel);
    Component::addChildComponent (notice);
    notice.optionsButton.onClick = [this] { showDeviceOptions(); };

    centreWithSize (getWidth(), getHeight());
    showInputState (openingError);
}

// The order matters: the audio thread lets go of the processor first, then change messages stop
// reaching this window, and only then does the device close. The window drops its content pointer
// before the editor is deleted, and the processor, declared before the editor, outlives it.
AnalyserWindow::~AnalyserWindow()
{
    deviceManager.removeAudioCallback (&liveInput);
    deviceManager.removeChangeListener (this);
    deviceManager.closeAudioDevice();
    clearContentComponent();
    editor = nullptr;
}

void AnalyserWindow::saveState()
{
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    properties.setValue (pluginStateKey, state.toBase64Encoding());
}

void AnalyserWindow::closeButtonPressed()
{
    juce::JUCEApplicationBase::quit();
}

void AnalyserWindow::addInputDeviceTypes (juce::AudioDeviceManager& devices)
{
    for (auto* type : { juce::AudioIODeviceType::createAudioIODeviceType_JACK(), juce::AudioIODeviceType::createAudioIODeviceType_ALSA() })
        if (type != nullptr)
            devices.addAudioDeviceType (std::unique_ptr<juce::AudioIODeviceType> (type));
}

void AnalyserWindow::resized()
{
    juce::DocumentWindow::resized();
    optionsButton.setBounds (8, 6, 60, getTitleBarHeight() - 8);
    // At 800 pixels wide the label gets 800 / 2 - 140 = 260; below 280 it stays at 0 instead of
    // going negative.
    deviceLabel.setBounds (76, 4, juce::jmax (0, getWidth() / 2 - 140), getTitleBarHeight() - 4);

    if (auto* content = getContentComponent())
        notice.setBounds (content->getBounds());
}

void AnalyserWindow::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Null while no setup has been chosen explicitly; the stored one is then kept.
    if (const auto setup = deviceManager.createStateXml())
        properties.setValue (deviceSetupKey, setup.get());

    showInputState ({});
}

void AnalyserWindow::showInputState (const juce::String& openingError)
{
    auto* device = deviceManager.getCurrentAudioDevice();
    const auto isOpen = device != nullptr && device->isOpen();
    const auto hasInput = isOpen && ! device->getActiveInputChannels().isZero();

    deviceLabel.setText (isOpen ? device->getTypeName() + ": " + device->getName() + ", " + juce::String (juce::roundToInt (device->getCurrentSampleRate())) + " Hz"
                                : juce::String(),
                         juce::dontSendNotification);

    const auto& types = deviceManager.getAvailableDeviceTypes();
    const auto anyInputDevice = std::any_of (types.begin(), types.end(), [] (auto* type) { return ! type->getDeviceNames (true).isEmpty(); });

    // The first match wins, so an opening error takes precedence over the general texts. The
    // device is dereferenced only where isOpen holds, which implies it is not null.
    const auto problem = hasInput                  ? juce::String()
                         : openingError.isNotEmpty() ? "The audio input could not be opened: " + openingError
                         : isOpen                    ? "The audio input \"" + device->getName() + "\" has no input channel switched on."
                         : anyInputDevice            ? juce::String ("No audio input is open.")
                                                     : juce::String ("No audio input is open: no input device was found.");

    const auto message = problem.isNotEmpty() ? problem + "\nChoose an input in Options." : juce::String();

    // Compared before setMessage replaces the old text, so repeated change messages with the same
    // problem print it once.
    if (message.isNotEmpty() && message != notice.getMessage())
        std::cerr << "Tessiview: " << problem << std::endl;

    notice.setMessage (message);
    notice.setVisible (message.isNotEmpty());
    notice.toFront (false);
}

void AnalyserWindow::showDeviceOptions()
{
    // One or two inputs and no outputs; the flags leave out MIDI, list channels singly and keep
    // rate and block size in view. Choices act on the manager directly and return through
    // changeListenerCallback.
    auto selector = std::make_unique<juce::AudioDeviceSelectorComponent> (deviceManager, 1, 2, 0, 0, false, false, false, false);
    selector->setSize (500, 360);

    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (selector.release());
    options.dialogTitle = "Audio input";
    options.dialogBackgroundColour = getBackgroundColour();
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.launchAsync();
}
