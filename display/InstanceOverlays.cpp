/*
 * Maps the published levels of other instances onto this display's bars and keeps, for each bar,
 * the pixel rows that need repainting. On a tick, follow searches the registry again if names or
 * instances changed, then maps bins where needed, reads levels and places lines, in that order
 * because each step uses the one before; collisions come last, from all the levels read. Lines,
 * risers and shading that move are passed to markMoved, which widens a bar's dirty rows until
 * movedSpans hands them over. Painting draws what those steps stored and reads no levels itself.
 */
#include "display/InstanceOverlays.h"

#include "display/TraceLine.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr int binsPerOctave = AudioPluginAudioProcessor::binsPerOctave;
constexpr int octaveCount = AudioPluginAudioProcessor::octaveCount;

/** The index among the published levels (octave 0 the highest) of the q-th bin counted from the
    lowest.
*/
std::size_t publishedIndexOf (int q) noexcept
{
    // Octaves are reversed but the bins inside one still rise: q = 0 is the first bin of the last
    // octave, and q = binsPerOctave the first bin of the octave published before it.
    const auto octave = octaveCount - 1 - q / binsPerOctave;
    return static_cast<std::size_t> (octave * binsPerOctave + q % binsPerOctave);
}

/** The highest frequency a signal at a sample rate carries through the engine's rate
    conversion: 90 % of its Nyquist frequency.
*/
double highestCarried (double sampleRate) noexcept
{
    return 0.45 * sampleRate;
}

} // namespace

InstanceOverlays::InstanceOverlays (std::span<const MagnitudeMeter> metersShown, const AudioPluginAudioProcessor& processorShown, InstanceRegistry& registryToRead)
    : meters (metersShown)
    , processor (processorShown)
    , registry (registryToRead)
    , collisions (metersShown.size())
    , shadedOnScreen (metersShown.size(), false)
    , dirtyTops (metersShown.size(), std::numeric_limits<int>::max())
    , dirtyBottoms (metersShown.size(), std::numeric_limits<int>::min())
    , dirtySpans (movedSpanCount (metersShown.size()))
{
    for (auto& instance : shown)
    {
        instance.lowerLevel.assign (meters.size(), 0);
        instance.upperLevel.assign (meters.size(), 0);
        instance.mapped.assign (meters.size(), false);
        instance.upperWeight.assign (meters.size(), 0.0f);
        instance.levels.assign (meters.size(), DisplayRange::noLevel);
        instance.lines.assign (meters.size(), {});
        instance.risers.assign (meters.size(), {});
    }
}

juce::Colour InstanceOverlays::colourOf (std::uint32_t creationNumber)
{
    // Light colours that stand out over the bars' full hues.
    static const juce::uint32 palette[] = { 0xffffffff, 0xffffd54f, 0xff80deea, 0xfff48fb1, 0xffc5e1a5, 0xffb39ddb, 0xffffab91, 0xff90caf9 };
    return juce::Colour (palette[creationNumber % std::size (palette)]);
}

bool InstanceOverlays::follow (const DisplayRange& range, bool relativeToFullScale, const TiltOffsets& tilt, bool frequenciesChanged)
{
    // Both counts are read before the search: a change that comes during it then differs from the
    // count kept, and the next tick searches again.
    const auto changes = registry.changeCount();
    const auto names = processor.overlayNamesVersion();
    const auto foundAgain = registryChanges != changes || namesVersion != names;

    if (foundAgain)
    {
        registryChanges = changes;
        namesVersion = names;
        findInstances();
    }

    const auto offset = relativeToFullScale ? fullScaleSineDecibels : 0.0;

    for (std::size_t i = 0; i < shownCount; ++i)
    {
        auto& instance = shown[i];
        const auto& slot = registry.slotOf (instance.handle);
        const auto tuning = slot.tuning.load (std::memory_order_relaxed);
        const auto rate = slot.sampleRate.load (std::memory_order_relaxed);

        if (frequenciesChanged || tuning != instance.mappedTuning || rate != instance.mappedRate)
            mapBins (instance, tuning, rate);

        readLevels (instance, offset);
        placeLines (instance, range, relativeToFullScale, tilt);
    }

    findCollisions (offset);
    return foundAgain;
}

