#include "EditorWindowSupport.h"

#include "../support/WindowManagerAtoms.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <type_traits>
#include <utility>
#include <vector>

namespace
{
/** Every X window nested inside a window, with its attributes and its depth below it. */
template <typename Visit>
void visitNestedWindows (::Window window, Visit&& visit)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return;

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

    XCloseDisplay (display);
}
} // namespace

static_assert (std::is_same_v<XWindowId, ::Window>);

const bool windowManagerAtomsCreated = createWindowManagerAtoms();

void runMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

std::unique_ptr<juce::AudioProcessorEditor> openInWindow (juce::AudioPluginInstance& plugin)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());

    if (editor != nullptr)
    {
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowIsResizable);
        editor->setVisible (true);
    }

    return editor;
}

XWindowId nestedWindowOfSize (juce::Component& topLevel, juce::Point<int> size)
{
    ::Window found = 0;
    visitNestedWindows (reinterpret_cast<::Window> (topLevel.getWindowHandle()), [&] (::Window window, const XWindowAttributes& attributes, int)
                        {
                            if (found == 0 && juce::Point<int> (attributes.width, attributes.height) == size)
                                found = window;
                        });
    return found;
}

std::vector<NestedWindow> nestedWindows (juce::Component& topLevel)
{
    std::vector<NestedWindow> windows;
    visitNestedWindows (reinterpret_cast<::Window> (topLevel.getWindowHandle()), [&] (::Window, const XWindowAttributes& attributes, int depth)
                        {
                            if (attributes.map_state == IsViewable)
                                windows.push_back ({ depth, { attributes.x, attributes.y, attributes.width, attributes.height } });
                        });
    return windows;
}

juce::Point<int> pluginWindowSize (juce::Component& topLevel)
{
    const auto windows = nestedWindows (topLevel);
    const auto innermost = std::max_element (windows.begin(), windows.end(), [] (const auto& a, const auto& b) { return a.depth < b.depth; });
    return innermost != windows.end() ? juce::Point<int> (innermost->bounds.getWidth(), innermost->bounds.getHeight()) : juce::Point<int>();
}

void waitForPluginWindow (juce::Component& topLevel, juce::Point<int> size)
{
    constexpr int step = 20;

    for (int waited = 0; waited < 2000 && pluginWindowSize (topLevel) != size; waited += step)
        runMessages (step);

    auto windows = nestedWindows (topLevel);

    for (int waited = 0, unchanged = 0; waited < 2000 && unchanged < 100; waited += step)
    {
        runMessages (step);
        auto now = nestedWindows (topLevel);
        unchanged = now == windows ? unchanged + step : 0;
        windows = std::move (now);
    }
}
