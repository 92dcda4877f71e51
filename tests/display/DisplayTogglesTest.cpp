/*
 * Drives a spectrum display and its processor directly and checks what the display's options show
 * and how they survive in a saved state. Helpers turn a processor's state into XML and back, fill
 * its 10 x 48 magnitudes and pick context menu items by their text. Tests of what moves over time
 * wrap the display in ShownDisplay, whose clock moves only through advance; they write magnitudes
 * or settings first, then advance, then read bars, peak lines, traces or the readout. Bars run
 * upwards in frequency while processor octaves run downwards, so expectations convert between the
 * two.
 */
#include "TunedFrequencies.h"
#include "display/MagnitudesComponent.h"
#include "processor/NotePosition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <tuple>
#include <vector>

// The display's toggles: kept with the processor's state, offered by its context menu, and what
// each one shows (note names in the tooltips, peak lines, a freeze, the pitch readout).

namespace
{
using Display = MagnitudesComponent<48, 10>;
using Toggle = AudioPluginAudioProcessor::DisplayToggle;

// The order is part of the tests: togglesOf reports in it, and the literal lists of booleans below
// are written in it. A new toggle raises toggleCount, so each saved list in the state test then
// needs one more entry, because that test indexes the lists up to toggleCount.
const Toggle allToggles[] = { Toggle::pitchReadout, Toggle::noteNames, Toggle::peakHold, Toggle::freeze, Toggle::levelsInDbfs, Toggle::cursorReadout, Toggle::frequencyAxis, Toggle::spectrogram };
constexpr size_t toggleCount = std::size (allToggles);

juce::MemoryBlock stateOf (AudioPluginAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// The result is null when the bytes do not hold XML in JUCE's binary wrapping, which is why the
// first state test asserts on it before reading attributes. The element's children are the
// parameters; toggles, tilt and traces are attributes of the element itself.
std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
}

void restore (AudioPluginAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

// Reads the values in their real units, not normalised to 0..1, and in a fixed order, so that two
// processors can be compared with one vector comparison. The ids have to exist, since the pointer
// looked up for each is dereferenced without a check.
std::vector<float> parameterValues (AudioPluginAudioProcessor& processor)
{
    std::vector<float> values;

    for (const auto* id : { "channel", "tuning", "rangeMin", "rangeMax", "smoothingUp", "smoothingDown" })
        values.push_back (processor.parameters.getRawParameterValue (id)->load());

    return values;
}

// Four setters cover the six parameters, as range and smoothing take two values each. The values
// should stay unlike those of a fresh processor: a restore that dropped one of them would
// otherwise go unnoticed.
void changeEveryParameter (AudioPluginAudioProcessor& processor)
{
    processor.setChannel (2);
    processor.setTuning (446.5);
    processor.setRange (-70.0, 5.0);
    processor.setSmoothing (0.25, 0.5);
}

std::vector<bool> togglesOf (const AudioPluginAudioProcessor& processor)
{
    std::vector<bool> on;

    for (auto toggle : allToggles)
        on.push_back (processor.isDisplayToggleOn (toggle));

    return on;
}

// Asks the callback for a linear magnitude, not decibels, with octave 0 as the highest and 9 as
// the lowest. A value set for octave o and bin b shows up at bar 48 * (9 - o) + b, so octave 5,
// bin 36 lands on bar 228.
void setMagnitudes (AudioPluginAudioProcessor& processor, const std::function<double (int octave, int bin)>& magnitudeOf)
{
    for (int octave = 0; octave < 10; ++octave)
        for (int bin = 0; bin < 48; ++bin)
            processor.magnitudes[static_cast<size_t> (octave)][static_cast<size_t> (bin)].store (magnitudeOf (octave, bin));
}

// Converts an amplitude level, 20 dB per factor of ten: -20 dB gives 0.1 and -40 dB gives 0.01. It
// never returns 0, so tests that need silence write 0.0 themselves.
double fromDecibels (double db)
{
    return std::pow (10.0, db / 20.0);
}

/** The labels of a menu's items, in order, with whether each is ticked. */
std::vector<std::pair<juce::String, bool>> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<std::pair<juce::String, bool>> items;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.emplace_back (it.getItem().text, it.getItem().isTicked);

    return items;
}

/** Chooses the item of that text in the display's context menu, as a click on it does. */
void choose (Display& display, const juce::String& text)
{
    // The menu is built anew for each choice, so its ticks and enabled items reflect the settings
    // at that moment. It is held in a local because the iterator refers to it while it walks.
    const auto menu = display.createToggleMenu();

    // Walks the top level only, so an entry inside a submenu is not found here. The action runs at
    // once, and the caller can check the processor on the next line. A text that matches nothing
    // does nothing, which shows up as a failed expectation afterwards.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text)
            it.getItem().action();
}

/** A display as the editor places it, range -50 to +10 dB, unsmoothed, at 440 Hz. */
struct ShownDisplay
{
    // The processor is held by the display from here on, so it has to be declared before the
    // ShownDisplay and outlive it. Without smoothing a bar takes its new level in a single tick,
    // and the tests that call advance once and then compare a bar with an exact level depend on
    // that. Tests of smoothed bars overwrite the two factors afterwards.
    explicit ShownDisplay (AudioPluginAudioProcessor& processorToShow) : display (processorToShow)
    {
        setFrequencies (processorToShow, 440.0);
        display.setRange (-50.0, 10.0);
        display.setSize (1100, 516);

        for (auto& meter : display.meters)
            meter.smoothingUp = meter.smoothingDown = 0.0;
    }

    /** One tick `milliseconds` after the last. */
    void advance (double milliseconds)
    {
        // Moves the clock first and passes the new time, so the first advance of 15 ms ticks the
        // display at 1015. No real time passes, which lets a test cover seconds of holding and
        // falling in a loop.
        display.tick (now += milliseconds);
    }

    /** The row of the level in dB in a bar's column, as the display's grid places it. */
    double rowOf (double levelDb) const
    {
        // Uses the first bar for the vertical extent and the range in force now, so the result
        // follows a setRange made in between. With -50 to 10 dB, a level of -10 dB lies (10 + 10)
        // / 60, a third of the height, below the top. Levels outside the range give rows outside
        // the bar, so callers that expect clamping do it themselves.
        const auto& bounds = display.meters[0].bounds;
        return bounds.getY() + (display.rangeMax - levelDb) / (display.rangeMax - display.rangeMin) * bounds.getHeight();
    }

    Display display;
    double now = 1000.0;
};

/** Meter 48 x 4 + 36 shows processor octave 5, bin 36: A4. */
constexpr size_t a4Meter = 48 * 4 + 36;
} // namespace

// Checks both directions of the round trip: what the XML holds after saving, and what a processor
// set up differently holds after loading. The attribute count is compared with the number of
// toggles that are on, since one that is off leaves no trace in the state.
TEST (DisplayToggles, AreSavedWithTheStateAndAStateWithoutThemLoadsThemOff)
{
    AudioPluginAudioProcessor fresh;
    EXPECT_EQ (togglesOf (fresh), std::vector<bool> (toggleCount, false));

    // A state in which no toggle was ever turned on is today's: six parameters and nothing more.
    const auto todays = xmlOf (stateOf (fresh));
    ASSERT_NE (todays, nullptr);
    EXPECT_EQ (todays->getNumAttributes(), 0) << todays->toString();
    EXPECT_EQ (todays->getNumChildElements(), 6);

    const struct Case
    {
        std::vector<bool> saved;
    } cases[] = {
        { { true, false, true, false, true, false, true, false } },
        { { false, true, false, true, false, true, false, true } },
        { { true, true, true, true, true, true, true, true } },
        { { false, false, false, false, false, false, false, false } },
        { { false, false, false, false, false, true, false, false } },
        { { false, false, false, false, false, false, true, false } },
        { { false, false, false, false, false, false, false, true } },
    };

    for (const auto& c : cases)
    {
        AudioPluginAudioProcessor saved;

        // Every toggle on and then back where the case wants it: turning one off is saved too.
        for (size_t i = 0; i < toggleCount; ++i)
        {
            saved.setDisplayToggle (allToggles[i], true);
            saved.setDisplayToggle (allToggles[i], c.saved[i]);
        }

        const auto block = stateOf (saved);
        EXPECT_EQ (xmlOf (block)->getNumChildElements(), 6) << "the toggles are no parameters";
        EXPECT_EQ (xmlOf (block)->getNumAttributes(), std::count (c.saved.begin(), c.saved.end(), true)) << "a toggle that is off writes nothing";

        AudioPluginAudioProcessor restored;

        // Starts from the opposite of the saved toggles, so that each one has to be changed by the
        // restore. Starting from a fresh processor would hide a toggle that is off in the state
        // and is merely left alone.
        for (size_t i = 0; i < toggleCount; ++i)
            restored.setDisplayToggle (allToggles[i], ! c.saved[i]);

        restore (restored, block);
        EXPECT_EQ (togglesOf (restored), c.saved);
    }

    // Today's state turns every toggle off.
    AudioPluginAudioProcessor restored;

    for (auto toggle : allToggles)
        restored.setDisplayToggle (toggle, true);

    restore (restored, stateOf (fresh));
    EXPECT_EQ (togglesOf (restored), std::vector<bool> (toggleCount, false));
}

