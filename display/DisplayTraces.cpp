/*
 * Keeps three lines over the bars, an average, a maximum and a held reference, in step with shared
 * settings. A settings pass starts or clears traces; a level pass then copies each active trace's
 * engine levels into a per-trace store and sets its line from them, shifted and tilted. Readouts
 * and reference capture use that store rather than the engine, so they agree with the lines even
 * while the display is frozen.
 */
#include "display/DisplayTraces.h"

DisplayTraces::DisplayTraces (std::span<const MagnitudeMeter> metersShown, TraceSettings& settingsToFollow, double tickMilliseconds)
    : settings (settingsToFollow)
    , average (metersShown.size(), tickMilliseconds)
    , maximum (metersShown.size())
    , shown { std::vector<double> (metersShown.size(), DisplayRange::noLevel), std::vector<double> (metersShown.size(), DisplayRange::noLevel),
              std::vector<double> (metersShown.size(), DisplayRange::noLevel) }
    , reference (metersShown.size(), DisplayRange::noLevel)
    , referenceLine (metersShown, juce::Colour (0xff40d8ff))
    , averageLine (metersShown, juce::Colour (0xffffe040))
    , maximumLine (metersShown, juce::Colour (0xffff5a3c))
{
    jassert (metersShown.size() == TraceSettings::binCount);
}

// Each setting is compared with what was last taken up, so repeated calls leave running traces
// alone. Several reference changes between two calls are taken up as one, the latest.
void DisplayTraces::followSettings() noexcept
{
    if (const auto chosen = settings.getAverage(); chosen != average.getAverage())
    {
        average.setAverage (chosen);
        averageLine.clear();
    }

    if (const auto on = settings.isMaximumOn(); on != maximumOn)
    {
        maximumOn = on;
        // Reset on switching either way, so a maximum turned on again holds no earlier peaks.
        maximum.reset();
        maximumLine.clear();
    }

    if (const auto generation = settings.referenceGeneration(); referenceTaken != generation)
    {
        referenceTaken = generation;
        takeReference();
    }
}

// The copy does not resize `reference`, so the settings must hold no more levels than there are
// meters. The line itself moves only at the next unfrozen showLevels.
void DisplayTraces::takeReference() noexcept
{
    const auto levels = settings.getReference();
    referenceHeld = levels.has_value();

    if (referenceHeld)
        std::copy (levels->begin(), levels->end(), reference.begin());
    else
        referenceLine.clear();
}

void DisplayTraces::showLevels (bool relativeToFullScale, const TiltOffsets& tilt, bool frozen) noexcept
{
    if (frozen)
        return;

    if (average.isOn())
        show (averageLine, Trace::average, relativeToFullScale, tilt);

    if (maximumOn)
        show (maximumLine, Trace::maximum, relativeToFullScale, tilt);

    if (referenceHeld)
        show (referenceLine, Trace::reference, relativeToFullScale, tilt);
}

void DisplayTraces::show (TraceLine& line, Trace trace, bool relativeToFullScale, const TiltOffsets& tilt) noexcept
{
    const auto shift = shownLevel (1.0, relativeToFullScale);
    auto& levels = shown[static_cast<size_t> (trace)];

    for (size_t k = 0; k < levels.size(); ++k)
    {
        // Stored without shift or tilt: with -40 dB stored and a shift of 3 dB, levelOf gives -37
        // dB, while the line's level is also tilted.
        levels[k] = engineLevelOf (trace, k);
        line.setLevel (k, tiltedLevel (levels[k] + shift, relativeToFullScale, tilt.offsetOf (k)));
    }
}

double DisplayTraces::engineLevelOf (Trace trace, size_t k) const noexcept
{
    switch (trace)
    {
        case Trace::average: return average.levelOf (k);
        case Trace::maximum: return maximum.levelOf (k);
        case Trace::reference: break;
    }

    return reference[k];
}

void DisplayTraces::reset() noexcept
{
    maximum.reset();

    // Averages of other kinds run on through a reset, and the reference stays.
    if (average.getAverage() == TraceSettings::Average::sinceReset)
        average.reset();
}

void DisplayTraces::captureReference() noexcept
{
    if (canCapture())
        settings.setReference (shown[static_cast<size_t> (Trace::average)]);
}

std::optional<double> DisplayTraces::levelOf (Trace trace, size_t k, bool relativeToFullScale) const noexcept
{
    // Clearing a line leaves its old levels in `shown`, so the line decides whether there is a
    // level to give.
    if (lineOf (trace).isBlank())
        return std::nullopt;

    return shown[static_cast<size_t> (trace)][k] + shownLevel (1.0, relativeToFullScale);
}

const TraceLine& DisplayTraces::lineOf (Trace trace) const noexcept
{
    switch (trace)
    {
        case Trace::average: return averageLine;
        case Trace::maximum: return maximumLine;
        case Trace::reference: break;
    }

    return referenceLine;
}

void DisplayTraces::paint (juce::Graphics& g, juce::Rectangle<int> clipBounds, const DisplayRange& range) const
{
    // Later lines cover earlier ones where they cross, leaving the maximum on top.
    referenceLine.paint (g, clipBounds, range);
    averageLine.paint (g, clipBounds, range);
    maximumLine.paint (g, clipBounds, range);
}
