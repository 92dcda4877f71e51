// standalone_window_check APP: starts the standalone app on the current X display with no audio
// device available, waits for its "Tessiview" window, requires the app to have said on standard
// error that no input is open, closes the window as a window manager does when the user clicks
// its close button, and requires the app to end with exit code 0. Prints one line saying what
// went wrong otherwise. Run it under xvfb-run.

#include "StandaloneProcess.h"

#include <cstdio>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
const char* const program = "standalone_window_check";

/** Starts the app, closes its window once it is open and judges how it ended; 0 when all went well. */
int check (Display* display, const char* app, const std::string& scratch)
{
    // No JACK server either, should the machine run one under the default name.
    setenv ("JACK_DEFAULT_SERVER", ("tessiview-none-" + std::to_string (getpid())).c_str(), 1);
    const auto output = scratch + "/output.txt";
    const auto started = startAppWithWindow (display, app, scratch, output);

    if (! started.problem.empty())
        return fail (program, started.problem);

    // Said once the window is there: the notice and its line come with the window.
    const std::string said = "Tessiview: No audio input is open: no input device was found.\n";
    const auto saidIt = ProcessorTest::eventually ([&] { return fileText (output).find (said) != std::string::npos; }, std::chrono::seconds (5));
    const auto status = closeAndWait (display, started.window, started.pid);

    if (status == -1)
        return fail (program, "the app did not quit within 30 s of its window being closed");

    if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        return fail (program, "the app " + describe (status) + " after its window was closed");

    if (! saidIt)
        return fail (program, "the app did not say \"" + said.substr (0, said.size() - 1) + "\"; it said:\n" + fileText (output));

    std::printf ("%s: the window opened, said that no input is open, and the app quit cleanly\n", program);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    return runCheck (program, argc, argv, check);
}