// Loads one state by two routes. The first hands the XML straight to the parameter tree, which has
// to accept the root's tag and cope with the extra attributes; the second is the processor's own
// restore, which must bring back the toggles as well.
TEST (DisplayToggles, AStateWithThemRestoresTheSixParametersInABuildThatReadsOnlyParameters)
{
    AudioPluginAudioProcessor saved;
    changeEveryParameter (saved);

    for (auto toggle : allToggles)
        saved.setDisplayToggle (toggle, true);

    const auto block = stateOf (saved);
    const auto expected = parameterValues (saved);

    // The restore of a build without toggles: the framework's tree replaced by the saved one.
    AudioPluginAudioProcessor plain;
    const auto xml = xmlOf (block);
    ASSERT_NE (xml, nullptr);
    ASSERT_TRUE (xml->hasTagName (plain.parameters.state.getType()));
    plain.parameters.replaceState (juce::ValueTree::fromXml (*xml));
    EXPECT_EQ (parameterValues (plain), expected);

    // And this build's own restore.
    AudioPluginAudioProcessor restored;
    restore (restored, block);
    EXPECT_EQ (parameterValues (restored), expected);
    EXPECT_EQ (togglesOf (restored), std::vector<bool> (toggleCount, true));
}

// Choosing an item twice has to turn it on and off again. After the first four choices the toggles
// at positions 0, 2, 6 and 7 are on; the next three turn peak hold and spectrogram off and the
// cursor readout on, which leaves 0, 5 and 6.
TEST (DisplayToggles, ContextMenuOffersEachAndTurnsItOver)
{
    AudioPluginAudioProcessor processor;
    Display display (processor);

    using Items = std::vector<std::pair<juce::String, bool>>;
    // The list is compared in full, so adding, renaming or moving a menu item needs a change here
    // and in the second list below. The first eight labels stand in the order of allToggles; the
    // items after them are submenus, traces and other actions whose state is not a display toggle.
    EXPECT_EQ (itemsOf (display.createToggleMenu()), (Items { { "Pitch readout", false }, { "Note names", false }, { "Peak hold", false }, { "Freeze", false }, { "Levels in dBFS", false }, { "Cursor readout", false }, { "Frequency axis", false }, { "Spectrogram", false }, { "Tilt", false }, { "Average trace", false }, { "Maximum trace", false }, { "Capture reference", false }, { "Clear reference", false }, { "Other instances", false } }));

    choose (display, "Peak hold");
    choose (display, "Pitch readout");
    choose (display, "Frequency axis");
    choose (display, "Spectrogram");
    EXPECT_EQ (togglesOf (processor), (std::vector<bool> { true, false, true, false, false, false, true, true }));
    EXPECT_EQ (itemsOf (display.createToggleMenu()), (Items { { "Pitch readout", true }, { "Note names", false }, { "Peak hold", true }, { "Freeze", false }, { "Levels in dBFS", false }, { "Cursor readout", false }, { "Frequency axis", true }, { "Spectrogram", true }, { "Tilt", false }, { "Average trace", false }, { "Maximum trace", false }, { "Capture reference", false }, { "Clear reference", false }, { "Other instances", false } }));

    choose (display, "Peak hold");
    choose (display, "Cursor readout");
    choose (display, "Spectrogram");
    EXPECT_EQ (togglesOf (processor), (std::vector<bool> { true, false, false, false, false, true, true, false }));
}

/** The tilt submenu's items, with whether each is ticked. */
std::vector<std::pair<juce::String, bool>> tiltItemsOf (Display& display)
{
    // The submenu belongs to this menu, so the menu stays alive in a local until the items have
    // been copied out. When no Tilt submenu is found the result is an empty list, which fails the
    // comparison instead of crashing.
    const auto menu = display.createToggleMenu();

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == "Tilt" && it.getItem().subMenu != nullptr)
            return itemsOf (*it.getItem().subMenu);

    return {};
}

/** Chooses the item of that text in the display's tilt submenu. */
void chooseTilt (Display& display, const juce::String& text)
{
    const auto menu = display.createToggleMenu();

    // Needs a second iterator because the outer one stays at the top level. Both the text and the
    // presence of a submenu are tested, since the submenu pointer is dereferenced to build the
    // inner iterator.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == "Tilt" && it.getItem().subMenu != nullptr)
            for (juce::PopupMenu::MenuItemIterator tilt (*it.getItem().subMenu); tilt.next();)
                if (tilt.getItem().text == text)
                    tilt.getItem().action();
}

// The four items act as one choice: picking one takes the tick from the other three. The slope is
// kept apart from the toggles, so the last check sees that choosing it twice left all eight off.
TEST (DisplayTilt, ContextMenuOffersTheFourSlopesWithATickAtTheOneInForce)
{
    AudioPluginAudioProcessor processor;
    Display display (processor);

    using Items = std::vector<std::pair<juce::String, bool>>;
    EXPECT_EQ (tiltItemsOf (display), (Items { { "0 dB/oct", true }, { "3 dB/oct", false }, { "4.5 dB/oct", false }, { "6 dB/oct", false } }));

    chooseTilt (display, "4.5 dB/oct");
    EXPECT_EQ (processor.getDisplayTilt(), 4.5);
    EXPECT_EQ (tiltItemsOf (display), (Items { { "0 dB/oct", false }, { "3 dB/oct", false }, { "4.5 dB/oct", true }, { "6 dB/oct", false } }));

    chooseTilt (display, "0 dB/oct");
    EXPECT_EQ (processor.getDisplayTilt(), 0.0);
    EXPECT_EQ (togglesOf (processor), std::vector<bool> (toggleCount, false)) << "the tilt turns no toggle";
}

TEST (DisplayTilt, IsSavedWithTheStateAndAnOldOrDamagedStateLoadsNoTilt)
{
    for (const auto tilt : AudioPluginAudioProcessor::displayTilts)
    {
        AudioPluginAudioProcessor saved;
        saved.setDisplayTilt (tilt);
        const auto block = stateOf (saved);
        EXPECT_EQ (xmlOf (block)->getNumChildElements(), 6) << "the tilt is no parameter";

        // No tilt saves nothing, so that a fresh state stays as it was.
        EXPECT_EQ (xmlOf (block)->getNumAttributes(), tilt == 0.0 ? 0 : 1) << tilt;

        AudioPluginAudioProcessor restored;
        // Gives the restored processor a slope other than the one saved, 3 for a saved 6 and 6 for
        // the rest. The state without a tilt attribute therefore has to reset the slope to 0 and
        // not just leave it.
        restored.setDisplayTilt (tilt == 6.0 ? 3.0 : 6.0);
        restore (restored, block);
        EXPECT_EQ (restored.getDisplayTilt(), tilt);
    }

    // Saved texts as a state might hold them: only the four slopes' own texts load as a tilt.
    const struct Case
    {
        const char* text;
        double loaded;
    } cases[] = {
        { "3", 3.0 }, { "4.5", 4.5 }, { "6", 6.0 }, { "0", 0.0 }, { "5", 0.0 }, { "-3", 0.0 }, { "4.50x", 0.0 }, { "", 0.0 }, { "nan", 0.0 }, { "1e400", 0.0 },
    };

    for (const auto& c : cases)
    {
        AudioPluginAudioProcessor source;
        const auto xml = xmlOf (stateOf (source));
        // Writes the text straight into the XML of a fresh state, past the setter, so that the
        // loading code alone decides what it means. The texts include a number that is no slope,
        // one with a character behind it and one too large for a double; each of these must
        // replace the 6 set before the restore with 0.
        xml->setAttribute ("tilt", c.text);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*xml, block);

        AudioPluginAudioProcessor restored;
        restored.setDisplayTilt (6.0);
        restore (restored, block);
        EXPECT_EQ (restored.getDisplayTilt(), c.loaded) << c.text;
    }

    // A slope the menu does not offer is no tilt.
    AudioPluginAudioProcessor processor;
    processor.setDisplayTilt (4.5);
    // Set after a valid slope, 5.0 neither leaves 4.5 in force nor moves to the nearest slope on
    // offer: it switches the tilt off.
    processor.setDisplayTilt (5.0);
    EXPECT_EQ (processor.getDisplayTilt(), 0.0);
}

