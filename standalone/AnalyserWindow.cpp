#include "standalone/AnalyserWindow.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

// The keys of the settings file, as earlier versions of the app wrote them.
namespace
{
const char* const deviceSetupKey = "audioSetup";
const char* const pluginStateKey = "filterState";
constexpr int maximumSize = 16384;

std::unique_ptr<juce::AudioProcessor> createStandaloneProcessor()
{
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

    if (state.fromBase64Encoding (properties.getValue (pluginStateKey)) && state.getSize() > 0)
        processor->setStateInformation (state.getData(), (int) state.getSize());

    // Input channels only: there is nothing to play back, so no output is ever opened.
    const auto savedSetup = properties.getXmlValue (deviceSetupKey);
    deviceManager.initialise (2, 0, savedSetup.get(), true);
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

    Component::addAndMakeVisible (optionsButton);
    optionsButton.setTriggeredOnMouseDown (true);
    optionsButton.onClick = [this] { showDeviceOptions(); };

    centreWithSize (getWidth(), getHeight());
}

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

void AnalyserWindow::resized()
{
    juce::DocumentWindow::resized();
    optionsButton.setBounds (8, 6, 60, getTitleBarHeight() - 8);
}

void AnalyserWindow::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (const auto setup = deviceManager.createStateXml())
        properties.setValue (deviceSetupKey, setup.get());
}

void AnalyserWindow::showDeviceOptions()
{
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
