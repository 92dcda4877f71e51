#pragma once

#include <algorithm>

/** The smallest height in pixels of any text in the editor and its display: below it the labels
    blur into unreadable marks.
*/
constexpr float minimumTextHeight = 12.0f;

/** The one rule for every text's height: its height at the window's default 600 pixels, scaled
    with the window's height (`proportionalHeight`), but never below minimumTextHeight.
*/
constexpr float legibleTextHeight (float proportionalHeight) noexcept
{
    return std::max (minimumTextHeight, proportionalHeight);
}
