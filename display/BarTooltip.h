#pragma once

#include "display/MagnitudeMeter.h"

#include <optional>
#include <span>

/** The index of the bar whose column holds the point (in the display's coordinates); none where
    there is no bar (labels, octave boxes). The bars stand left to right. No allocation.
*/
std::optional<size_t> barIndexAt (std::span<const MagnitudeMeter> meters, juce::Point<int> position) noexcept;

/** The tooltip for the bar whose column holds the point (in the display's coordinates): its bin's
    centre frequency, e.g. "440 Hz", or with note names on, its note, its offset from that note
    and the frequency, e.g. "A4 +0 cents, 440 Hz"; empty where there is no bar (labels, octave
    boxes). The bars stand left to right. Message thread; allocates the text.
*/
juce::String barTooltipAt (std::span<const MagnitudeMeter> meters, juce::Point<int> position, bool withNoteNames, double concertPitch);

/** The tooltip of one bar's bin, as barTooltipAt gives it. Message thread; allocates the text. */
juce::String binTooltip (const MagnitudeMeter& meter, bool withNoteNames, double concertPitch);
