/*
 * Draws the editor's buttons, slider texts and tooltips so that their proportions follow the
 * window. Buttons and slider texts take their measure from the height of the control itself, while
 * tooltips take theirs from tooltipTextHeight, which the editor sets in resized(). JUCE asks for a
 * tooltip's bounds and its drawing in separate calls; both lay the text out through layoutTooltip,
 * so the box fits what is drawn in it.
 */
#include "editor/OtherLookAndFeel.h"

#include "display/TextHeight.h"
#include "editor/SliderTextBox.h"

#include <algorithm>
#include <memory>

namespace
{
const juce::Colour shadowColour = juce::Colour (0xff555555).withAlpha (0.5f);
constexpr float shadowOffset = 3.0f;
constexpr float pressedFaceOffset = 1.5f;
constexpr float pressedTextOffset = 2.0f;
// The button's and the slider's height at the window's default size, and their texts' heights.
constexpr float defaultControlHeight = 36.0f;
constexpr float defaultButtonTextHeight = 16.0f;
constexpr float defaultCaptionHeight = 15.0f;
/** A control's height against its height at the default size, never below 1: a small window
    keeps the shadow and press offsets of the default.
*/
float controlScale (int height)
{
    // A 72-pixel button gives 2, so its shadow is 6 pixels wide; an 18-pixel one would give 0.5
    // but gets 1 and keeps the 3-pixel shadow.
    return std::max (1.0f, static_cast<float> (height) / defaultControlHeight);
}

// The widest a tooltip's line grows before it wraps, at the default text height of 13.
constexpr float tooltipWidthPerTextHeight = 400.0f / 13.0f;
} // namespace

OtherLookAndFeel::OtherLookAndFeel()
{
    setColour (juce::Slider::thumbColourId, juce::Colours::white);
    setColour (juce::Slider::trackColourId, accentColour);
}

void OtherLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                             bool, bool shouldDrawButtonAsDown)
{
    // The shadow and the press keep their share of the button at every size.
    const auto scale = controlScale (button.getHeight());
    // Shadow and face have the same size, the button less this offset in both directions, which
    // leaves the face room to move without leaving the button's bounds.
    const auto offset = shadowOffset * scale;
    auto area = button.getLocalBounds().toFloat();
    area.removeFromLeft (offset);
    area.removeFromTop (offset);

    g.setColour (shadowColour);
    g.fillRect (area);

    const auto faceOffset = shouldDrawButtonAsDown ? pressedFaceOffset * scale : 0.0f;
    g.setColour (backgroundColour);
    // At rest the face moves back by the whole offset to the top left corner, leaving a strip of
    // shadow at the right and the bottom. Pressed at scale 1 it moves by 1.5 - 3 = -1.5 pixels, so
    // half of the strip stays in view.
    g.fillRect (area.translated (faceOffset - offset, faceOffset - offset));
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
    // The indents grow with the shorter side but stop at 0.6 of the font's height. For a 37 by 36
    // button with a 16-pixel font, cornerSize is 18 and fontHeight 10, so a free side gets min
    // (10, 2 + 9) = 10 and a side connected to another button min (10, 2 + 4) = 6.
    const auto cornerSize = juce::jmin (height, width) / 2;
    const auto fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    const auto leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const auto rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const auto textWidth = width - leftIndent - rightIndent;

    // On a very narrow button the indents use up the whole width, and no text is drawn.
    if (textWidth <= 0)
        return;

    const auto offset = shouldDrawButtonAsDown ? juce::roundToInt (pressedTextOffset * controlScale (height)) : 0;
    g.drawFittedText (button.getButtonText(), leftIndent + offset, yIndent + offset, textWidth, height - yIndent * 2 - 4,
                      juce::Justification::centred, 2);
}

juce::Font OtherLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return { legibleTextHeight (static_cast<float> (buttonHeight) * (defaultButtonTextHeight / defaultControlHeight)) };
}

