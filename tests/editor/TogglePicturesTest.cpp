#include "display/SpectrogramColours.h"
#include "editor/PluginEditor.h"
#include "PictureFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numeric>
#include <utility>
#include <vector>

// The editor at 1100 x 600 with each of the display's toggles on, rendered off screen with JUCE's
// software renderer; the pictures land in the build folder beside the editor's others.

namespace
{
using Display = MagnitudesComponent<48, 10>;
using Toggle = AudioPluginAudioProcessor::DisplayToggle;

/** Meter 48 x 4 + 36 shows processor octave 5, bin 36: A4. */
constexpr size_t a4Meter = 48 * 4 + 36;

/** A4 at `db`, a floor rising from -45 to -25 dB over the bins, and silence below 55 Hz; each
    bin's tone at its centre, as the readout reads it. */
void feedTone (AudioPluginAudioProcessor& processor, double db)
{
    for (int octave = 0; octave < 10; ++octave)
        for (int bin = 0; bin < 48; ++bin)
        {
            const auto level = octave == 5 && bin == 36 ? db : -45.0 + 20.0 * (48 * (9 - octave) + bin) / 480.0;
            processor.magnitudes[static_cast<size_t> (octave)][static_cast<size_t> (bin)].store (octave > 7 ? 0.0 : std::pow (10.0, level / 20.0));
            processor.toneFrequencies[static_cast<size_t> (octave)][static_cast<size_t> (bin)].store (processor.frequencies[static_cast<size_t> (octave)][static_cast<size_t> (bin)].load());
        }
}

void feedSilence (AudioPluginAudioProcessor& processor)
{
    for (auto& row : processor.magnitudes)
        for (auto& magnitude : row)
            magnitude.store (0.0);
}

bool sameImages (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    const juce::Image::BitmapData first (a, juce::Image::BitmapData::readOnly), second (b, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp (first.getLinePointer (y), second.getLinePointer (y), static_cast<size_t> (a.getWidth() * first.pixelStride)) != 0)
            return false;

    return true;
}

/** The editor as a host opens it, with its display ticked on a clock of the test's own. */
struct OpenEditor
{
    OpenEditor()
    {
        processor.setTuning (440.0);
        editor.reset (processor.createEditor());
    }

    Display& display() const
    {
        return dynamic_cast<Display&> (*editor->getChildComponent (0));
    }

    void ticks (int count)
    {
        for (int i = 0; i < count; ++i)
            display().tick (now += 15.0);
    }

    /** The window as it shows now; also written as a picture to look at. */
    juce::Image picture (const char* fileName) const
    {
        return savedPicture (*editor, fileName);
    }

    /** A rectangle of the display in the editor's coordinates. */
    juce::Rectangle<int> inEditor (juce::Rectangle<int> area) const
    {
        return area + display().getPosition();
    }

    AudioPluginAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    double now = 0.0;
};
} // namespace

TEST (TogglePictures, PitchReadoutWritesItsLineInABoxAtTheTopRight)
{
    OpenEditor plain, shown;
    shown.processor.setDisplayToggle (Toggle::pitchReadout, true);

    // The readout names a tone that holds most of the frame's energy: loud over the floor.
    for (auto* open : { &plain, &shown })
    {
        ASSERT_EQ (open->editor->getWidth(), 1100);
        feedTone (open->processor, 5.0);
        open->ticks (300);
    }

    EXPECT_TRUE (shown.display().getReadoutLine().startsWith ("A4 ")) << shown.display().getReadoutLine();
    const auto without = plain.picture ("editor-1100x600-no-readout.png");
    const auto with = shown.picture ("editor-1100x600-readout.png");
    const auto box = shown.inEditor (shown.display().getReadoutArea());

    // In the top-right corner of the display, clear of the dB labels.
    EXPECT_GT (box.getX(), 700);
    EXPECT_LT (box.getY(), shown.display().getY() + 20);
    EXPECT_LE (box.getRight(), 1100);
    EXPECT_GT (box.getHeight(), 10);

    // The box darkens what lies under it and carries white text across most of its width; every
    // pixel outside it is the plain editor's.
    auto textLeft = box.getRight(), textRight = box.getX(), whitePixels = 0;

    for (int y = 0; y < with.getHeight(); ++y)
    {
        for (int x = 0; x < with.getWidth(); ++x)
        {
            const auto pixel = with.getPixelAt (x, y);

            if (! box.contains (x, y))
            {
                ASSERT_EQ (pixel, without.getPixelAt (x, y)) << x << ", " << y;
                continue;
            }

            // The rows along its top and bottom edges hold no text.
            if (y == box.getY() || y == box.getBottom() - 1)
            {
                EXPECT_LT (pixel.getBrightness(), std::max (0.3f, 0.5f * without.getPixelAt (x, y).getBrightness())) << x << ", " << y;
            }

            if (pixel.getBrightness() > 0.9f && pixel.getSaturation() < 0.1f)
            {
                ++whitePixels;
                textLeft = std::min (textLeft, x);
                textRight = std::max (textRight, x);
            }
        }
    }

    EXPECT_GT (whitePixels, 100);
    EXPECT_GT (textRight - textLeft, box.getWidth() / 2) << "from " << textLeft << " to " << textRight;

    // Below the range nothing is shown.
    for (auto* open : { &plain, &shown })
    {
        feedSilence (open->processor);
        open->ticks (300);
    }

    EXPECT_EQ (shown.display().getReadoutLine(), "");
    EXPECT_TRUE (sameImages (shown.picture ("editor-1100x600-readout-silence.png"), plain.picture ("editor-1100x600-silence.png")));
}

