#include "TunedFrequencies.h"
#include "display/MagnitudesComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

// Other instances' spectra over this display's bars: the submenu that lists them, the lines at
// their levels on this display's range, tilt and grid, the collisions' shading, and the
// selection saved by name. The other instances' published levels are written straight into
// their slots, as their workers would.

namespace
{
using Display = MagnitudesComponent<48, 10>;
using Items = std::vector<std::pair<juce::String, bool>>;

/** Processor octave 5, bin 36 (A4): meter 48 x 4 + 36, published level 5 x 48 + 36. */
constexpr size_t a4Meter = 48 * 4 + 36;
constexpr size_t a4Published = 5 * 48 + 36;

/** An instance named after its track, its published levels all `level` dB but `a4Level` at A4. */
struct Track
{
    explicit Track (const char* name)
    {
        juce::AudioProcessor::TrackProperties properties;
        properties.name = name;
        processor.updateTrackProperties (properties);
        publish (-100.0f);
    }

    void publish (float level, float a4Level = -100.0f)
    {
        auto& slot = *processor.getRegistration().getSlot();

        for (auto& published : slot.levels)
            published.store (level);

        slot.levels[a4Published].store (a4Level);
    }

    AudioPluginAudioProcessor processor;
};

/** A display as the editor places it, range -50 to +10 dB, at 440 Hz. */
struct ShownDisplay
{
    explicit ShownDisplay (AudioPluginAudioProcessor& processorToShow) : display (processorToShow)
    {
        setFrequencies (processorToShow, 440.0);
        display.setRange (-50.0, 10.0);
        display.setSize (1100, 516);
    }

    /** The row of a level in dB in a bar's column, as the grid places it. */
    int rowOf (double levelDb) const
    {
        const auto& bounds = display.meters[0].bounds;
        return juce::roundToInt (bounds.getY() + (display.rangeMax - levelDb) / (display.rangeMax - display.rangeMin) * bounds.getHeight());
    }

    /** The centre row of instance i's line over bar k. */
    int lineRowOf (size_t i, size_t k) const
    {
        const auto line = display.getInstanceOverlays().lineOf (i, k);
        return line.isEmpty() ? -1 : line.getY() + InstanceOverlays::lineThickness / 2;
    }

    Display display;
};

juce::PopupMenu overlayMenuOf (Display& display)
{
    const auto menu = display.createToggleMenu();

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == "Other instances" && it.getItem().subMenu != nullptr)
            return *it.getItem().subMenu;

    return {};
}

Items itemsOf (const juce::PopupMenu& menu)
{
    Items items;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSeparator)
            items.emplace_back (it.getItem().text, it.getItem().isTicked);

    return items;
}

void choose (Display& display, const juce::String& text)
{
    const auto menu = overlayMenuOf (display);

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text)
            it.getItem().action();
}
} // namespace

TEST (InstanceOverlays, ALoneInstanceSaysSoAndSavesNothingOfOverlays)
{
    AudioPluginAudioProcessor processor;
    ShownDisplay shown (processor);
    const auto menu = overlayMenuOf (shown.display);
    EXPECT_EQ (itemsOf (menu), (Items { { "No other Tessiview in this process", false }, { "Show collisions", false } }));

    juce::PopupMenu::MenuItemIterator it (menu);
    ASSERT_TRUE (it.next());
    EXPECT_FALSE (it.getItem().isEnabled);

    shown.display.tick (0.0);
    EXPECT_FALSE (shown.display.getInstanceOverlays().isShowing());
    EXPECT_FALSE (processor.getRegistration().isPublishing()) << "nobody shows others: nothing is published";

    juce::MemoryBlock block;
    processor.getStateInformation (block);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_EQ (xml->getNumAttributes(), 0) << xml->toString();
}

