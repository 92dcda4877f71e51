#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** Something the display shows at each bar with a level of its own (the bar itself, a trace, a
    reference), which the cursor readout lists as one row, "label level", for the bar under the
    pointer. A source that is not shown gives no level, and its row is left out.

    Read by the cursor readout on the message thread.
*/
class CursorLevelSource
{
public:
    virtual ~CursorLevelSource() = default;

    /** The row's label, e.g. "Level". */
    virtual const juce::String& getCursorLabel() const noexcept = 0;

    /** The level in dB this source shows at meter k (0 the lowest bin) now; none while it shows
        none. No allocation.
    */
    virtual std::optional<double> getCursorLevel (size_t k) const noexcept = 0;
};