TEST (TogglePictures, PeakLinesStayAboveTheBarsAfterAToneStops)
{
    OpenEditor open;
    open.processor.setDisplayToggle (Toggle::peakHold, true);
    auto& display = open.display();

    feedTone (open.processor, -8.0);
    open.ticks (100);
    feedSilence (open.processor);
    open.ticks (100); // 1.5 s: the bars are down, the lines still held

    const auto image = open.picture ("editor-1100x600-peak-hold.png");
    const auto& meter = display.meters[a4Meter];
    const auto line = open.inEditor (display.peakLineOf (a4Meter));
    ASSERT_FALSE (line.isEmpty());

    // At the -8 dB row of the range -50 to +10 dB, in the bar's colour made brighter.
    const auto barArea = open.inEditor (meter.bounds);
    EXPECT_NEAR (line.getCentreY(), barArea.getY() + barArea.getHeight() * 18.0 / 60.0, 1.5);
    const auto lineColour = image.getPixelAt (line.getCentreX(), line.getY());
    EXPECT_EQ (lineColour, image.getPixelAt (line.getCentreX(), line.getBottom() - 1));
    EXPECT_GT (lineColour.getBrightness(), meter.colour.getBrightness() + 0.1f);
    EXPECT_NEAR (lineColour.getHue(), meter.colour.getHue(), 0.02f);

    // Under the line the column is empty down to the floor: no bar stands there any longer.
    for (int y = line.getBottom() + 2; y < barArea.getBottom(); y += 7)
        EXPECT_NE (image.getPixelAt (line.getCentreX(), y), meter.colour) << y;

    // The floor's bars left their lines at their own levels; the silent octaves have none.
    EXPECT_FALSE (display.peakLineOf (48 * 3 + 10).isEmpty());
    EXPECT_TRUE (display.peakLineOf (48 * 1 + 10).isEmpty());
}

TEST (TogglePictures, FrozenBarsStayAsTheyWereAcrossTicks)
{
    OpenEditor open;
    feedTone (open.processor, -5.0);
    open.ticks (100);
    open.processor.setDisplayToggle (Toggle::freeze, true);
    open.ticks (1);
    const auto frozen = open.picture ("editor-1100x600-frozen.png");

    feedTone (open.processor, -40.0);
    open.ticks (50);
    EXPECT_TRUE (sameImages (open.picture ("editor-1100x600-frozen-later.png"), frozen));

    open.processor.setDisplayToggle (Toggle::freeze, false);
    open.ticks (1);
    EXPECT_FALSE (sameImages (open.picture ("editor-1100x600-unfrozen.png"), frozen));
}

TEST (TogglePictures, NoteNamesLeaveTheWindowAsItIs)
{
    OpenEditor plain, named;
    named.processor.setDisplayToggle (Toggle::noteNames, true);

    for (auto* open : { &plain, &named })
    {
        feedTone (open->processor, -12.0);
        open->ticks (100);
    }

    // Each octave box keeps its text: the names are in the tooltips alone.
    EXPECT_TRUE (sameImages (named.picture ("editor-1100x600-note-names.png"), plain.picture ("editor-1100x600-tone.png")));
}

