// standalone_jack_check APP: starts a JACK server of its own (the dummy driver at 48 kHz, no
// realtime scheduling, a name no other run uses), starts the standalone app on the current X
// display with a fresh settings file, and requires that
// - the app joins the server as "Tessiview" with the input ports "in_1" and "in_2", and nothing
//   else, connected to the server's capture ports;
// - a 440 Hz tone from a client of the check's own, routed with jack_connect to both inputs in
//   place of the capture ports, stands tallest on the display at its own bar (the app analyses
//   at the server's real rate: at another rate the tone would land bins away);
// - the app quits cleanly when its window is closed.
// The server is stopped at the end whatever happened. Prints one line saying what went wrong
// otherwise. Run it under xvfb-run.

#include "StandaloneProcess.h"

#include <X11/Xutil.h>
#include <jack/jack.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <sstream>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
const char* const program = "standalone_jack_check";
constexpr int meterCount = 480;
constexpr int a4Meter = 48 * (9 - 5) + 36; // processor octave 5, bin 36: 440 Hz
constexpr double toneFrequency = 440.0;

/** The server, stopped when this goes out of scope. */
struct JackServer
{
    explicit JackServer (const std::string& logFile)
    {
        const char* const arguments[] = { "jackd", "--no-realtime", "--name", getenv ("JACK_DEFAULT_SERVER"),
                                          "-d", "dummy", "-r", "48000", "-p", "512", "-C", "2", "-P", "2", nullptr };
        pid = startProgram (arguments, logFile);
    }

    ~JackServer() { stopChild (pid); }

    bool waitUntilRunning() const
    {
        const char* const arguments[] = { "jack_wait", "--wait", "--timeout", "20", nullptr };
        return pid != 0 && runProgram (arguments);
    }

    pid_t pid = 0;
};

/** A client of the check's own that plays a sine on its port "out". */
struct ToneClient
{
    ToneClient()
    {
        client = jack_client_open ("tone", JackNoStartServer, nullptr);

        if (client == nullptr)
            return;

        port = jack_port_register (client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        step = 2.0 * M_PI * toneFrequency / jack_get_sample_rate (client);
        jack_set_process_callback (client, process, this);
        jack_activate (client);
    }

    ~ToneClient()
    {
        if (client != nullptr)
            jack_client_close (client);
    }

    static int process (jack_nframes_t frames, void* self)
    {
        auto& tone = *static_cast<ToneClient*> (self);
        auto* samples = static_cast<float*> (jack_port_get_buffer (tone.port, frames));

        for (jack_nframes_t i = 0; i < frames; ++i)
        {
            samples[i] = 0.5f * (float) std::sin (tone.phase);
            tone.phase = std::fmod (tone.phase + tone.step, 2.0 * M_PI);
        }

        return 0;
    }

    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    double phase = 0.0, step = 0.0;
};

/** The server's ports (with connections, as jack_lsp -c lists them) of one client. */
std::set<std::string> portsOf (jack_client_t* client, const std::string& owner)
{
    std::set<std::string> ports;

    if (const char** names = jack_get_ports (client, (owner + ":").c_str(), nullptr, 0))
    {
        for (auto** name = names; *name != nullptr; ++name)
            if (std::string (*name).rfind (owner + ":", 0) == 0)
                ports.insert (*name);

        jack_free (names);
    }

    return ports;
}

bool connected (jack_client_t* client, const char* from, const char* to)
{
    auto* port = jack_port_by_name (client, from);
    return port != nullptr && jack_port_connected_to (port, to) != 0;
}

bool route (const char* command, const char* from, const char* to)
{
    const char* const arguments[] = { command, from, to, nullptr };
    return runProgram (arguments);
}

/** Hue, saturation and brightness of a pixel, as JUCE's Colour gives them (each 0 to 1). */
struct Hsb
{
    float hue, saturation, brightness;
};

Hsb toHsb (unsigned long pixel)
{
    const auto r = (int) ((pixel >> 16) & 0xff), g = (int) ((pixel >> 8) & 0xff), b = (int) (pixel & 0xff);
    const auto high = std::max ({ r, g, b }), low = std::min ({ r, g, b });

    if (high == 0 || high == low)
        return { 0.0f, 0.0f, (float) high / 255.0f };

    const auto range = (float) (high - low);
    auto hue = high == r ? (float) (g - b) / range : high == g ? 2.0f + (float) (b - r) / range : 4.0f + (float) (r - g) / range;
    hue /= 6.0f;

    if (hue < 0.0f)
        hue += 1.0f;

    return { hue, range / (float) high, (float) high / 255.0f };
}

/** The meter whose bar stands tallest in the window, told by its colour: meter k is drawn in the
    hue k / 480 at full saturation. -1 if the picture cannot be taken.
*/
int tallestMeter (Display* display, Window window)
{
    XWindowAttributes attributes;

    if (XGetWindowAttributes (display, window, &attributes) == 0)
        return -1;

    // XDestroyImage is a macro.
    const auto destroy = [] (XImage* picture) { XDestroyImage (picture); };
    std::unique_ptr<XImage, decltype (destroy)> image (XGetImage (display, window, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap),
                                                       destroy);

    if (image == nullptr)
        return -1;

    const auto isBar = [&] (int x, int y)
    {
        const auto colour = toHsb (XGetPixel (image.get(), x, y));
        return colour.saturation > 0.9f && std::abs (colour.brightness - 0.725f) < 0.05f;
    };

    auto tallestX = 0, tallestCount = -1;

    for (int x = 0; x < attributes.width; ++x)
    {
        auto count = 0;

        for (int y = 0; y < attributes.height; ++y)
            count += isBar (x, y) ? 1 : 0;

        if (count > tallestCount)
            std::tie (tallestX, tallestCount) = std::make_pair (x, count);
    }

    // The colour of the column's longest run: above and below the bar, the sliders and the
    // octave boxes are drawn in colours of their own.
    auto runStart = 0, longestStart = 0, longest = 0;

    for (int y = 0; y < attributes.height; ++y)
    {
        if (! isBar (tallestX, y))
            runStart = y + 1;
        else if (y + 1 - runStart > longest)
            std::tie (longestStart, longest) = std::make_pair (runStart, y + 1 - runStart);
    }

    return (int) std::lround (toHsb (XGetPixel (image.get(), tallestX, longestStart)).hue * meterCount) % meterCount;
}

std::string listed (const std::set<std::string>& ports)
{
    std::string text;

    for (const auto& port : ports)
        text += (text.empty() ? "" : ", ") + port;

    return text.empty() ? "none" : text;
}

int check (Display* display, const char* app, const std::string& scratch)
{
    // Every JACK client started from here (the app, jack_wait, jack_connect) finds this server.
    setenv ("JACK_DEFAULT_SERVER", ("tessiview-check-" + std::to_string (getpid())).c_str(), 1);
    setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);
    JackServer server (scratch + "/jackd.txt");

