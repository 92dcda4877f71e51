#include "tests/support/NestedXWindows.h"
#include "tests/support/WindowManagerAtoms.h"
#include "tools/TestSignal.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sys/select.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The whole window: the built VST3 module loaded through JUCE's VST3 hosting, its editor open in
// a real top-level window on an X server of its own (Xvfb, started here and ended at exit), while
// an audio thread feeds the README's demo signal (chord, then sweep; looped) in real time. The
// host runs its message loop as a JUCE host application does, blocked until an event arrives.
// Over 20 s it reads the CPU time of the X server and of the host process, broken down into its
// message thread, its two JUCE timer threads (the host's and the plug-in's own copy of JUCE), its
// audio thread, the plug-in's octave workers and the rest, and counts what reaches the plug-in's
// X window through the DAMAGE extension: the blits, and the paints they come in (blits within
// 3 ms of each other are one paint), at 1100 x 600 and 3840 x 2160, and at 2200 x 1200 with a
// content scale of 2 (a HiDPI screen). Then it closes the editor and times that on the message
// thread, and measures the process without the editor for 15 s: what the editor costs is the
// difference. TESSIVIEW_VST3 in the environment names another module to measure, for example one
// built from an earlier commit; TESSIVIEW_WINDOW_SHOTS names a folder that receives what the
// plug-in's window shows at the end of each run, as a PNG.