TEST (TogglePictures, TiltIsNamedInTheBarsCornerAndSlopesTheBarsAndGoesAwayWhollyWhenOff)
{
    const struct Case
    {
        int width, height;
        float scale;
    } cases[] = { { 1100, 600, 1.0f }, { 1100, 600, 2.0f }, { 1400, 800, 1.0f }, { 1400, 800, 2.0f } };

    for (const auto& c : cases)
    {
        const auto name = juce::String (c.width) + "x" + juce::String (c.height) + "@" + juce::String (c.scale, 0);
        SCOPED_TRACE (name.toStdString());
        OpenEditor plain, tilted;

        for (auto* open : { &plain, &tilted })
        {
            open->editor->setSize (c.width, c.height);
            feedTone (open->processor, -12.0);
            open->ticks (100);
        }

        tilted.processor.setDisplayTilt (4.5);
        plain.ticks (100);
        tilted.ticks (100);

        const auto snapshot = [&c] (OpenEditor& open, const juce::String& file)
        {
            auto image = open.editor->createComponentSnapshot (open.editor->getLocalBounds(), true, c.scale);
            const auto out = juce::File (TESSIVIEW_PICTURE_DIR).getChildFile (file);
            out.deleteFile();

            if (auto stream = out.createOutputStream())
                juce::PNGImageFormat().writeImageToStream (image, *stream);

            return image;
        };

        const auto without = snapshot (plain, "editor-" + name + "-untilted.png");
        const auto with = snapshot (tilted, "editor-" + name + "-tilt-4.5.png");

        // White text in the label's box at the bottom left of the bars.
        const auto label = tilted.inEditor (tilted.display().getTiltLabelArea()) * c.scale;
        auto whitePixels = 0;

        for (int y = label.getY(); y < label.getBottom(); ++y)
            for (int x = label.getX(); x < label.getRight(); ++x)
                whitePixels += with.getPixelAt (x, y).getBrightness() > 0.9f && with.getPixelAt (x, y).getSaturation() < 0.1f ? 1 : 0;

        EXPECT_GT (whitePixels, 20 * c.scale * c.scale);

        // A4 (440 Hz) lower by 4.5 dB x 1.18 octaves, the top octave's bars higher.
        const auto& display = tilted.display();
        const auto dbPerPixel = (display.rangeMax - display.rangeMin) / display.meters[a4Meter].bounds.getHeight();
        const auto topOf = [] (const OpenEditor& open, size_t k) { return open.display().meters[k].barTop(); };
        EXPECT_NEAR ((topOf (tilted, a4Meter) - topOf (plain, a4Meter)) * dbPerPixel, 4.5 * std::log2 (1000.0 / 440.0), 0.1);
        EXPECT_LT (topOf (tilted, 470), topOf (plain, 470));
        EXPECT_FALSE (sameImages (with, without));

        // Back to none, the picture is the untilted one to the byte.
        tilted.processor.setDisplayTilt (0.0);
        tilted.ticks (200);
        plain.ticks (200);
        const auto untilted = snapshot (plain, "editor-" + name + "-untilted-later.png");
        EXPECT_TRUE (sameImages (snapshot (tilted, "editor-" + name + "-tilt-off.png"), untilted));
    }
}

namespace
{
/** The editor's picture at a pixel scale; also written as a picture to look at. */
juce::Image snapshotAtScale (const OpenEditor& open, float scale, const juce::String& file)
{
    return savedPicture (*open.editor, file, scale);
}

bool isWhite (juce::Colour pixel)
{
    return pixel.getBrightness() > 0.9f && pixel.getSaturation() < 0.1f;
}

/** The four sizes and scales the overlays' pictures are taken at. */
const struct PictureCase
{
    int width, height;
    float scale;

    juce::String name() const { return juce::String (width) + "x" + juce::String (height) + "@" + juce::String (scale, 0); }
} pictureCases[] = { { 1100, 600, 1.0f }, { 1100, 600, 2.0f }, { 1400, 800, 1.0f }, { 1400, 800, 2.0f } };
} // namespace

