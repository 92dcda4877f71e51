#pragma once

#include "processor/PluginProcessor.h"
#include "tools/AnalysisInput.h"
#include "tools/AudioFileInput.h"
#include "tools/RenderOptions.h"

#include <memory>
#include <vector>

/** Further audio files played as other tracks of a host: each through a plug-in instance of its
    own in this process, named after its file as a host names an instance after its track, and
    published to the editor shown exactly as in a host.

    Each plays at its own analysis rate with the shown instance's settings, kept at the same
    moment of its file as the shown file. Message thread; allocates.
*/
class OverlayTracks
{
public:
    /** Opens every file (throws ToolError (badInput) for one that cannot be read) and prepares
        an instance for each, with the settings of `options`.
    */
    explicit OverlayTracks (const RenderOptions& options);
    ~OverlayTracks();

    /** The instances' names, in the order of the files: each file's name without its extension,
        numbered from the second on where two are the same.
    */
    const juce::StringArray& getNames() const noexcept { return names; }

    /** Plays every file up to `milliseconds` of its own time (past its end, nothing). */
    void playTo (double milliseconds);

private:
    struct Track
    {
        std::unique_ptr<AudioFileInput> file;
        std::unique_ptr<AnalysisInput> input;
        std::unique_ptr<AudioPluginAudioProcessor> processor;
        juce::int64 position = 0;
    };

    std::vector<Track> tracks;
    juce::StringArray names;
    int blockSize;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};
