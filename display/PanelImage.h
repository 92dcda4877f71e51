#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** An opaque picture kept at one image pixel per physical pixel and drawn back onto those pixels
    one to one, a whole-pixel blit with no resampling.

    Within an area where each row is one colour but for a few runs of columns (a grid of lines
    crossed by dividers), it can hand the renderer those rows as solid fills and read the image
    only in the other columns: a fill only writes, whereas a copy from an image far larger than
    the caches waits on memory at every row it starts.
*/
class PanelImage
{
public:
    /** The image to draw into, of the size in physical pixels: kept if it has that size, so its
        pixels are whatever was drawn last. Forgets the plain rows; an empty size gives no image.
        Allocates only for a new size.
    */
    juce::Image& imageOfSize (int width, int height);

    /** Notes which rows of an area of the image (physical pixels) are one colour, the colour of
        their pixel in `referenceColumn`, but for some runs of columns, so that copies of the area
        fill those rows. Reads every pixel of the area once; allocates.
    */
    void findPlainRows (juce::Rectangle<int> area, int referenceColumn);

    /** Draws the image's pixels under an area (physical pixels) onto the same physical pixels of
        the target, as far as the clip lets them; `scale` is the target's physical pixel scale,
        its transform a scale by it plus a translation by whole physical pixels. Only the area goes
        through the renderer, which otherwise works through every row of the image whatever the
        clip. Allocates only sub-image handles.
    */
    void copy (juce::Graphics& g, float scale, juce::Rectangle<int> area) const;

    const juce::Image& getImage() const noexcept { return image; }

    /** The image to draw into again, keeping the plain rows: for what lies outside their area. */
    juce::Image& getImage() noexcept { return image; }

private:
    void forgetPlainRows();
    void copyPixels (juce::Graphics& g, float scale, juce::Rectangle<int> area) const;
    void copyWhereClipped (juce::Graphics& g, float scale, juce::Rectangle<int> area) const;

    juce::Image image;
    // The area whose rows are plain, each row's colour, and the runs of columns whose pixels
    // differ from their row's colour somewhere in the area.
    juce::Rectangle<int> plainArea;
    std::vector<juce::Colour> rowColours;
    std::vector<juce::Range<int>> otherColumns;
};
