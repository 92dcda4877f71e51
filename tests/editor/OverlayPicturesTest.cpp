#include "../support/EditorGeometry.h"
#include "PictureFile.h"
#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

// The editor at 1100 x 600 overlaying another instance of the process, with and without the
// collisions shaded, rendered off screen; the pictures land in the build folder beside the
// editor's others. A bass (E1 and A2) is shown; the kick (E1 4.4 dB softer and a ring at C#7)
// publishes its levels as its workers would.

namespace
{
using Display = MagnitudesComponent<48, 10>;
constexpr int e1Bin = 64, a2Bin = 132, ringBin = 340;

/** The published index (octave 0 the highest) of bin q counted from the lowest. */
size_t publishedIndexOf (int q)
{
    return static_cast<size_t> ((9 - q / 48) * 48 + q % 48);
}

/** The level in dB of each bin: the tones given, silence elsewhere. */
double levelAt (int q, std::initializer_list<std::pair<int, double>> tones)
{
    for (const auto& [bin, amplitude] : tones)
        if (bin == q)
            return EditorGeometry::levelOfSine (amplitude);

    return -100.0;
}

} // namespace

TEST (OverlayPictures, TheKickIsALineOverTheBassAndTheirSharedNoteIsShaded)
{
    AudioPluginAudioProcessor kick, bass;
    juce::AudioProcessor::TrackProperties properties;
    properties.name = "Kick";
    kick.updateTrackProperties (properties);
    properties.name = "Bass";
    bass.updateTrackProperties (properties);

    // What each instance's workers would publish, and the bass's own magnitudes for its bars.
    for (int q = 0; q < 480; ++q)
    {
        kick.getRegistration().getSlot()->levels[publishedIndexOf (q)].store (static_cast<float> (levelAt (q, { { e1Bin, 0.15 }, { ringBin, 0.125 } })));
        const auto bassLevel = levelAt (q, { { e1Bin, 0.25 }, { a2Bin, 0.25 } });
        bass.getRegistration().getSlot()->levels[publishedIndexOf (q)].store (static_cast<float> (bassLevel));
        bass.magnitudes[static_cast<size_t> (9 - q / 48)][static_cast<size_t> (q % 48)].store (bassLevel > -100.0 ? std::pow (10.0, bassLevel / 20.0) : 0.0);
    }

    bass.setTuning (440.0);
    bass.setOverlayShown ("Kick", true);
    std::unique_ptr<juce::AudioProcessorEditor> editor (bass.createEditor());
    auto& display = dynamic_cast<Display&> (*editor->getChildComponent (0));

    for (auto& meter : display.meters)
        meter.smoothingUp = meter.smoothingDown = 0.0;

    struct Case
    {
        bool collisions;
        const char* fileName;
    };

    for (const auto c : { Case { false, "editor-overlay-1100x600.png" }, Case { true, "editor-overlay-collisions-1100x600.png" } })
    {
        SCOPED_TRACE (c.fileName);
        bass.setCollisionsShown (c.collisions);
        display.tick (0.0);
        const auto image = savedPicture (*editor, c.fileName);

        using EditorGeometry::columnOf;
        using EditorGeometry::rowOf;
        const auto colour = display.getInstanceOverlays().colourOfShown (0);
        const auto ringRow = rowOf (EditorGeometry::levelOfSine (0.125));
        auto lineAt = -1;

        for (int y = ringRow - 3; y <= ringRow + 3 && lineAt < 0; ++y)
            if (image.getPixelAt (columnOf (ringBin), y) == colour)
                lineAt = y;

        EXPECT_NEAR (lineAt, ringRow, 2) << "the kick's ring as a line at its level";

        const juce::Point<int> aboveE1 { columnOf (e1Bin), rowOf (9.0) };
        EXPECT_EQ (image.getPixelAt (aboveE1.x, aboveE1.y).getBrightness() > 0.2f, c.collisions);
        EXPECT_EQ (image.getPixelAt (columnOf (a2Bin), aboveE1.y).getBrightness(), 0.0f) << "A2 is the bass's alone";
    }
}
