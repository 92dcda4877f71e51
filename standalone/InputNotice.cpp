/*
 * Lays out a centred message above a button on an opaque background; the owner sets the text and
 * the click handler.
 */
#include "standalone/InputNotice.h"

InputNotice::InputNotice()
{
    text.setJustificationType (juce::Justification::centred);
    text.setFont (juce::Font (18.0f));
    addAndMakeVisible (text);
    addAndMakeVisible (optionsButton);
}

void InputNotice::setMessage (const juce::String& message)
{
    text.setText (message, juce::dontSendNotification);
}

void InputNotice::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
}

void InputNotice::resized()
{
    // At 800 wide the area is 640 x 160, at 500 it is 460 x 160; the text gets the 128 rows above
    // the button.
    auto area = getLocalBounds().withSizeKeepingCentre (juce::jmin (getWidth() - 40, 640), 160);
    optionsButton.setBounds (area.removeFromBottom (32).withSizeKeepingCentre (120, 32));
    text.setBounds (area);
}