namespace juce
{
// One turn of JUCE's Linux message loop (juce_linux_Messaging.cpp), the step runDispatchLoop
// repeats; no header declares it. With false it blocks until an event arrives.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
constexpr double sampleRate = TestSignal::demoSampleRate;
constexpr int blockSize = 512;
constexpr double measuredSeconds = 20.0;
constexpr double closedSeconds = 15.0;

pid_t xServerProcess = 0;
std::vector<pid_t> hostTimerThreads;

/** Starts Xvfb on a free display large enough for 4K, points DISPLAY at it; false if it fails. */
bool startXServer()
{
    int fds[2];

    if (pipe (fds) != 0)
        return false;

    xServerProcess = fork();

    if (xServerProcess == 0)
    {
        close (fds[0]);
        const auto fd = std::to_string (fds[1]);
        execlp ("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "3900x2200x24", "-nolisten", "tcp", static_cast<char*> (nullptr));
        _exit (127);
    }

    close (fds[1]);
    char number[32] = {};
    const auto length = read (fds[0], number, sizeof (number) - 1);
    close (fds[0]);

    if (xServerProcess < 0 || length <= 0)
        return false;

    std::string display (":");
    display += number;
    display.erase (display.find_last_not_of ("\n") + 1);
    setenv ("DISPLAY", display.c_str(), 1);
    return true;
}

void stopXServer()
{
    if (xServerProcess > 0)
    {
        kill (xServerProcess, SIGTERM);
        waitpid (xServerProcess, nullptr, 0);
    }
}

double secondsOn (clockid_t clock)
{
    timespec time {};

    if (clock_gettime (clock, &time) != 0)
        return 0.0;

    return static_cast<double> (time.tv_sec) + static_cast<double> (time.tv_nsec) * 1.0e-9;
}

/** CPU seconds a thread of this process has run; 0 for none or one that has ended. Read from the
    kernel's clock of the thread, to the nanosecond (/proc counts in ticks of 10 ms), with the
    clock id that glibc's pthread_getcpuclockid makes of a thread id: ~tid << 3, per thread (4),
    scheduler time (2).
*/
double threadCpuSeconds (pid_t thread)
{
    return thread > 0 ? secondsOn (static_cast<clockid_t> ((~thread << 3) | 6)) : 0.0;
}

double xServerCpuSeconds()
{
    clockid_t clock;
    return clock_getcpuclockid (xServerProcess, &clock) == 0 ? secondsOn (clock) : 0.0;
}

/** The ids of this process's threads, each with its name. */
std::map<pid_t, std::string> threadsOfProcess()
{
    std::map<pid_t, std::string> found;

    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
    {
        std::ifstream comm (task.path() / "comm");
        std::string name;
        std::getline (comm, name);
        found[std::stoi (task.path().filename().string())] = name;
    }

    return found;
}

/** The threads that JUCE named as its timer thread: one per copy of JUCE. */
std::vector<pid_t> juceTimerThreads()
{
    std::vector<pid_t> found;

    for (const auto& [thread, name] : threadsOfProcess())
        if (name == "JUCE Timer")
            found.push_back (thread);

    return found;
}

bool contains (const std::vector<pid_t>& threads, pid_t thread)
{
    return std::find (threads.begin(), threads.end(), thread) != threads.end();
}

/** The threads that `start` starts (and that still run when it returns). */
template <typename Start>
std::vector<pid_t> threadsStartedBy (Start&& start)
{
    const auto before = threadsOfProcess();
    start();
    std::vector<pid_t> started;

    for (const auto& [thread, name] : threadsOfProcess())
        if (! before.contains (thread))
            started.push_back (thread);

    return started;
}

/** Starts `body` on `thread` and returns the new thread's kernel id once it runs. */
template <typename Body>
pid_t startThread (std::thread& thread, Body body)
{
    std::promise<pid_t> id;
    auto started = id.get_future();
    thread = std::thread ([id = std::move (id), body]() mutable
                          {
                              id.set_value (gettid());
                              body();
                          });
    return started.get();
}

/** Threads of the host that are told apart by their id rather than their name. */
struct HostThreads
{
    std::vector<pid_t> workers; // the plug-in's octave workers, started by prepareToPlay
    pid_t audio = 0;
    pid_t measuring = 0; // the benchmark's own DamageCounter; 0 while none runs
};

/** CPU seconds of the host process and its parts, and of the X server, read together. */
struct CpuTimes
{
    static CpuTimes now (const HostThreads& threads)
    {
        CpuTimes times;
        times.process = secondsOn (CLOCK_PROCESS_CPUTIME_ID);
        times.messageThread = threadCpuSeconds (getpid());
        times.audio = threadCpuSeconds (threads.audio);

        for (const auto worker : threads.workers)
            times.workers += threadCpuSeconds (worker);

        times.measuring = threadCpuSeconds (threads.measuring);
        times.xServer = xServerCpuSeconds();

        for (const auto thread : juceTimerThreads())
            (contains (hostTimerThreads, thread) ? times.hostTimer : times.pluginTimer) += threadCpuSeconds (thread);

        times.time = std::chrono::steady_clock::now();
        return times;
    }

    double process = 0.0, messageThread = 0.0, hostTimer = 0.0, pluginTimer = 0.0, audio = 0.0, workers = 0.0, measuring = 0.0, xServer = 0.0;
    std::chrono::steady_clock::time_point time;
};

/** Percent of one core between two readings. The host is the process without the benchmark's
    measuring thread (its CPU is read from the thread's own clock and subtracted); others are the
    threads not named here, chiefly the message thread of the plug-in's own copy of JUCE, which
    its VST3 client runs (polling every millisecond) while no editor is attached to the host's
    run loop.
*/
struct CpuShares
{
    CpuShares (const CpuTimes& from, const CpuTimes& to)
    {
        const auto seconds = std::chrono::duration<double> (to.time - from.time).count();
        const auto percent = [&] (double CpuTimes::*part) { return 100.0 * (to.*part - from.*part) / seconds; };

        host = percent (&CpuTimes::process) - percent (&CpuTimes::measuring);
        messageThread = percent (&CpuTimes::messageThread);
        hostTimer = percent (&CpuTimes::hostTimer);
        pluginTimer = percent (&CpuTimes::pluginTimer);
        audio = percent (&CpuTimes::audio);
        workers = percent (&CpuTimes::workers);
        others = host - messageThread - hostTimer - pluginTimer - audio - workers;
        measuring = percent (&CpuTimes::measuring);
        xServer = percent (&CpuTimes::xServer);
    }

    double host, messageThread, hostTimer, pluginTimer, audio, workers, others, measuring, xServer;
};

/** Feeds the plug-in the demo signal in blocks, in real time, on a thread of its own. */
class AudioThread
{
public:
    explicit AudioThread (juce::AudioPluginInstance& pluginToFeed) : plugin (pluginToFeed)
    {
        threadId = startThread (thread, [this] { run(); });
    }

    ~AudioThread()
    {
        running = false;
        thread.join();
    }

    pid_t threadId = 0;

private:
    void run()
    {
        const auto signal = TestSignal::demo();
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        auto next = std::chrono::steady_clock::now();
        const auto blockDuration = std::chrono::nanoseconds (static_cast<long long> (1.0e9 * blockSize / sampleRate));

        for (int position = 0; running; position = (position + blockSize) % (signal.getNumSamples() - blockSize))
        {
            for (int channel = 0; channel < 2; ++channel)
                buffer.copyFrom (channel, 0, signal, channel, position, blockSize);

            plugin.processBlock (buffer, midi);
            next += blockDuration;
            std::this_thread::sleep_until (next);
        }
    }

    juce::AudioPluginInstance& plugin;
    std::atomic<bool> running { true };
    std::thread thread;
};

/** The deepest X window of the size inside a window: the plug-in's own. */
::Window deepestWindowOfSize (Display* display, ::Window window, juce::Point<int> size)
{
    ::Window found = 0;
    int foundDepth = -1;

    visitNestedWindows (display, window, [&] (::Window child, const XWindowAttributes& attributes, int depth)
                        {
                            if (attributes.width == size.x && attributes.height == size.y && depth > foundDepth)
                            {
                                found = child;
                                foundDepth = depth;
                            }
                        });
    return found;
}

/** Counts the blits that reach an X window, and the paints they come in, on a connection and
    thread of its own.
*/
class DamageCounter
{
public:
    DamageCounter (::Window windowToWatch) : display (XOpenDisplay (nullptr))
    {
        int error = 0;

        if (display == nullptr || ! XDamageQueryExtension (display, &eventBase, &error))
            return;

        damage = XDamageCreate (display, windowToWatch, XDamageReportRawRectangles);
        XFlush (display);
        threadId = startThread (thread, [this] { run(); });
    }

    ~DamageCounter()
    {
        running = false;

        if (thread.joinable())
            thread.join();

        if (display != nullptr)
            XCloseDisplay (display);
    }

    std::atomic<int> blits { 0 }, paints { 0 };
    pid_t threadId = 0;

private:
    void run()
    {
        const auto fd = ConnectionNumber (display);
        Time lastBlit = 0;

        while (running)
        {
            while (XPending (display) > 0)
            {
                XEvent event;
                XNextEvent (display, &event);

                if (event.type == eventBase + XDamageNotify)
                {
                    const auto& notify = reinterpret_cast<const XDamageNotifyEvent&> (event);
                    ++blits;

                    if (notify.timestamp >= lastBlit + 3)
                        ++paints;

                    lastBlit = notify.timestamp;
                }
            }

            fd_set readable;
            FD_ZERO (&readable);
            FD_SET (fd, &readable);
            timeval timeout { 0, 50000 };
            select (fd + 1, &readable, nullptr, nullptr, &timeout);
        }
    }

    Display* display;
    int eventBase = 0;
    Damage damage = 0;
    std::atomic<bool> running { true };
    std::thread thread;
};

/** Writes what an X window shows to a PNG file. */
void writeScreenshot (::Window window, juce::Point<int> size, const juce::File& file)
{
    auto* display = XOpenDisplay (nullptr);
    auto* shot = XGetImage (display, window, 0, 0, static_cast<unsigned int> (size.x), static_cast<unsigned int> (size.y), AllPlanes, ZPixmap);

    if (shot != nullptr)
    {
        juce::Image image (juce::Image::RGB, size.x, size.y, false);

        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
                image.setPixelAt (x, y, juce::Colour (static_cast<juce::uint32> (shot->f.get_pixel (shot, x, y)) | 0xff000000u));

        shot->f.destroy_image (shot);
        file.deleteFile();

        if (auto stream = file.createOutputStream())
            juce::PNGImageFormat().writeImageToStream (image, *stream);
    }

    XCloseDisplay (display);
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin()
{
    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VST3PluginFormat());
    juce::OwnedArray<juce::PluginDescription> found;
    const auto* chosen = std::getenv ("TESSIVIEW_VST3");
    juce::VST3PluginFormat().findAllTypesForFile (found, chosen != nullptr ? chosen : TESSIVIEW_VST3_PATH);

    if (found.isEmpty())
        return nullptr;

    juce::String error;
    return formats.createPluginInstance (*found.getFirst(), sampleRate, blockSize, error);
}

/** Runs the message loop for a while as a JUCE host application's runDispatchLoop does: blocked
    until an event arrives, woken at the end by a timer message. (runDispatchLoopUntil polls
    instead, sleeping 1 ms whenever no message is pending: 1000 wake-ups a second.)
*/
void runMessages (double seconds)
{
    auto due = false;
    juce::Timer::callAfterDelay (juce::roundToInt (seconds * 1000.0), [&due] { due = true; });

    while (! due)
        juce::dispatchNextMessageOnSystemQueue (false);
}

void setCpuCounters (benchmark::State& state, const std::string& prefix, const CpuShares& shares)
{
    state.counters[prefix + "host%"] = shares.host;
    state.counters[prefix + "messageThread%"] = shares.messageThread;
    state.counters[prefix + "hostTimer%"] = shares.hostTimer;
    state.counters[prefix + "pluginTimer%"] = shares.pluginTimer;
    state.counters[prefix + "audio%"] = shares.audio;
    state.counters[prefix + "workers%"] = shares.workers;
    state.counters[prefix + "others%"] = shares.others;
    state.counters[prefix + "xServer%"] = shares.xServer;
}

/** Opens the editor at the size in pixels for 20 s of the demo signal, closes it, then runs
    without it. A scale other than 1 reaches the plug-in as a host on a HiDPI screen hands it on,
    as the content scale of the editor's view: the plug-in then draws its editor at size / scale.
*/
void editorInWindow (benchmark::State& state, juce::Point<int> size, float scale)
{
    auto plugin = loadPlugin();

    if (plugin == nullptr)
    {
        state.SkipWithError ("the VST3 module does not load");
        return;
    }

    HostThreads threads;
    threads.workers = threadsStartedBy ([&] { plugin->prepareToPlay (sampleRate, blockSize); });
    AudioThread audio (*plugin);
    threads.audio = audio.threadId;

    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowIsResizable);
        editor->setVisible (true);
        editor->setScaleFactor (scale);
        editor->setSize (size.x, size.y);
        runMessages (1.5);

        auto* display = XOpenDisplay (nullptr);
        const auto pluginWindow = deepestWindowOfSize (display, reinterpret_cast<::Window> (editor->getWindowHandle()), size);
        XCloseDisplay (display);

        if (pluginWindow == 0)
        {
            state.SkipWithError ("no X window of the editor's size");
            return;
        }

        DamageCounter damage (pluginWindow);
        threads.measuring = damage.threadId;
        const auto open = CpuTimes::now (threads);
        runMessages (measuredSeconds);
        const auto shown = CpuTimes::now (threads);
        const auto seconds = std::chrono::duration<double> (shown.time - open.time).count();

        if (const auto* folder = std::getenv ("TESSIVIEW_WINDOW_SHOTS"))
            writeScreenshot (pluginWindow, size, juce::File (folder).getChildFile (juce::String (size.x) + "x" + juce::String (size.y) + ".png"));

        const auto closingCpu = threadCpuSeconds (getpid());
        const auto closing = std::chrono::steady_clock::now();
        editor.reset();
        const auto closed = std::chrono::steady_clock::now();
        const auto closedCpu = threadCpuSeconds (getpid());

        const CpuShares openShares (open, shown);
        setCpuCounters (state, "open ", openShares);
        state.counters["open measuring%"] = openShares.measuring;
        state.counters["paints/s"] = damage.paints.load() / seconds;
        state.counters["blits/s"] = damage.blits.load() / seconds;
        state.counters["closeMs"] = std::chrono::duration<double, std::milli> (closed - closing).count();
        state.counters["closeCpuMs"] = 1000.0 * (closedCpu - closingCpu);
        state.SetIterationTime (seconds);
        state.SetLabel (size.x <= 1100 ? "target: editor host% < 2" : "target: paints/s as at 1100x600");

        runMessages (0.5);
        threads.measuring = 0;
        const auto from = CpuTimes::now (threads);
        runMessages (closedSeconds);
        const CpuShares closedShares (from, CpuTimes::now (threads));
        setCpuCounters (state, "closed ", closedShares);
        state.counters["editor host%"] = openShares.host - closedShares.host;
        state.counters["editor xServer%"] = openShares.xServer - closedShares.xServer;
    }
}
} // namespace

BENCHMARK_CAPTURE (editorInWindow, 1100x600, juce::Point<int> (1100, 600), 1.0f)->Iterations (1)->UseManualTime()->Unit (benchmark::kSecond);
BENCHMARK_CAPTURE (editorInWindow, 3840x2160, juce::Point<int> (3840, 2160), 1.0f)->Iterations (1)->UseManualTime()->Unit (benchmark::kSecond);
BENCHMARK_CAPTURE (editorInWindow, 2200x1200@2, juce::Point<int> (2200, 1200), 2.0f)->Iterations (1)->UseManualTime()->Unit (benchmark::kSecond);

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    if (! startXServer())
    {
        std::fprintf (stderr, "could not start Xvfb\n");
        return 1;
    }

    auto result = 0;

    if (! createWindowManagerAtoms())
    {
        std::fprintf (stderr, "no X display\n");
        result = 1;
    }
    else
    {
        juce::ScopedJuceInitialiser_GUI juce;

        // The host's timer thread starts with its first timer; any later one is the plug-in's.
        runMessages (0.1);
        hostTimerThreads = juceTimerThreads();
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }

    stopXServer();
    return result;
}