// Compares bars and peak lines with the formula level + slope * log2 (frequency / 1000). At 3 dB
// per octave the lowest bar, near 16.35 Hz, lies about 5.93 octaves below 1 kHz, so a level of -30
// dB is shown near -47.8 dB; bars above 1 kHz are lifted by the same rule.
TEST (DisplayTilt, AddsTheSlopePerOctaveFrom1KilohertzToBarsAndPeaks)
{
    AudioPluginAudioProcessor processor;
    ShownDisplay shown (processor);
    auto& display = shown.display;
    processor.setDisplayToggle (Toggle::peakHold, true);
    display.setRange (-90.0, 40.0); // wide enough for the steepest slope over ten octaves

    // Flat at -30 dB, with A4 10 dB above.
    setMagnitudes (processor, [] (int octave, int bin) { return fromDecibels (octave == 5 && bin == 36 ? -20.0 : -30.0); });
    // Turns a bar's value of 0..1 back into decibels. It copies the range at this point, so it
    // holds as long as the display stays at -90 to 40 dB; the range changes once more near the
    // end, and the check after that reads the bar's value alone.
    const DisplayRange range { display.rangeMin, display.rangeMax, 1.0 / (display.rangeMax - display.rangeMin) };

    for (const auto slope : { 3.0, 4.5, 6.0, 0.0 })
    {
        processor.setDisplayTilt (slope);
        // Drops the lines held from the slope before. Going from 6 to 0 dB per octave lowers the
        // bars above 1 kHz, and their old peak lines would otherwise stay held above the levels
        // expected here.
        display.clearPeakHolds();
        shown.advance (15.0);
        shown.advance (15.0);

        for (size_t k = 0; k < display.meters.size(); k += 37)
        {
            const auto& meter = display.meters[k];
            const auto expected = (k == a4Meter ? -20.0 : -30.0) + slope * std::log2 (meter.frequency / 1000.0);
            ASSERT_GT (expected, display.rangeMin);
            EXPECT_NEAR (range.levelOfValue (meter.value), expected, 1e-9) << "bar " << k << " at " << slope << " dB/oct";
            EXPECT_NEAR (display.peakLineOf (k).getCentreY(), shown.rowOf (expected), 1.0) << "peak " << k << " at " << slope << " dB/oct";
        }
    }

    // The tilt follows a retune: at 1 kHz itself a bar keeps its level.
    processor.setDisplayTilt (6.0);
    // Tunes A4 to 1000 Hz, where the logarithm is 0 and the tilt adds nothing. The bar 48 places
    // up is one octave higher, at 2000 Hz, so at 6 dB per octave its -30 dB becomes -24 dB.
    setFrequencies (processor, 1000.0);
    setMagnitudes (processor, [] (int, int) { return fromDecibels (-30.0); });
    shown.advance (15.0);
    EXPECT_EQ (display.meters[a4Meter].frequency, 1000.0);
    EXPECT_NEAR (range.levelOfValue (display.meters[a4Meter].value), -30.0, 1e-9);
    EXPECT_NEAR (range.levelOfValue (display.meters[a4Meter + 48].value), -24.0, 1e-9);

    // Silence is no level to tilt: the top bars stay empty even where the slope would lift the
    // floor into the range.
    display.setRange (-100.0, 40.0);
    setMagnitudes (processor, [] (int, int) { return 0.0; });
    shown.advance (15.0);
    EXPECT_EQ (display.meters.back().value, 0.0);
}

// Separates the two levels: the readout line must stay the same text at each slope, while the bar
// beneath it moves. At 440 Hz, 1.18 octaves below 1 kHz, a slope of 3 dB per octave takes about
// 3.6 dB off the bar.
TEST (DisplayTilt, LeavesTheReadoutTheTonesOwnLevel)
{
    AudioPluginAudioProcessor processor;
    ShownDisplay shown (processor);
    auto& display = shown.display;
    processor.setDisplayToggle (Toggle::pitchReadout, true);

    // A4 a third of a bin sharp at -12 dB with an unrelated partial 20 dB below, as the readout's
    // own tests play it.
    setMagnitudes (processor, [] (int o, int b) { return o == 5 && b == 36 ? fromDecibels (-12.0) : (o == 3 && b == 10 ? fromDecibels (-32.0) : 0.0); });

    // Raises each bin's tone frequency by 1/144 octave, which is 1200 / 144 = 8.33 cents. For A4
    // that gives 440 * 2^(1/144) = 442.12 Hz, the numbers in the expected line.
    for (int o = 0; o < 10; ++o)
        for (int b = 0; b < 48; ++b)
            processor.toneFrequencies[(size_t) o][(size_t) b].store (processor.frequencies[(size_t) o][(size_t) b].load() * std::exp2 (1.0 / 144.0));

    // Ticks as many frames as the follower needs before it shows a note. It is called after each
    // change of slope too, so a readout that changed late would still be caught.
    const auto settle = [&shown] { for (int frame = 0; frame < PitchFollower::framesToShow; ++frame) shown.advance (15.0); };
    settle();
    ASSERT_EQ (display.getReadoutLine(), "A4 +8.3 cents 442.12 Hz -12.0 dB");
    const auto untiltedBar = display.meters[a4Meter].value;

    for (const auto slope : { 3.0, 4.5, 6.0 })
    {
        processor.setDisplayTilt (slope);
        settle();
        EXPECT_EQ (display.getReadoutLine(), "A4 +8.3 cents 442.12 Hz -12.0 dB") << slope;
        EXPECT_LT (display.meters[a4Meter].value, untiltedBar) << "the bar below 1 kHz is tilted down";
    }
}

TEST (DisplayTilt, IsNamedInTheBarsBottomLeftCornerWhileOn)
{
    AudioPluginAudioProcessor processor;
    ShownDisplay shown (processor);
    auto& display = shown.display;
    setMagnitudes (processor, [] (int, int) { return 0.0; });
    shown.advance (15.0);

    // The union of the first and last bars spans the whole bar area. The label must lie inside it
    // and closer to the left and bottom edges than its own height.
    const auto area = display.getTiltLabelArea();
    const auto& firstBar = display.meters.front().bounds;
    EXPECT_TRUE (firstBar.getUnion (display.meters.back().bounds).contains (area));
    EXPECT_LT (area.getX() - firstBar.getX(), area.getHeight());
    EXPECT_LT (firstBar.getBottom() - area.getBottom(), area.getHeight());

    // Renders the display into an image at scale 1, so that the label's area in component
    // coordinates indexes pixels directly. The brightest pixel is enough to tell text from
    // background, without depending on the shape of the glyphs.
    const auto brightestIn = [&display, area]
    {
        const auto image = display.createComponentSnapshot (display.getLocalBounds(), true, 1.0f);
        float brightest = 0.0f;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                brightest = std::max (brightest, image.getPixelAt (x, y).getBrightness());

        return brightest;
    };

    // Silent bars leave the panel's dark background and grey grid; the label's text is white.
    EXPECT_LT (brightestIn(), 0.9f);
    processor.setDisplayTilt (4.5);
    shown.advance (15.0);
    EXPECT_GT (brightestIn(), 0.9f);
    processor.setDisplayTilt (0.0);
    shown.advance (15.0);
    EXPECT_LT (brightestIn(), 0.9f);
}

// The inner block destroys the first editor before the second is made, so whatever the second one
// shows must come from the processor. The display is the editor's first child, and the cast throws
// if that changes.
TEST (DisplayToggles, OutliveTheEditor)
{
    AudioPluginAudioProcessor processor;
    setFrequencies (processor, 440.0);

    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        auto& display = dynamic_cast<Display&> (*editor->getChildComponent (0));
        choose (display, "Note names");
        choose (display, "Freeze");
    }

    std::unique_ptr<juce::AudioProcessorEditor> reopened (processor.createEditor());
    auto& display = dynamic_cast<Display&> (*reopened->getChildComponent (0));
    const auto items = itemsOf (display.createToggleMenu());
    EXPECT_FALSE (items[0].second);
    EXPECT_TRUE (items[1].second);
    EXPECT_FALSE (items[2].second);
    EXPECT_TRUE (items[3].second);

    // Called by hand because no message loop runs the timer here. The new display is frozen from
    // its first tick, yet the tooltip has to name the bar's frequency, so the tick takes up the
    // tuning even then.
    display.timerCallback();
    EXPECT_EQ (display.tooltipAt (display.meters[a4Meter].bounds.getCentre()), "A4 +0 cents, 440 Hz");
}

