#pragma once

#include "display/CursorLevelSource.h"
#include "display/DisplayTraces.h"

/** One of the traces as a row of the cursor readout, e.g. "Average -20.3 dB": its level at the
    bar under the pointer as the screen shows it, untilted, in the levels' reference as the
    display holds it; no row while the trace shows no line. Message thread; no allocation.
*/
class TraceLevelSource : public CursorLevelSource
{
public:
    /** Reads `trace` of `tracesToRead`, in dBFS while `levelsInDbfs` is true; both must outlive
        it.
    */
    TraceLevelSource (const DisplayTraces& tracesToRead, DisplayTraces::Trace trace, const bool& levelsInDbfs, const char* rowLabel)
        : traces (tracesToRead)
        , shownTrace (trace)
        , relativeToFullScale (levelsInDbfs)
        , label (rowLabel)
    {
    }

    const juce::String& getCursorLabel() const noexcept override { return label; }

    std::optional<double> getCursorLevel (size_t k) const noexcept override
    {
        return traces.levelOf (shownTrace, k, relativeToFullScale);
    }

private:
    const DisplayTraces& traces;
    const DisplayTraces::Trace shownTrace;
    const bool& relativeToFullScale;
    const juce::String label;
};