juce::Font OtherLookAndFeel::getLabelFont (juce::Label& label)
{
    // A label whose parent is a slider is that slider's text box; its font follows the box's
    // height because the box is resized with the window.
    if (dynamic_cast<juce::Slider*> (label.getParentComponent()) != nullptr)
        return label.getFont().withHeight (legibleTextHeight (static_cast<float> (label.getHeight()) * 0.75f));

    return label.getFont();
}

juce::Font OtherLookAndFeel::getSliderPopupFont (juce::Slider& slider)
{
    return { legibleTextHeight (static_cast<float> (slider.getHeight()) * (defaultCaptionHeight / defaultControlHeight)), juce::Font::bold };
}

juce::TextLayout OtherLookAndFeel::layoutTooltip (const juce::String& text, juce::Colour colour) const
{
    // The colour has no effect on the layout's size, which is why getTooltipBounds can pass any
    // colour when it only measures.
    juce::AttributedString string;
    string.setJustification (juce::Justification::centred);
    string.append (text, juce::Font (tooltipTextHeight, juce::Font::bold), colour);

    juce::TextLayout layout;
    // The width limit grows with the text: 400 pixels at a height of 13, 800 at 26, so a tip wraps
    // at about the same words at every window size.
    layout.createLayoutWithBalancedLineLengths (string, tooltipTextHeight * tooltipWidthPerTextHeight);
    return layout;
}

juce::Rectangle<int> OtherLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPosition,
                                                         juce::Rectangle<int> parentArea)
{
    const auto layout = layoutTooltip (tipText, juce::Colours::black);
    // The padding scales with the text too: 14 pixels across and 6 down at a text height of 13,
    // twice that at 26.
    const auto margin = tooltipTextHeight / 13.0f;
    const auto width = static_cast<int> (layout.getWidth() + 14.0f * margin);
    const auto height = static_cast<int> (layout.getHeight() + 6.0f * margin);

    // The tip goes to the side of the pointer that has more room. In a parent 1100 wide, a tip 100
    // wide starts at 800 - 112 = 688 for a pointer at 800, and at 200 + 24 = 224 for one at 200.
    // constrainedWithin then moves it back inside if it still sticks out.
    return juce::Rectangle<int> (screenPosition.x > parentArea.getCentreX() ? screenPosition.x - (width + 12) : screenPosition.x + 24,
                                 screenPosition.y > parentArea.getCentreY() ? screenPosition.y - (height + 6) : screenPosition.y + 6,
                                 width, height)
        .constrainedWithin (parentArea);
}

void OtherLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const juce::Rectangle<int> bounds (width, height);
    const auto cornerSize = 5.0f;

    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds.toFloat(), cornerSize);

    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    g.drawRoundedRectangle (bounds.toFloat().reduced (0.5f, 0.5f), cornerSize, 1.0f);

    layoutTooltip (text, findColour (juce::TooltipWindow::textColourId)).draw (g, bounds.toFloat());
}

juce::Label* OtherLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // LookAndFeel_V4's box is made only to read its justification and colours, and is deleted on
    // return.
    const std::unique_ptr<juce::Label> standard (LookAndFeel_V4::createSliderTextBox (slider));
    auto box = std::make_unique<SliderTextBox>();
    box->setJustificationType (standard->getJustificationType());
    box->setKeyboardType (juce::TextInputTarget::decimalKeyboard);

    // The casts give the ids one type: they come from different enums, from which the list's
    // element type could not be deduced.
    for (const int colourId : { (int) juce::Label::textColourId, (int) juce::Label::backgroundColourId, (int) juce::Label::outlineColourId,
                                 (int) juce::TextEditor::textColourId, (int) juce::TextEditor::backgroundColourId, (int) juce::TextEditor::outlineColourId,
                                 (int) juce::TextEditor::highlightColourId })
        box->setColour (colourId, standard->findColour (colourId));

    // The caller takes ownership of the box.
    return box.release();
}
