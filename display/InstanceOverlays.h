#pragma once

#include "display/CursorLevelSource.h"
#include "display/DisplayRange.h"
#include "display/MagnitudeMeter.h"
#include "display/TiltOffsets.h"
#include "processor/InstanceRegistry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <optional>
#include <span>
#include <vector>

class AudioPluginAudioProcessor;

/** Other instances' spectra drawn as lines over the bars, each in a colour of its own, with this
    display's range and tilt, and the shading of the bins where this track and a shown one
    collide: both above collisionThreshold within collisionSpan dB of each other.

    The instances are the ones the processor's overlay names name, found by name in the registry
    whenever the names or the registry change. Their levels are compared by frequency: each bar
    reads the other's level at its own centre frequency, between the other's two nearest bins,
    so that a different tuning is mapped on this grid. Where the other has no level for a bar
    (outside its grid, or above what its sample rate carries) the line has a gap.

    While it shows an instance it watches it, and this display's own instance, so that those
    publish their levels; instances nobody shows publish nothing. Message thread; allocates only when constructed and when it finds instances.
*/
class InstanceOverlays
{
public:
    /** The most instances drawn at once. */
    static constexpr std::size_t maximumShown = 8;
    /** The level in dB on the display's scale that both tracks stand above where they collide,
        and how far apart they may be.
    */
    static constexpr double collisionThreshold = -40.0;
    static constexpr double collisionSpan = 6.0;
    /** The height of a line in pixels. */
    static constexpr int lineThickness = 2;

    InstanceOverlays (std::span<const MagnitudeMeter> metersShown, const AudioPluginAudioProcessor& processorShown,
                      InstanceRegistry& registryToRead = InstanceRegistry::shared());

    /** The colour of an instance's line, by its place in the order of creation. */
    static juce::Colour colourOf (std::uint32_t creationNumber);

    /** One tick: finds the named instances again if anything changed, then reads their levels
        and this track's own and maps them into `range`, read in dBFS or not and tilted as the
        bars are. `frequenciesChanged` says the bars' frequencies moved. True when it found the
        instances again (their names may have changed). No allocation unless it finds instances.
    */
    bool follow (const DisplayRange& range, bool relativeToFullScale, const TiltOffsets& tilt, bool frequenciesChanged);

    /** The cursor readout's row of shown instance i (0 to maximumShown - 1): its name and its
        level in dB at a bar, while it is shown.
    */
    const CursorLevelSource& cursorRow (std::size_t i) const noexcept { return rows[i]; }

    /** Whether any instance is drawn. */
    bool isShowing() const noexcept { return shownCount > 0; }

    /** The shading of collisions, then each line and its risers, where they meet the clip. */
    void paint (juce::Graphics& g, juce::Rectangle<int> clipBounds) const;

    /** The rows of each bar's column in which lines or shading moved since the last call, one
        rectangle a bar (empty where nothing moved), for the repaint planning to join and empty
        (RepaintPlanner::repaintMoved). No allocation.
    */
    std::span<juce::Rectangle<int>> movedSpans() noexcept;

    /** How many rectangles movedSpans holds for `barCount` bars. */
    static constexpr std::size_t movedSpanCount (std::size_t barCount) noexcept { return barCount; }

    /** What the screen shows of bar k for shown instance i: the rows of its line (empty
        without one).
    */
    juce::Rectangle<int> lineOf (std::size_t i, std::size_t k) const noexcept { return shown[i].lines[k]; }

    /** The instances drawn now, their names and colours. */
    std::size_t getShownCount() const noexcept { return shownCount; }
    const juce::String& nameOf (std::size_t i) const noexcept { return shown[i].name; }
    juce::Colour colourOfShown (std::size_t i) const noexcept { return shown[i].colour; }

    /** The collision at bar k, if shaded: the instance, and both levels in dB on the display's
        scale (this track's first).
    */
    struct Collision
    {
        std::size_t instance = 0;
        double ownLevel = 0.0;
        double otherLevel = 0.0;
    };

    const std::optional<Collision>& collisionAt (std::size_t k) const noexcept { return collisions[k]; }

private:
    /** One shown instance: where it is, how its bins map on this grid and what is on screen. */
    struct Shown
    {
        InstanceRegistry::Handle handle;
        std::optional<InstanceRegistry::Watch> watch;
        juce::String name;
        juce::Colour colour;
        // The tuning the map was made for; the lower of the other's two bins under each bar
        // (-1 where it has none) and the weight of the upper one.
        float mappedTuning = 0.0f;
        float mappedRate = 0.0f;
        std::vector<std::size_t> lowerLevel, upperLevel; // indices among the published levels
        std::vector<bool> mapped;
        std::vector<float> upperWeight;
        // Levels in dB on the display's scale (noLevel where none), and on screen each bar's
        // piece of line and the riser in its last column to the next bar's piece.
        std::vector<double> levels;
        std::vector<juce::Rectangle<int>> lines, risers;
    };

    /** A shown instance's levels as a row of the cursor readout. */
    class Row : public CursorLevelSource
    {
    public:
        Row (const InstanceOverlays& overlaysToRead, std::size_t indexToRead) : overlays (overlaysToRead), index (indexToRead) {}

        const juce::String& getCursorLabel() const noexcept override { return overlays.shown[index].name; }
        std::optional<double> getCursorLevel (std::size_t k) const noexcept override;

    private:
        const InstanceOverlays& overlays;
        std::size_t index;
    };

    void findInstances();
    void mapBins (Shown& instance, float tuning, float rate);
    void readLevels (Shown& instance, double offset);
    void placeLines (Shown& instance, const DisplayRange& range, bool relativeToFullScale, const TiltOffsets& tilt);
    void findCollisions (double offset);
    juce::Rectangle<int> lineRectangle (std::size_t k, double value) const noexcept;
    void markMoved (std::size_t k, juce::Rectangle<int> before, juce::Rectangle<int> after) noexcept;

    std::span<const MagnitudeMeter> meters;
    const AudioPluginAudioProcessor& processor;
    InstanceRegistry& registry;

    std::array<Shown, maximumShown> shown;
    std::size_t shownCount = 0;
    const std::array<Row, maximumShown> rows { Row (*this, 0), Row (*this, 1), Row (*this, 2), Row (*this, 3),
                                               Row (*this, 4), Row (*this, 5), Row (*this, 6), Row (*this, 7) };
    // This track's own instance, watched while others are shown: its levels are compared.
    std::optional<InstanceRegistry::Watch> ownWatch;

    // What findInstances last saw.
    std::optional<std::uint32_t> registryChanges, namesVersion;

    // Each bar's collision, and whether the screen shows it shaded.
    std::vector<std::optional<Collision>> collisions;
    std::vector<bool> shadedOnScreen;

    // The rows to repaint in each bar's column, top included and bottom not (top above bottom
    // where nothing moved), and the rectangles movedSpans makes of them.
    std::vector<int> dirtyTops, dirtyBottoms;
    std::vector<juce::Rectangle<int>> dirtySpans;
};
