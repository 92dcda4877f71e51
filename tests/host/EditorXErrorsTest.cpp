#include "EditorWindowSupport.h"
#include "HostXDisplay.h"
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// The two formats' editors open together in a host that treats every X error as fatal, as GTK's
// default handler does (the test runs under Xvfb): iconified and restored, then closed the way a
// GTK host closes a plug-in's window: the host destroys its window, with the plug-in's window
// inside it, while other windows on the screen still move, and frees the editor afterwards.

namespace
{
const juce::Point<int> editorSize { 1100, 600 };

/** The host's X error handling. An error on the host's own JUCE connection is noted (the host
    destroyed windows behind its own JUCE's back, as a GTK host does under an error trap); any
    other error, on a plug-in's connection above all, ends the process, unless the test is
    probing that errors still reach the handler.
*/
struct HostErrorHandler
{
    static int handle (Display* display, XErrorEvent* event)
    {
        char text[128] = {};
        XGetErrorText (display, event->error_code, text, sizeof (text));
        const auto description = std::string (text) + " for request " + std::to_string (event->request_code) + " on 0x"
                               + juce::String::toHexString ((juce::int64) event->resourceid).toStdString();

        if (display == hostXDisplay())
            return 0;

        if (probing)
        {
            probed.push_back (description);
            return 0;
        }

        std::fprintf (stderr, "fatal X error on a connection other than the host's own JUCE: %s\n", description.c_str());
        std::fflush (stderr);
        std::abort();
    }

    static inline bool probing = false;
    static inline std::vector<std::string> probed;
};

/** The host's top-level X window of an editor in its window. */
::Window topLevelOf (juce::Component& editor)
{
    return reinterpret_cast<::Window> (editor.getWindowHandle());
}

/** A connection of the test's own, standing for the window manager and the host's toolkit. */
struct ScreenActions
{
    ScreenActions() : display (XOpenDisplay (nullptr)) {}
    ~ScreenActions()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    void done() { XSync (display, False); }

    Display* display;
};
} // namespace

TEST (EditorXErrors, BothFormatsEditorsOpenTogetherSurviveIconifyRestoreAndTheHostDestroyingTheirWindowsFirst)
{
    ASSERT_TRUE (windowManagerAtomsCreated) << "no X display";
    ScreenActions screen;
    ASSERT_NE (screen.display, nullptr);

    // Installed when the host starts, before it loads any plug-in, as GTK installs its own (and
    // after the host's own JUCE has installed its handler).
    ASSERT_NE (hostXDisplay(), nullptr);
    const auto previousHandler = XSetErrorHandler (HostErrorHandler::handle);

    std::unique_ptr<juce::AudioPluginInstance> plugins[] = { PluginHost::createInstance (PluginHost::Format::vst3),
                                                            PluginHost::createInstance (PluginHost::Format::lv2) };
    std::unique_ptr<juce::AudioProcessorEditor> editors[2];

    for (size_t index = 0; index < 2; ++index)
    {
        ASSERT_NE (plugins[index], nullptr);
        plugins[index]->prepareToPlay (44100.0, 512);
        editors[index] = openInWindow (*plugins[index]);
        ASSERT_NE (editors[index], nullptr);
    }

    for (auto& editor : editors)
        waitForPluginWindow (*editor, editorSize);

    for (auto& editor : editors)
        ASSERT_NE (nestedWindowOfSize (*editor, editorSize), 0u) << "the plug-in's window is not inside the host's";

    // Iconified and restored twice, as a window manager does it: it unmaps the windows and maps
    // them again.
    for (int round = 0; round < 2; ++round)
    {
        for (auto& editor : editors)
            XUnmapWindow (screen.display, topLevelOf (*editor));

        screen.done();
        runMessages (300);

        for (auto& editor : editors)
            XMapRaised (screen.display, topLevelOf (*editor));

        screen.done();
        waitForPluginWindow (*editors[0], editorSize);
        waitForPluginWindow (*editors[1], editorSize);
    }

    // A window of another program, which moves while the host closes the editors.
    const auto other = XCreateSimpleWindow (screen.display, DefaultRootWindow (screen.display), 0, 0, 200, 100, 0, 0, 0);
    XMapWindow (screen.display, other);
    screen.done();

    for (size_t index = 0; index < 2; ++index)
    {
        // The host destroys its window first, the plug-in's window with it ...
        XDestroyWindow (screen.display, topLevelOf (*editors[index]));
        screen.done();

        for (int step = 0; step < 10; ++step)
        {
            XMoveWindow (screen.display, other, 10 * step, 10 * step);
            XRaiseWindow (screen.display, other);
            screen.done();
            runMessages (30);
        }

        // ... and frees the editor afterwards.
        editors[index] = nullptr;
        runMessages (300);
    }

    XDestroyWindow (screen.display, other);
    screen.done();
    runMessages (300);

    // The handler is still the host's: the plug-ins pass on the errors that are not theirs.
    HostErrorHandler::probing = true;
    XMapWindow (screen.display, other);
    screen.done();
    HostErrorHandler::probing = false;
    EXPECT_EQ (HostErrorHandler::probed.size(), 1u);

    XSetErrorHandler (previousHandler);
}
