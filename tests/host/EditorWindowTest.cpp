#include "PluginHost.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

// The editor in a real top-level window on an X display (the test runs under Xvfb): opened by
// the host, resized by the host, and opened and closed again and again while audio runs; as a
// VST3 host and as an LV2 host shows it.

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

/** Lets the host's and the plug-in's message handling run for a while. */
void runMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Feeds the plug-in a sine in blocks on a thread of its own, as a host's audio thread does. */
class AudioThread
{
public:
    explicit AudioThread (juce::AudioPluginInstance& pluginToRun) : plugin (pluginToRun)
    {
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread()
    {
        running = false;
        thread.join();
    }

    std::atomic<int> blocks { 0 };

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        double phase = 0.0;

        while (running)
        {
            for (int i = 0; i < blockSize; ++i, phase += 2.0 * juce::MathConstants<double>::pi * 440.0 / sampleRate)
                for (int channel = 0; channel < 2; ++channel)
                    buffer.setSample (channel, i, static_cast<float> (0.5 * std::sin (phase)));

            plugin.processBlock (buffer, midi);
            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }

    juce::AudioPluginInstance& plugin;
    std::atomic<bool> running { true };
    std::thread thread;
};

/** An X window nested inside the host's window, and how deep. */
struct NestedWindow
{
    int depth;
    juce::Rectangle<int> bounds;

    bool operator== (const NestedWindow&) const = default;
};

/** The windows shown inside the host's window, the plug-in's own editor window among them. */
std::vector<NestedWindow> nestedWindows (juce::Component& topLevel)
{
    std::vector<NestedWindow> windows;
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return windows;

    std::vector<std::pair<::Window, int>> pending { { reinterpret_cast<::Window> (topLevel.getWindowHandle()), 0 } };

    while (! pending.empty())
    {
        const auto [current, depth] = pending.back();
        pending.pop_back();

        ::Window root, parent, *children = nullptr;
        unsigned int count = 0;

        if (XQueryTree (display, current, &root, &parent, &children, &count) == 0)
            continue;

        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes attributes;

            if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
                windows.push_back ({ depth + 1, { attributes.x, attributes.y, attributes.width, attributes.height } });

            pending.push_back ({ children[i], depth + 1 });
        }

        if (children != nullptr)
            XFree (children);
    }

    XCloseDisplay (display);
    return windows;
}

/** The size of the plug-in's own editor window: the innermost of the windows nested inside the
    host's window, below those in which the host embeds it (one for VST3, more for LV2).
*/
juce::Point<int> pluginWindowSize (juce::Component& topLevel)
{
    const auto windows = nestedWindows (topLevel);
    const auto innermost = std::max_element (windows.begin(), windows.end(), [] (const auto& a, const auto& b) { return a.depth < b.depth; });
    return innermost != windows.end() ? juce::Point<int> (innermost->bounds.getWidth(), innermost->bounds.getHeight()) : juce::Point<int>();
}

/** Lets the messages run until the plug-in's window has the size, then until no window inside the
    host's has changed for 100 ms; for two seconds at most each. JUCE's hosting answers each change
    of its embedding windows with a call that it posts to itself, and crashes when the editor is
    gone by the time the call runs: a host closes an editor once it stands, as a user does, not
    while it is still being laid out.
*/
void waitForPluginWindow (juce::Component& topLevel, juce::Point<int> size)
{
    constexpr int step = 20;

    for (int waited = 0; waited < 2000 && pluginWindowSize (topLevel) != size; waited += step)
        runMessages (step);

    auto windows = nestedWindows (topLevel);

    for (int waited = 0, unchanged = 0; waited < 2000 && unchanged < 100; waited += step)
    {
        runMessages (step);
        auto now = nestedWindows (topLevel);
        unchanged = now == windows ? unchanged + step : 0;
        windows = std::move (now);
    }
}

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

const bool windowManagerAtomsCreated = createWindowManagerAtoms();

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

class EditorWindow : public ::testing::TestWithParam<PluginHost::Format>
{
};
} // namespace

INSTANTIATE_TEST_SUITE_P (Formats,
                          EditorWindow,
                          ::testing::Values (PluginHost::Format::vst3, PluginHost::Format::lv2),
                          [] (const auto& info) { return info.param == PluginHost::Format::vst3 ? "VST3" : "LV2"; });

TEST_P (EditorWindow, OpensAt1100By600AndFollowsTheHostsResizes)
{
    ASSERT_TRUE (windowManagerAtomsCreated) << "no X display";
    auto plugin = PluginHost::createInstance (GetParam(), sampleRate, blockSize);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (sampleRate, blockSize);
    AudioThread audio (*plugin);

    auto editor = openInWindow (*plugin);
    ASSERT_NE (editor, nullptr);
    waitForPluginWindow (*editor, { 1100, 600 });

    ASSERT_NE (editor->getPeer(), nullptr);
    EXPECT_TRUE (editor->isShowing());
    EXPECT_EQ (editor->getWidth(), 1100);
    EXPECT_EQ (editor->getHeight(), 600);
    EXPECT_EQ (pluginWindowSize (*editor), juce::Point<int> (1100, 600));

    const juce::Point<int> sizes[] = { { 800, 400 }, { 1100, 600 } };

    for (const auto size : sizes)
    {
        editor->setSize (size.x, size.y);
        waitForPluginWindow (*editor, size);

        EXPECT_EQ (editor->getWidth(), size.x);
        EXPECT_EQ (editor->getHeight(), size.y);
        EXPECT_EQ (pluginWindowSize (*editor), size) << size.toString();
    }

    EXPECT_GT (audio.blocks.load(), 0);

    editor.reset();
    runMessages (50);
}

TEST_P (EditorWindow, OpensAndClosesTwentyTimesWhileAudioRuns)
{
    auto plugin = PluginHost::createInstance (GetParam(), sampleRate, blockSize);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (sampleRate, blockSize);
    AudioThread audio (*plugin);

    for (int opening = 0; opening < 20; ++opening)
    {
        auto editor = openInWindow (*plugin);
        ASSERT_NE (editor, nullptr) << opening;
        waitForPluginWindow (*editor, { 1100, 600 });

        ASSERT_NE (editor->getPeer(), nullptr) << opening;
        EXPECT_EQ (editor->getWidth(), 1100) << opening;
        EXPECT_EQ (editor->getHeight(), 600) << opening;
        EXPECT_EQ (pluginWindowSize (*editor), juce::Point<int> (1100, 600)) << opening;

        editor.reset();
        runMessages (20);
    }

    const auto blocksBefore = audio.blocks.load();
    runMessages (100);
    EXPECT_GT (audio.blocks.load(), blocksBefore);
}
