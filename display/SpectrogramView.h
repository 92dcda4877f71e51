#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The spectrogram view in place of the bars: time runs along the bars' area, the newest column
    at the right, and the bins up it, the lowest at the bottom, each bin as tall as the others;
    each pixel coloured by its bin's level in the displayed range with spectrogramColour. The
    column of dB labels at its left, down to the display's bottom, names each octave at its note
    A instead.

    The columns live in an image at the screen's pixel scale used as a ring: a scroll writes the
    new column over the oldest and moves the ring's start, and painting copies the ring's two
    parts side by side, so a tick draws one column whatever the width. The image is made at the
    first paint after the view is turned on, placed anew or painted at another scale (then it
    starts black); turned off, the view lets it go.

    Message thread; allocates only in its constructor and when it makes its image.
*/
class SpectrogramView
{
public:
    /** A view of `binCount` bins in octaves of `binsPerOctave`, each octave named "A0", "A1" and
        so on from the lowest at its bin `noteABin`.
    */
    SpectrogramView (int binCount, int binsPerOctave, int noteABin);

    /** Turns the view on or off; off, it forgets its columns and image. */
    void setShowing (bool shouldShow);
    bool isShowing() const noexcept { return showing; }

    /** Places the columns over `columnsArea` and the octave names, `fontHeight` high, in
        `labelColumn`, in the display's coordinates; forgets the columns when the area changed.
    */
    void place (juce::Rectangle<int> columnsArea, juce::Rectangle<int> labelColumn, float fontHeight);

    /** Where the columns are drawn, and the column of octave names beside them. */
    juce::Rectangle<int> getArea() const noexcept { return area; }
    juce::Rectangle<int> getLabelColumn() const noexcept { return labels; }

    /** The bin whose rows hold the point (in the display's coordinates), bin 0 the lowest; -1
        outside the columns.
    */
    int binAt (juce::Point<int> position) const noexcept;

    /** Sets bin k's level for the next column, 0 at the lower end of the range and 1 at the upper
        end (beyond them, the colour of the nearer end); bin 0 is the lowest. No allocation.
    */
    void setLevel (size_t k, double value) noexcept { levels[k] = value; }

    /** Adds the column of the levels set at the right, the oldest one leaving at the left. True
        if the picture on screen changed: false while no image has been made yet, and when every
        column shown and the new one are alike. No allocation.
    */
    bool scroll() noexcept;

    /** Draws the columns and the octave names where they meet the clip; makes the image first
        if there is none for the area and the target's pixel scale.
    */
    void paint (juce::Graphics& g);

private:
    void makeImage (float scale);
    void forgetImage();
    void drawNewColumn() noexcept;
    void paintColumns (juce::Graphics& g) const;
    void paintOctaveNames (juce::Graphics& g) const;

    const int binsPerOctave, noteABin;
    bool showing = false;
    juce::Rectangle<int> area, labels;
    float labelHeight = 12.0f;

    // The next column's levels, and the colours of the last column drawn, one per bin.
    std::vector<double> levels;
    std::vector<juce::PixelARGB> newColours, lastColours;
    juce::StringArray octaveNames;

    // The ring of columns at imageScale physical pixels per pixel: image column `head` is where
    // the next column goes, the newest lies left of it; each column is columnWidth pixels wide.
    juce::Image image;
    float imageScale = 0.0f;
    int head = 0, columnWidth = 1;
    // How many of the newest columns are alike, up to one more than the image holds.
    int alikeColumns = 0;
};