// Bins are 25 cents apart, so offsets run from -25 to +50 cents: a bin halfway between two notes
// is named after the lower one, and the next belongs to the note above. From 1 kHz up the
// frequency is given in kHz with two decimals, below that in whole Hz.
TEST (DisplayTooltip, NamesTheNoteOfEachBinWithNoteNamesOn)
{
    const struct Case
    {
        double concertPitch;
        size_t meter;
        const char* off;
        const char* on;
    } cases[] = {
        { 440.0, a4Meter, "440 Hz", "A4 +0 cents, 440 Hz" },
        { 440.0, a4Meter + 1, "446 Hz", "A4 +25 cents, 446 Hz" },
        { 440.0, a4Meter + 2, "453 Hz", "A4 +50 cents, 453 Hz" },
        { 440.0, a4Meter + 3, "459 Hz", "A#4 -25 cents, 459 Hz" },
        { 440.0, a4Meter + 4, "466 Hz", "A#4 +0 cents, 466 Hz" },
        { 440.0, 48 * 4 + 47, "516 Hz", "C5 -25 cents, 516 Hz" }, // B4 and three quarters: below C5
        { 440.0, 48 * 5, "523 Hz", "C5 +0 cents, 523 Hz" },
        { 440.0, 0, "16 Hz", "C0 +0 cents, 16 Hz" },
        { 440.0, 3, "17 Hz", "C#0 -25 cents, 17 Hz" },
        { 440.0, 479, "16.50 kHz", "C10 -25 cents, 16.50 kHz" },
        { 440.0, 48 * 6 + 36, "1.76 kHz", "A6 +0 cents, 1.76 kHz" },
        { 415.305, a4Meter, "415 Hz", "A4 +0 cents, 415 Hz" },
        { 466.164, 48 * 3 + 38, "240 Hz", "A3 +50 cents, 240 Hz" },
    };

    for (const auto& c : cases)
    {
        AudioPluginAudioProcessor processor;
        Display display (processor);
        display.setSize (1000, 500);
        setFrequencies (processor, c.concertPitch);
        display.timerCallback();

        const auto position = display.meters[c.meter].bounds.getCentre();
        EXPECT_EQ (display.tooltipAt (position), c.off) << c.meter;

        // No tick follows the switch before the tooltip is read again, so the toggle has to be
        // looked up when the tooltip is asked for.
        processor.setDisplayToggle (Toggle::noteNames, true);
        EXPECT_EQ (display.tooltipAt (position), c.on) << c.meter << " at " << c.concertPitch;

        // Nothing is named where there is no bar.
        EXPECT_EQ (display.tooltipAt ({ 500, 460 }), "");
    }
}

// The line holds for 2 s from the last tick that had the tone and then falls by 20 dB per second.
// At 2500 ms it has fallen for 0.5 s, which is 10 dB, to -20 dB; at 3985 ms it stands at -49.7 dB;
// at 4005 ms it would be at -50.1 dB, below the range, and is gone.
TEST (DisplayPeakHold, HoldsTheHighestLevelForTwoSecondsThenFallsAt20DbPerSecond)
{
    AudioPluginAudioProcessor processor;
    processor.setDisplayToggle (Toggle::peakHold, true);
    ShownDisplay shown (processor);
    auto& display = shown.display;

    setMagnitudes (processor, [] (int octave, int bin) { return octave == 5 && bin == 36 ? fromDecibels (-10.0) : 0.0; });
    shown.advance (15.0);
    setMagnitudes (processor, [] (int, int) { return 0.0; });

    const struct Step
    {
        double milliseconds; // after the tone stopped
        double levelDb;      // of the line; NAN for none
    } steps[] = {
        { 15.0, -10.0 }, { 1000.0, -10.0 }, { 1995.0, -10.0 }, { 2500.0, -20.0 }, { 3000.0, -30.0 }, { 3985.0, -49.7 }, { 4005.0, NAN },
    };

    // Still the time of the tick that saw the tone, because changing the magnitudes does not move
    // the clock. The hold counts from here.
    const auto start = shown.now;

    for (const auto& step : steps)
    {
        // Steps of 5 ms divide each time in the table, so the loop ends exactly on the moment a
        // row describes. The clock is not reset between rows; each one continues from the row
        // before.
        while (shown.now < start + step.milliseconds)
            shown.advance (5.0);

        EXPECT_EQ (display.meters[a4Meter].value, 0.0) << "the bar fell at once";
        const auto line = display.peakLineOf (a4Meter);

        if (std::isnan (step.levelDb))
        {
            EXPECT_TRUE (line.isEmpty()) << step.milliseconds << " ms: " << line.toString();
            continue;
        }

        ASSERT_FALSE (line.isEmpty()) << step.milliseconds << " ms";
        EXPECT_NEAR ((line.getY() + line.getBottom()) / 2.0, shown.rowOf (step.levelDb), 1.0) << step.milliseconds << " ms";
        EXPECT_EQ (line.getX(), display.meters[a4Meter].bounds.getX());
        EXPECT_EQ (line.getWidth(), display.meters[a4Meter].bounds.getWidth());
    }

    // No other bar reached any level.
    for (size_t k = 0; k < display.meters.size(); ++k)
    {
        if (k == a4Meter)
            continue;

        EXPECT_TRUE (display.peakLineOf (k).isEmpty()) << k;
    }
}

// The range is changed without a tick, so the line must be placed from a level it keeps in
// decibels and not from a stored row. When the range tops out at -20 dB, the held -10 dB is drawn
// at the top edge, and it is back in place once the range is widened again.
TEST (DisplayPeakHold, FollowsRangeChangesAndAClickClearsIt)
{
    AudioPluginAudioProcessor processor;
    processor.setDisplayToggle (Toggle::peakHold, true);
    ShownDisplay shown (processor);
    auto& display = shown.display;

    setMagnitudes (processor, [] (int octave, int bin) { return octave == 5 && bin == 36 ? fromDecibels (-10.0) : 0.0; });
    shown.advance (15.0);
    setMagnitudes (processor, [] (int, int) { return 0.0; });
    shown.advance (15.0);

    display.setRange (-80.0, 20.0);
    auto line = display.peakLineOf (a4Meter);
    EXPECT_NEAR ((line.getY() + line.getBottom()) / 2.0, shown.rowOf (-10.0), 1.0) << line.toString();

    // Peaks above the top of the range stay at the top.
    display.setRange (-50.0, -20.0);
    EXPECT_EQ (display.peakLineOf (a4Meter).getY(), display.meters[a4Meter].bounds.getY());

    display.setRange (-50.0, 10.0);
    // The event is built by hand and passed straight to mouseDown, so no window or real pointer is
    // needed. It describes a single left click without dragging, at a point over the display.
    const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), { 100.0f, 100.0f }, juce::ModifierKeys::leftButtonModifier,
                                  1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &display, &display, juce::Time::getCurrentTime(), { 100.0f, 100.0f },
                                  juce::Time::getCurrentTime(), 1, false);
    display.mouseDown (click);
    EXPECT_TRUE (display.peakLineOf (a4Meter).isEmpty());

    // The lines rise again from the bars.
    setMagnitudes (processor, [] (int octave, int bin) { return octave == 5 && bin == 36 ? fromDecibels (-30.0) : 0.0; });
    shown.advance (15.0);
    line = display.peakLineOf (a4Meter);
    EXPECT_NEAR ((line.getY() + line.getBottom()) / 2.0, shown.rowOf (-30.0), 1.0) << line.toString();

    // Turned off, no line is shown.
    processor.setDisplayToggle (Toggle::peakHold, false);
    shown.advance (15.0);
    EXPECT_TRUE (display.peakLineOf (a4Meter).isEmpty());
}

