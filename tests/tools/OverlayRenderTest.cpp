#include "../support/EditorGeometry.h"
#include "RenderToolFixture.h"
#include "display/InstanceOverlays.h"

#include <cmath>

// The render tool's --overlay and --collisions, run as a user runs them: a bass and a kick that
// share their lowest note, each file played through an instance of its own in the tool's
// process, published and read as in a host.

namespace
{
constexpr double rate = 44100.0;
// Bin centres at 440 Hz: E1 (bin 64 from the lowest), A2 (bin 132) and C7 (bin 336).
const double e1 = EditorGeometry::binFrequency (64);
const double a2 = EditorGeometry::binFrequency (132);
const double c7 = EditorGeometry::binFrequency (336);

using EditorGeometry::columnOf;
using EditorGeometry::rowOf;

using EditorGeometry::levelOfSine;

/** The rows in a column of exactly the colour. */
std::vector<int> rowsOfColour (const juce::Image& image, int x, juce::Colour colour)
{
    std::vector<int> rows;

    for (int y = 0; y < image.getHeight(); ++y)
        if (image.getPixelAt (x, y).withAlpha (1.0f) == colour)
            rows.push_back (y);

    return rows;
}
} // namespace

class OverlayRender : public RenderToolFixture
{
protected:
    void SetUp() override
    {
        RenderToolFixture::SetUp();
        // The bass holds E1 and A2; the kick E1 4.4 dB softer (within the collisions' span) and a
        // click's ring at C7 that the bass has not.
        auto bass = silence (rate, 4.0);
        auto kick = silence (rate, 4.0);

        for (int channel = 0; channel < 2; ++channel)
        {
            TestSignal::addTone (bass, channel, rate, e1, 0.25, 0, bass.getNumSamples());
            TestSignal::addTone (bass, channel, rate, a2, 0.25, 0, bass.getNumSamples());
            TestSignal::addTone (kick, channel, rate, e1, kickE1, 0, kick.getNumSamples());
            TestSignal::addTone (kick, channel, rate, c7, 0.125, 0, kick.getNumSamples());
        }

        bassFile = write (bass, rate, "bass.wav").getFullPathName();
        kickFile = write (kick, rate, "kick.wav").getFullPathName();
    }

    juce::String bassFile, kickFile;
    static constexpr double kickE1 = 0.15;
};

TEST_F (OverlayRender, TheOtherFileIsALineAtItsLevelsInItsInstancesColour)
{
    const auto plain = renderImage ({ bassFile }, "plain.png");
    const auto overlaid = renderImage ({ bassFile, "--overlay", kickFile }, "overlaid.png");
    ASSERT_TRUE (plain.isValid() && overlaid.isValid());

    // The kick's instance is the first made in the tool's process.
    const auto colour = InstanceOverlays::colourOf (1);

    struct Case
    {
        int q;
        double level;
    };

    for (const auto c : { Case { 336, levelOfSine (0.125) }, Case { 64, levelOfSine (kickE1) } })
    {
        SCOPED_TRACE (c.q);
        const auto rows = rowsOfColour (overlaid, columnOf (c.q), colour);
        ASSERT_FALSE (rows.empty());
        EXPECT_NEAR (rows.front(), rowOf (c.level), 2);
        EXPECT_TRUE (rowsOfColour (plain, columnOf (c.q), colour).empty());
    }

    // Where the kick is silent there is no line.
    EXPECT_TRUE (rowsOfColour (overlaid, columnOf (132), colour).empty());
}

TEST_F (OverlayRender, CollisionsShadeAndListTheSharedNoteWithBothLevels)
{
    const auto png = folder.getChildFile ("collisions.png");
    const auto result = render ({ bassFile, "--overlay", kickFile, "--collisions", "-o", png.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    // One line for E1 with the bass's level, then the kick's.
    juce::StringArray e1Lines;

    for (const auto& line : juce::StringArray::fromLines (result.output))
        if (line.startsWith ("E1 "))
            e1Lines.add (line);

    ASSERT_EQ (e1Lines.size(), 1) << result.output;
    const auto words = juce::StringArray::fromTokens (e1Lines[0], " ", "");
    ASSERT_EQ (words.size(), 6) << e1Lines[0];
    EXPECT_EQ (words[2] + words[3] + words[5], "dB/dB");
    EXPECT_NEAR (words[1].getDoubleValue(), levelOfSine (0.25), 0.3) << e1Lines[0];
    EXPECT_NEAR (words[4].getDoubleValue(), levelOfSine (kickE1), 0.3) << e1Lines[0];

    // Notes that only one of them holds do not collide.
    EXPECT_FALSE (result.output.contains ("A2 ")) << result.output;
    EXPECT_FALSE (result.output.contains ("C7 ")) << result.output;

    // The E1 column is shaded above its bar; without --collisions it is the black background.
    const auto shaded = juce::ImageFileFormat::loadFrom (png);
    const auto plain = renderImage ({ bassFile, "--overlay", kickFile }, "plain.png");
    const juce::Point<int> aboveE1 { columnOf (64), rowOf (9.0) };
    EXPECT_EQ (plain.getPixelAt (aboveE1.x, aboveE1.y).getBrightness(), 0.0f);
    EXPECT_GT (shaded.getPixelAt (aboveE1.x, aboveE1.y).getBrightness(), 0.2f);
    EXPECT_EQ (shaded.getPixelAt (columnOf (132), aboveE1.y).getBrightness(), 0.0f) << "A2 is the bass's alone";
}

TEST_F (OverlayRender, TracksThatShareNothingAreSaidNotToCollide)
{
    auto high = silence (rate, 2.0);

    for (int channel = 0; channel < 2; ++channel)
        TestSignal::addTone (high, channel, rate, 880.0, 0.25, 0, high.getNumSamples());

    const auto highFile = write (high, rate, "high.wav").getFullPathName();
    const auto lowFile = write (tone (rate, 2.0, a2, 0.25), rate, "low.wav").getFullPathName();
    const auto result = render ({ lowFile, "--overlay", highFile, "--collisions", "-o", folder.getChildFile ("none.png").getFullPathName() });
    EXPECT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE (result.output.contains ("no note collides")) << result.output;
    EXPECT_FALSE (result.output.contains (" dB / ")) << result.output;
}
