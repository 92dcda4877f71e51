#pragma once

#include "display/CursorLevelSource.h"
#include "display/MagnitudeMeter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <optional>
#include <span>

/** While the pointer is over a bar, a small box beside it: the bin's note with its offset in
    cents and its centre frequency on the first line, then one row for each level source that
    shows a level there ("Level -12.3 dB" for the bar itself, then the traces' and the other
    sources' rows in the order they were added). Levels at or below the range's lower end read
    "below" it. The box sits above and right of the pointer, on whichever side keeps it inside the
    display, and is redrawn each tick only when its text or its place changed.

    Owned by the display; message thread. Allocates only for a new text.
*/
class CursorReadout
{
public:
    /** The most level rows the box shows. */
    static constexpr size_t maximumRows = 8;

    /** Turns the box on or off. */
    void setShowing (bool shouldShow) noexcept;
    bool isShowing() const noexcept { return showing; }

    /** Adds a row for a level source, which must outlive the readout; sources beyond
        maximumRows are ignored. Measures the box's width again.
    */
    void addRow (const CursorLevelSource& source);

    /** The rows' labels changed: measures the box again and writes its text anew at the next
        update. Allocates nothing.
    */
    void relabelRows() noexcept;

    /** The pointer's position in the display's coordinates; none while it is not over the
        display. Taken up at the next update.
    */
    void pointAt (std::optional<juce::Point<int>> position) noexcept { pointer = position; }

    /** Fits the box's font and width to a display of this size. */
    void place (int newDisplayWidth, int newDisplayHeight);

    /** Takes up the bar under the pointer and its rows' levels, with the bars' frequencies and
        the range's lower end. Allocates only when the text changes.
    */
    void update (std::span<const MagnitudeMeter> meters, double concertPitch, double rangeMin);

    /** The box's lines, joined by new lines; empty while no box shows. Allocates. */
    juce::String getText() const;

    /** Where the box is drawn, in the display's coordinates; empty while none shows. */
    juce::Rectangle<int> getArea() const noexcept { return area; }

    /** Takes the present box as the one the screen shows once the pending repaints are drawn. */
    void rememberShown() noexcept;

    /** Asks `display` to repaint where the box was and where it is, if it moved or its text
        changed since it was shown. No allocation.
    */
    void repaintIfChanged (juce::Component& display);

    /** Draws the box where it meets the clip. */
    void paint (juce::Graphics& g) const;

private:
    /** What the text shows, to the precision it shows it: the bar, and each row's level in
        tenths of a dB, the lowest for a level at or below the range.
    */
    struct Key
    {
        std::optional<size_t> bar;
        juce::int64 rangeMinTenths = 0;
        std::array<std::optional<juce::int64>, maximumRows> rows {};

        bool operator== (const Key&) const = default;
    };

    Key keyFor (std::optional<size_t> bar, double rangeMin) const noexcept;
    void setText (std::span<const MagnitudeMeter> meters, double concertPitch, double rangeMin);
    juce::Rectangle<int> boxAt (juce::Point<int> position) const noexcept;
    float boxWidth() const;

    std::array<const CursorLevelSource*, maximumRows> sources {};
    size_t sourceCount = 0;

    std::optional<juce::Point<int>> pointer;
    bool showing = false;

    // The lines drawn (the note's, then one for each row shown), what they show, and where.
    std::array<juce::String, maximumRows + 1> lines;
    size_t lineCount = 0;
    Key key;
    juce::Rectangle<int> area, shownArea;
    bool textChanged = false;

    // The display's size and the box's font height and width.
    int displayWidth = 0, displayHeight = 0;
    float fontHeight = 12.0f, width = 0.0f;
};