TEST (InstanceOverlays, TickedInstancesAreDrawnAtTheirLevelsOnThisRangeAndTilt)
{
    AudioPluginAudioProcessor own;
    Track bass ("Bass"), kick ("Kick");
    ShownDisplay shown (own);

    EXPECT_EQ (itemsOf (overlayMenuOf (shown.display)), (Items { { "Bass", false }, { "Kick", false }, { "Show collisions", false } }));
    choose (shown.display, "Kick");
    EXPECT_EQ (itemsOf (overlayMenuOf (shown.display)), (Items { { "Bass", false }, { "Kick", true }, { "Show collisions", false } }));
    EXPECT_EQ (own.getOverlayNames(), juce::StringArray ("Kick"));

    struct Case
    {
        float a4Level;
        double tilt;
        double shownLevel; // where the line stands, dB
    };

    const Case cases[] = {
        { -20.0f, 0.0, -20.0 },
        { 5.0f, 0.0, 5.0 },
        // The tilt lifts the line as it lifts the bars: A4 lies log2 (440 / 1000) octaves below 1 kHz.
        { -20.0f, 6.0, -20.0 + 6.0 * std::log2 (440.0 / 1000.0) },
    };

    for (const auto& c : cases)
    {
        kick.publish (-100.0f, c.a4Level);
        own.setDisplayTilt (c.tilt);
        shown.display.tick (0.0);
        const auto& overlays = shown.display.getInstanceOverlays();
        ASSERT_EQ (overlays.getShownCount(), 1u);
        EXPECT_EQ (overlays.nameOf (0), "Kick");
        EXPECT_NEAR (shown.lineRowOf (0, a4Meter), shown.rowOf (c.shownLevel), 1) << c.a4Level << " dB, tilt " << c.tilt;
        // A silent bin draws no line.
        EXPECT_TRUE (overlays.lineOf (0, a4Meter - 4).isEmpty());
    }

    // Only what is shown publishes: the kick and this track itself, not the bass.
    EXPECT_TRUE (kick.processor.getRegistration().isPublishing());
    EXPECT_TRUE (own.getRegistration().isPublishing());
    EXPECT_FALSE (bass.processor.getRegistration().isPublishing());

    choose (shown.display, "Kick");
    shown.display.tick (0.0);
    EXPECT_FALSE (shown.display.getInstanceOverlays().isShowing());
    EXPECT_FALSE (kick.processor.getRegistration().isPublishing());
    EXPECT_FALSE (own.getRegistration().isPublishing());
}

TEST (InstanceOverlays, AnotherTuningIsReadByFrequencyAndALowRateLeavesAGapAboveWhatItCarries)
{
    AudioPluginAudioProcessor own;
    Track other ("Other");
    ShownDisplay shown (own);
    own.setOverlayShown ("Other", true);
    auto& slot = *other.processor.getRegistration().getSlot();

    // At 442 Hz this display's A4 (440 Hz) lies 48 log2 (442 / 440) = 0.377 of a bin below the
    // other's A4: its level is that far from the other's A4 level towards the bin under it.
    slot.tuning.store (442.0f);
    other.publish (-50.0f, -10.0f);
    shown.display.tick (0.0);
    const auto below = 48.0 * std::log2 (442.0 / 440.0);
    EXPECT_NEAR (shown.lineRowOf (0, a4Meter), shown.rowOf (-10.0 * (1.0 - below) - 50.0 * below), 1);
    EXPECT_NEAR (shown.lineRowOf (0, a4Meter + 1), shown.rowOf (-10.0 * below - 50.0 * (1.0 - below)), 1);
    // The lowest bar lies below the other's lowest bin: no level there.
    EXPECT_TRUE (shown.display.getInstanceOverlays().lineOf (0, 0).isEmpty());

    // At 8 kHz the other carries nothing above 3.6 kHz.
    slot.tuning.store (440.0f);
    slot.sampleRate.store (8000.0f);
    other.publish (-20.0f, -20.0f);
    shown.display.tick (0.0);

    for (size_t k = 0; k < Display::meterCount; ++k)
        EXPECT_EQ (shown.display.getInstanceOverlays().lineOf (0, k).isEmpty(), shown.display.meters[k].frequency > 3600.0) << k;
}