// With smoothing on, a bar's value depends on the whole run of levels before it. A display that
// merely stopped while frozen and then resumed would come out different from the live one, so
// equality after the thaw shows that smoothing and peak holds were kept up underneath.
TEST (DisplayFreeze, KeepsBarsAndPeaksWhileTheLevelsMoveOnUnderneath)
{
    // Two processors fed alike: one display is frozen, the other shows what it would have shown.
    AudioPluginAudioProcessor processor, unfrozenProcessor;
    processor.setDisplayToggle (Toggle::peakHold, true);
    unfrozenProcessor.setDisplayToggle (Toggle::peakHold, true);
    ShownDisplay frozen (processor), live (unfrozenProcessor);

    // Both displays get the same unequal smoothing for rising and falling. Their clocks start
    // equal and move in step, and the same arithmetic runs on the same input, so the comparisons
    // further down can ask for exact equality.
    for (auto* shown : { &frozen, &live })
        for (auto& meter : shown->display.meters)
        {
            meter.smoothingUp = 0.5;
            meter.smoothingDown = 0.9;
        }

    const auto signal = [&] (int frame)
    {
        for (auto* fed : { &processor, &unfrozenProcessor })
            setMagnitudes (*fed, [frame] (int octave, int bin) { return fromDecibels (-60.0 + 50.0 * std::abs (std::sin (0.1 * frame + octave + 0.3 * bin))); });
    };

    auto frame = 0;

    for (; frame < 30; ++frame)
    {
        signal (frame);
        frozen.advance (15.0);
        live.advance (15.0);
    }

    std::vector<double> values;
    std::vector<juce::Rectangle<int>> lines;

    for (size_t k = 0; k < frozen.display.meters.size(); ++k)
    {
        values.push_back (frozen.display.meters[k].value);
        lines.push_back (frozen.display.peakLineOf (k));
    }

    processor.setDisplayToggle (Toggle::freeze, true);

    // The freeze lasts 270 frames of 15 ms, about 4 s. That is longer than the 2 s a peak is held,
    // so lines have time to fall and be replaced while the screen must not change.
    for (; frame < 300; ++frame)
    {
        signal (frame);
        frozen.advance (15.0);
        live.advance (15.0);

        for (size_t k = 0; k < values.size(); ++k)
        {
            ASSERT_EQ (frozen.display.meters[k].value, values[k]) << "bar " << k << ", frame " << frame;
            ASSERT_EQ (frozen.display.peakLineOf (k), lines[k]) << "peak " << k << ", frame " << frame;
        }
    }

    // Unfrozen, the display shows at once what one that was never frozen shows.
    processor.setDisplayToggle (Toggle::freeze, false);
    frozen.advance (15.0);
    live.advance (15.0);
    auto differing = 0;

    for (size_t k = 0; k < values.size(); ++k)
    {
        EXPECT_EQ (frozen.display.meters[k].value, live.display.meters[k].value) << k;
        EXPECT_EQ (frozen.display.peakLineOf (k), live.display.peakLineOf (k)) << k;
        differing += frozen.display.meters[k].value != values[k] ? 1 : 0;
    }

    // Guards against a hollow pass. If the signal had ended up near the frozen values, equality
    // with the live display would prove little, so more than 400 of the 480 bars have to differ
    // from what was frozen.
    EXPECT_GT (differing, 400) << "the signal moved on while frozen";
}

// The display reads the note from the processor's magnitudes and tone frequencies: here one
// partial a third of a bin above its bin's centre, with a second, unrelated one 20 dB below.
TEST (DisplayReadout, NamesTheNoteAtItsBarsLevelUnclampedAndNothingBelowTheRange)
{
    AudioPluginAudioProcessor processor;
    ShownDisplay shown (processor);
    auto& display = shown.display;

    // Writes the note's level into one bin and a partial 20 dB lower into octave 3, bin 10, with
    // silence elsewhere. The second partial follows the first in level, so the note keeps its lead
    // at each level in the table.
    const auto tone = [&processor] (int octave, int bin, double db)
    {
        setMagnitudes (processor, [=] (int o, int b) { return o == octave && b == bin ? fromDecibels (db) : (o == 3 && b == 10 ? fromDecibels (db - 20.0) : 0.0); });

        for (int o = 0; o < 10; ++o)
            for (int b = 0; b < 48; ++b)
                processor.toneFrequencies[(size_t) o][(size_t) b].store (processor.frequencies[(size_t) o][(size_t) b].load() * std::exp2 (1.0 / 144.0));
    };

    // A note shows once it has led for a few frames.
    const auto settle = [&shown] { for (int frame = 0; frame < PitchFollower::framesToShow; ++frame) shown.advance (15.0); };

    tone (5, 36, -12.0);
    settle();
    EXPECT_EQ (display.getReadoutLine(), "") << "off";

    processor.setDisplayToggle (Toggle::pitchReadout, true);

    // The line names the note at the level of its bin, which is its bar's inside the range and the
    // tone's own above it.
    const struct Case
    {
        int octave, bin;
        double db;
        const char* note; // nullptr for no readout
    } cases[] = {
        { 5, 36, -12.0, "A4 +8.3 cents 442.12 Hz -12.0 dB" },
        { 5, 37, 5.0, "A4 +33.3 cents 448.55 Hz 5.0 dB" },
        { 2, 0, 30.0, "C7 +8.3 cents 2103.10 Hz 30.0 dB" }, // above the range: the bar stands at the top
        { 7, 0, -49.0, "C2 +8.3 cents 65.72 Hz -49.0 dB" },
        { 7, 0, -51.0, nullptr }, // below the range
    };

    for (const auto& c : cases)
    {
        tone (c.octave, c.bin, c.db);
        settle();
        // Copied after settling, so it holds the bar as it stands when the line is read. The bar's
        // value is the level's place in the range: -12 dB in -50 to 10 gives 38 / 60, while 30 dB
        // is cut to 1.0 although the line still says 30.0 dB.
        const auto meter = display.meters[PitchReadout::meterOf (c.octave, c.bin)];

        if (c.note == nullptr)
        {
            EXPECT_EQ (display.getReadoutLine(), "") << c.octave << "/" << c.bin;
            continue;
        }

        EXPECT_EQ (display.getReadoutLine(), c.note) << c.octave << "/" << c.bin;

        if (c.db < display.rangeMax)
            EXPECT_NEAR (display.rangeMin + (display.rangeMax - display.rangeMin) * meter.value, c.db, 1.0e-9) << "the bar stands where the line says";
        else
            EXPECT_EQ (meter.value, 1.0);
    }

    // Frozen, it keeps its text; unfrozen it shows the present at once, the note followed underneath.
    tone (5, 36, -12.0);
    settle();
    processor.setDisplayToggle (Toggle::freeze, true);
    tone (4, 36, -3.0);
    settle();
    EXPECT_TRUE (display.getReadoutLine().startsWith ("A4 ")) << display.getReadoutLine();
    EXPECT_TRUE (display.getReadoutLine().endsWith (" -12.0 dB")) << display.getReadoutLine();
    // A single tick follows the thaw, not a full settle. The readout can name A5 this soon only if
    // the follower had already taken up the new note during the frozen frames.
    processor.setDisplayToggle (Toggle::freeze, false);
    shown.advance (15.0);
    EXPECT_TRUE (display.getReadoutLine().startsWith ("A5 ")) << display.getReadoutLine();
    EXPECT_TRUE (display.getReadoutLine().endsWith (" -3.0 dB")) << display.getReadoutLine();

    processor.setDisplayToggle (Toggle::pitchReadout, false);
    shown.advance (15.0);
    EXPECT_EQ (display.getReadoutLine(), "");
}

// On every frame of a sweep, with the bars smoothed as in a host, the level the line shows is the
// bar's of the bin it names, the fundamental's.
TEST (DisplayReadout, LevelIsTheNamedBinsBarOnEveryFrameOfASweep)
{
    AudioPluginAudioProcessor processor;
    ShownDisplay shown (processor);
    auto& display = shown.display;

    for (auto& meter : display.meters)
    {
        meter.smoothingUp = 0.7;
        meter.smoothingDown = 0.85;
    }

    processor.setDisplayToggle (Toggle::pitchReadout, true);
    auto framesShown = 0;

    // A tone gliding up a quarter of a semitone every frame, from A3 over two octaves, with its
    // tone frequency in its bin and the bin either side, as the engine reads a glide.
    for (int frame = 0; frame < 96; ++frame)
    {
        // Counts bins upwards from the lowest: frame 0 gives 180, which is octave 6, bin 36, the A
        // below A4. The last frame gives 275. Dividing by 48 and subtracting from 9 leads back to
        // the processor's numbering.
        const auto place = 48 * 3 + 36 + frame; // bins above the lowest
        const auto octave = 9 - place / 48, bin = place % 48;
        const auto hz = processor.frequencies[(size_t) octave][(size_t) bin].load();
        // Neighbours are found on the running bin number, so they are right across an octave's
        // edge too: for octave 5, bin 0 the lower neighbour is octave 6, bin 47. They sound 6 dB
        // below the middle bin, and the rest are silent.
        setMagnitudes (processor, [=] (int o, int b) { return o == octave && b == bin ? fromDecibels (-20.0) : (std::abs ((9 - o) * 48 + b - place) == 1 ? fromDecibels (-26.0) : 0.0); });

        for (int o = 0; o < 10; ++o)
            for (int b = 0; b < 48; ++b)
                processor.toneFrequencies[(size_t) o][(size_t) b].store (hz);

        shown.advance (15.0);
        const auto line = display.getReadoutLine();

        // The first frames have no line because a note must lead for a while before it is shown.
        // Skipping them is allowed, and the count at the end limits how many frames may be
        // skipped.
        if (line.isEmpty())
            continue;

        ++framesShown;
        const auto words = juce::StringArray::fromTokens (line, " ", "");
        ASSERT_EQ (words.size(), 7) << line;
        // Finds the named bar from the frequency printed in the line and not from this frame's
        // tone, so a note that lags behind the glide is compared with its own bar. For 440 Hz and
        // a lowest bin at 16.35 Hz, 48 * log2 (26.9) rounds to 228.
        const auto named = (int) std::lround (48.0 * std::log2 (words[3].getDoubleValue() / processor.frequencies[9][0].load()));
        const auto& meter = display.meters[(size_t) named];
        const auto barLevel = display.rangeMin + (display.rangeMax - display.rangeMin) * meter.value;
        // The line prints one decimal, so rounding alone can account for a difference of up to
        // 0.05 dB.
        EXPECT_NEAR (words[5].getDoubleValue(), barLevel, 0.05) << "frame " << frame << ": " << line;
    }

    // Keeps the loop from passing without checking anything: at least 81 of the 96 frames must
    // have shown a line.
    EXPECT_GT (framesShown, 80);
}

