#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** While the display is frozen, "Frozen" in the accent blue of the controls in the top-left
    corner of the bars, so that a still display is not taken for a silent input. Message thread.
*/
class FreezeBadge
{
public:
    /** Places the badge, as wide as its text, for a display of the given size whose bars start at
        `barsLeft`. Allocates nothing.
    */
    void place (float barsLeft, int displayHeight);

    /** Where the badge is drawn, in the display's coordinates. */
    juce::Rectangle<int> getArea() const noexcept { return area; }

    /** Draws the badge where it meets the clip, if `frozen`. */
    void paint (juce::Graphics& g, bool frozen, int displayHeight) const;

private:
    static constexpr const char* text = "Frozen";
    juce::Rectangle<int> area;
};
