#pragma once

#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The display's context menu: each of the processor's display toggles with a tick while it is
    on, then a "Tilt" submenu of the slopes with a tick at the one in force; choosing an item
    turns its toggle over or sets its tilt, as long as `owner` (the display that shows the menu)
    is still there. Message thread; allocates the menu.
*/
juce::PopupMenu createDisplayToggleMenu (AudioPluginAudioProcessor& processor, juce::Component& owner);
