/*
 * Runs child programs and drives an app's X window on behalf of the standalone checks. runCheck
 * opens the display, makes a scratch folder, hands both to the check and cleans up after it. A
 * check gets its app from startAppWithWindow and ends it with closeAndWait, and both poll the
 * process while they wait for the window or the exit. Throughout, a pid of 0 means that nothing
 * was started, and a status of -1 means that no exit has been seen.
 */
#include "StandaloneProcess.h"

#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
const char* const windowTitle = "Tessiview";
constexpr auto windowTimeout = std::chrono::seconds (30);
constexpr auto exitTimeout = std::chrono::seconds (30);
constexpr auto repeatInterval = std::chrono::seconds (1);

/** True when the window's WM_NAME is the title, in whichever encoding it was set (JUCE sets it as
    UTF8_STRING, which XFetchName does not read).
*/
bool hasTitle (Display* display, Window window)
{
    XTextProperty name {};

    if (XGetWMName (display, window, &name) == 0 || name.value == nullptr)
        return false;

    // The length comes from nitems, not from a terminator. The text is copied before Xlib's buffer
    // is freed.
    const std::string text (reinterpret_cast<const char*> (name.value), name.nitems);
    XFree (name.value);
    return text == windowTitle;
}

bool isViewable (Display* display, Window window)
{
    // The attributes are filled in only when the call succeeds, so its result is tested before
    // map_state is read.
    XWindowAttributes attributes;
    return XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

// Searches depth first and returns 0 if nothing matches. Depth is the number of further levels
// below parent's children; a window manager may wrap the app's window in a frame, which puts it
// one level down.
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

/** Sends WM_DELETE_WINDOW, the request a window manager sends for the close button. */
void requestClose (Display* display, Window window)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    // True means that the atom is looked up but not created, so internCloseAtoms has to run first.
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", True);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", True);
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask, the event goes to the client that created the window.
    XSendEvent (display, window, False, NoEventMask, &event);
    // Without the flush, the request could stay in this process's output buffer.
    XFlush (display);
}
} // namespace

int fail (const char* program, const std::string& message)
{
    std::fprintf (stderr, "%s: %s\n", program, message.c_str());
    return 1;
}

// Returns the child's pid, or 0 if it cannot be started. The argument list must end with a null
// pointer, and the program is looked up in PATH. With an empty outputFile the child shares this
// process's output.
pid_t startProgram (const char* const* arguments, const std::string& outputFile)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);

    if (! outputFile.empty())
    {
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        // Must follow the open: stderr becomes a copy of whatever stdout is at this point.
        posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);
    }

    pid_t child = 0;
    const auto started = posix_spawnp (&child, arguments[0], &actions, nullptr, const_cast<char* const*> (arguments), environ) == 0;
    posix_spawn_file_actions_destroy (&actions);
    return started ? child : 0;
}

