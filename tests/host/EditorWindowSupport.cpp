#include "EditorWindowSupport.h"

#include <X11/Xlib.h>

#include <type_traits>
#include <vector>

namespace
{
/** Xvfb runs no window manager, so the window-manager atoms that JUCE looks up do not exist, and
    JUCE sets one of them (the window type) without checking: X then fails the request and ends
    the process. A desktop's window manager creates these atoms; here the test does, before main,
    because JUCE looks them up once, when it first opens the display. The connection stays open:
    an X server that loses its last client resets and forgets its atoms.
*/
bool createWindowManagerAtoms()
{
    auto* display = XOpenDisplay (nullptr);

    if (display != nullptr)
    {
        for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                                  "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE",
                                  "_NET_WM_STATE_HIDDEN", "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS",
                                  "_NET_WM_ALLOWED_ACTIONS" })
            XInternAtom (display, name, False);

        XSync (display, False);
    }

    return display != nullptr;
}

/** Every X window nested inside a window, with its size, depth first. */
template <typename Visit>
void visitNestedWindows (::Window window, Visit&& visit)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return;

    std::vector<::Window> pending { window };

    while (! pending.empty())
    {
        const auto current = pending.back();
        pending.pop_back();

        ::Window root, parent, *children = nullptr;
        unsigned int count = 0;

        if (XQueryTree (display, current, &root, &parent, &children, &count) == 0)
            continue;

        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes attributes;

            if (XGetWindowAttributes (display, children[i], &attributes) != 0)
                visit (children[i], juce::Point<int> { attributes.width, attributes.height });

            pending.push_back (children[i]);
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
    visitNestedWindows (reinterpret_cast<::Window> (topLevel.getWindowHandle()), [&] (::Window window, juce::Point<int> windowSize)
                        {
                            if (found == 0 && windowSize == size)
                                found = window;
                        });
    return found;
}
