#pragma once

#include "display/DisplayRange.h"
#include "display/MagnitudeMeter.h"
#include "display/PeakHolds.h"
#include "display/TraceLine.h"

#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

/** What moved on screen among the bars, peak lines and the lines over them, and which rectangles
    to ask the window to repaint for it: for each bar whose drawn top moved, the rows between the
    top the screen shows and the new one; for each peak line or stroke of a line that moved, the
    rows of where it was and where it is.
    The spans are taken column by column, left to right, and neighbouring spans joined into a few
    rectangles, since each one costs a blit of its own in the window.

    Message thread; allocates only when constructed.
*/
class RepaintPlanner
{
public:
    /** The most rectangles one tick asks the window to repaint. */
    static constexpr int maximumRectangles = 256;

    /** Plans for the meters and peak lines, and for up to `otherSpans` rectangles of what else
        moves over the bars (see repaintMoved).
    */
    RepaintPlanner (std::span<const MagnitudeMeter> metersShown, const PeakHolds& peakLines, std::size_t otherSpans = 0);

    /** Follows a line over the bars as well; a line whose levels stay as they are costs nothing.
        Only while the owner is constructed: allocates.
    */
    void addLine (const TraceLine& line);

    /** Records the bars' tops and the peak lines as what the screen shows once the pending
        repaints are drawn.
    */
    void remember (const DisplayRange& range);

    /** Asks `component` to repaint where the bars' tops and the peak lines moved since they were
        shown, and takes them as shown. A rectangle that meets one of `keptWhole` takes all of it
        in: text over the bars repainted in part does not match its full repaint to the last
        level. `alsoMoved` (at most `otherSpans`, empty ones skipped) is what else moved, in the
        order in which neighbours join; it is emptied. No allocation.
    */
    void repaintMoved (juce::Component& component, const DisplayRange& range, std::initializer_list<juce::Rectangle<int>> keptWhole = {},
                       std::span<juce::Rectangle<int>> alsoMoved = {});

private:
    static float shownTop (const MagnitudeMeter& meter) noexcept;
    static juce::Rectangle<int> withWholeTexts (juce::Rectangle<int> span, std::initializer_list<juce::Rectangle<int>> keptWhole) noexcept;
    int collectMovedSpans (const DisplayRange& range, std::span<juce::Rectangle<int>> alsoMoved);
    int collectMovedMarks (const DisplayRange& range, int spanCount);
    void addSpan (int& spanCount, size_t column, juce::Rectangle<int> span) noexcept;
    size_t columnAt (int x, size_t from) const noexcept;
    void orderByColumn (int spanCount) noexcept;
    int joinSpans (int spanCount, double rectangleCost);

    /** What one more rectangle costs the window, as many physical pixels painted: a run of
        spans becomes one rectangle while that repaints at most this many pixels more. Measured
        with a busy spectrum, fewer pixels per rectangle pay off on the largest windows, whose
        pixels miss the caches, and more on small ones; this value is close to the best for both.
    */
    static constexpr double physicalPixelsPerRectangle = 2048.0;

    std::span<const MagnitudeMeter> meters;
    const PeakHolds& peaks;

    // What the screen shows once the pending repaints are drawn: each bar's top and peak line.
    std::vector<float> shownTops;
    /** A stroke and its riser as drawn. Kept apart, not as their bounding box: two neighbouring
        strokes that swap rows leave that box as it was while their pixels change.
    */
    struct DrawnMark
    {
        juce::Rectangle<int> stroke, riser;

        bool operator== (const DrawnMark&) const = default;

        /** The rows of both. */
        juce::Rectangle<int> area() const
        {
            return riser.isEmpty() ? stroke : stroke.isEmpty() ? riser : stroke.getUnion (riser);
        }
    };

    std::vector<DrawnMark> shownLines;

    /** A line over the bars and what of it the screen shows. */
    struct FollowedLine
    {
        const TraceLine* line;
        std::vector<DrawnMark> shownMarks;
        // The line's count of changes when the screen took its strokes.
        std::uint32_t shownChanges = 0;
    };

    std::vector<FollowedLine> lines;

    // One tick's moved spans (bar tops left to right, then peak lines and each line's strokes
    // left to right, then what else moved), the column of each, the same spans in the order of
    // their columns with the first of each column's there, and the rectangles they are joined
    // into.
    std::vector<juce::Rectangle<int>> movedSpans;
    std::vector<size_t> spanColumns;
    std::vector<juce::Rectangle<int>> orderedSpans;
    std::vector<size_t> columnStarts;
    std::vector<juce::Rectangle<int>> joinedSpans;
};