    if (! server.waitUntilRunning())
        return fail (program, "the JACK server did not start:\n" + fileText (scratch + "/jackd.txt"));

    ToneClient tone;

    if (tone.port == nullptr)
        return fail (program, "cannot join the JACK server");

    const auto output = scratch + "/output.txt";
    const auto started = startAppWithWindow (display, app, scratch, output);

    if (! started.problem.empty())
        return fail (program, started.problem);

    const std::set<std::string> expectedPorts { "Tessiview:in_1", "Tessiview:in_2" };
    auto ports = portsOf (tone.client, "Tessiview");
    const auto joined = ProcessorTest::eventually ([&]
                                                   { ports = portsOf (tone.client, "Tessiview");
                                                     return ports == expectedPorts && connected (tone.client, "system:capture_1", "Tessiview:in_1")
                                                         && connected (tone.client, "system:capture_2", "Tessiview:in_2"); });

    std::string problem;

    if (! joined)
        problem = "the app's JACK ports are " + listed (ports) + ", not Tessiview:in_1 and Tessiview:in_2 fed by the capture ports";
    else if (! route ("jack_disconnect", "system:capture_1", "Tessiview:in_1") || ! route ("jack_disconnect", "system:capture_2", "Tessiview:in_2")
             || ! route ("jack_connect", "tone:out", "Tessiview:in_1") || ! route ("jack_connect", "tone:out", "Tessiview:in_2"))
        problem = "jack_connect or jack_disconnect failed";

    // The bars rise through their smoothing: the tallest is judged once it has stayed the same
    // on five pictures in a row, a fifth of a second apart.
    auto meter = -1, sameCount = 0;
    const auto settled = problem.empty() && ProcessorTest::eventually ([&]
                                                                       { const auto now = tallestMeter (display, started.window);
                                                                         sameCount = now == meter ? sameCount + 1 : 1;
                                                                         meter = now;
                                                                         std::this_thread::sleep_for (std::chrono::milliseconds (200));
                                                                         return sameCount >= 5; },
                                                                       std::chrono::seconds (15));

    if (problem.empty() && ! settled)
        problem = "the display did not settle within 15 s";
    else if (problem.empty() && std::abs (meter - a4Meter) > 1)
        problem = "the tallest bar is meter " + std::to_string (meter) + ", not the 440 Hz meter " + std::to_string (a4Meter);

    const auto status = closeAndWait (display, started.window, started.pid);

    if (problem.empty() && status == -1)
        problem = "the app did not quit within 30 s of its window being closed";
    else if (problem.empty() && (! WIFEXITED (status) || WEXITSTATUS (status) != 0))
        problem = "the app " + describe (status) + " after its window was closed";

    if (! problem.empty())
        return fail (program, problem + "; the app said:\n" + fileText (output));

    std::printf ("%s: the app joined JACK as Tessiview:in_1 and in_2, showed the 440 Hz tone on its bar, and quit cleanly\n", program);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    return runCheck (program, argc, argv, check);
}
