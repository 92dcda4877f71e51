#pragma once

#include <juce_core/juce_core.h>

/** A one-line percentage on standard error while a long file is processed.

    Shown only when standard error is a terminal and the work covers more than ten seconds of
    audio, so that scripts, logs and quick renders see no progress text at all.
*/
class TerminalProgress
{
public:
    /** Prepares a display of `what` for work over totalSeconds of audio. */
    TerminalProgress (const juce::String& what, double totalSeconds);

    /** Clears the line if anything was shown. */
    ~TerminalProgress();

    /** Reports that fraction (0 to 1) of the work is done; prints only when the percentage changes. */
    void update (double fraction);

private:
    juce::String label;
    bool enabled;
    int shownPercent = -1;
};
