/*
 * Runs the plug-in's editor in a window while a second thread pushes sine blocks through the same
 * instance, once for each of two formats. Each test makes and prepares the instance, starts the
 * audio thread, opens the editor, and waits for the plug-in's window to reach the wanted size
 * before checking it. The size is read from the host's editor component and from the plug-in's
 * window, since one can follow a resize without the other. Teardown order matters: the editor goes
 * first, then the audio thread, then the instance.
 */
#include "EditorWindowSupport.h"
#include "PluginHost.h"

#include <gtest/gtest.h>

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

/** Feeds the plug-in a sine in blocks on a thread of its own, as a host's audio thread does. */
class AudioThread
{
public:
    // Keeps only a reference, so the instance must be prepared beforehand and outlive this object.
    // The thread starts in the body, when every member, `running` included, is already
    // initialised.
    explicit AudioThread (juce::AudioPluginInstance& pluginToRun) : plugin (pluginToRun)
    {
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread()
    {
        // Cleared before the join, or run() would never leave its loop and the join would hang.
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
            // The phase grows by about 0.0627 radians a sample and carries over to the next block,
            // so the sine has no jump at a block's edge.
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

    // The smaller size comes first: the window already measures 1100 by 600, so the second entry
    // is a real change too.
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

    // Compared with a fresh count, not with zero: blocks from before the last close would hide a
    // stuck audio thread.
    const auto blocksBefore = audio.blocks.load();
    runMessages (100);
    EXPECT_GT (audio.blocks.load(), blocksBefore);
}
