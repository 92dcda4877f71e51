#include "../support/EditorGeometry.h"
#include "EditorWindowSupport.h"
#include "HostedState.h"
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Several instances of the plug-in in one host process, through the real VST3 module and the
// LV2 bundle (each module keeps its own instances: a VST3 and an LV2 instance do not see each
// other): a bass track's editor in a real window (under Xvfb) overlays a kick track's spectrum
// and shades the note they share, and finds the kick again by its name when it comes back.

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

// The bass: E1 (bin 64 from the lowest) and A2 (bin 132). The kick: E1 4.4 dB softer, and a
// click's ring at bin 340 (C#7), clear of the octave's divider, that the bass has not.
constexpr int e1Bin = 64, a2Bin = 132, ringBin = 340;
constexpr double bassAmplitude = 0.25, kickE1Amplitude = 0.15, ringAmplitude = 0.125;

/** A host's audio thread: every track's blocks in turn, each with its own tones. */
class Tracks
{
public:
    Tracks()
    {
        thread = std::thread ([this] { run(); });
    }

    ~Tracks()
    {
        running = false;
        thread.join();
    }

    /** Adds or removes a track, between two rounds of blocks. */
    void add (juce::AudioPluginInstance& plugin, std::vector<std::pair<int, double>> tones)
    {
        const std::lock_guard<std::mutex> guard (lock);
        tracks.push_back ({ &plugin, std::move (tones) });
    }

    void remove (juce::AudioPluginInstance& plugin)
    {
        const std::lock_guard<std::mutex> guard (lock);
        std::erase_if (tracks, [&] (const Track& track) { return track.plugin == &plugin; });
    }

private:
    struct Track
    {
        juce::AudioPluginInstance* plugin;
        std::vector<std::pair<int, double>> tones; // bin, amplitude
    };

    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::int64 position = 0;

        while (running)
        {
            {
                const std::lock_guard<std::mutex> guard (lock);

                for (auto& track : tracks)
                {
                    for (int i = 0; i < blockSize; ++i)
                    {
                        auto sample = 0.0;

                        for (const auto& [bin, amplitude] : track.tones)
                            sample += amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * EditorGeometry::binFrequency (bin) * static_cast<double> (position + i) / sampleRate);

                        for (int channel = 0; channel < 2; ++channel)
                            buffer.setSample (channel, i, static_cast<float> (sample));
                    }

                    track.plugin->processBlock (buffer, midi);
                }
            }

            position += blockSize;
            std::this_thread::sleep_for (std::chrono::milliseconds (11));
        }
    }

    std::mutex lock;
    std::vector<Track> tracks;
    std::atomic<bool> running { true };
    std::thread thread;
};

std::unique_ptr<juce::AudioPluginInstance> trackNamed (PluginHost::Format format, const char* name)
{
    auto plugin = PluginHost::createInstance (format, sampleRate, blockSize);

    if (plugin != nullptr)
    {
        juce::AudioProcessor::TrackProperties properties;
        properties.name = name;
        plugin->updateTrackProperties (properties);
        plugin->prepareToPlay (sampleRate, blockSize);
    }

    return plugin;
}

/** Loads into the plug-in its own state with the overlaid names and the collisions shown, as a
    project saved with them loads.
*/
void showOverlays (juce::AudioPluginInstance& plugin, PluginHost::Format format, const juce::String& names)
{
    auto state = HostedState::pluginStateOf (plugin, format);
    ASSERT_NE (state, nullptr);
    state->setAttribute ("overlays", names);
    state->setAttribute ("collisions", "1");
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*state, block);
    HostedState::loadPluginBlock (plugin, format, block);
}

/** The brightness (0 to 1) of a window's pixel: its brightest channel. */
double brightnessAt (XWindowId window, juce::Point<int> point)
{
    const auto pixels = windowPixels (window, { point.x, point.y, 1, 1 });

    if (pixels.empty())
        return -1.0;

    const auto rgb = pixels.front();
    return static_cast<double> (std::max ({ (rgb >> 16) & 0xffu, (rgb >> 8) & 0xffu, rgb & 0xffu })) / 255.0;
}