bool runProgram (const char* const* arguments)
{
    const auto child = startProgram (arguments);
    int status = 0;
    // Blocks until the child ends. A signal or a nonzero exit code counts as failure.
    return child != 0 && waitpid (child, &status, 0) == child && WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

// Never blocks. Collecting a status also removes the child from the process table, so a status is
// returned once and later calls give -1.
int pollChild (pid_t child)
{
    int status = 0;
    return waitpid (child, &status, WNOHANG) == child ? status : -1;
}

// Expects a status from waitpid, not the -1 of pollChild. The signal is tested first because an
// exit code exists only after a normal exit.
std::string describe (int status)
{
    if (WIFSIGNALED (status))
        return "was killed by signal " + std::to_string (WTERMSIG (status));

    return "exited with code " + std::to_string (WEXITSTATUS (status));
}

void stopChild (pid_t child)
{
    // A pid of 0 must not reach kill, which would then signal this process's whole group.
    if (child == 0 || pollChild (child) != -1)
        return;

    kill (child, SIGTERM);

    // SIGTERM gives the child five seconds to end by itself. SIGKILL cannot be ignored, so the
    // blocking wait after it is short.
    if (! ProcessorTest::eventually ([&] { return pollChild (child) != -1; }, std::chrono::seconds (5)))
    {
        kill (child, SIGKILL);
        waitpid (child, nullptr, 0);
    }
}

pid_t startApp (const char* path, const std::string& scratch, const std::string& outputFile)
{
    const auto alsaConfig = scratch + "/asound.conf";

    if (FILE* file = std::fopen (alsaConfig.c_str(), "w"))
        std::fclose (file);

    // Both variables are set in this process and inherited by the app, so they must be set before
    // it starts. The empty ALSA configuration defines no sound devices, and the scratch HOME keeps
    // the user's own settings out of the run.
    setenv ("ALSA_CONFIG_PATH", alsaConfig.c_str(), 1);
    setenv ("HOME", scratch.c_str(), 1);

    const char* const arguments[] = { path, nullptr };
    return startProgram (arguments, outputFile);
}

void internCloseAtoms (Display* display)
{
    // False creates the atom if no client has done so yet.
    XInternAtom (display, "WM_PROTOCOLS", False);
    XInternAtom (display, "WM_DELETE_WINDOW", False);
    XSync (display, False);
}

Window findAppWindow (Display* display)
{
    return findWindow (display, DefaultRootWindow (display), 1);
}

Window waitForAppWindow (Display* display, pid_t app, int& status)
{
    Window window = 0;
    status = -1;
    // The result is not needed: after a timeout, window is 0 and status is still -1.
    ProcessorTest::eventually ([&]
                               { status = pollChild (app);
                                 window = findAppWindow (display);
                                 return window != 0 || status != -1; },
                               windowTimeout);
    // An app that has ended yields 0 even if its window was still found in the same round.
    return status == -1 ? window : 0;
}

// An empty problem means success, with pid and window both set. Otherwise problem holds the
// message to report.
StartedApp startAppWithWindow (Display* display, const char* path, const std::string& scratch, const std::string& outputFile)
{
    internCloseAtoms (display);
    StartedApp app;
    app.pid = startApp (path, scratch, outputFile);

    if (app.pid == 0)
    {
        app.problem = std::string ("cannot start ") + path;
        return app;
    }

    int status = -1;
    app.window = waitForAppWindow (display, app.pid, status);

    if (app.window == 0)
    {
        stopChild (app.pid);
        app.problem = status != -1 ? "the app " + describe (status) + " before it opened its window" : "no \"Tessiview\" window appeared within 30 s";
    }

    return app;
}

// Returns the app's wait status, or -1 if it had to be killed after 30 s. Either way the process
// has been collected on return.
int closeAndWait (Display* display, Window window, pid_t app)
{
    // JUCE reads X events when its connection turns readable. A close request that another Xlib
    // call has already read into the client's queue waits there for the next event to arrive,
    // and a display that has settled sends none: like a user who clicks the close button again,
    // the check repeats the request every second.
    requestClose (display, window);
    auto requested = std::chrono::steady_clock::now();
    int status = -1;
    const auto ended = ProcessorTest::eventually ([&]
                                                  { status = pollChild (app);

                                                    // The status is tested first, so no request goes to
                                                    // the window of an app that has already ended.
                                                    if (status == -1 && std::chrono::steady_clock::now() - requested > repeatInterval)
                                                    {
                                                        requestClose (display, window);
                                                        requested = std::chrono::steady_clock::now();
                                                    }

                                                    return status != -1; },
                                                  exitTimeout);

    if (ended)
        return status;

    kill (app, SIGKILL);
    waitpid (app, nullptr, 0);
    return -1;
}

// Gives an empty string if the file cannot be opened.
std::string fileText (const std::string& path)
{
    std::ifstream file (path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

int runCheck (const char* program, int argc, char** argv, int (*check) (Display*, const char* app, const std::string& scratch))
{
    if (argc != 2)
        return fail (program, std::string ("usage: ") + program + " APP");

    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return fail (program, "no X display (run under xvfb-run)");

    // Xlib's default handler ends the process on an error. A window can vanish between being
    // listed and being queried, so errors are ignored here and show up as failed return values
    // instead.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

    // A writable array, because mkdtemp replaces the X characters in place.
    char scratchTemplate[] = "/tmp/tessiview-standalone-XXXXXX";

    if (mkdtemp (scratchTemplate) == nullptr)
        return fail (program, "cannot create a scratch folder");

    const std::string scratch = scratchTemplate;
    // The check must end its child programs before it returns, since their HOME and output files
    // lie in the folder removed below.
    const auto result = check (display, argv[1], scratch);
    XCloseDisplay (display);
    std::filesystem::remove_all (scratch);
    return result;
}
