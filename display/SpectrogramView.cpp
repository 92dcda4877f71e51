#include "display/SpectrogramView.h"

#include "display/SpectrogramColours.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int tickLength = 4; // of each octave name's mark at the columns' left edge

bool sameColours (const std::vector<juce::PixelARGB>& a, const std::vector<juce::PixelARGB>& b) noexcept
{
    return std::equal (a.begin(), a.end(), b.begin(), [] (juce::PixelARGB x, juce::PixelARGB y)
                       { return x.getNativeARGB() == y.getNativeARGB(); });
}
} // namespace

SpectrogramView::SpectrogramView (int binCount, int binsPerOctaveToUse, int noteABinToUse)
    : binsPerOctave (binsPerOctaveToUse)
    , noteABin (noteABinToUse)
    , levels (static_cast<size_t> (binCount), 0.0)
    , newColours (static_cast<size_t> (binCount))
    , lastColours (static_cast<size_t> (binCount))
{
    for (int octave = 0; octave < binCount / binsPerOctave; ++octave)
        octaveNames.add ("A" + juce::String (octave));
}

void SpectrogramView::setShowing (bool shouldShow)
{
    if (shouldShow == showing)
        return;

    showing = shouldShow;
    forgetImage();
}

void SpectrogramView::place (juce::Rectangle<int> columnsArea, juce::Rectangle<int> labelColumn, float fontHeight)
{
    labels = labelColumn;
    labelHeight = fontHeight;

    if (columnsArea != area)
    {
        area = columnsArea;
        forgetImage();
    }
}

int SpectrogramView::binAt (juce::Point<int> position) const noexcept
{
    if (! area.contains (position))
        return -1;

    return (area.getBottom() - 1 - position.y) * static_cast<int> (levels.size()) / area.getHeight();
}

bool SpectrogramView::scroll() noexcept
{
    if (! showing || ! image.isValid())
        return false;

    drawNewColumn();
    head = (head + columnWidth) % image.getWidth();

    // The picture stays the same only when the column leaving and all the others are alike.
    return alikeColumns <= image.getWidth() / columnWidth;
}

void SpectrogramView::paint (juce::Graphics& g)
{
    if (! showing)
        return;

    if (g.clipRegionIntersects (area))
    {
        const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();

        if (! image.isValid() || scale != imageScale)
            makeImage (scale);

        paintColumns (g);
    }

    if (g.clipRegionIntersects (labels))
        paintOctaveNames (g);
}

/** A black ring as wide as the area's physical pixels, to the next whole column. Black is the
    colour of silence, so the columns it starts with are alike.
*/
void SpectrogramView::makeImage (float scale)
{
    forgetImage();
    const auto physical = (area.toFloat() * scale).toNearestInt();

    if (physical.isEmpty())
        return;

    columnWidth = std::max (1, juce::roundToInt (scale));
    const auto columns = (physical.getWidth() + columnWidth - 1) / columnWidth;
    image = juce::Image (juce::Image::RGB, columns * columnWidth, physical.getHeight(), true, juce::SoftwareImageType());
    imageScale = scale;
    alikeColumns = columns;
}

void SpectrogramView::forgetImage()
{
    image = {};
    imageScale = 0.0f;
    head = 0;
    std::fill (lastColours.begin(), lastColours.end(), juce::Colours::black.getPixelARGB());
}

/** Writes the levels' column at the head, each physical row in the colour of the loudest of
    the bins it covers.
*/
void SpectrogramView::drawNewColumn() noexcept
{
    for (size_t k = 0; k < levels.size(); ++k)
        newColours[k] = spectrogramColour (levels[k]).getPixelARGB();

    alikeColumns = sameColours (newColours, lastColours) ? std::min (alikeColumns + 1, image.getWidth() / columnWidth + 1) : 1;
    std::swap (newColours, lastColours);

    const juce::Image::BitmapData pixels (image, head, 0, columnWidth, image.getHeight(), juce::Image::BitmapData::writeOnly);
    const auto binCount = static_cast<int> (levels.size());
    const auto rows = image.getHeight();

    for (int y = 0; y < rows; ++y)
    {
        const auto fromBottom = rows - 1 - y;
        const auto first = fromBottom * binCount / rows;
        const auto last = std::max (first + 1, (fromBottom + 1) * binCount / rows);
        const auto loudest = std::max_element (levels.begin() + first, levels.begin() + last) - levels.begin();
        const auto colour = lastColours[static_cast<size_t> (loudest)];

        for (int x = 0; x < columnWidth; ++x)
            reinterpret_cast<juce::PixelRGB*> (pixels.getPixelPointer (x, y))->set (colour);
    }
}

/** The ring's oldest columns first: from the head to the image's right edge, then from its left
    edge up to the head, whole physical pixels onto whole physical pixels.
*/
void SpectrogramView::paintColumns (juce::Graphics& g) const
{
    if (! image.isValid())
        return;

    const auto physical = (area.toFloat() * imageScale).toNearestInt();
    const auto ringWidth = image.getWidth();
    const auto oldestShown = (head + ringWidth - physical.getWidth()) % ringWidth;
    const auto firstPart = std::min (ringWidth - oldestShown, physical.getWidth());

    const auto copy = [&] (int fromColumn, int width, int toX)
    {
        if (width <= 0)
            return;

        juce::Graphics::ScopedSaveState state (g);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImageTransformed (image.getClippedImage ({ fromColumn, 0, width, image.getHeight() }),
                                juce::AffineTransform::translation (static_cast<float> (toX), static_cast<float> (physical.getY())).scaled (1.0f / imageScale));
    };

    copy (oldestShown, firstPart, physical.getX());
    copy (0, physical.getWidth() - firstPart, physical.getX() + firstPart);
}

/** Each octave's name at the height of its note A, with a mark at the columns' edge. */
void SpectrogramView::paintOctaveNames (juce::Graphics& g) const
{
    g.setColour (juce::Colours::black);
    g.fillRect (labels);
    g.setColour (juce::Colours::white);
    g.setFont (labelHeight);

    const auto binCount = static_cast<float> (levels.size());

    for (int octave = 0; octave < octaveNames.size(); ++octave)
    {
        const auto bin = static_cast<float> (binsPerOctave * octave + noteABin);
        const auto y = static_cast<float> (area.getY()) + static_cast<float> (area.getHeight()) * (1.0f - (bin + 0.5f) / binCount);
        const auto right = static_cast<float> (labels.getRight());

        g.fillRect (juce::Rectangle<float> (right - tickLength, std::round (y), tickLength, 1.0f));
        g.drawText (octaveNames[octave], juce::Rectangle<float> (static_cast<float> (labels.getX()), y - labelHeight, right - tickLength - labels.getX(), 2.0f * labelHeight),
                    juce::Justification::centred, false);
    }
}