std::optional<double> InstanceOverlays::Row::getCursorLevel (std::size_t k) const noexcept
{
    // A row exists for every place, shown or not, and a place no longer shown may still hold old
    // levels, so the count is checked first.
    if (index >= overlays.shownCount || overlays.shown[index].levels[k] == DisplayRange::noLevel)
        return std::nullopt;

    return overlays.shown[index].levels[k];
}

void InstanceOverlays::findInstances()
{
    const auto own = processor.getRegistration().getHandle();
    const auto names = processor.getOverlayNames();
    shownCount = 0;

    for (auto& instance : shown)
        instance.watch.reset();

    // The names lead the search, so places follow their order, and the earlier names win when more
    // than maximumShown are found.
    for (const auto& name : names)
    {
        registry.forEachInstance ([&] (InstanceRegistry::Handle handle, const PublishedInstance& slot)
                                  {
                                      if (shownCount == maximumShown || handle == own || juce::String::fromUTF8 (slot.readName().c_str()) != name)
                                          return;

                                      // Two instances of one name: the first found is shown.
                                      for (std::size_t i = 0; i < shownCount; ++i)
                                          if (shown[i].name == name)
                                              return;

                                      auto& instance = shown[shownCount++];
                                      instance.handle = handle;
                                      instance.watch.emplace (registry, handle);
                                      instance.name = name;
                                      instance.colour = colourOf (slot.creationNumber.load (std::memory_order_relaxed));
                                      instance.mappedTuning = 0.0f; // mapped afresh at the next follow
                                  });
    }

    // The lines of instances no longer shown go at the next repaint of what moved.
    for (auto i = shownCount; i < maximumShown; ++i)
    {
        // Marked before they are cleared, as the mark needs the old rectangles. Places filled
        // again keep theirs, which placeLines compares with the new ones.
        for (std::size_t k = 0; k < meters.size(); ++k)
        {
            markMoved (k, shown[i].lines[k], shown[i].risers[k]);
            shown[i].lines[k] = {};
            shown[i].risers[k] = {};
        }
    }

    if (shownCount > 0 && own.has_value() && ! ownWatch.has_value())
        ownWatch.emplace (registry, *own);
    else if (shownCount == 0)
        ownWatch.reset();
}

void InstanceOverlays::mapBins (Shown& instance, float tuning, float rate)
{
    instance.mappedTuning = tuning;
    instance.mappedRate = rate;
    constexpr auto lastBin = binsPerOctave * octaveCount - 1;

    for (std::size_t k = 0; k < meters.size(); ++k)
    {
        // With 48 bins an octave, a bar at the tuning frequency itself falls on bin 48 x 4.75 =
        // 228. A frequency or tuning that is not positive gives -1, which leaves the bar unmapped.
        const auto frequency = meters[k].frequency;
        // The other's bin q has centre frequency tuning x 2^(q / 48 - 4.75).
        const auto q = frequency > 0.0 && tuning > 0.0f ? binsPerOctave * (std::log2 (frequency / static_cast<double> (tuning)) + 4.75) : -1.0;
        // Equal tunings land on whole bins, whatever the rounding of the logarithm.
        const auto position = std::abs (q - std::round (q)) < 1.0e-6 ? std::round (q) : q;
        const auto carried = rate <= 0.0f || frequency <= highestCarried (static_cast<double> (rate));

        instance.mapped[k] = position >= 0.0 && position <= lastBin && carried;

        if (! instance.mapped[k])
            continue;

        // A bar at 442 Hz against a tuning of 440 Hz falls at about 228.31, so bin 228 weighs 0.69
        // and bin 229 weighs 0.31. At the last bin the lower one is held one below it and the
        // upper weighs 1, which keeps lower + 1 inside the levels.
        const auto lower = std::min (static_cast<int> (std::floor (position)), lastBin - 1);
        instance.lowerLevel[k] = publishedIndexOf (lower);
        // Looked up on its own, since the next bin up may belong to another octave and then does
        // not follow the lower one's index.
        instance.upperLevel[k] = publishedIndexOf (lower + 1);
        instance.upperWeight[k] = static_cast<float> (position - lower);
    }
}

