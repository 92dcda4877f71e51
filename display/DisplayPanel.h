#pragma once

#include "display/PanelImage.h"
#include "display/PanelKey.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The display's proportions and its bins' grouping, fixed for its lifetime. */
struct PanelLayout
{
    /** Share of the height, at the bottom, that holds the octave boxes. */
    float octaveLabelProportion;
    /** Share of the width, at the left, that holds the dB labels. */
    float dbLabelProportion;
    /** Spacing of the grid lines and dB labels in dB. */
    float gridStepDb;
    int binsPerOctave;
    /** Fill of the whole panel. */
    juce::Colour backgroundColour;
};

/** Where the bars stand on the panel: their whole area, the strip of octave boxes under them, and
    a column of the first octave that no divider crosses. In the display's coordinates.
*/
struct PanelPlacement
{
    juce::Rectangle<int> barArea;
    juce::Rectangle<int> octaveBoxStrip;
    int plainColumn;
};

/** Everything under the bars: the black background, a labelled box under each octave naming its
    note A and that note's frequency, framed in the colour of its A bar, a dashed divider after
    each octave, a grid line every grid step, the dB labels at the left and, where the key asks
    for one, the frequency axis in a strip between the bars and the octave boxes.

    On a raster target the panel comes from an image at the target's pixel scale, redrawn only
    when the size, the scale, the range or an octave's note-A frequency changes (then it allocates
    and formats the label texts); drawn at whole pixels, it gives exactly the pixels of drawing the
    panel directly. Message thread.
*/
class DisplayPanel
{
public:
    explicit DisplayPanel (PanelLayout layoutToUse);

    /** Draws the panel that `key` describes, from the image where the target is raster. */
    void paint (juce::Graphics& g, const PanelKey& key, const PanelPlacement& placement);

    /** Draws the panel that `key` describes straight onto the target. */
    void paintDirectly (juce::Graphics& g, const PanelKey& key) const;

    /** The height of the panel's texts for a display of this height: 7/300 of it, never below
        the legible minimum.
    */
    static float textHeightFor (int displayHeight) noexcept;

private:
    void updateImage (const PanelKey& key, float scale, const PanelPlacement& placement);
    void paintImage (juce::Graphics& g, const PanelKey& key, float scale) const;
    void paintOctaveBoxes (juce::Graphics& g, const PanelKey& key, float width, float height) const;
    void paintGrid (juce::Graphics& g, const PanelKey& key, float width, float height) const;
    void paintDbLabels (juce::Graphics& g, const PanelKey& key, float width, float height) const;
    void paintFrequencyAxis (juce::Graphics& g, const PanelKey& key, float width, float height) const;
    float barHeightOf (const PanelKey& key, float height) const noexcept;

    const PanelLayout layout;

    // The panel's image, what it was drawn for and at which pixel scale.
    PanelImage image;
    PanelKey imageKey;
    float imageScale = 0.0f;
};
