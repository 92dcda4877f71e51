#include "WindowManagerAtoms.h"

#include <X11/Xlib.h>

#include <initializer_list>

// The connection that keeps the atoms alive. Held in a variable that other files could read, it
// is neither optimised away nor taken for a leak.
Display* windowManagerAtomsConnection = nullptr;

bool createWindowManagerAtoms()
{
    auto* display = XOpenDisplay (nullptr);
    windowManagerAtomsConnection = display;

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
