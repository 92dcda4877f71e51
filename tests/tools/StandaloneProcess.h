#pragma once

#include "../processor/Eventually.h"

#include <X11/Xlib.h>

#include <chrono>
#include <string>

#include <sys/types.h>

// What the checks of the standalone app share: starting programs, waiting for them, and finding
// and closing the app's window on the X display, as a window manager does.

/** Prints "<program>: <message>" on standard error and returns 1. */
int fail (const char* program, const std::string& message);

/** Starts a program with arguments (null-terminated) and the environment; its standard output
    and error go to the file given, when one is. 0 when it could not be started.
*/
pid_t startProgram (const char* const* arguments, const std::string& outputFile = {});

/** Runs a program to its end; true when it exited with code 0. */
bool runProgram (const char* const* arguments);

/** The child's status once it has ended, or -1 while it still runs. */
int pollChild (pid_t child);

/** "exited with code N" or "was killed by signal N". */
std::string describe (int status);

/** Stops a child that is still running (SIGTERM, then SIGKILL after 5 s) and collects it. */
void stopChild (pid_t child);

/** Runs the app with an empty ALSA configuration (no sound card, whatever the machine has) and a
    home folder of its own (its settings file goes there, not into the user's); the app's
    standard output and error go to the file given.
*/
pid_t startApp (const char* path, const std::string& scratch, const std::string& outputFile);

/** Creates the atoms of the close request on the server. A window manager would have done so; on
    a bare virtual server the app, which only looks up existing atoms, would otherwise not take
    part in the protocol.
*/
void internCloseAtoms (Display* display);

/** A mapped top-level window titled "Tessiview", or 0. Searches two levels, as window managers
    reparent.
*/
Window findAppWindow (Display* display);

/** Waits up to 30 s for the app's window; 0 if the app ended first or the time ran out. */
Window waitForAppWindow (Display* display, pid_t app, int& status);

/** The app started and its window open, or what went wrong (the app is then stopped). */
struct StartedApp
{
    pid_t pid = 0;
    Window window = 0;
    std::string problem; // empty when the window is open
};

/** Starts the app as startApp does, ready for closeAndWait, and waits up to 30 s for its window. */
StartedApp startAppWithWindow (Display* display, const char* path, const std::string& scratch, const std::string& outputFile);

/** Closes the window as a window manager does for its close button, and waits up to 30 s for
    the app to end; returns its status, or -1 if it did not end (it is then killed).
*/
int closeAndWait (Display* display, Window window, pid_t app);

/** What a file holds, or an empty string. */
std::string fileText (const std::string& path);

/** The checks' main: opens the X display (ignoring errors: a repeated close request may reach a
    window the quitting app has just destroyed) and a scratch folder, runs the check on the app
    named by the one argument, and removes the folder again.
*/
int runCheck (const char* program, int argc, char** argv, int (*check) (Display*, const char* app, const std::string& scratch));
