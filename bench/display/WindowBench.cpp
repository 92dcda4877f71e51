#include "tests/support/NestedXWindows.h"
#include "tests/support/WindowManagerAtoms.h"
#include "tools/TestSignal.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/select.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The whole window: the built VST3 module loaded through JUCE's VST3 hosting, its editor open in
// a real top-level window on an X server of its own (Xvfb, started here and ended at exit), while
// an audio thread feeds the README's demo signal (chord, then sweep; looped) in real time. Over
// 20 s it reads the CPU time of the host process, of its message thread, and of the X server
// (from /proc), and counts what reaches the plug-in's X window through the DAMAGE extension: the
// blits, and the paints they come in (blits within 3 ms of each other are one paint), at
// 1100 x 600 and 3840 x 2160, and at 2200 x 1200 with a content scale of 2 (a HiDPI screen). Then it
// closes the editor and times that on the message thread, and measures the process without the
// editor for comparison. TESSIVIEW_VST3 in the environment names another module to measure, for
// example one built from an earlier commit; TESSIVIEW_WINDOW_SHOTS names a folder that receives
// what the plug-in's window shows at the end of each run, as a PNG.

namespace
{
constexpr double sampleRate = TestSignal::demoSampleRate;
constexpr int blockSize = 512;
constexpr double measuredSeconds = 20.0;
constexpr double closedSeconds = 5.0;

pid_t xServerProcess = 0;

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

/** CPU seconds (user and system) from a /proc stat file. */
double cpuSecondsOf (const std::string& statFile)
{
    std::ifstream file (statFile);
    std::string text ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    const auto afterName = text.rfind (')');

    if (afterName == std::string::npos)
        return 0.0;

    std::istringstream fields (text.substr (afterName + 2));
    std::string field;
    unsigned long long user = 0, system = 0;

    // Fields 3 to 13 precede utime (14) and stime (15).
    for (int i = 3; i <= 13; ++i)
        fields >> field;

    fields >> user >> system;
    return static_cast<double> (user + system) / static_cast<double> (sysconf (_SC_CLK_TCK));
}

/** CPU seconds of the host process, its message thread and the X server, read together. */
struct CpuTimes
{
    static CpuTimes now()
    {
        const auto self = std::to_string (getpid());
        return { cpuSecondsOf ("/proc/self/stat"), cpuSecondsOf ("/proc/self/task/" + self + "/stat"),
                 cpuSecondsOf ("/proc/" + std::to_string (xServerProcess) + "/stat"), std::chrono::steady_clock::now() };
    }

    double process, messageThread, xServer;
    std::chrono::steady_clock::time_point time;
};

/** Feeds the plug-in the demo signal in blocks, in real time, on a thread of its own. */
class AudioThread
{
public:
    explicit AudioThread (juce::AudioPluginInstance& pluginToFeed) : plugin (pluginToFeed)
    {
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread()
    {
        running = false;
        thread.join();
    }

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
        thread = std::thread ([this] { run(); });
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

void runMessages (double seconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (static_cast<int> (seconds * 1000.0));
}

void setCpuCounters (benchmark::State& state, const std::string& prefix, const CpuTimes& from, const CpuTimes& to)
{
    const auto seconds = std::chrono::duration<double> (to.time - from.time).count();
    state.counters[prefix + "host%"] = 100.0 * (to.process - from.process) / seconds;
    state.counters[prefix + "messageThread%"] = 100.0 * (to.messageThread - from.messageThread) / seconds;
    state.counters[prefix + "xServer%"] = 100.0 * (to.xServer - from.xServer) / seconds;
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

    plugin->prepareToPlay (sampleRate, blockSize);
    AudioThread audio (*plugin);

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
        const auto open = CpuTimes::now();
        runMessages (measuredSeconds);
        const auto shown = CpuTimes::now();
        const auto seconds = std::chrono::duration<double> (shown.time - open.time).count();

        if (const auto* folder = std::getenv ("TESSIVIEW_WINDOW_SHOTS"))
            writeScreenshot (pluginWindow, size, juce::File (folder).getChildFile (juce::String (size.x) + "x" + juce::String (size.y) + ".png"));

        const auto closing = std::chrono::steady_clock::now();
        editor.reset();
        const auto closed = std::chrono::steady_clock::now();

        setCpuCounters (state, "open ", open, shown);
        state.counters["paints/s"] = damage.paints.load() / seconds;
        state.counters["blits/s"] = damage.blits.load() / seconds;
        state.counters["closeMs"] = std::chrono::duration<double, std::milli> (closed - closing).count();
        state.SetIterationTime (seconds);
        state.SetLabel (size.x <= 1100 ? "target: open host% - closed host% < 2" : "target: paints/s as at 1100x600");
    }

    runMessages (0.5);
    const auto from = CpuTimes::now();
    runMessages (closedSeconds);
    setCpuCounters (state, "closed ", from, CpuTimes::now());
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
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }

    stopXServer();
    return result;
}