TEST (InstanceOverlays, CollisionsShadeBinsWhereBothStandAboveTheThresholdWithinSixDecibels)
{
    Track own ("Bass"), other ("Kick");
    ShownDisplay shown (own.processor);
    own.processor.setOverlayShown ("Kick", true);
    own.processor.setCollisionsShown (true);

    struct Case
    {
        float ownLevel, otherLevel;
        bool dbfs;
        bool collides;
    };

    const Case cases[] = {
        { -20.0f, -23.0f, false, true },
        { -20.0f, -14.0f, false, true },
        { -20.0f, -26.5f, false, false },
        { -38.0f, -39.0f, false, true },
        { -41.0f, -39.0f, false, false },
        // In dBFS the threshold is 12.5 dB higher on the engine's scale.
        { -30.0f, -30.0f, true, false },
        { -20.0f, -20.0f, true, true },
    };

    for (const auto& c : cases)
    {
        own.publish (-100.0f, c.ownLevel);
        other.publish (-100.0f, c.otherLevel);
        own.processor.setDisplayToggle (AudioPluginAudioProcessor::DisplayToggle::levelsInDbfs, c.dbfs);
        shown.display.tick (0.0);
        const auto& collision = shown.display.getInstanceOverlays().collisionAt (a4Meter);
        EXPECT_EQ (collision.has_value(), c.collides) << c.ownLevel << " / " << c.otherLevel << (c.dbfs ? " dBFS" : "");

        if (collision.has_value())
        {
            const auto offset = c.dbfs ? fullScaleSineDecibels : 0.0;
            EXPECT_NEAR (collision->ownLevel, c.ownLevel - offset, 1.0e-4);
            EXPECT_NEAR (collision->otherLevel, c.otherLevel - offset, 1.0e-4);
        }

        EXPECT_FALSE (shown.display.getInstanceOverlays().collisionAt (a4Meter + 1).has_value());
    }

    own.processor.setCollisionsShown (false);
    shown.display.tick (0.0);
    EXPECT_FALSE (shown.display.getInstanceOverlays().collisionAt (a4Meter).has_value());
}

TEST (InstanceOverlays, TheSelectionIsSavedByNameAndFoundAgainAfterAReload)
{
    juce::MemoryBlock block;
    {
        AudioPluginAudioProcessor saved;
        saved.setOverlayShown ("Bass", true);
        saved.setOverlayShown ("Guitar 2", true);
        saved.setCollisionsShown (true);
        saved.getStateInformation (block);
    }

    // A reloaded project: the instance comes back first, the others after it.
    AudioPluginAudioProcessor restored;
    restored.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_EQ (restored.getOverlayNames(), (juce::StringArray { "Bass", "Guitar 2" }));
    EXPECT_TRUE (restored.areCollisionsShown());

    ShownDisplay shown (restored);
    shown.display.tick (0.0);
    EXPECT_FALSE (shown.display.getInstanceOverlays().isShowing());

    Track guitar ("Guitar 2");
    guitar.publish (-100.0f, -20.0f);
    shown.display.tick (0.0);
    ASSERT_EQ (shown.display.getInstanceOverlays().getShownCount(), 1u);
    EXPECT_EQ (shown.display.getInstanceOverlays().nameOf (0), "Guitar 2");
    EXPECT_FALSE (shown.display.getInstanceOverlays().lineOf (0, a4Meter).isEmpty());

    // Unticking everything writes nothing of it again.
    restored.setOverlayShown ("Bass", false);
    restored.setOverlayShown ("Guitar 2", false);
    restored.setCollisionsShown (false);
    juce::MemoryBlock again;
    restored.getStateInformation (again);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (again.getData(), static_cast<int> (again.getSize()));
    EXPECT_EQ (xml->getNumAttributes(), 0) << xml->toString();
}

