#pragma once

#include "tools/AnalysisInput.h"

#include <array>
#include <functional>

/** A file's long-term average spectrum: each of the 480 bins' power averaged over the whole file,
    as the display's average trace takes it since a reset, and the text of it as a table with a
    line a bin. The table is also what the editor picture reads as its reference line.

    The file streams through the engine hop by hop, as the tuning estimate reads it; after every
    hop each bin's newest magnitude counts once. Memory does not grow with the file.
*/
struct SpectrumProfile
{
    static constexpr int binCount = 480;

    /** Bin k in display order (the lowest octave's C first): centre frequency in Hz, level in dB. */
    std::array<double, binCount> frequencies {};
    std::array<double, binCount> levels {};

    /** The profile of the analysed signal `channel` (0 left to 3 side), tuned to `tuning` Hz, with
        levels in dBFS if `relativeToFullScale`, else in the display's own scale. `progress`
        hears the fraction done.
    */
    static SpectrumProfile measure (AnalysisInput& input, int channel, double tuning, bool relativeToFullScale,
                                    const std::function<void (double)>& progress);

    /** The table: a header line "frequency_hz<TAB>level_db", then a line a bin, lowest first. */
    juce::String toTsv() const;

    /** Reads a table as toTsv writes it (the header optional, blank lines and a last line end
        ignored); throws ToolError (badInput) naming the line for anything else: not 480 bins,
        a field that is no finite number, frequencies that do not rise, a level below -200 dB.
    */
    static SpectrumProfile fromTsv (const juce::String& text, const juce::String& name);
};
