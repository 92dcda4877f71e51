#pragma once

#include "display/TextHeight.h"

/** The height of the texts drawn over the bars (readout, badges): 3 % of the display's height,
    never below the legible minimum.
*/
inline float overlayTextHeight (int displayHeight) noexcept
{
    return legibleTextHeight (static_cast<float> (displayHeight) * 0.03f);
}
