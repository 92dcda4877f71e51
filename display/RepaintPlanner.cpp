#include "display/RepaintPlanner.h"

#include <algorithm>
#include <cmath>

namespace
{
/** The rows a mark that moved from `shown` to `now` needs repainted: both places. */
juce::Rectangle<int> rowsOfMove (juce::Rectangle<int> now, juce::Rectangle<int> shown)
{
    return now.isEmpty() ? shown : shown.isEmpty() ? now : now.getUnion (shown);
}
} // namespace

RepaintPlanner::RepaintPlanner (std::span<const MagnitudeMeter> metersShown, const PeakHolds& peakLines, std::size_t otherSpans)
    : meters (metersShown)
    , peaks (peakLines)
    , shownTops (metersShown.size(), 0.0f)
    , shownLines (metersShown.size())
    , movedSpans (2 * metersShown.size() + otherSpans)
    , spanColumns (movedSpans.size())
    , orderedSpans (movedSpans.size())
    , columnStarts (metersShown.size() + 1)
    , joinedSpans (movedSpans.size())
{
}

/** The top edge of a bar as it shows on screen: tops beyond its column draw the same pixels as the
    column's edge.
*/
float RepaintPlanner::shownTop (const MagnitudeMeter& meter) noexcept
{
    const auto& bounds = meter.bounds;
    return juce::jlimit (static_cast<float> (bounds.getY()), static_cast<float> (bounds.getBottom()), meter.barTop());
}

void RepaintPlanner::addLine (const TraceLine& line)
{
    lines.push_back ({ &line, std::vector<DrawnMark> (meters.size()) });
    movedSpans.resize (movedSpans.size() + meters.size());
    spanColumns.resize (movedSpans.size());
    orderedSpans.resize (movedSpans.size());
    joinedSpans.resize (movedSpans.size());
}

void RepaintPlanner::remember (const DisplayRange& range)
{
    for (size_t k = 0; k < meters.size(); ++k)
    {
        shownTops[k] = shownTop (meters[k]);
        shownLines[k] = { peaks.lineOf (k, range), peaks.riserOf (k, range) };
    }

    for (auto& followed : lines)
    {
        followed.shownChanges = followed.line->getChangeCount();

        for (size_t k = 0; k < meters.size(); ++k)
            followed.shownMarks[k] = { followed.line->strokeOf (k, range), followed.line->riserOf (k, range) };
    }
}

void RepaintPlanner::repaintMoved (juce::Component& component, const DisplayRange& range, std::initializer_list<juce::Rectangle<int>> keptWhole,
                                   std::span<juce::Rectangle<int>> alsoMoved)
{
    const auto spanCount = collectMovedSpans (range, alsoMoved);

    if (spanCount == 0)
        return;

    orderByColumn (spanCount);

    // Each rectangle costs a blit of its own in the window, worth about as much as painting
    // physicalPixelsPerRectangle pixels; if that still leaves too many, rectangles are made
    // dearer until few enough are left.
    const auto scale = static_cast<double> (juce::Component::getApproximateScaleFactorForComponent (&component));
    auto rectangleCost = physicalPixelsPerRectangle / std::max (1.0, scale * scale);
    auto count = joinSpans (spanCount, rectangleCost);

    while (count > maximumRectangles)
    {
        rectangleCost *= 2.0;
        count = joinSpans (spanCount, rectangleCost);
    }

    for (size_t i = 0; i < static_cast<size_t> (count); ++i)
        component.repaint (withWholeTexts (joinedSpans[i], keptWhole));
}

/** The span grown by every text it meets, and by those that the grown span then meets. */
juce::Rectangle<int> RepaintPlanner::withWholeTexts (juce::Rectangle<int> span, std::initializer_list<juce::Rectangle<int>> keptWhole) noexcept
{
    for (auto grew = true; grew;)
    {
        grew = false;

        for (const auto& text : keptWhole)
        {
            if (! text.isEmpty() && span.intersects (text) && ! span.contains (text))
            {
                span = span.getUnion (text);
                grew = true;
            }
        }
    }

    return span;
}

