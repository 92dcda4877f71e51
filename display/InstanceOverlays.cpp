#include "display/InstanceOverlays.h"

#include "display/BarLevels.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
constexpr int binsPerOctave = AudioPluginAudioProcessor::binsPerOctave;
constexpr int octaveCount = AudioPluginAudioProcessor::octaveCount;

/** The index among the published levels (octave 0 the highest) of the q-th bin counted from the
    lowest.
*/
std::size_t publishedIndexOf (int q) noexcept
{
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

/** Rows of two rectangles together; either may be empty. */
juce::Rectangle<int> unionOf (juce::Rectangle<int> a, juce::Rectangle<int> b) noexcept
{
    return a.isEmpty() ? b : b.isEmpty() ? a : a.getUnion (b);
}
} // namespace

InstanceOverlays::InstanceOverlays (std::span<const MagnitudeMeter> metersShown, const AudioPluginAudioProcessor& processorShown, InstanceRegistry& registryToRead)
    : meters (metersShown)
    , processor (processorShown)
    , registry (registryToRead)
    , collisions (metersShown.size())
    , shadedOnScreen (metersShown.size(), false)
    , dirtyColumns (metersShown.size())
{
    for (auto& instance : shown)
    {
        instance.lowerBin.assign (meters.size(), -1);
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

void InstanceOverlays::follow (const DisplayRange& range, bool relativeToFullScale, const TiltOffsets& tilt, bool frequenciesChanged)
{
    const auto changes = registry.changeCount();
    const auto names = processor.overlayNamesVersion();

    if (registryChanges != changes || namesVersion != names)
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
}

void InstanceOverlays::findInstances()
{
    const auto own = processor.getRegistration().getHandle();
    const auto names = processor.getOverlayNames();
    shownCount = 0;

    for (auto& instance : shown)
        instance.watch.reset();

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

    // The lines of instances no longer shown are repainted away by repaintMoved.
    for (auto i = shownCount; i < maximumShown; ++i)
    {
        for (std::size_t k = 0; k < meters.size(); ++k)
        {
            markColumn (k, unionOf (shown[i].lines[k], shown[i].risers[k]));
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
        const auto frequency = meters[k].frequency;
        // The other's bin q has centre frequency tuning x 2^(q / 48 - 4.75).
        const auto q = frequency > 0.0 && tuning > 0.0f ? binsPerOctave * (std::log2 (frequency / static_cast<double> (tuning)) + 4.75) : -1.0;
        // Equal tunings land on whole bins, whatever the rounding of the logarithm.
        const auto position = std::abs (q - std::round (q)) < 1.0e-6 ? std::round (q) : q;
        const auto carried = rate <= 0.0f || frequency <= highestCarried (static_cast<double> (rate));

        if (position < 0.0 || position > lastBin || ! carried)
        {
            instance.lowerBin[k] = -1;
            continue;
        }

        const auto lower = std::min (static_cast<int> (std::floor (position)), lastBin - 1);
        instance.lowerBin[k] = lower;
        instance.upperWeight[k] = static_cast<float> (position - lower);
    }
}

void InstanceOverlays::readLevels (Shown& instance, double offset)
{
    const auto& slot = registry.slotOf (instance.handle);

    for (std::size_t k = 0; k < meters.size(); ++k)
    {
        const auto lower = instance.lowerBin[k];

        if (lower < 0)
        {
            instance.levels[k] = DisplayRange::noLevel;
            continue;
        }

        const auto weight = static_cast<double> (instance.upperWeight[k]);
        const auto below = static_cast<double> (slot.levels[publishedIndexOf (lower)].load (std::memory_order_relaxed));
        const auto above = static_cast<double> (slot.levels[publishedIndexOf (lower + 1)].load (std::memory_order_relaxed));
        instance.levels[k] = (1.0 - weight) * below + weight * above - offset;
    }

    // The instance went while we read: nothing of it is shown until the names are found again.
    if (! registry.stillHolds (instance.handle))
        std::fill (instance.levels.begin(), instance.levels.end(), DisplayRange::noLevel);
}

void InstanceOverlays::placeLines (Shown& instance, const DisplayRange& range, bool relativeToFullScale, const TiltOffsets& tilt)
{
    const auto offset = relativeToFullScale ? fullScaleSineDecibels : 0.0;

    for (std::size_t k = 0; k < meters.size(); ++k)
    {
        const auto level = instance.levels[k];
        const auto value = level == DisplayRange::noLevel ? 0.0 : BarLevels::valueOfLevel (level + offset, range, relativeToFullScale, tilt.offsetOf (k));
        const auto line = lineRectangle (k, value);

        if (line != instance.lines[k])
        {
            markColumn (k, unionOf (line, instance.lines[k]));
            instance.lines[k] = line;
        }
    }

    for (std::size_t k = 0; k < meters.size(); ++k)
    {
        const auto& line = instance.lines[k];
        const auto next = k + 1 < meters.size() ? instance.lines[k + 1] : juce::Rectangle<int>();
        const auto riser = line.isEmpty() || next.isEmpty()
                               ? juce::Rectangle<int>()
                               : juce::Rectangle<int>::leftTopRightBottom (line.getRight() - 1, std::min (line.getY(), next.getY()), line.getRight(),
                                                                           std::max (line.getBottom(), next.getBottom()));

        if (riser != instance.risers[k])
        {
            markColumn (k, unionOf (riser, instance.risers[k]));
            instance.risers[k] = riser;
        }
    }
}

juce::Rectangle<int> InstanceOverlays::lineRectangle (std::size_t k, double value) const noexcept
{
    const auto& bounds = meters[k].bounds;

    if (! (value > 0.0) || bounds.getHeight() < lineThickness)
        return {};

    const auto y = static_cast<double> (bounds.getY()) + (1.0 - value) * bounds.getHeight();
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
            const auto ownLevel = static_cast<double> (own->levels[publishedIndexOf (q)].load (std::memory_order_relaxed)) - offset;

            for (std::size_t i = 0; i < shownCount && ! collisions[k].has_value(); ++i)
            {
                const auto otherLevel = shown[i].levels[k];

                if (ownLevel > collisionThreshold && otherLevel > collisionThreshold && std::abs (ownLevel - otherLevel) <= collisionSpan)
                    collisions[k] = Collision { i, ownLevel, otherLevel };
            }
        }

        const auto shaded = collisions[k].has_value();

        if (shaded != shadedOnScreen[k])
        {
            shadedOnScreen[k] = shaded;
            markColumn (k, meters[k].bounds);
        }
    }
}

void InstanceOverlays::markColumn (std::size_t k, juce::Rectangle<int> area) noexcept
{
    dirtyColumns[k] = unionOf (dirtyColumns[k], area);
}

void InstanceOverlays::paint (juce::Graphics& g, juce::Rectangle<int> clipBounds) const
{
    for (std::size_t k = 0; k < meters.size(); ++k)
    {
        if (shadedOnScreen[k] && clipBounds.intersects (meters[k].bounds))
        {
            g.setColour (juce::Colours::white.withAlpha (0.3f));
            g.fillRect (meters[k].bounds);
        }
    }

    for (std::size_t i = 0; i < shownCount; ++i)
    {
        g.setColour (shown[i].colour);

        for (std::size_t k = 0; k < meters.size(); ++k)
        {
            if (clipBounds.intersects (shown[i].lines[k]))
                g.fillRect (shown[i].lines[k]);

            if (clipBounds.intersects (shown[i].risers[k]))
                g.fillRect (shown[i].risers[k]);
        }
    }
}

void InstanceOverlays::repaintMoved (juce::Component& component)
{
    // Neighbouring columns are joined into one rectangle, a few bars at a time: each rectangle
    // costs the window a blit of its own, and a wide one repaints rows that did not move.
    constexpr std::size_t columnsPerRectangle = 8;
    juce::Rectangle<int> run;
    std::size_t runLength = 0;

    for (std::size_t k = 0; k < meters.size(); ++k)
    {
        if (dirtyColumns[k].isEmpty())
            continue;

        run = unionOf (run, dirtyColumns[k]);
        dirtyColumns[k] = {};
        ++runLength;

        if (runLength == columnsPerRectangle || k + 1 == meters.size() || dirtyColumns[k + 1].isEmpty())
        {
            component.repaint (run);
            run = {};
            runLength = 0;
        }
    }
}