namespace
{
using Trace = Display::Trace;
using Average = TraceSettings::Average;

/** The item of that text in a menu's submenu of that name, as a click on it chooses it. */
void chooseIn (Display& display, const juce::String& submenu, const juce::String& text)
{
    const auto menu = display.createToggleMenu();

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == submenu && it.getItem().subMenu != nullptr)
            for (juce::PopupMenu::MenuItemIterator item (*it.getItem().subMenu); item.next();)
                if (item.getItem().text == text)
                    item.getItem().action();
}

/** Whether the item of that text in the display's menu can be chosen. */
bool isEnabled (Display& display, const juce::String& text)
{
    // Reads the item from a new menu, so it reflects the settings of the moment. A text that is
    // not in the menu counts as not enabled.
    const auto menu = display.createToggleMenu();

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text)
            return it.getItem().isEnabled;

    return false;
}

/** A left click in the middle of the bars. */
void click (Display& display)
{
    // Goes to mouseDown directly, as the peak hold test does. The point has to lie over the bars
    // for the click to clear the lines.
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), { 300.0f, 100.0f }, juce::ModifierKeys::leftButtonModifier,
                                  1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &display, &display, juce::Time::getCurrentTime(), { 300.0f, 100.0f },
                                  juce::Time::getCurrentTime(), 1, false);
    display.mouseDown (event);
}

/** A reference as a state holds it, in hundredths of a dB: level = -60 + k / 10 dB at bar k. */
TraceSettings::Levels rampReference()
{
    // Each level is a whole number of hundredths divided by 100, so it survives being stored in
    // hundredths and can be compared exactly after a restore. Adding up tenths in floating point
    // could differ in the last digit. The ramp runs from -60 dB at bar 0 to -12.1 dB at bar 479.
    TraceSettings::Levels levels {};

    for (size_t k = 0; k < levels.size(); ++k)
        levels[k] = static_cast<double> (-6000 + 10 * static_cast<int> (k)) / 100.0;

    return levels;
}

/** The state of a fresh processor with one property set to `text`. */
juce::MemoryBlock freshStateWith (const char* property, const juce::String& text)
{
    // The source processor has all options off, so the property set here is the one attribute in
    // the state, and what a restore loads can be put down to it.
    AudioPluginAudioProcessor source;
    const auto xml = xmlOf (stateOf (source));
    xml->setAttribute (property, text);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}
} // namespace

// A trace setting writes one attribute when it is on: the average, the maximum and the reference
// add up to the count in each row, for example 3 for an average since the last reset with maximum
// and reference.
TEST (DisplayTraces, AreSavedWithTheStateAndAFreshOrOldStateLoadsThemOff)
{
    {
        AudioPluginAudioProcessor fresh;
        EXPECT_EQ (xmlOf (stateOf (fresh))->getNumAttributes(), 0) << "traces that are off write nothing";
    }

    const struct Case
    {
        Average average;
        bool maximum, reference;
        int attributes;
    } cases[] = {
        { Average::oneSecond, false, false, 1 },
        { Average::threeSeconds, true, false, 2 },
        { Average::tenSeconds, false, true, 2 },
        { Average::sinceReset, true, true, 3 },
        { Average::off, true, false, 1 },
        { Average::off, false, true, 1 },
    };

    for (const auto& c : cases)
    {
        AudioPluginAudioProcessor saved;
        saved.displayTraces.setAverage (c.average);
        saved.displayTraces.setMaximum (c.maximum);

        if (c.reference)
            saved.displayTraces.setReference (rampReference());

        const auto block = stateOf (saved);
        EXPECT_EQ (xmlOf (block)->getNumAttributes(), c.attributes);
        EXPECT_EQ (xmlOf (block)->getNumChildElements(), 6) << "no trace is a parameter";

        // Restored over other traces, and as an old state (without them) restores them off.
        AudioPluginAudioProcessor restored;
        // Sets the three traces before the restore, so a setting that is missing from the state
        // has to be switched off by it. The reference of zeros would survive if a state without
        // one were simply skipped.
        restored.displayTraces.setAverage (Average::tenSeconds);
        restored.displayTraces.setMaximum (! c.maximum);
        restored.displayTraces.setReference (TraceSettings::Levels {});
        restore (restored, block);
        EXPECT_EQ (restored.displayTraces.getAverage(), c.average);
        EXPECT_EQ (restored.displayTraces.isMaximumOn(), c.maximum);
        EXPECT_EQ (restored.displayTraces.getReference().has_value(), c.reference);

        if (c.reference)
        {
            EXPECT_EQ (*restored.displayTraces.getReference(), rampReference()) << "levels to the hundredth load exactly";
        }

        // Saved again, it is the same state.
        EXPECT_TRUE (xmlOf (stateOf (restored))->isEquivalentTo (xmlOf (block).get(), false));
    }

    AudioPluginAudioProcessor old;
    old.displayTraces.setAverage (Average::oneSecond);
    old.displayTraces.setMaximum (true);
    old.displayTraces.setReference (rampReference());
    AudioPluginAudioProcessor fresh;
    restore (old, stateOf (fresh));
    EXPECT_EQ (old.displayTraces.getAverage(), Average::off);
    EXPECT_FALSE (old.displayTraces.isMaximumOn());
    EXPECT_FALSE (old.displayTraces.hasReference());
}

// Each restore starts with an average or a reference already set. A text that cannot be read must
// therefore switch the setting off; keeping the old one would fail the test. The match is strict:
// case, trailing spaces and another spelling of the same number all load as off.
TEST (DisplayTraces, ADamagedAverageOrReferenceInAStateLoadsNone)
{
    const struct Case
    {
        const char* text;
        Average loaded;
    } averages[] = {
        { "1", Average::oneSecond }, { "3", Average::threeSeconds }, { "10", Average::tenSeconds }, { "reset", Average::sinceReset },
        { "", Average::off }, { "2", Average::off }, { "1.0", Average::off }, { "RESET", Average::off }, { "10 ", Average::off },
    };

    for (const auto& c : averages)
    {
        AudioPluginAudioProcessor restored;
        restored.displayTraces.setAverage (Average::threeSeconds);
        restore (restored, freshStateWith ("average", c.text));
        EXPECT_EQ (restored.displayTraces.getAverage(), c.loaded) << c.text;
    }

    // The 480 levels take two bytes each, 960 bytes in all, which base64 turns into 960 / 3 * 4 =
    // 1280 characters without padding.
    const auto good = TraceSettings::encodeReference (rampReference());
    ASSERT_EQ (good.length(), 1280);

    // The first level one hundredth of a dB below the floor.
    juce::MemoryOutputStream bytes;
    ASSERT_TRUE (juce::Base64::convertFromBase64 (bytes, good));
    // Changes the decoded bytes in place. The length stays at 960 bytes, so the text encoded from
    // them below is well formed and can be refused only for the value of its first level.
    auto* const data = static_cast<std::uint8_t*> (const_cast<void*> (bytes.getData()));
    data[0] = 0xef; // -10001 = 0xd8ef, little-endian
    data[1] = 0xd8;
    const auto belowFloor = juce::Base64::toBase64 (bytes.getData(), bytes.getDataSize());
    const struct Damage
    {
        const char* what;
        juce::String text;
    } damaged[] = {
        { "cut short", good.dropLastCharacters (4) },
        { "a character too many", good + "A" },
        { "not base64", good.replaceSection (100, 1, "*") },
        { "padding inside", good.replaceSection (100, 2, "==") },
        { "a space", good.replaceSection (640, 1, " ") },
        { "a level below the floor", belowFloor },
        { "empty", {} },
    };

    for (const auto& d : damaged)
    {
        AudioPluginAudioProcessor restored;
        restored.displayTraces.setReference (rampReference());
        restore (restored, freshStateWith ("reference", d.text));
        EXPECT_FALSE (restored.displayTraces.hasReference()) << d.what;
        // A bad reference must not cost the user the remaining settings: the range of the fresh
        // state, with its lower end at -50 dB, still has to load.
        EXPECT_EQ (restored.parameters.getRawParameterValue ("rangeMin")->load(), -50.0f) << "the rest of the state loads";
    }

    AudioPluginAudioProcessor restored;
    restore (restored, freshStateWith ("reference", good));
    EXPECT_EQ (restored.displayTraces.getReference(), rampReference());
}