/** Fills movedSpans with the rows each moved bar top, peak line and followed line needs and takes
    them as shown, then with what else moved; returns how many there are.
*/
int RepaintPlanner::collectMovedSpans (const DisplayRange& range, std::span<juce::Rectangle<int>> alsoMoved)
{
    auto spanCount = 0;

    for (size_t k = 0; k < meters.size(); ++k)
    {
        const auto top = shownTop (meters[k]);
        const auto previousTop = shownTops[k];

        if (top == previousTop)
            continue;

        shownTops[k] = top;
        const auto& bounds = meters[k].bounds;
        const auto span = juce::Rectangle<int>::leftTopRightBottom (bounds.getX(), static_cast<int> (std::floor (std::min (top, previousTop))),
                                                                    bounds.getRight(), static_cast<int> (std::ceil (std::max (top, previousTop))));

        if (! span.isEmpty())
            addSpan (spanCount, k, span);
    }

    for (size_t k = 0; k < meters.size(); ++k)
    {
        const DrawnMark line { peaks.lineOf (k, range), peaks.riserOf (k, range) };

        if (line == shownLines[k])
            continue;

        addSpan (spanCount, k, rowsOfMove (line.area(), shownLines[k].area()));
        shownLines[k] = line;
    }

    spanCount = collectMovedMarks (range, spanCount);

    size_t column = 0;

    for (auto& span : alsoMoved)
    {
        if (! span.isEmpty() && static_cast<size_t> (spanCount) < movedSpans.size())
        {
            column = columnAt (span.getX(), column);
            addSpan (spanCount, column, span);
        }

        span = {};
    }

    return spanCount;
}

/** Adds to movedSpans, after the first spanCount, the rows each moved stroke of the followed
    lines needs and takes them as shown; returns how many spans there are then.
*/
int RepaintPlanner::collectMovedMarks (const DisplayRange& range, int spanCount)
{
    for (auto& followed : lines)
    {
        const auto& line = *followed.line;

        if (line.getChangeCount() == followed.shownChanges)
            continue;

        followed.shownChanges = line.getChangeCount();
        auto stroke = line.strokeOf (0, range);

        // Each stroke is worked out once: as the next bar's, then as its own.
        for (size_t k = 0; k < meters.size(); ++k)
        {
            const auto next = k + 1 < meters.size() ? line.strokeOf (k + 1, range) : juce::Rectangle<int>();
            const DrawnMark mark { stroke, TraceLine::riserBetween (stroke, next) };
            stroke = next;
            auto& shown = followed.shownMarks[k];

            if (mark == shown)
                continue;

            addSpan (spanCount, k, rowsOfMove (mark.area(), shown.area()));
            shown = mark;
        }
    }

    return spanCount;
}

void RepaintPlanner::addSpan (int& spanCount, size_t column, juce::Rectangle<int> span) noexcept
{
    spanColumns[static_cast<size_t> (spanCount)] = column;
    movedSpans[static_cast<size_t> (spanCount++)] = span;
}

/** The bar whose column holds x, or the first right of it (the count of bars right of them all),
    searched from `from` on while it lies left of x: spans that come left to right cost one step
    each.
*/
size_t RepaintPlanner::columnAt (int x, size_t from) const noexcept
{
    if (from >= meters.size() || meters[from].bounds.getX() > x)
        from = 0;

    while (from < meters.size() && meters[from].bounds.getRight() <= x)
        ++from;

    return from;
}

/** Puts the moved spans in the order of their columns, those of one column in the order they
    came (a counting sort; no allocation): a bar's span and the lines' in its column are then
    neighbours for joinSpans, which joins them where that costs few pixels, rather than leaving
    their overlaps to the window's region, which splits overlapping rectangles into many.
*/
void RepaintPlanner::orderByColumn (int spanCount) noexcept
{
    const auto count = static_cast<size_t> (spanCount);
    std::fill (columnStarts.begin(), columnStarts.end(), 0);

    for (size_t i = 0; i < count; ++i)
        if (spanColumns[i] + 1 < columnStarts.size())
            ++columnStarts[spanColumns[i] + 1];

    for (size_t c = 1; c < columnStarts.size(); ++c)
        columnStarts[c] += columnStarts[c - 1];

    // Spans right of every bar (none the planner makes itself) go last.
    auto beyond = columnStarts.back();

    for (size_t i = 0; i < count; ++i)
        orderedSpans[spanColumns[i] < meters.size() ? columnStarts[spanColumns[i]]++ : beyond++] = movedSpans[i];

    std::copy (orderedSpans.begin(), orderedSpans.begin() + spanCount, movedSpans.begin());
}

/** Joins runs of neighbouring moved spans, left to right, into joinedSpans: a span joins the run
    before it while the run's rectangle repaints at most rectangleCost pixels beyond its spans.
    Returns the number of rectangles.
*/
int RepaintPlanner::joinSpans (int spanCount, double rectangleCost)
{
    const auto area = [] (juce::Rectangle<int> r) { return static_cast<double> (r.getWidth()) * static_cast<double> (r.getHeight()); };
    size_t last = 0;
    joinedSpans[0] = movedSpans[0];
    auto spansArea = area (movedSpans[0]);

    for (size_t i = 1; i < static_cast<size_t> (spanCount); ++i)
    {
        const auto& span = movedSpans[i];
        const auto joined = joinedSpans[last].getUnion (span);

        if (area (joined) - (spansArea + area (span)) <= rectangleCost)
        {
            joinedSpans[last] = joined;
            spansArea += area (span);
        }
        else
        {
            joinedSpans[++last] = span;
            spansArea = area (span);
        }
    }

    return static_cast<int> (last) + 1;
}
