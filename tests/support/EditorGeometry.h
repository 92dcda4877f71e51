#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

/** Where the editor of 1100 x 600 pixels, with its default range of -50 to 10 dB, shows a bin and
    a level, by the editor's and the display's layout rules: for tests that read its pictures.
*/
namespace EditorGeometry
{

/** The centre column of the bar of bin q, counted from the lowest. */
inline int columnOf (int q)
{
    return juce::roundToInt (1100.0f * 0.06f + (static_cast<float> (q) + 0.5f) * (1100.0f * 0.94f / 480.0f));
}

/** The row at which a level in dB stands in the bars' columns. */
inline int rowOf (double level)
{
    const auto top = juce::roundToInt (600.0f * 0.06f);
    const auto height = juce::roundToInt ((600.0f - 600.0f * 0.06f - 600.0f * 0.08f) * 0.92f);
    return juce::roundToInt (top + (10.0 - level) / 60.0 * height);
}

/** The level in dB on the engine's scale of a sine of the amplitude on a bin's centre. */
inline double levelOfSine (double amplitude)
{
    return 20.0 * std::log10 (4.234247 * amplitude);
}

/** The centre frequency of bin q at a concert pitch of 440 Hz. */
inline double binFrequency (int q)
{
    return 440.0 * std::pow (2.0, q / 48.0 - 4.75);
}

} // namespace EditorGeometry
