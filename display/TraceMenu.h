#pragma once

#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Adds the traces to the display's context menu: an "Average trace" submenu of the averaging
    times with a tick at the one in force, "Maximum trace" with a tick while it shows, "Capture
    reference" while an average trace shows (it calls `captureReference`) and "Clear reference"
    while a reference is kept. Choosing an item acts only while `owner` (the display that shows
    the menu) is still there. Message thread; allocates the menu.
*/
void addTraceItems (juce::PopupMenu& menu, AudioPluginAudioProcessor& processor, juce::Component& owner,
                    bool canCapture, std::function<void()> captureReference);