// Works on AverageTrace alone, with one bar and without a display. A tick is announced with its
// time by beginTick and then each bar's magnitude is handed over by take, in that order, since the
// time since the tick before decides how much the magnitude counts.
TEST (DisplayTraces, AverageIsTheMeanPowerOverTheChosenTime)
{
    // Alternating full scale and silence: the mean power is half of full, 3 dB below it.
    {
        AverageTrace average (1, 15.0);
        average.setAverage (Average::sinceReset);

        // Half of the 1000 ticks are at full scale, so the mean power is 0.5, or -3.01 dB. That
        // holds to 1e-9 only if the first tick, which has none before it, counts as much as the
        // others.
        for (int tick = 0; tick < 1000; ++tick)
        {
            average.beginTick (15.0 * tick);
            average.take (0, tick % 2 == 0 ? 1.0 : 0.0);
        }

        EXPECT_NEAR (average.levelOf (0), 10.0 * std::log10 (0.5), 1e-9);

        // Ticks at the same moment as the last add no time: they change nothing.
        for (int tick = 0; tick < 50; ++tick)
        {
            average.beginTick (15.0 * 999);
            average.take (0, 1.0);
        }

        EXPECT_NEAR (average.levelOf (0), 10.0 * std::log10 (0.5), 1e-9);

        // A tick after a longer gap counts for the gap: 1000 ticks' worth of silence halves it.
        average.beginTick (15.0 * 1999);
        // The average now covers 2000 ticks' worth of time with power in 500 of them, which gives
        // 0.25, or -6.02 dB. A plain count of ticks would have left it almost unchanged.
        average.take (0, 0.0);
        EXPECT_NEAR (average.levelOf (0), 10.0 * std::log10 (0.25), 1e-9);

        average.reset();
        average.beginTick (0.0);
        average.take (0, fromDecibels (-40.0));
        EXPECT_NEAR (average.levelOf (0), -40.0, 1e-9) << "a reset starts at the first level";
    }

    // A timed average after a step from one level to another: after its time it has come
    // 1 - 1/e of the way in power, after five times its time all but 1 %.
    for (const auto choice : { Average::oneSecond, Average::threeSeconds, Average::tenSeconds })
    {
        const auto seconds = TraceSettings::secondsOf (choice);
        AverageTrace average (1, 15.0);
        average.setAverage (choice);
        auto now = 0.0;

        // Continues the clock it captured, so a second run follows the first without a gap and the
        // average sees a clean step between the two levels.
        const auto run = [&] (double magnitude, double forSeconds)
        {
            for (const auto end = now + 1000.0 * forSeconds; now < end - 1e-9; now += 15.0)
            {
                average.beginTick (now);
                average.take (0, magnitude);
            }
        };

        // Twenty times the averaging time at one level settles the average, so that the step that
        // follows starts from a known power.
        run (fromDecibels (-60.0), 20.0 * seconds);
        EXPECT_NEAR (average.levelOf (0), -60.0, 1e-6);

        const auto low = std::pow (10.0, -6.0), high = std::pow (10.0, -2.0);
        run (fromDecibels (-20.0), seconds);
        // Compared in power, where the approach is exponential: from 0.000001 towards 0.01, after
        // one averaging time about 0.0063 is expected. The tolerance of 1 % of the higher power
        // leaves room for a run that ends a part of a tick late, as 1 s is not a whole number of
        // 15 ms ticks.
        EXPECT_NEAR (std::pow (10.0, average.levelOf (0) / 10.0), high + (low - high) * std::exp (-1.0), 0.01 * high) << seconds;
        run (fromDecibels (-20.0), 4.0 * seconds);
        EXPECT_NEAR (average.levelOf (0), -20.0, 0.05) << seconds;
    }

    // What is not a finite positive magnitude counts as silence and leaves the average usable.
    AverageTrace average (1, 15.0);
    average.setAverage (Average::sinceReset);
    const double magnitudes[] = { 1.0, std::nan (""), std::numeric_limits<double>::infinity(), -1.0 };

    // One full-scale tick and three that count as silence leave a mean power of 1/4, or -6.02 dB.
    // Had the NaN or the infinity entered the sum, the average could not have recovered.
    for (int tick = 0; tick < 4; ++tick)
    {
        average.beginTick (15.0 * tick);
        average.take (0, magnitudes[tick]);
    }

    EXPECT_NEAR (average.levelOf (0), 10.0 * std::log10 (0.25), 1e-9);
}

// Checks that a trace is drawn where a bar of the same level would stand, after the shift to dBFS
// and the tilt, while its read-out level takes the shift but not the tilt.
TEST (DisplayTraces, LinesStandAtTheirLevelsThroughTiltRangeAndFullScale)
{
    AudioPluginAudioProcessor processor;
    ShownDisplay shown (processor);
    auto& display = shown.display;
    processor.displayTraces.setAverage (Average::sinceReset);
    processor.displayTraces.setMaximum (true);

    // A4 at -20 dB on every tick, the rest alternating between -30 and -40 dB.
    const auto play = [&] (int ticks)
    {
        for (int tick = 0; tick < ticks; ++tick)
        {
            setMagnitudes (processor, [tick] (int octave, int bin) { return fromDecibels (octave == 5 && bin == 36 ? -20.0 : (tick % 2 == 0 ? -30.0 : -40.0)); });
            shown.advance (15.0);
        }
    };

    // An even number of ticks gives both levels equal shares. The mean power of 0.001 and 0.0001
    // is 0.00055, so the average of the alternating bars stands near -32.6 dB, nearer the louder
    // level than the -35 dB a mean of decibels would give.
    play (40);
    const auto averageDb = 10.0 * std::log10 ((std::pow (10.0, -3.0) + std::pow (10.0, -4.0)) / 2.0);
    const size_t other = 100;

    const struct Case
    {
        double tilt;
        bool dbfs;
        double rangeMin, rangeMax;
    } cases[] = {
        { 0.0, false, -50.0, 10.0 }, { 4.5, false, -50.0, 10.0 }, { 0.0, true, -80.0, 0.0 }, { 6.0, true, -90.0, 20.0 }, { 3.0, false, -45.0, -25.0 },
    };

    for (const auto& c : cases)
    {
        processor.setDisplayTilt (c.tilt);
        processor.setDisplayToggle (Toggle::levelsInDbfs, c.dbfs);
        display.setRange (c.rangeMin, c.rangeMax);
        // The ticks let the display take up the new tilt, scale and range. Two of them add one of
        // each level, so the average expected for all cases need not be worked out again.
        play (2); // keeps the mean of the two levels
        const auto shift = c.dbfs ? -fullScaleSineDecibels : 0.0;

        for (const auto& [k, trace, level] : { std::tuple { a4Meter, Trace::average, -20.0 }, std::tuple { a4Meter, Trace::maximum, -20.0 },
                                               std::tuple { other, Trace::average, averageDb }, std::tuple { other, Trace::maximum, -30.0 } })
        {
            const auto shownDb = level + shift + c.tilt * std::log2 (display.meters[k].frequency / 1000.0);
            const auto stroke = display.traceStrokeOf (trace, k);
            const auto& bounds = display.meters[k].bounds;
            // The stroke is kept one pixel inside the bar's top and bottom, so the expected row is
            // limited in the same way. In the last case A4's -20 dB tilts to about -23.6 dB, above
            // the range's top of -25 dB, and its line is expected at the top.
            const auto row = juce::jlimit ((double) bounds.getY() + 1.0, (double) bounds.getBottom() - 1.0, shown.rowOf (shownDb));

            // A level at or below the bottom of the range draws nothing, although traceLevelAt
            // still reports it, as the check after this one shows.
            if (shownDb <= c.rangeMin)
                EXPECT_TRUE (stroke.isEmpty()) << "bar " << k;
            else
                EXPECT_NEAR (stroke.getCentreY(), row, 1.0) << "bar " << k << " tilt " << c.tilt << (c.dbfs ? " dBFS" : "") << " range " << c.rangeMin;

            // Read out untilted, in the scale of the levels.
            EXPECT_NEAR (*display.traceLevelAt (trace, k), level + shift, 1e-9);
        }
    }

    // Only lines that are on are there.
    processor.displayTraces.setAverage (Average::off);
    shown.advance (15.0);
    EXPECT_TRUE (display.traceStrokeOf (Trace::average, a4Meter).isEmpty());
    EXPECT_FALSE (display.traceLevelAt (Trace::average, a4Meter).has_value());
    EXPECT_FALSE (display.traceStrokeOf (Trace::maximum, a4Meter).isEmpty());
    EXPECT_FALSE (display.traceLevelAt (Trace::reference, a4Meter).has_value());
}