void InstanceOverlays::readLevels (Shown& instance, double offset)
{
    const auto& slot = registry.slotOf (instance.handle);

    for (std::size_t k = 0; k < meters.size(); ++k)
    {
        if (! instance.mapped[k])
        {
            instance.levels[k] = DisplayRange::noLevel;
            continue;
        }

        const auto weight = static_cast<double> (instance.upperWeight[k]);
        const auto below = static_cast<double> (slot.levels[instance.lowerLevel[k]].load (std::memory_order_relaxed));
        const auto above = static_cast<double> (slot.levels[instance.upperLevel[k]].load (std::memory_order_relaxed));
        // Interpolated in decibels: -30 below and -20 above with a weight of 0.25 give -27.5,
        // before the offset.
        instance.levels[k] = (1.0 - weight) * below + weight * above - offset;
    }

    // The instance went while we read: nothing of it is shown until the names are found again.
    if (! registry.stillHolds (instance.handle))
        std::fill (instance.levels.begin(), instance.levels.end(), DisplayRange::noLevel);
}

void InstanceOverlays::placeLines (Shown& instance, const DisplayRange& range, bool relativeToFullScale, const TiltOffsets& tilt)
{
    for (std::size_t k = 0; k < meters.size(); ++k)
    {
        const auto level = instance.levels[k];
        // A value of 0 stands for no line: lineRectangle returns an empty rectangle for it, as for
        // any value not above 0.
        const auto value = level == DisplayRange::noLevel ? 0.0 : range.valueOf (tiltedLevel (level, relativeToFullScale, tilt.offsetOf (k)));
        const auto line = lineRectangle (k, value);

        if (line != instance.lines[k])
        {
            markMoved (k, line, instance.lines[k]);
            instance.lines[k] = line;
        }
    }

    // A second pass, as a riser needs the next bar's piece already placed for this tick. Pieces
    // with tops at 10 and 30 are joined by a riser from row 10 up to but not including row 32, one
    // pixel wide in this bar's own last column, so marking this bar covers it.
    for (std::size_t k = 0; k < meters.size(); ++k)
    {
        const auto& line = instance.lines[k];
        const auto next = k + 1 < meters.size() ? instance.lines[k + 1] : juce::Rectangle<int>();
        // Pieces less than a line apart already touch.
        const auto riser = line.isEmpty() || next.isEmpty() || std::abs (line.getY() - next.getY()) <= lineThickness
                               ? juce::Rectangle<int>()
                               : juce::Rectangle<int>::leftTopRightBottom (line.getRight() - 1, std::min (line.getY(), next.getY()), line.getRight(),
                                                                           std::max (line.getBottom(), next.getBottom()));

        if (riser != instance.risers[k])
        {
            markMoved (k, riser, instance.risers[k]);
            instance.risers[k] = riser;
        }
    }
}

juce::Rectangle<int> InstanceOverlays::lineRectangle (std::size_t k, double value) const noexcept
{
    const auto& bounds = meters[k].bounds;

    // The height check also keeps the limits below in order, and the negated comparison turns away
    // NaN.
    if (! (value > 0.0) || bounds.getHeight() < lineThickness)
        return {};

    const auto y = static_cast<double> (bounds.getY()) + (1.0 - value) * bounds.getHeight();
    // In a bar of 200 pixels from row 0, a value of 0.75 gives y = 50 and a line on rows 49 and
    // 50; a value of 1 would start at -1 and is held at 0.
    const auto top = juce::jlimit (bounds.getY(), bounds.getBottom() - lineThickness, juce::roundToInt (y) - lineThickness / 2);
    return bounds.withY (top).withHeight (lineThickness);
}

