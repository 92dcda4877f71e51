#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>

/** The text of a frequency in Hz: whole hertz below 1 kHz ("28 Hz"), kilohertz with two
    decimals from there on ("1.76 kHz"). Allocates the returned string.
*/
juce::String formatFrequency (double hz);

/** The level of a linear magnitude in dB, floored at -100 dB; zero, negative and NaN magnitudes
    read as -100 dB. Any thread; no allocation.
*/
inline double levelInDecibels (double magnitude) noexcept
{
    return magnitude > 0.0 ? std::max (-100.0, 20.0 * std::log10 (magnitude)) : -100.0;
}

/** The level in dB (as levelInDecibels gives it) of a full-scale sine at the centre of its bin:
    0 dBFS. The engine's window and kernels put it 12.5 dB above a magnitude of 1.
*/
constexpr double fullScaleSineDecibels = 12.5355;

/** The level of a linear magnitude as the display shows it: in the engine's own scale, or
    relative to a full-scale sine (dBFS). The one conversion for bars, peaks and readout. Any
    thread; no allocation.
*/
inline double shownLevel (double magnitude, bool relativeToFullScale) noexcept
{
    return levelInDecibels (magnitude) - (relativeToFullScale ? fullScaleSineDecibels : 0.0);
}

/** The colour of a bar at `hue` (0 to 1 along the bins, red at the lowest): the bars run once
    around the colour circle. No allocation.
*/
inline juce::Colour barColour (float hue)
{
    return juce::Colour (hue, 0.98f, 0.725f, static_cast<juce::uint8> (255));
}

/** One bar of the magnitudes display: the smoothed level of one constant-Q bin, its smoothing
    coefficients and colour, its place in the display, and the bin's centre frequency, which the
    display shows as the tooltip of the bar under the mouse.

    Plain data owned by the display, which writes the fields on the message thread and calls paint
    with its own Graphics. It is no component: the display draws its 480 bars itself, so neither
    painting nor layout visits a component per bar.
*/
class MagnitudeMeter
{
public:
    /** Fills the bar, value x height high, from the bottom of bounds upwards, in the display's
        coordinates. Message thread; allocates nothing.
    */
    void paint (juce::Graphics& g) const;

    /** The top edge of the bar that paint fills, in the display's coordinates. No allocation. */
    float barTop() const noexcept;

    /** The formatted centre frequency, e.g. "440 Hz". Message thread; copies the string. */
    juce::String getTooltip() const;

    /** Stores the bin's centre frequency in Hz and its text. Message thread; allocates the text. */
    void setFrequency (double hz);

    /** The bar's column in the display's coordinates: the bar fills it up to value. */
    juce::Rectangle<int> bounds;
    /** Height of the bar as a fraction of the meter's height: 0 empty, 1 full. */
    double value = 0.0;
    /** One-pole coefficient used while the level rises, in 0 to 1 (0 follows at once). */
    double smoothingUp = 0.7;
    /** One-pole coefficient used while the level falls, in 0 to 1. */
    double smoothingDown = 0.85;
    /** Centre frequency of the bin in Hz; written through setFrequency only. */
    double frequency = 50.0;
    /** formatFrequency (frequency): the tooltip. */
    juce::String frequencyText { "50 Hz" };
    /** Fill colour of the bar, set once by the display; transparent until then. */
    juce::Colour colour { 0x00000000 };

private:
    JUCE_LEAK_DETECTOR (MagnitudeMeter)
};
