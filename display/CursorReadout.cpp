#include "display/CursorReadout.h"

#include "display/BarTooltip.h"
#include "display/OverlayText.h"
#include "display/PixelSnapping.h"
#include "processor/NotePosition.h"

#include <algorithm>
#include <cmath>

namespace
{
/** The widest first line the box shows, so that its width does not follow the bar. */
constexpr const char* widestNoteLine = "C#10 +50 cents, 99.99 kHz";

/** The widest level a row shows. */
constexpr const char* widestLevel = " below -100.0 dB";

juce::int64 tenthsOf (double decibels) noexcept
{
    return std::llround (decibels * 10.0);
}

/** A row's level as its key holds it: the range's lower end for anything at or below it. */
juce::int64 rowTenths (double level, double rangeMin) noexcept
{
    return std::max (tenthsOf (level), tenthsOf (rangeMin));
}

juce::String formatLevel (juce::int64 tenths, juce::int64 rangeMinTenths)
{
    const auto text = juce::String (static_cast<double> (tenths) / 10.0, 1) + " dB";
    return tenths <= rangeMinTenths ? "below " + text : text;
}
} // namespace

void CursorReadout::setShowing (bool shouldShow) noexcept
{
    showing = shouldShow;
}

void CursorReadout::addRow (const CursorLevelSource& source)
{
    if (sourceCount < maximumRows)
        sources[sourceCount++] = &source;

    width = boxWidth();
}

void CursorReadout::relabelRows() noexcept
{
    width = boxWidth();
    key = {};
}

void CursorReadout::place (int newDisplayWidth, int newDisplayHeight)
{
    displayWidth = newDisplayWidth;
    displayHeight = newDisplayHeight;
    fontHeight = overlayTextHeight (displayHeight);
    width = boxWidth();
}

/** Wide enough for the widest note line and for every row's label with the widest level. */
float CursorReadout::boxWidth() const
{
    const juce::Font font (fontHeight);
    auto widest = font.getStringWidthFloat (widestNoteLine);

    for (size_t i = 0; i < sourceCount; ++i)
        widest = std::max (widest, font.getStringWidthFloat (sources[i]->getCursorLabel() + widestLevel));

    return widest + fontHeight;
}

CursorReadout::Key CursorReadout::keyFor (std::optional<size_t> bar, double rangeMin) const noexcept
{
    Key next;

    if (! bar.has_value())
        return next;

    next.bar = bar;
    next.rangeMinTenths = tenthsOf (rangeMin);

    for (size_t i = 0; i < sourceCount; ++i)
        if (const auto level = sources[i]->getCursorLevel (*bar); level.has_value())
            next.rows[i] = rowTenths (*level, rangeMin);

    return next;
}

void CursorReadout::update (std::span<const MagnitudeMeter> meters, double concertPitch, double rangeMin)
{
    const auto bar = showing && pointer.has_value() ? barIndexAt (meters, *pointer) : std::nullopt;

    if (const auto next = keyFor (bar, rangeMin); ! (next == key))
    {
        key = next;
        setText (meters, concertPitch, rangeMin);
        textChanged = true;
    }

    area = bar.has_value() ? boxAt (*pointer) : juce::Rectangle<int>();
}

void CursorReadout::setText (std::span<const MagnitudeMeter> meters, double concertPitch, double rangeMin)
{
    lineCount = 0;

    if (! key.bar.has_value())
        return;

    const auto& meter = meters[*key.bar];
    lines[lineCount++] = formatBinNote (meter.frequency, concertPitch) + ", " + meter.frequencyText;
    const auto rangeMinTenths = tenthsOf (rangeMin);

    for (size_t i = 0; i < sourceCount; ++i)
        if (key.rows[i].has_value())
            lines[lineCount++] = sources[i]->getCursorLabel() + " " + formatLevel (*key.rows[i], rangeMinTenths);
}

/** The box above and right of the pointer, moved to its left or below it where the display ends,
    and kept inside the display.
*/
juce::Rectangle<int> CursorReadout::boxAt (juce::Point<int> position) const noexcept
{
    const auto rowsShown = std::count_if (key.rows.begin(), key.rows.end(), [] (const auto& row) { return row.has_value(); });
    const auto shownLines = static_cast<float> (rowsShown + 1);
    const auto height = shownLines * fontHeight * 1.25f + fontHeight * 0.5f;
    const auto offset = fontHeight;
    const auto x = static_cast<float> (position.x), y = static_cast<float> (position.y);

    auto left = x + offset;
    auto top = y - offset * 0.5f - height;

    if (left + width > static_cast<float> (displayWidth))
        left = x - offset - width;

    if (top < 0.0f)
        top = y + offset * 1.5f;

    left = juce::jlimit (0.0f, std::max (0.0f, static_cast<float> (displayWidth) - width), left);
    top = juce::jlimit (0.0f, std::max (0.0f, static_cast<float> (displayHeight) - height), top);
    return snapToPixels (left, top, width, height);
}

juce::String CursorReadout::getText() const
{
    juce::StringArray shown;

    for (size_t i = 0; i < lineCount; ++i)
        shown.add (lines[i]);

    return shown.joinIntoString ("\n");
}

void CursorReadout::rememberShown() noexcept
{
    shownArea = area;
    textChanged = false;
}

void CursorReadout::repaintIfChanged (juce::Component& display)
{
    if (area == shownArea && ! textChanged)
        return;

    // A box that moved a little is one rectangle with what it uncovered: one blit, not two.
    if (shownArea.intersects (area))
    {
        display.repaint (shownArea.getUnion (area));
    }
    else
    {
        display.repaint (shownArea);
        display.repaint (area);
    }

    rememberShown();
}

void CursorReadout::paint (juce::Graphics& g) const
{
    if (area.isEmpty() || ! g.clipRegionIntersects (area))
        return;

    g.setColour (juce::Colour (0xc0000000));
    g.fillRect (area);
    // A grey frame sets the box off from the black panel it mostly stands on.
    g.setColour (juce::Colour (0xff808080));
    g.drawRect (area);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (fontHeight));

    const auto lineHeight = fontHeight * 1.25f;
    auto line = area.toFloat().reduced (fontHeight * 0.5f, fontHeight * 0.25f).withHeight (lineHeight);

    for (size_t i = 0; i < lineCount; ++i)
    {
        g.drawText (lines[i], line, juce::Justification::centredLeft, false);
        line.translate (0.0f, lineHeight);
    }
}
