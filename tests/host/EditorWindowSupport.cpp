/*
 * Opens a plug-in's editor in real X windows, then inspects the window tree beneath it through
 * Xlib. Queries use short-lived display connections separate from JUCE's, so they see what the X
 * server holds rather than what JUCE believes. Window changes that depend on JUCE messages appear
 * only while the message loop runs, so the waiting helpers alternate short dispatch runs with
 * fresh looks at the tree.
 */
#include "EditorWindowSupport.h"

#include "../support/NestedXWindows.h"
#include "../support/WindowManagerAtoms.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <type_traits>
#include <utility>
#include <vector>

namespace
{
/** Every X window nested inside a window, on a connection of its own. */
template <typename Visit>
void visitWindowsInside (::Window window, Visit&& visit)
{
    auto* display = XOpenDisplay (nullptr);

    // Without a display the visitor is never called, so callers end with their initial value: 0 or
    // an empty list.
    if (display == nullptr)
        return;

    visitNestedWindows (display, window, visit);
    XCloseDisplay (display);
}
} // namespace

// The header spells the type out to avoid including Xlib; this stops the build if the two ever
// differ.
static_assert (std::is_same_v<XWindowId, ::Window>);

const bool windowManagerAtomsCreated = createWindowManagerAtoms();

void runMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

bool runMessagesUntil (const std::function<bool()>& condition, int milliseconds)
{
    constexpr int step = 20;

    // The condition is tested before each wait and once more after the last. Time is counted in
    // whole steps: a limit of 50 runs three steps, 60 ms, before giving up.
    for (int waited = 0; ! condition(); waited += step)
    {
        if (waited >= milliseconds)
            return false;

        runMessages (step);
    }

    return true;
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

std::unique_ptr<juce::AudioProcessorEditor> openInForeignWindow (juce::AudioPluginInstance& plugin, XWindowId parent)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());

    if (editor != nullptr)
    {
        // No style flags, so no title bar or resizable frame is requested; the id travels as the
        // native handle to attach to.
        editor->addToDesktop (0, reinterpret_cast<void*> (parent));
        editor->setVisible (true);
    }

    return editor;
}

XWindowId nestedWindowOfSize (juce::Component& topLevel, juce::Point<int> size)
{
    ::Window found = 0;
    visitWindowsInside (reinterpret_cast<::Window> (topLevel.getWindowHandle()), [&] (::Window window, const XWindowAttributes& attributes, int)
                        {
                            // The walk goes on after a match, so the zero test is what keeps the
                            // first one.
                            if (found == 0 && juce::Point<int> (attributes.width, attributes.height) == size)
                                found = window;
                        });
    return found;
}

std::vector<NestedWindow> nestedWindows (juce::Component& topLevel)
{
    std::vector<NestedWindow> windows;
    visitWindowsInside (reinterpret_cast<::Window> (topLevel.getWindowHandle()), [&] (::Window, const XWindowAttributes& attributes, int depth)
                        {
                            // IsViewable also requires every ancestor to be mapped. The position
                            // is relative to the window's direct parent, not to the top level.
                            if (attributes.map_state == IsViewable)
                                windows.push_back ({ depth, { attributes.x, attributes.y, attributes.width, attributes.height } });
                        });
    return windows;
}

juce::Point<int> pluginWindowSize (juce::Component& topLevel)
{
    const auto windows = nestedWindows (topLevel);
    // Among equally deep windows the first visited wins; an empty list gives a size of 0 by 0.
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
        // Five equal snapshots in a row, 5 x 20 ms, end the wait; any difference restarts the
        // count.
        unchanged = now == windows ? unchanged + step : 0;
        windows = std::move (now);
    }
}

std::vector<unsigned long> windowPixels (XWindowId window, juce::Rectangle<int> area)
{
    std::vector<unsigned long> pixels;
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return pixels;

    // The area must lie within a viewable window, or the server refuses the request.
    if (auto* image = XGetImage (display, window, area.getX(), area.getY(), (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), AllPlanes, ZPixmap))
    {
        // Pixel (x, y) lands at index y * width + x: in an area 10 wide, (3, 2) is at 23.
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                pixels.push_back (XGetPixel (image, x, y));

        XDestroyImage (image);
    }

    XCloseDisplay (display);
    return pixels;
}
