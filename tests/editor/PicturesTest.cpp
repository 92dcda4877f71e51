#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

// Renders the editor and the display off screen with JUCE's software renderer, checks pixels
// where the design fixes them, and leaves the pictures in the build folder for people to look at.

namespace
{
using Display = MagnitudesComponent<48, 10>;

/** In every octave: the lower half of the bins silent, the upper half rising from -40 to +8 dB,
    and the note A (bin 36) at +20 dB, above any range: a full bar.
*/
double knownLevelDb (int bin)
{
    return bin == 36 ? 20.0 : -40.0 + 2.0 * (bin - 24);
}

void feedKnownSignal (AudioPluginAudioProcessor& processor)
{
    for (int octave = 0; octave < 10; ++octave)
        for (int bin = 0; bin < 48; ++bin)
            processor.magnitudes[static_cast<size_t> (octave)][static_cast<size_t> (bin)].store (bin < 24 ? 0.0 : std::pow (10.0, knownLevelDb (bin) / 20.0));
}

/** Enough ticks for every bar to settle on its level (0.9 to the 400th is far below a pixel). */
void settle (Display& display)
{
    for (int tick = 0; tick < 400; ++tick)
        display.timerCallback();
}

juce::Image render (juce::Component& component, const char* fileName)
{
    auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    const auto file = juce::File (TESSIVIEW_PICTURE_DIR).getChildFile (fileName);
    file.deleteFile();
    file.getParentDirectory().createDirectory();

    if (auto stream = file.createOutputStream())
        juce::PNGImageFormat().writeImageToStream (image, *stream);

    return image;
}

juce::uint32 argbAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getARGB();
}

/** A grid line of thickness 1 centred at y covers the two pixel rows it straddles; together they
    hold one full row of white, and the rows beyond them stay black.
*/
void expectGridLineAt (const juce::Image& image, int x, float y)
{
    const auto upper = static_cast<int> (std::floor (y - 0.5f));
    const auto coverage = [&] (int row) { return image.getPixelAt (x, row).getBrightness(); };

    EXPECT_NEAR (coverage (upper) + coverage (upper + 1), 1.0f, 0.02f) << "line at " << y;
    EXPECT_EQ (argbAt (image, x, upper - 2), 0xff000000u) << "above the line at " << y;
    EXPECT_EQ (argbAt (image, x, upper + 3), 0xff000000u) << "below the line at " << y;
}

/** A column in the middle of the k-th bar, in the display's coordinates. */
int barColumn (const Display& display, int k)
{
    return display.meters[static_cast<size_t> (k)].bounds.getX();
}
} // namespace

TEST (Pictures, EditorShowsItsControlsAndTheKnownSignal)
{
    AudioPluginAudioProcessor processor;
    feedKnownSignal (processor);
    // The bin frequencies of the octave labels, which a host's prepareToPlay fills in.
    processor.setTuning (440.0);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto& display = dynamic_cast<Display&> (*editor->getChildComponent (0));
    settle (display);

    const auto image = render (*editor, "editor-1100x600.png");
    ASSERT_EQ (image.getWidth(), 1100);
    ASSERT_EQ (image.getHeight(), 600);

    // Black behind the empty part of the button group, accent blue on the selected "L" button's
    // face, black on the others, each with its grey shadow.
    EXPECT_EQ (argbAt (image, 255, 18), 0xff000000u);
    EXPECT_EQ (argbAt (image, 94, 30), 0xff046db9u);
    EXPECT_EQ (argbAt (image, 130, 30), 0xff000000u);
    EXPECT_EQ (argbAt (image, 92 + 34, 20), juce::Colours::black.overlaidWith (juce::Colour (0x80555555)).getARGB());

    // The display: 36 pixels down, range -50 to +10 dB over 474.72 pixels of bars.
    const auto top = display.getY();
    ASSERT_EQ (top, 36);

    for (int octave = 0; octave < 10; ++octave)
    {
        const auto k = 48 * octave + 36;
        EXPECT_EQ (argbAt (image, barColumn (display, k), top + 200), display.meters[static_cast<size_t> (k)].colour.getARGB()) << octave;
        EXPECT_EQ (argbAt (image, barColumn (display, k), top + 3), display.meters[static_cast<size_t> (k)].colour.getARGB()) << octave;
    }

    const auto barHeight = 516.0f - 516.0f * 0.08f;
    const auto silentColumn = barColumn (display, 48 * 3 + 10);

    for (int line = 1; line < 12; ++line)
        expectGridLineAt (image, silentColumn, static_cast<float> (top) + barHeight * static_cast<float> (line) / 12.0f);

    // A partial bar stops at its level: bin 44 at -0 dB fills 10/60 below the top... of its column.
    const auto partial = 48 * 2 + 44;
    const auto partialTop = static_cast<float> (top) + barHeight * static_cast<float> ((10.0 - knownLevelDb (44)) / 60.0);
    EXPECT_EQ (argbAt (image, barColumn (display, partial), static_cast<int> (partialTop) + 4), display.meters[static_cast<size_t> (partial)].colour.getARGB());
    EXPECT_NE (argbAt (image, barColumn (display, partial), static_cast<int> (partialTop) - 4), display.meters[static_cast<size_t> (partial)].colour.getARGB());
}

TEST (Pictures, DisplayAloneShowsGridBarsAndOctaveBoxes)
{
    AudioPluginAudioProcessor processor;
    feedKnownSignal (processor);

    processor.setTuning (440.0);
    Display display (processor);
    display.rangeMin = display.previousRangeMin = -50.0;
    display.rangeMax = display.previousRangeMax = 10.0;
    display.inverseRangeSpan = 1.0 / 60.0;
    display.setSize (1100, 600);
    settle (display);

    const auto image = render (display, "display-1100x600.png");
    const auto barHeight = 600.0f - 600.0f * 0.08f;
    const auto silentColumn = barColumn (display, 48 * 6 + 5);

    EXPECT_EQ (argbAt (image, silentColumn, 100 + 3), 0xff000000u);

    for (int line = 1; line < 12; ++line)
        expectGridLineAt (image, silentColumn, barHeight * static_cast<float> (line) / 12.0f);

    for (int octave = 0; octave < 10; ++octave)
    {
        const auto k = 48 * octave + 36;
        EXPECT_EQ (argbAt (image, barColumn (display, k), 300), display.meters[static_cast<size_t> (k)].colour.getARGB()) << octave;

        // The octave box's frame, in the colour of its A bar, 6 pixels thick along the bottom edge.
        const auto frameLeft = 66.0f + 103.4f * static_cast<float> (octave) + 1.5f;
        EXPECT_EQ (argbAt (image, static_cast<int> (frameLeft) + 20, 597), display.meters[static_cast<size_t> (k)].colour.getARGB()) << octave;
    }
}
