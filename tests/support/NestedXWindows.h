#pragma once

#include <X11/Xlib.h>

#include <utility>
#include <vector>

/** Visits every X window nested inside `window`, depth first, with its attributes and its depth
    below `window` (1 for a child): how a test finds the plug-in's own window inside the ones a
    host embeds it in.
*/
template <typename Visit>
void visitNestedWindows (Display* display, ::Window window, Visit&& visit)
{
    std::vector<std::pair<::Window, int>> pending { { window, 0 } };

    while (! pending.empty())
    {
        const auto [current, depth] = pending.back();
        pending.pop_back();

        ::Window root, parent, *children = nullptr;
        unsigned int count = 0;

        if (XQueryTree (display, current, &root, &parent, &children, &count) == 0)
            continue;

        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes attributes;

            if (XGetWindowAttributes (display, children[i], &attributes) != 0)
                visit (children[i], attributes, depth + 1);

            pending.push_back ({ children[i], depth + 1 });
        }

        if (children != nullptr)
            XFree (children);
    }
}
