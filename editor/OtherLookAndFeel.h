#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** 0xff046db9, the colour of the selected channel button and of the slider tracks. */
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

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OtherLookAndFeel)
};
