/*
 * Rewrites one percentage line on standard error in place, with shownPercent remembering what is
 * on screen so that the destructor erases only a line that was printed.
 */
#include "tools/TerminalProgress.h"

#include <cstdio>
#include <unistd.h>

namespace
{
constexpr double shortestReportedSeconds = 10.0;
}

TerminalProgress::TerminalProgress (const juce::String& what, double totalSeconds)
    : label (what), enabled (totalSeconds > shortestReportedSeconds && isatty (STDERR_FILENO) == 1)
{
}

TerminalProgress::~TerminalProgress()
{
    if (enabled && shownPercent >= 0)
        std::fputs ("\r\033[K", stderr);
}

void TerminalProgress::update (double fraction)
{
    if (! enabled)
        return;

    // Truncates, so 0.999 shows 99; shownPercent starts at -1, so even 0 prints once.
    const auto percent = juce::jlimit (0, 100, static_cast<int> (fraction * 100.0));

    if (percent == shownPercent)
        return;

    shownPercent = percent;
    std::fprintf (stderr, "\rtessiview-render: %s %3d%%", label.toRawUTF8(), percent);
    std::fflush (stderr);
}
