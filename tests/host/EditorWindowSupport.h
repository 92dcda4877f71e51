#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

// Helpers for tests that open the plug-in's editor in a real top-level window on an X display
// (the tests run under Xvfb). X's own header stays out of this one: its macros (None, Status)
// clash with the test framework's names.

/** An X window's id, as X's Window type. */
using XWindowId = unsigned long;

/** True when the X display could be opened and the window-manager atoms were created before
    JUCE first opened it (see EditorWindowSupport.cpp).
*/
extern const bool windowManagerAtomsCreated;

/** Lets the host's and the plug-in's message handling run for a while. */
void runMessages (int milliseconds);

/** Lets the message handling run until `condition` holds (true) or `milliseconds` pass (false):
    for what the plug-in shows on its own schedule, which comes later when the machine is busy.
*/
bool runMessagesUntil (const std::function<bool()>& condition, int milliseconds = 5000);

/** The plug-in's editor, as the host creates it, in a top-level window of its own; null if the
    plug-in has none.
*/
std::unique_ptr<juce::AudioProcessorEditor> openInWindow (juce::AudioPluginInstance& plugin);

/** The plug-in's editor, as the host creates it, inside a foreign X window (one that another X
    client made, as an embedding host's socket is); null if the plug-in has none.
*/
std::unique_ptr<juce::AudioProcessorEditor> openInForeignWindow (juce::AudioPluginInstance& plugin, XWindowId parent);

/** The first X window nested inside the editor's top-level window with this size (the plug-in's
    own window at the editor's size), or 0 if there is none.
*/
XWindowId nestedWindowOfSize (juce::Component& topLevel, juce::Point<int> size);

/** The window's pixels in an area of it (0xRRGGBB), row by row; empty if it cannot be read. */
std::vector<unsigned long> windowPixels (XWindowId window, juce::Rectangle<int> area);

/** An X window shown inside the host's window, and how deep below it. */
struct NestedWindow
{
    int depth;
    juce::Rectangle<int> bounds;

    bool operator== (const NestedWindow&) const = default;
};

/** The windows shown inside the host's window, the plug-in's own editor window among them. */
std::vector<NestedWindow> nestedWindows (juce::Component& topLevel);

/** The size of the plug-in's own editor window: the innermost of the windows nested inside the
    host's window, below those in which the host embeds it (one for VST3, more for LV2).
*/
juce::Point<int> pluginWindowSize (juce::Component& topLevel);

/** Lets the messages run until the plug-in's window has the size, then until no window inside the
    host's has changed for 100 ms; for two seconds at most each. JUCE's hosting answers each change
    of its embedding windows with a call that it posts to itself, and crashes when the editor is
    gone by the time the call runs: a host closes an editor once it stands, as a user does, not
    while it is still being laid out.
*/
void waitForPluginWindow (juce::Component& topLevel, juce::Point<int> size);
