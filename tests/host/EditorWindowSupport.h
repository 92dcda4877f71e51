#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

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

/** The plug-in's editor, as the host creates it, in a top-level window of its own; null if the
    plug-in has none.
*/
std::unique_ptr<juce::AudioProcessorEditor> openInWindow (juce::AudioPluginInstance& plugin);

/** The first X window nested inside the editor's top-level window with this size (the plug-in's
    own window at the editor's size), or 0 if there is none.
*/
XWindowId nestedWindowOfSize (juce::Component& topLevel, juce::Point<int> size);