// The levels rise to -10 dB and end at -40 dB. The maximum must keep the highest, and one click
// has to clear it together with the peak lines, after which both start from the level still
// playing.
TEST (DisplayTraces, MaximumHoldsTheHighestLevelUntilAClickClearsItWithThePeaks)
{
    AudioPluginAudioProcessor processor;
    ShownDisplay shown (processor);
    auto& display = shown.display;
    processor.displayTraces.setMaximum (true);
    processor.setDisplayToggle (Toggle::peakHold, true);

    for (const auto db : { -30.0, -10.0, -25.0, -40.0 })
    {
        setMagnitudes (processor, [db] (int octave, int bin) { return octave == 5 && bin == 36 ? fromDecibels (db) : 0.0; });
        shown.advance (15.0);
    }

    // Long after the peak line has fallen, the maximum stays.
    for (int tick = 0; tick < 400; ++tick)
        shown.advance (15.0);

    EXPECT_NEAR (*display.traceLevelAt (Trace::maximum, a4Meter), -10.0, 1e-9);
    EXPECT_NEAR (display.traceStrokeOf (Trace::maximum, a4Meter).getCentreY(), shown.rowOf (-10.0), 1.0);
    EXPECT_TRUE (display.traceStrokeOf (Trace::maximum, a4Meter + 1).isEmpty()) << "silence draws no line";

    click (display);
    shown.advance (15.0);
    EXPECT_NEAR (display.peakLineOf (a4Meter).getCentreY(), shown.rowOf (-40.0), 1.0) << "the peak line fell to its bar";
    EXPECT_NEAR (*display.traceLevelAt (Trace::maximum, a4Meter), -40.0, 1e-9) << "the maximum starts again from the present level";

    // Turned off and on again it starts afresh too.
    setMagnitudes (processor, [] (int octave, int bin) { return octave == 5 && bin == 36 ? fromDecibels (-45.0) : 0.0; });
    processor.displayTraces.setMaximum (false);
    shown.advance (15.0);
    EXPECT_TRUE (display.traceStrokeOf (Trace::maximum, a4Meter).isEmpty());
    processor.displayTraces.setMaximum (true);
    shown.advance (15.0);
    EXPECT_NEAR (*display.traceLevelAt (Trace::maximum, a4Meter), -45.0, 1e-9);
}

// The strokes are taken before the freeze and compared exactly after it, while the input is 20 dB
// louder. The first tick after the thaw must then show the new levels.
TEST (DisplayTraces, FreezeKeepsTheLinesWhileTheTracesGoOnUnderneath)
{
    AudioPluginAudioProcessor processor;
    ShownDisplay shown (processor);
    auto& display = shown.display;
    processor.displayTraces.setMaximum (true);
    processor.displayTraces.setAverage (Average::oneSecond);
    setMagnitudes (processor, [] (int octave, int bin) { return octave == 5 && bin == 36 ? fromDecibels (-30.0) : 0.0; });
    shown.advance (15.0);
    const auto averageStroke = display.traceStrokeOf (Trace::average, a4Meter);
    const auto maximumStroke = display.traceStrokeOf (Trace::maximum, a4Meter);

    processor.setDisplayToggle (Toggle::freeze, true);
    setMagnitudes (processor, [] (int octave, int bin) { return octave == 5 && bin == 36 ? fromDecibels (-10.0) : 0.0; });

    // Makes 3 s, three times the averaging time. About 5 % of the step in power is still missing
    // by then, which leaves the average roughly 0.2 dB under -10 dB.
    for (int tick = 0; tick < 200; ++tick)
        shown.advance (15.0);

    EXPECT_EQ (display.traceStrokeOf (Trace::average, a4Meter), averageStroke);
    EXPECT_EQ (display.traceStrokeOf (Trace::maximum, a4Meter), maximumStroke);

    // A capture keeps the average the screen shows.
    display.captureReference();
    ASSERT_TRUE (processor.displayTraces.hasReference());
    EXPECT_NEAR ((*processor.displayTraces.getReference())[a4Meter], -30.0, 0.005);

    processor.setDisplayToggle (Toggle::freeze, false);
    shown.advance (15.0);
    EXPECT_NEAR (display.traceStrokeOf (Trace::maximum, a4Meter).getCentreY(), shown.rowOf (-10.0), 1.0);
    EXPECT_NEAR (display.traceStrokeOf (Trace::average, a4Meter).getCentreY(), shown.rowOf (-10.0), 1.0);
}

// Follows a reference through its life: it can be captured only once there is an average, it then
// belongs to the processor, and it stays through a switched-off average, a new display and a saved
// state until it is cleared from the menu.
TEST (DisplayTraces, CapturedReferenceOutlivesTheDisplayUntilCleared)
{
    AudioPluginAudioProcessor processor;
    auto shown = std::make_unique<ShownDisplay> (processor);
    EXPECT_FALSE (isEnabled (shown->display, "Capture reference")) << "no average to capture";
    EXPECT_FALSE (isEnabled (shown->display, "Clear reference"));

    chooseIn (shown->display, "Average trace", "3 s");
    EXPECT_EQ (processor.displayTraces.getAverage(), Average::threeSeconds);
    choose (shown->display, "Maximum trace");
    EXPECT_TRUE (processor.displayTraces.isMaximumOn());

    // Gives bars levels that differ by octave and bin, so a reference stored in the wrong order
    // would show. A4, in octave 5, bin 36, is at -60 + 20 + 4.5 = -35.5 dB, and bar 0, in octave
    // 9, bin 0, is at -24 dB.
    setMagnitudes (processor, [] (int octave, int bin) { return fromDecibels (-60.0 + 4.0 * octave + bin / 8.0); });

    for (int tick = 0; tick < 100; ++tick)
        shown->advance (15.0);

    ASSERT_TRUE (isEnabled (shown->display, "Capture reference"));
    choose (shown->display, "Capture reference");
    ASSERT_TRUE (processor.displayTraces.hasReference());
    EXPECT_TRUE (isEnabled (shown->display, "Clear reference"));
    const auto reference = *processor.displayTraces.getReference();
    EXPECT_NEAR (reference[a4Meter], -60.0 + 4.0 * 5 + 36 / 8.0, 0.005);
    EXPECT_NEAR (reference[0], -60.0 + 4.0 * 9, 0.005) << "bar 0 is the lowest octave's C";

    // The average turned off, a new display and a saved state still show the reference.
    chooseIn (shown->display, "Average trace", "Off");
    // The replacement display has no average or maximum history of its own, so the line it draws
    // after one tick must come from the reference kept in the processor.
    shown = std::make_unique<ShownDisplay> (processor);
    shown->advance (15.0);
    EXPECT_NEAR (shown->display.traceStrokeOf (Trace::reference, a4Meter).getCentreY(), shown->rowOf (reference[a4Meter]), 1.0);

    AudioPluginAudioProcessor reloaded;
    restore (reloaded, stateOf (processor));
    ShownDisplay reloadedShown (reloaded);
    reloadedShown.advance (15.0);
    // The two strokes can be compared exactly because the reference is kept in hundredths of a dB
    // and loses nothing more when it is saved and loaded.
    EXPECT_EQ (reloadedShown.display.traceStrokeOf (Trace::reference, a4Meter), shown->display.traceStrokeOf (Trace::reference, a4Meter));

    choose (shown->display, "Clear reference");
    EXPECT_FALSE (processor.displayTraces.hasReference());
    shown->advance (15.0);
    EXPECT_TRUE (shown->display.traceStrokeOf (Trace::reference, a4Meter).isEmpty());
}
