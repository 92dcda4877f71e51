#include "processor/SavedState.h"
#include "standalone/AnalyserWindow.h"

// The standalone app: one analyser window on the sound card's input. Its settings file is the
// one earlier versions used, ~/.config/Tessiview.settings.

namespace
{
/** A settings file that is not UTF-8 text is damaged and never reaches the framework's parser:
    it is moved aside, to its own name with ".damaged" added, and the app starts from its
    defaults.
*/
void setAsideIfDamaged (const juce::File& settings)
{
    if (settings.existsAsFile() && ! SavedState::isTextFile (settings))
        settings.moveFileTo (settings.getSiblingFile (settings.getFileName() + ".damaged"));
}

class StandaloneApp : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.folderName = "~/.config";
        setAsideIfDamaged (options.getDefaultFile());
        properties.setStorageParameters (options);

        AnalyserWindow::addInputDeviceTypes (deviceManager);
        window = std::make_unique<AnalyserWindow> (deviceManager, *properties.getUserSettings());
        window->setVisible (true);
    }

    void shutdown() override
    {
        window->saveState();
        window = nullptr;
        properties.saveIfNeeded();
    }

    void systemRequestedQuit() override { quit(); }

private:
    juce::ApplicationProperties properties;
    juce::AudioDeviceManager deviceManager;
    std::unique_ptr<AnalyserWindow> window;
};
} // namespace

JUCE_CREATE_APPLICATION_DEFINE (StandaloneApp)