void InstanceOverlays::findCollisions (double offset)
{
    const auto showing = processor.areCollisionsShown() && shownCount > 0;
    const auto* own = processor.getRegistration().getSlot();

    for (std::size_t k = 0; k < meters.size(); ++k)
    {
        collisions[k].reset();

        if (showing && own != nullptr)
        {
            // This track's own level at the bar: its own published bin, as the others read it.
            const auto q = static_cast<int> (k);
            // Bar k stands for bin k from the lowest, so the meters must run upwards and number no
            // more than the published bins. No tilt goes into either level compared here.
            const auto ownLevel = static_cast<double> (own->levels[publishedIndexOf (q)].load (std::memory_order_relaxed)) - offset;

            for (std::size_t i = 0; i < shownCount && ! collisions[k].has_value(); ++i)
            {
                const auto otherLevel = shown[i].levels[k];

                // Levels of -30 and -36 collide, -30 and -37 do not, nor do -39 and -41, as one
                // lies below the threshold.
                if (ownLevel > collisionThreshold && otherLevel > collisionThreshold && std::abs (ownLevel - otherLevel) <= collisionSpan)
                    collisions[k] = Collision { i, ownLevel, otherLevel };
            }
        }

        const auto shaded = collisions[k].has_value();

        // Only shading that comes or goes needs a repaint; another instance or level at a shaded
        // bar looks the same.
        if (shaded != shadedOnScreen[k])
        {
            shadedOnScreen[k] = shaded;
            markMoved (k, meters[k].bounds, {});
        }
    }
}

void InstanceOverlays::markMoved (std::size_t k, juce::Rectangle<int> before, juce::Rectangle<int> after) noexcept
{
    // Every mark lies in its bar's column: only its rows count. Run for every line piece that
    // moved on every tick, so kept to plain minima and maxima.
    for (const auto& area : { before, after })
    {
        // An empty rectangle at row 0 would otherwise stretch the marked rows up to the top.
        if (area.isEmpty())
            continue;

        dirtyTops[k] = std::min (dirtyTops[k], area.getY());
        dirtyBottoms[k] = std::max (dirtyBottoms[k], area.getBottom());
    }
}

std::span<juce::Rectangle<int>> InstanceOverlays::movedSpans() noexcept
{
    for (std::size_t k = 0; k < meters.size(); ++k)
    {
        // A bar without a mark has its top above its bottom and fails this test. Its rectangle is
        // then left as it was, so the caller has to empty each one it has used, or the old area
        // would come back on the next call.
        if (dirtyTops[k] < dirtyBottoms[k])
        {
            const auto& bounds = meters[k].bounds;
            dirtySpans[k] = juce::Rectangle<int>::leftTopRightBottom (bounds.getX(), dirtyTops[k], bounds.getRight(), dirtyBottoms[k]);
            dirtyTops[k] = std::numeric_limits<int>::max();
            dirtyBottoms[k] = std::numeric_limits<int>::min();
        }
    }

    return dirtySpans;
}

void InstanceOverlays::paint (juce::Graphics& g, juce::Rectangle<int> clipBounds) const
{
    const auto [first, end] = TraceLine::barsMeeting (meters, clipBounds);
    g.setColour (juce::Colours::white.withAlpha (0.3f));

    // Neighbouring shaded bars go as one fill: the bars stand edge to edge.
    for (auto k = first; k < end; ++k)
    {
        if (! shadedOnScreen[k])
            continue;

        // Bars 5 to 7 shaded make one fill, and the loop goes on at bar 8.
        auto last = k;

        while (last + 1 < end && shadedOnScreen[last + 1])
            ++last;

        g.fillRect (meters[k].bounds.getUnion (meters[last].bounds));
        k = last;
    }

    // Drawn after the shading, so the lines keep their full colour; where two cross, the later
    // place lies on top.
    for (std::size_t i = 0; i < shownCount; ++i)
    {
        g.setColour (shown[i].colour);

        for (auto k = first; k < end; ++k)
        {
            if (clipBounds.intersects (shown[i].lines[k]))
                g.fillRect (shown[i].lines[k]);

            if (clipBounds.intersects (shown[i].risers[k]))
                g.fillRect (shown[i].risers[k]);
        }
    }
}
