#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** 0xff046db9, the colour of the selected channel button, of the slider tracks and of the display's "Frozen" badge. */
inline const juce::Colour accentColour { 0.57f, 0.98f, 0.725f, static_cast<juce::uint8> (255) };

/** The editor's look and feel: flat channel buttons with a hard drop shadow that move when
    pressed, white slider thumbs on accent-coloured tracks, and LookAndFeel_V4 for the rest.
*/
class OtherLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** Sets the slider thumb (white) and track (accentColour) colours. Message thread. */
    OtherLookAndFeel();

    /** A 3-pixel shadow at the lower right and the face over it, moved 1.5 pixels towards the
        shadow while the button is down. Message thread; allocates nothing.
    */
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** The button's text centred in a box 4 pixels shorter than LookAndFeel_V4's, moved 2 pixels
        right and down while the button is down. Message thread.
    */
    void drawButtonText (juce::Graphics& g, juce::TextButton& button,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** 16 pixels high on a 36-pixel button, in proportion to the button's height on others,
        never below the legible minimum.
    */
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;

    /** A slider's text box: three quarters of the box's height, never below the legible
        minimum; any other label: its own font.
    */
    juce::Font getLabelFont (juce::Label& label) override;

    /** The text box of an editable slider: a SliderTextBox, which keeps taking keys where the
        host holds the keyboard focus, laid out and coloured as LookAndFeel_V4's box.
    */
    juce::Label* createSliderTextBox (juce::Slider& slider) override;

    /** The value shown beside a dragged slider: as the captions, in proportion to the slider. */
    juce::Font getSliderPopupFont (juce::Slider& slider) override;

    /** A tooltip sized for its text at tooltipTextHeight, placed as LookAndFeel_V4 places it. */
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPosition,
                                           juce::Rectangle<int> parentArea) override;
    /** A tooltip as LookAndFeel_V4 draws it, its text at tooltipTextHeight. */
    void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override;

    /** The height of the tooltips' text, which the editor scales with its window (13 at the
        default size).
    */
    float tooltipTextHeight = 13.0f;

private:
    juce::TextLayout layoutTooltip (const juce::String& text, juce::Colour colour) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OtherLookAndFeel)
};
