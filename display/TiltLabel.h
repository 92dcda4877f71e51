#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** While a tilt is on, its slope, e.g. "Tilt 4.5 dB/oct", in the bottom-left corner of the bars,
    so that a tilted spectrum is not read as the input's own. Message thread.
*/
class TiltLabel
{
public:
    /** Places the label for a display of the given size whose bars start at `barsLeft` and end
        at `barsBottom`. Allocates nothing.
    */
    void place (float barsLeft, int barsBottom, int displayHeight);

    /** Takes up a slope in dB per octave, 0 for none; true if the text changed. Allocates its
        text only then.
    */
    bool setSlope (double dbPerOctave);

    /** Where the label is drawn, in the display's coordinates. */
    juce::Rectangle<int> getArea() const noexcept { return area; }

    /** Where the label is drawn while a tilt is on; empty while none is. */
    juce::Rectangle<int> getShownArea() const noexcept { return slope != 0.0 ? area : juce::Rectangle<int>(); }

    /** Draws the label where it meets the clip, while a tilt is on. */
    void paint (juce::Graphics& g, int displayHeight) const;

private:
    juce::Rectangle<int> area;
    double slope = 0.0;
    juce::String text;
};