TEST (TogglePictures, CursorReadoutDrawsItsBoxBesideThePointerAndNothingElse)
{
    for (const auto& c : pictureCases)
    {
        SCOPED_TRACE (c.name().toStdString());
        OpenEditor plain, pointed;
        pointed.processor.setDisplayToggle (Toggle::cursorReadout, true);

        for (auto* open : { &plain, &pointed })
        {
            open->editor->setSize (c.width, c.height);
            feedTone (open->processor, -12.0);
        }

        const auto pointer = pointed.display().meters[a4Meter].bounds.getCentre();
        pointed.display().showCursorAt (pointer);

        for (auto* open : { &plain, &pointed })
            open->ticks (100);

        EXPECT_EQ (pointed.display().getCursorText(), "A4 +0 cents, 440 Hz\nLevel -12.0 dB");

        const auto without = snapshotAtScale (plain, c.scale, "editor-" + c.name() + "-no-cursor.png");
        const auto with = snapshotAtScale (pointed, c.scale, "editor-" + c.name() + "-cursor-readout.png");
        const auto box = pointed.inEditor (pointed.display().getCursorArea()) * c.scale;
        ASSERT_FALSE (box.isEmpty());

        // White text inside the box, two lines of it; every pixel outside it is the plain editor's.
        std::vector<int> whiteInRow (static_cast<size_t> (box.getHeight()), 0);

        for (int y = 0; y < with.getHeight(); ++y)
        {
            for (int x = 0; x < with.getWidth(); ++x)
            {
                if (! box.contains (x, y))
                {
                    ASSERT_EQ (with.getPixelAt (x, y), without.getPixelAt (x, y)) << x << ", " << y;
                    continue;
                }

                if (isWhite (with.getPixelAt (x, y)) && ! isWhite (without.getPixelAt (x, y)))
                    ++whiteInRow[static_cast<size_t> (y - box.getY())];
            }
        }

        // Text in its upper half and in its lower half: the two lines.
        const auto half = whiteInRow.begin() + static_cast<std::ptrdiff_t> (whiteInRow.size() / 2);
        EXPECT_GT (std::accumulate (whiteInRow.begin(), half, 0), 40 * c.scale * c.scale);
        EXPECT_GT (std::accumulate (half, whiteInRow.end(), 0), 40 * c.scale * c.scale);

        // The pointer gone, the picture is the plain one to the byte.
        pointed.display().showCursorAt (std::nullopt);
        pointed.ticks (1);
        plain.ticks (1);
        EXPECT_TRUE (sameImages (snapshotAtScale (pointed, c.scale, "editor-" + c.name() + "-cursor-gone.png"),
                                 snapshotAtScale (plain, c.scale, "editor-" + c.name() + "-no-cursor-later.png")));
    }
}

TEST (TogglePictures, FrequencyAxisLabelsTheTicksUnderTheBarsAndGoesAwayWhollyWhenOff)
{
    for (const auto& c : pictureCases)
    {
        SCOPED_TRACE (c.name().toStdString());
        OpenEditor plain, axis;
        axis.processor.setDisplayToggle (Toggle::frequencyAxis, true);

        for (auto* open : { &plain, &axis })
        {
            open->editor->setSize (c.width, c.height);
            feedTone (open->processor, -12.0);
            open->ticks (100);
        }

        const auto without = snapshotAtScale (plain, c.scale, "editor-" + c.name() + "-no-axis.png");
        const auto with = snapshotAtScale (axis, c.scale, "editor-" + c.name() + "-frequency-axis.png");
        const auto& display = axis.display();
        const auto& bars = display.meters;
        const auto strip = axis.inEditor (juce::Rectangle<int>::leftTopRightBottom (bars.front().bounds.getX(), bars.front().bounds.getBottom(),
                                                                                    bars.back().bounds.getRight(), plain.display().meters[0].bounds.getBottom()))
                           * c.scale;
        ASSERT_GT (strip.getHeight(), 0);

        // A white tick at the top of the strip in the column of the bar nearest each frequency up
        // to 10 kHz; 20 kHz lies beyond the highest bin and has none.
        for (const auto hz : { 20.0, 100.0, 1000.0, 10000.0 })
        {
            const auto nearest = std::min_element (bars.begin(), bars.end(), [hz] (const auto& a, const auto& b)
                                                   { return std::abs (std::log2 (a.frequency / hz)) < std::abs (std::log2 (b.frequency / hz)); });
            const auto column = axis.inEditor (nearest->bounds) * c.scale;
            auto whiteTick = false;

            for (int x = column.getX() - static_cast<int> (c.scale); x < column.getRight() + static_cast<int> (c.scale); ++x)
                whiteTick = whiteTick || isWhite (with.getPixelAt (x, strip.getY() + 1));

            EXPECT_TRUE (whiteTick) << hz << " Hz";
        }

        // Labelled: white text in the strip's lower half.
        auto labelPixels = 0;

        for (int y = strip.getCentreY(); y < strip.getBottom(); ++y)
            for (int x = strip.getX(); x < strip.getRight(); ++x)
                labelPixels += isWhite (with.getPixelAt (x, y)) ? 1 : 0;

        EXPECT_GT (labelPixels, 80 * c.scale * c.scale);

        // Off again, the picture is the plain one to the byte.
        axis.processor.setDisplayToggle (Toggle::frequencyAxis, false);
        axis.ticks (100);
        plain.ticks (100);
        EXPECT_FALSE (sameImages (with, without));
        EXPECT_TRUE (sameImages (snapshotAtScale (axis, c.scale, "editor-" + c.name() + "-axis-off.png"),
                                 snapshotAtScale (plain, c.scale, "editor-" + c.name() + "-no-axis-later.png")));
    }
}