TEST (InstanceOverlays, TheCursorReadoutNamesEachShownTrackWithItsLevelUnderThePointer)
{
    Track own ("Bass"), kick ("Kick"), guitar ("Guitar");
    ShownDisplay shown (own.processor);
    own.processor.setDisplayToggle (AudioPluginAudioProcessor::DisplayToggle::cursorReadout, true);
    own.processor.setOverlayShown ("Kick", true);
    own.processor.setCollisionsShown (true);
    kick.publish (-100.0f, -23.0f);
    guitar.publish (-100.0f, -30.0f);

    // The bar's own level comes from the magnitudes, as the bars read them.
    for (auto& meter : shown.display.meters)
        meter.smoothingUp = meter.smoothingDown = 0.0;

    own.processor.magnitudes[5][36].store (std::pow (10.0, -20.0 / 20.0));
    shown.display.showCursorAt (shown.display.meters[a4Meter].bounds.getCentre());

    struct Case
    {
        const char* what;
        std::function<void()> change;
        juce::String text;
    };

    const Case cases[] = {
        { "the kick shown", [] {}, "A4 +0 cents, 440 Hz\nLevel -20.0 dB\nKick -23.0 dB" },
        { "the guitar too, in the order ticked", [&] { own.processor.setOverlayShown ("Guitar", true); }, "A4 +0 cents, 440 Hz\nLevel -20.0 dB\nKick -23.0 dB\nGuitar -30.0 dB" },
        { "the kick renamed by its host", [&]
          {
              juce::AudioProcessor::TrackProperties properties;
              properties.name = "Kick 2";
              kick.processor.updateTrackProperties (properties);
          },
          "A4 +0 cents, 440 Hz\nLevel -20.0 dB\nGuitar -30.0 dB" },
        { "a silent bin of the guitar's", [&] { guitar.publish (-100.0f); }, "A4 +0 cents, 440 Hz\nLevel -20.0 dB\nGuitar below -50.0 dB" },
    };

    for (const auto& c : cases)
    {
        c.change();
        shown.display.tick (0.0);
        shown.display.tick (15.0);
        EXPECT_EQ (shown.display.getCursorText(), c.text) << c.what;
    }
}

TEST (InstanceOverlays, ShadingLightensEachCollidingBarOnceAndLeavesTheOthersAsTheyAre)
{
    Track own ("Bass"), other ("Kick");
    ShownDisplay shown (own.processor);
    own.processor.setOverlayShown ("Kick", true);
    own.processor.setCollisionsShown (true);

    // Around A4 both tracks stand at -20 and -22 dB, but at A4 itself the kick is far below:
    // two runs of shaded bars with one bar between them. Elsewhere neither track shows.
    own.publish (-100.0f, -20.0f);
    other.publish (-100.0f, -60.0f);

    for (const auto bin : { -2, -1, 1, 2 })
    {
        own.processor.getRegistration().getSlot()->levels[static_cast<size_t> (static_cast<int> (a4Published) + bin)].store (-20.0f);
        other.processor.getRegistration().getSlot()->levels[static_cast<size_t> (static_cast<int> (a4Published) + bin)].store (-22.0f);
    }

    shown.display.tick (0.0);
    const auto picture = shown.display.createComponentSnapshot (shown.display.getLocalBounds(), true, 1.0f);
    // A row clear of the lines and the grid, between the 5 dB lines below +10 dB.
    const auto row = shown.rowOf (7.5);
    const auto pixelOver = [&] (size_t k) { return picture.getPixelAt (shown.display.meters[k].bounds.getCentreX(), row); };

    const auto unshaded = pixelOver (a4Meter - 10);
    juce::Image once (juce::Image::ARGB, 1, 1, true, juce::SoftwareImageType());
    once.setPixelAt (0, 0, unshaded);
    {
        juce::Graphics g (once);
        g.setColour (juce::Colours::white.withAlpha (0.3f));
        g.fillRect (0, 0, 1, 1);
    }

    const struct Case
    {
        int offset;
        bool shaded;
    } cases[] = { { -3, false }, { -2, true }, { -1, true }, { 0, false }, { 1, true }, { 2, true }, { 3, false } };

    for (const auto& c : cases)
    {
        const auto k = static_cast<size_t> (static_cast<int> (a4Meter) + c.offset);
        EXPECT_EQ (shown.display.getInstanceOverlays().collisionAt (k).has_value(), c.shaded) << c.offset;
        EXPECT_EQ (pixelOver (k), c.shaded ? once.getPixelAt (0, 0) : unshaded) << c.offset;
    }
}