/** Whether any of the rows around `row` in the column is lit (a line in a light colour). */
bool lineNear (XWindowId window, int column, int row)
{
    for (int y = row - 2; y <= row + 2; ++y)
        if (brightnessAt (window, { column, y }) > 0.6)
            return true;

    return false;
}

class InstancesInOneProcess : public ::testing::TestWithParam<PluginHost::Format>
{
};
} // namespace

INSTANTIATE_TEST_SUITE_P (Formats,
                          InstancesInOneProcess,
                          ::testing::Values (PluginHost::Format::vst3, PluginHost::Format::lv2),
                          [] (const auto& info) { return info.param == PluginHost::Format::vst3 ? "VST3" : "LV2"; });

TEST_P (InstancesInOneProcess, ABassTracksEditorOverlaysTheKickAndShadesTheNoteTheyShare)
{
    ASSERT_TRUE (windowManagerAtomsCreated);
    const auto format = GetParam();
    Tracks host;

    auto bass = trackNamed (format, "Bass");
    auto kick = trackNamed (format, "Kick");
    ASSERT_NE (bass, nullptr);
    ASSERT_NE (kick, nullptr);
    host.add (*bass, { { e1Bin, bassAmplitude }, { a2Bin, bassAmplitude } });
    host.add (*kick, { { e1Bin, kickE1Amplitude }, { ringBin, ringAmplitude } });

    // JUCE's LV2 hosting passes no track names on: the LV2 instances keep their numbers in the
    // order the module made them. Describing the plug-in before each load (PluginHost does)
    // makes a short-lived instance as well, so the kick is the fourth.
    const juce::String kickName = format == PluginHost::Format::vst3 ? "Kick" : "Tessiview 4";
    showOverlays (*bass, format, kickName);

    auto editor = openInWindow (*bass);
    ASSERT_NE (editor, nullptr);
    waitForPluginWindow (*editor, { 1100, 600 });
    const auto window = nestedWindowOfSize (*editor, { 1100, 600 });
    ASSERT_NE (window, 0u);

    using EditorGeometry::columnOf;
    using EditorGeometry::rowOf;
    const auto ringRow = rowOf (EditorGeometry::levelOfSine (ringAmplitude));
    const juce::Point<int> aboveE1 { columnOf (e1Bin), rowOf (9.0) };

    // The kick's ring, which the bass has not, is a line at its level; E1 is shaded above the
    // bass's bar, A2 (the bass's alone) is not.
    EXPECT_TRUE (runMessagesUntil ([&] { return lineNear (window, columnOf (ringBin), ringRow); }, 10000)) << kickName;
    EXPECT_TRUE (runMessagesUntil ([&] { return brightnessAt (window, aboveE1) > 0.2; }, 10000));
    EXPECT_EQ (brightnessAt (window, { columnOf (a2Bin), aboveE1.y }), 0.0);

    // The selection is saved by name with the bass's project.
    const auto saved = HostedState::pluginStateOf (*bass, format);
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("overlays"), kickName);

    // The kick goes: its line goes with it.
    host.remove (*kick);
    kick.reset();
    EXPECT_TRUE (runMessagesUntil ([&] { return ! lineNear (window, columnOf (ringBin), ringRow); }, 10000));

    // A VST3 host names the kick's new instance after its track again: the bass finds it.
    if (format == PluginHost::Format::vst3)
    {
        kick = trackNamed (format, "Kick");
        ASSERT_NE (kick, nullptr);
        host.add (*kick, { { e1Bin, kickE1Amplitude }, { ringBin, ringAmplitude } });
        EXPECT_TRUE (runMessagesUntil ([&] { return lineNear (window, columnOf (ringBin), ringRow); }, 10000));
        host.remove (*kick);
    }

    host.remove (*bass);
    editor.reset();
    runMessages (50);
}