TEST (TogglePictures, TracesDrawTheAverageMaximumAndReferenceOverTheBarsAndGoAwayWhollyWhenOff)
{
    using Trace = Display::Trace;

    for (const auto& c : pictureCases)
    {
        const auto name = c.name();
        SCOPED_TRACE (name.toStdString());
        OpenEditor plain, traced;
        auto& traces = traced.processor.displayTraces;
        traces.setAverage (TraceSettings::Average::sinceReset);
        traces.setMaximum (true);

        // A4 at -14 dB, captured as the reference, then at -8 dB for as long: the average of the
        // two powers lies between them, the maximum at -8 dB.
        for (auto* open : { &plain, &traced })
        {
            open->editor->setSize (c.width, c.height);
            feedTone (open->processor, -14.0);
            open->ticks (100);
        }

        traced.display().captureReference();

        for (auto* open : { &plain, &traced })
        {
            feedTone (open->processor, -8.0);
            open->ticks (100);
        }

        const auto snapshot = [&c] (const OpenEditor& open, const juce::String& file) { return snapshotAtScale (open, c.scale, file); };

        const auto without = snapshot (plain, "editor-" + name + "-untraced.png");
        const auto with = snapshot (traced, "editor-" + name + "-traces.png");
        EXPECT_FALSE (sameImages (with, without));

        const auto& display = traced.display();
        const auto average = 10.0 * std::log10 ((std::pow (10.0, -1.4) + std::pow (10.0, -0.8)) / 2.0);
        const auto barArea = traced.inEditor (display.meters[a4Meter].bounds);
        std::vector<juce::Colour> colours;

        for (const auto& [trace, level] : { std::pair { Trace::reference, -14.0 }, std::pair { Trace::average, average }, std::pair { Trace::maximum, -8.0 } })
        {
            const auto stroke = traced.inEditor (display.traceStrokeOf (trace, a4Meter));
            ASSERT_FALSE (stroke.isEmpty());
            EXPECT_NEAR (stroke.getCentreY(), barArea.getY() + barArea.getHeight() * (10.0 - level) / 60.0, 1.0);

            // Drawn in a colour of its own in the bar's first column (its last holds the risers
            // to the next bar's lines), where the plain picture shows the bar.
            const auto x = juce::roundToInt ((float) stroke.getX() * c.scale);
            const auto y = juce::roundToInt ((float) stroke.getCentreY() * c.scale);
            colours.push_back (with.getPixelAt (x, y));
            EXPECT_NE (colours.back(), without.getPixelAt (x, y));
            EXPECT_EQ (colours.back(), with.getPixelAt (x, juce::roundToInt ((float) stroke.getY() * c.scale)));
        }

        EXPECT_NE (colours[0], colours[1]);
        EXPECT_NE (colours[1], colours[2]);
        EXPECT_NE (colours[0], colours[2]);

        // The silent octaves carry no line.
        EXPECT_TRUE (display.traceStrokeOf (Trace::average, 48 + 10).isEmpty());

        // All off again, the picture is the plain one to the byte.
        traces.setAverage (TraceSettings::Average::off);
        traces.setMaximum (false);
        traces.clearReference();
        traced.ticks (10);
        plain.ticks (10);
        EXPECT_TRUE (sameImages (snapshot (traced, "editor-" + name + "-traces-off.png"), snapshot (plain, "editor-" + name + "-untraced-later.png")));
    }
}

