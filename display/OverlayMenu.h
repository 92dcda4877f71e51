#pragma once

#include "processor/InstanceRegistry.h"
#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The display's submenu of the other instances in the process: each by its name, in its line's
    colour, ticked while it is drawn over the bars (choosing one turns it over; at most
    InstanceOverlays::maximumShown at once), or "No other Tessiview in this process" alone; then
    "Show collisions". Items act only while `owner` is still there. Message thread; allocates.
*/
juce::PopupMenu createOverlayMenu (AudioPluginAudioProcessor& processor, juce::Component& owner,
                                   const InstanceRegistry& registry = InstanceRegistry::shared());
