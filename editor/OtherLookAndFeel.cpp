#include "editor/OtherLookAndFeel.h"

namespace
{
const juce::Colour shadowColour = juce::Colour (0xff555555).withAlpha (0.5f);
constexpr float shadowOffset = 3.0f;
constexpr float pressedFaceOffset = 1.5f;
constexpr int pressedTextOffset = 2;
} // namespace

OtherLookAndFeel::OtherLookAndFeel()
{
    setColour (juce::Slider::thumbColourId, juce::Colours::white);
    setColour (juce::Slider::trackColourId, accentColour);
}

void OtherLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                             bool, bool shouldDrawButtonAsDown)
{
    auto area = button.getLocalBounds().toFloat();
    area.removeFromLeft (shadowOffset);
    area.removeFromTop (shadowOffset);

    g.setColour (shadowColour);
    g.fillRect (area);

    const auto faceOffset = shouldDrawButtonAsDown ? pressedFaceOffset : 0.0f;
    g.setColour (backgroundColour);
    g.fillRect (area.translated (faceOffset - shadowOffset, faceOffset - shadowOffset));
}

void OtherLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool shouldDrawButtonAsDown)
{
    const auto font = getTextButtonFont (button, button.getHeight());
    g.setFont (font);

    const auto colourId = button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId;
    g.setColour (button.findColour (colourId).withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    const auto width = button.getWidth();
    const auto height = button.getHeight();
    const auto yIndent = juce::jmin (4, button.proportionOfHeight (0.3f));
    const auto cornerSize = juce::jmin (height, width) / 2;
    const auto fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    const auto leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const auto rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const auto textWidth = width - leftIndent - rightIndent;

    if (textWidth <= 0)
        return;

    const auto offset = shouldDrawButtonAsDown ? pressedTextOffset : 0;
    g.drawFittedText (button.getButtonText(), leftIndent + offset, yIndent + offset, textWidth, height - yIndent * 2 - 4,
                      juce::Justification::centred, 2);
}