TEST (TogglePictures, SpectrogramScrollsTheLevelsInTheirColoursNewestAtTheRightAndGoesAwayWhollyWhenOff)
{
    for (const auto& c : pictureCases)
    {
        const auto name = c.name();
        SCOPED_TRACE (name.toStdString());
        OpenEditor plain, shown;

        const auto snapshot = [&c] (const OpenEditor& open, const juce::String& file) { return snapshotAtScale (open, c.scale, file); };

        shown.processor.setDisplayToggle (Toggle::spectrogram, true);

        for (auto* open : { &plain, &shown })
        {
            open->editor->setSize (c.width, c.height);
            open->ticks (1);

            // The first paint makes the spectrogram's image at the picture's scale.
            if (open == &shown)
                snapshot (*open, "editor-" + name + "-spectrogram-start.png");

            feedTone (open->processor, -12.0);
            open->ticks (100);
            feedSilence (open->processor);
            open->ticks (40);
            feedTone (open->processor, -12.0);
            open->ticks (20);
        }

        const auto with = snapshot (shown, "editor-" + name + "-spectrogram.png");
        const auto& display = shown.display();
        const auto columns = shown.inEditor (display.meters.front().bounds.getUnion (display.meters.back().bounds));
        const auto physical = (columns.toFloat() * c.scale).toNearestInt();
        // The physical row that holds the centre of bin k, counted from the bottom.
        const auto rowOf = [&] (int k) { return physical.getBottom() - 1 - static_cast<int> ((k + 0.5) * physical.getHeight() / 480.0); };
        const auto columnOf = [&] (int ticksAgo) { return juce::roundToInt ((columns.getRight() - 0.5f - static_cast<float> (ticksAgo)) * c.scale); };
        const auto colourOf = [&] (double db) { return spectrogramColour ((db - display.rangeMin) / (display.rangeMax - display.rangeMin)); };

        // Range -50 to +10 dB: A4 at -12 dB; bin 300 on the floor at -45 + 20 x 300 / 480 dB; the
        // lowest two octaves silent. Newest at the right: the tone, 40 ticks of silence, the tone.
        const struct Pixel
        {
            int ticksAgo, bin;
            juce::Colour expected;
        } pixels[] = {
            { 5, static_cast<int> (a4Meter), colourOf (-12.0) },
            { 5, 300, colourOf (-45.0 + 20.0 * 300.0 / 480.0) },
            { 5, 30, juce::Colours::black },
            { 40, static_cast<int> (a4Meter), juce::Colours::black },
            { 40, 300, juce::Colours::black },
            { 90, static_cast<int> (a4Meter), colourOf (-12.0) },
            { 200, static_cast<int> (a4Meter), juce::Colours::black }, // before the tone began
        };

        for (const auto& p : pixels)
            EXPECT_EQ (with.getPixelAt (columnOf (p.ticksAgo), rowOf (p.bin)), p.expected) << p.ticksAgo << " ticks ago, bin " << p.bin;

        // The dB labels give way to the octaves' names at their A rows.
        const auto labelColumn = shown.inEditor (display.meters.front().bounds.withX (0).withRight (display.meters.front().bounds.getX())) * c.scale;
        auto whiteNearA4 = 0;

        for (int y = rowOf (static_cast<int> (a4Meter)) - juce::roundToInt (6 * c.scale); y <= rowOf (static_cast<int> (a4Meter)) + juce::roundToInt (6 * c.scale); ++y)
            for (int x = labelColumn.getX(); x < labelColumn.getRight(); ++x)
                whiteNearA4 += with.getPixelAt (x, y).getBrightness() > 0.9f ? 1 : 0;

        EXPECT_GT (whiteNearA4, 10 * c.scale * c.scale);

        // Frozen, it stands still.
        shown.processor.setDisplayToggle (Toggle::freeze, true);
        shown.ticks (1);
        const auto frozen = snapshot (shown, "editor-" + name + "-spectrogram-frozen.png");
        feedSilence (shown.processor);
        shown.ticks (30);
        EXPECT_TRUE (sameImages (snapshot (shown, "editor-" + name + "-spectrogram-frozen-later.png"), frozen));
        shown.processor.setDisplayToggle (Toggle::freeze, false);

        // Off again, the picture is the bars' own to the byte.
        for (auto* open : { &plain, &shown })
        {
            feedTone (open->processor, -12.0);
            open->ticks (1);
        }

        shown.processor.setDisplayToggle (Toggle::spectrogram, false);
        shown.ticks (200);
        plain.ticks (200);
        EXPECT_TRUE (sameImages (snapshot (shown, "editor-" + name + "-spectrogram-off.png"), snapshot (plain, "editor-" + name + "-bars.png")));
    }
}
