#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Shown where the analyser's display would be while no input is open: says why in plain words
    and offers the button that opens the device options.
*/
class InputNotice : public juce::Component
{
public:
    InputNotice();

    void setMessage (const juce::String& message);
    juce::String getMessage() const { return text.getText(); }

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::TextButton optionsButton { "Options..." };

private:
    juce::Label text;
};
