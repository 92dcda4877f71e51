// standalone_window_check APP: starts the standalone app on the current X display with no audio
// device available, waits for its "Tessiview" window, closes the window as a window manager does
// when the user clicks its close button, and requires the app to end with exit code 0.
// Prints one line saying what went wrong otherwise. Run it under xvfb-run.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
constexpr auto windowTimeout = std::chrono::seconds (30);
constexpr auto exitTimeout = std::chrono::seconds (30);
constexpr auto pollInterval = std::chrono::milliseconds (50);
constexpr auto repeatInterval = std::chrono::seconds (1);
const char* const windowTitle = "Tessiview";

int fail (const std::string& message)
{
    std::fprintf (stderr, "standalone_window_check: %s\n", message.c_str());
    return 1;
}

/** True when the window's WM_NAME is the title, in whichever encoding it was set (JUCE sets it as
    UTF8_STRING, which XFetchName does not read).
*/
bool hasTitle (Display* display, Window window)
{
    XTextProperty name {};

    if (XGetWMName (display, window, &name) == 0 || name.value == nullptr)
        return false;

    const std::string text (reinterpret_cast<const char*> (name.value), name.nitems);
    XFree (name.value);
    return text == windowTitle;
}

bool isViewable (Display* display, Window window)
{
    XWindowAttributes attributes;
    return XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

/** A mapped top-level window with the title, or 0. Searches two levels, as window managers reparent. */
Window findWindow (Display* display, Window parent, int depth)
{
    Window root = 0, parentOfParent = 0, *children = nullptr;
    unsigned int count = 0;

    if (XQueryTree (display, parent, &root, &parentOfParent, &children, &count) == 0)
        return 0;

    Window found = 0;

    for (unsigned int i = 0; i < count && found == 0; ++i)
    {
        if (hasTitle (display, children[i]) && isViewable (display, children[i]))
            found = children[i];

        if (found == 0 && depth > 0)
            found = findWindow (display, children[i], depth - 1);
    }

    if (children != nullptr)
        XFree (children);

    return found;
}

/** Creates the atoms of the close request on the server. A window manager would have done so; on a
    bare virtual server the app, which only looks up existing atoms, would otherwise not take
    part in the protocol.
*/
void internCloseAtoms (Display* display)
{
    XInternAtom (display, "WM_PROTOCOLS", False);
    XInternAtom (display, "WM_DELETE_WINDOW", False);
    XSync (display, False);
}

/** Sends WM_DELETE_WINDOW, the request a window manager sends for the close button. */
void requestClose (Display* display, Window window)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", True);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", True);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (display, window, False, NoEventMask, &event);
    XFlush (display);
}

/** The child's status once it has ended, or -1 while it still runs. */
int pollChild (pid_t child)
{
    int status = 0;
    return waitpid (child, &status, WNOHANG) == child ? status : -1;
}

std::string describe (int status)
{
    if (WIFSIGNALED (status))
        return "was killed by signal " + std::to_string (WTERMSIG (status));

    return "exited with code " + std::to_string (WEXITSTATUS (status));
}

/** Runs the app with an empty ALSA configuration (no sound card, whatever the machine has) and a
    home folder of its own (its settings file goes there, not into the user's).
*/
pid_t startApp (const char* path, const std::string& scratch)
{
    const auto alsaConfig = scratch + "/asound.conf";

    if (FILE* file = std::fopen (alsaConfig.c_str(), "w"))
        std::fclose (file);

    setenv ("ALSA_CONFIG_PATH", alsaConfig.c_str(), 1);
    setenv ("HOME", scratch.c_str(), 1);

    pid_t child = 0;
    char* const arguments[] = { const_cast<char*> (path), nullptr };
    return posix_spawn (&child, path, nullptr, nullptr, arguments, environ) == 0 ? child : 0;
}

template <typename Condition>
bool waitFor (std::chrono::seconds timeout, Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;

    while (! condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (pollInterval);
    }

    return true;
}
/** Starts the app, closes its window once it is open and judges how it ended; 0 when all went well. */
int check (Display* display, const char* app, const std::string& scratch)
{
    internCloseAtoms (display);
    const auto child = startApp (app, scratch);

    if (child == 0)
        return fail (std::string ("cannot start ") + app);

    int status = -1;
    Window window = 0;
    const auto opened = waitFor (windowTimeout, [&]
                                 { status = pollChild (child);
                                   window = findWindow (display, DefaultRootWindow (display), 1);
                                   return window != 0 || status != -1; });

    if (status != -1)
        return fail ("the app " + describe (status) + " before it opened its window");

    if (! opened)
    {
        kill (child, SIGKILL);
        waitpid (child, nullptr, 0);
        return fail ("no \"Tessiview\" window appeared within 30 s");
    }

    // JUCE reads X events when its connection turns readable. A close request that another Xlib
    // call has already read into the client's queue waits there for the next event to arrive,
    // and a display that has settled sends none: like a user who clicks the close button again,
    // the check repeats the request every second.
    requestClose (display, window);
    auto requested = std::chrono::steady_clock::now();
    const auto ended = waitFor (exitTimeout, [&]
                                { status = pollChild (child);

                                  if (status == -1 && std::chrono::steady_clock::now() - requested > repeatInterval)
                                  {
                                      requestClose (display, window);
                                      requested = std::chrono::steady_clock::now();
                                  }

                                  return status != -1; });

    if (! ended)
    {
        kill (child, SIGKILL);
        waitpid (child, nullptr, 0);
        return fail ("the app did not quit within 30 s of its window being closed");
    }

    if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        return fail ("the app " + describe (status) + " after its window was closed");

    std::printf ("standalone_window_check: the window opened and the app quit cleanly\n");
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
        return fail ("usage: standalone_window_check APP");

    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return fail ("no X display (run under xvfb-run)");

    // A repeated close request may reach a window the quitting app has just destroyed.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

    char scratchTemplate[] = "/tmp/tessiview-standalone-XXXXXX";

    if (mkdtemp (scratchTemplate) == nullptr)
        return fail ("cannot create a scratch folder");

    const std::string scratch = scratchTemplate;
    const auto result = check (display, argv[1], scratch);
    XCloseDisplay (display);
    std::filesystem::remove_all (scratch);
    return result;
}
