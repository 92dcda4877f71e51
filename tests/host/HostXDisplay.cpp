// Hands out the display that the program's own JUCE holds.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "HostXDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

void* hostXDisplay()
{
    return juce::XWindowSystem::getInstance()->getDisplay();
}
