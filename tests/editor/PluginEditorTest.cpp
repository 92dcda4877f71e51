#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using Display = MagnitudesComponent<48, 10>;

/** Counts the parameter changes the processor reports to its host. */
struct HostListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changed.add (index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::Array<int> changed;
};

/** A processor and its editor, opened after the test has set the stored parameter values. */
class PluginEditorTest : public ::testing::Test
{
protected:
    void TearDown() override { processor.removeListener (&host); }

    /** Sets a parameter as a host's automation does, in the parameter's own units. */
    void setAsHost (const char* id, float value)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    /** Sets a parameter as a host does and lets the value tree take it, as a saved project would. */
    void store (const char* id, float value)
    {
        setAsHost (id, value);
        // The value tree takes parameter values on the state's timer or when the state is copied.
        processor.parameters.copyState();
    }

    /** Opens the editor at once after the test changed channel, tuning and range, with neither a
        copy of the state nor a message loop in between, and checks that it shows and keeps them.
    */
    void expectOpeningKeeps (int channel, float rangeMin, float rangeMax)
    {
        const auto tuning = parameter ("tuning");
        open();

        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (button (i).findColour (juce::TextButton::buttonColourId), i == channel ? accentColour : juce::Colours::black);
        EXPECT_EQ (parameter ("channel"), static_cast<float> (channel));

        EXPECT_EQ (rangeSlider().getMinValue(), rangeMin);
        EXPECT_EQ (rangeSlider().getMaxValue(), rangeMax);
        EXPECT_EQ (display().rangeMin, rangeMin);
        EXPECT_EQ (display().rangeMax, rangeMax);
        EXPECT_EQ (parameter ("rangeMin"), rangeMin);
        EXPECT_EQ (parameter ("rangeMax"), rangeMax);

        // The slider's 0.01 grid may move the tuning by a rounding step, never back to 440 Hz.
        EXPECT_NEAR (tuningSlider().getValue(), tuning, 0.006);
        EXPECT_NEAR (parameter ("tuning"), tuning, 0.006f);
        // Processor octave 0, bin 36 is A9, five octaves above the concert pitch.
        EXPECT_NEAR (processor.frequencies[0][36].load(), 32.0 * tuning, 32.0 * 0.006);
    }

    float parameter (const char* id) const { return processor.parameters.getRawParameterValue (id)->load(); }

    juce::AudioProcessorEditor& open()
    {
        processor.addListener (&host);
        editor.reset (processor.createEditor());
        return *editor;
    }

    juce::Component& child (int index) { return *editor->getChildComponent (index); }
    juce::Label& label (int index) { return dynamic_cast<juce::Label&> (child (1 + index)); }
    juce::TextButton& button (int channel) { return dynamic_cast<juce::TextButton&> (child (8 + channel)); }
    juce::Slider& rangeSlider() { return dynamic_cast<juce::Slider&> (child (12)); }
    juce::Slider& tuningSlider() { return dynamic_cast<juce::Slider&> (child (13)); }
    juce::Slider& smoothingSlider() { return dynamic_cast<juce::Slider&> (child (14)); }
    Display& display() { return dynamic_cast<Display&> (child (0)); }

    AudioPluginAudioProcessor processor;
    HostListener host;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

enum LabelIndex
{
    channelLabel,
    rangeLabel,
    tuningLabel,
    smoothingLabel,
    nameLabel,
    versionLabel,
    websiteLabel
};
} // namespace

TEST_F (PluginEditorTest, BuildsItsChildrenBackToFrontInConstructionOrder)
{
    open();

    // The framework keeps its resize corner and the tooltip window, both always on top, last.
    ASSERT_EQ (editor->getNumChildComponents(), 17);
    EXPECT_NE (dynamic_cast<juce::ResizableCornerComponent*> (&child (15)), nullptr);
    EXPECT_NE (dynamic_cast<Display*> (&child (0)), nullptr);

    const char* const texts[] = { "Channel: ", "Range: ", "Tuning: ", "Smoothing: ", "Tessiview", "Version 0.2.0", "https://ferrowave.example" };
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (label (i).getText(), texts[i]);
        EXPECT_EQ (label (i).findColour (juce::Label::textColourId), juce::Colours::white) << texts[i];
        EXPECT_TRUE (label (i).isVisible());
    }

    EXPECT_EQ (label (nameLabel).findColour (juce::Label::backgroundColourId), juce::Colours::black);
    EXPECT_EQ (label (nameLabel).getJustificationType().getFlags(), 36);
    EXPECT_EQ (label (versionLabel).getJustificationType().getFlags(), 1);
    EXPECT_EQ (label (websiteLabel).getJustificationType().getFlags(), 2);
    EXPECT_EQ (label (channelLabel).getJustificationType().getFlags(), 33);

    const char* const buttonTexts[] = { "L", "R", "M", "S" };
    for (int channel = 0; channel < 4; ++channel)
        EXPECT_EQ (button (channel).getButtonText(), buttonTexts[channel]);

    EXPECT_EQ (rangeSlider().getSliderStyle(), juce::Slider::TwoValueHorizontal);
    EXPECT_EQ (rangeSlider().getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (rangeSlider().getInterval(), 5.0);
    EXPECT_EQ (tuningSlider().getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (tuningSlider().getTextBoxPosition(), juce::Slider::TextBoxLeft);
    EXPECT_EQ (tuningSlider().getMinimum(), 415.30499267578125);
    EXPECT_EQ (tuningSlider().getMaximum(), 466.16400146484375);
    EXPECT_EQ (tuningSlider().getTextFromValue (tuningSlider().getValue()), "440.00 Hz");
    EXPECT_EQ (smoothingSlider().getSliderStyle(), juce::Slider::TwoValueHorizontal);
    EXPECT_EQ (smoothingSlider().getSkewFactor(), 4.0);
    EXPECT_EQ (smoothingSlider().getInterval(), 0.001);

    // The tooltip window stays hidden until it has a tip to show.
    auto* tooltips = dynamic_cast<juce::TooltipWindow*> (&child (16));
    ASSERT_NE (tooltips, nullptr);
    EXPECT_FALSE (tooltips->isVisible());

    EXPECT_NE (dynamic_cast<OtherLookAndFeel*> (&button (0).getLookAndFeel()), nullptr);
    EXPECT_TRUE (editor->isResizable());
}

TEST_F (PluginEditorTest, GivesEachControlItsTooltip)
{
    open();

    const struct Case
    {
        juce::Component* component;
        const char* tip;
    } cases[] = {
        { &label (channelLabel), "Input channel." },
        { &button (0), "Left" },
        { &button (1), "Right" },
        { &button (2), "Mid" },
        { &button (3), "Side" },
        { &label (rangeLabel), "Range of magnitudes." },
        { &rangeSlider(), "Range of magnitudes." },
        { &label (tuningLabel), "Concert pitch tuning." },
        { &tuningSlider(), "Concert pitch tuning." },
        { &label (smoothingLabel), "Smoothing of magnitudes (Attack and Release)." },
        { &smoothingSlider(), "Smoothing of magnitudes (Attack and Release)." },
    };

    for (const auto& c : cases)
        EXPECT_EQ (dynamic_cast<juce::TooltipClient&> (*c.component).getTooltip(), c.tip);
}

TEST_F (PluginEditorTest, LaysOutEveryChildInProportionToTheWindow)
{
    using R = juce::Rectangle<int>;
    const struct Case
    {
        int width, height;
        R bounds[17];
        float captionFont, nameFont, footerFont;
    } cases[] = {
        { 1100, 600,
          { R (0, 36, 1100, 516), R (0, 0, 92, 36), R (275, 0, 92, 36), R (825, 0, 92, 36), R (550, 0, 92, 36),
            R (0, 552, 1100, 48), R (22, 552, 1078, 48), R (0, 552, 1078, 48),
            R (92, 0, 36, 36), R (128, 0, 37, 36), R (165, 0, 37, 36), R (202, 0, 36, 36),
            R (367, 0, 183, 36), R (917, 0, 183, 36), R (642, 0, 183, 36), R (1082, 582, 18, 18), R (0, 0, 1100, 600) },
          15.0f, 30.0f, 16.0f },
        { 800, 400,
          { R (0, 24, 800, 344), R (0, 0, 67, 24), R (200, 0, 67, 24), R (600, 0, 67, 24), R (400, 0, 67, 24),
            R (0, 368, 800, 32), R (16, 368, 784, 32), R (0, 368, 784, 32),
            R (67, 0, 26, 24), R (93, 0, 27, 24), R (120, 0, 27, 24), R (147, 0, 26, 24),
            R (267, 0, 133, 24), R (667, 0, 133, 24), R (467, 0, 133, 24), R (782, 382, 18, 18), R (0, 0, 800, 400) },
          10.0f, 20.0f, 10.666667f },
    };

    open();

    for (const auto& c : cases)
    {
        editor->setSize (c.width, c.height);

        for (int i = 0; i < 17; ++i)
            EXPECT_EQ (child (i).getBounds(), c.bounds[i]) << "child " << i << " at " << c.width << " x " << c.height;

        const float fonts[] = { c.captionFont, c.captionFont, c.captionFont, c.captionFont, c.nameFont, c.footerFont, c.footerFont };
        for (int i = 0; i < 7; ++i)
        {
            EXPECT_NEAR (label (i).getFont().getHeight(), fonts[i], 1.0e-4) << "label " << i << " at " << c.width << " x " << c.height;
            EXPECT_TRUE (label (i).getFont().isBold());
        }
    }
}

TEST_F (PluginEditorTest, OpeningAtTheDefaultsMovesOnlyTheTuningOntoTheSlidersGrid)
{
    open();

    EXPECT_EQ (parameter ("channel"), 0.0f);
    EXPECT_EQ (parameter ("tuning"), 440.0050048828125f);
    EXPECT_EQ (parameter ("rangeMin"), -50.0f);
    EXPECT_EQ (parameter ("rangeMax"), 10.0f);
    EXPECT_EQ (parameter ("smoothingUp"), 0.7f);
    EXPECT_EQ (parameter ("smoothingDown"), 0.9f);
    EXPECT_EQ (host.changed, juce::Array<int> { 1 });

    EXPECT_EQ (display().rangeMin, -50.0);
    EXPECT_EQ (display().rangeMax, 10.0);
    EXPECT_DOUBLE_EQ (display().inverseRangeSpan, 1.0 / 60.0);
    EXPECT_NEAR (display().meters[0].smoothingUp, 0.7, 1.0e-9);
    EXPECT_NEAR (display().meters[479].smoothingDown, 0.9, 1.0e-9);

    // The tuning handler retuned the engine: the first tick takes the new frequencies.
    EXPECT_TRUE (processor.frequenciesChanged.load());
    EXPECT_EQ (button (0).findColour (juce::TextButton::buttonColourId), accentColour);
    EXPECT_EQ (button (1).findColour (juce::TextButton::buttonColourId), juce::Colours::black);

    editor.reset();
    host.changed.clear();
    open();
    EXPECT_EQ (parameter ("tuning"), 440.0050048828125f);
    EXPECT_TRUE (host.changed.isEmpty());
}

TEST_F (PluginEditorTest, OpensStoredValuesAsTheSlidersCanTakeThem)
{
    store ("channel", 2.0f);
    store ("tuning", 442.0f);
    store ("rangeMin", 20.0f);
    store ("rangeMax", 30.0f);
    store ("smoothingUp", 0.95f);
    store ("smoothingDown", 0.5f);
    open();

    // Both range thumbs start at 0, so a lower end above 0 opens as 0; the release thumb is set
    // first, so an attack above it opens at the release value.
    EXPECT_EQ (parameter ("rangeMin"), 0.0f);
    EXPECT_EQ (parameter ("rangeMax"), 30.0f);
    // The lower thumb's 0 meets the display's upper end, still 0, so the display keeps -50.
    EXPECT_EQ (display().rangeMin, -50.0);
    EXPECT_EQ (display().rangeMax, 30.0);
    EXPECT_EQ (parameter ("smoothingUp"), 0.5f);
    EXPECT_EQ (parameter ("smoothingDown"), 0.5f);
    EXPECT_NEAR (display().meters[7].smoothingUp, 0.5, 1.0e-6);

    EXPECT_NEAR (parameter ("tuning"), 442.0f, 0.006f);
    EXPECT_NEAR (processor.frequencies[0][0].load(), 8410.073, 0.2);

    for (int channel = 0; channel < 4; ++channel)
        EXPECT_EQ (button (channel).findColour (juce::TextButton::buttonColourId), channel == 2 ? accentColour : juce::Colours::black);
    EXPECT_EQ (parameter ("channel"), 2.0f);
}

TEST_F (PluginEditorTest, OpensWithValuesTheSettersChangedJustBefore)
{
    processor.setChannel (3);
    processor.setTuning (452.0);
    processor.setRange (-70.0, 20.0);

    expectOpeningKeeps (3, -70.0f, 20.0f);
}

TEST_F (PluginEditorTest, OpensWithValuesTheHostChangedJustBefore)
{
    setAsHost ("channel", 2.0f);
    setAsHost ("tuning", 421.0f);
    setAsHost ("rangeMin", -85.0f);
    setAsHost ("rangeMax", 25.0f);

    expectOpeningKeeps (2, -85.0f, 25.0f);
}

TEST_F (PluginEditorTest, ChannelButtonsSelectTheChannelAndInformTheHostOnlyOfAChange)
{
    open();

    button (3).onClick();
    EXPECT_EQ (parameter ("channel"), 3.0f);
    EXPECT_EQ (button (3).findColour (juce::TextButton::buttonColourId), accentColour);
    EXPECT_EQ (button (0).findColour (juce::TextButton::buttonColourId), juce::Colours::black);

    host.changed.clear();
    button (3).onClick();
    EXPECT_TRUE (host.changed.isEmpty());
    EXPECT_EQ (parameter ("channel"), 3.0f);
}

TEST_F (PluginEditorTest, RangeThumbsMoveTheDisplayButNeverOntoItsOtherEnd)
{
    open();

    rangeSlider().setMinValue (-60.0, juce::sendNotificationSync);
    EXPECT_EQ (display().rangeMin, -60.0);
    // The upper end's sequence runs too, as its thumb is not on the lower end, and records the
    // range the lower end's sequence left.
    EXPECT_EQ (display().previousRangeMin, -60.0);
    EXPECT_EQ (display().previousRangeMax, 10.0);
    EXPECT_DOUBLE_EQ (display().inverseRangeSpan, 1.0 / 70.0);
    EXPECT_EQ (parameter ("rangeMin"), -60.0f);

    // The upper thumb dragged onto the lower one: the display keeps its upper end.
    rangeSlider().setMaxValue (-60.0, juce::sendNotificationSync);
    EXPECT_EQ (display().rangeMax, 10.0);
    EXPECT_EQ (parameter ("rangeMax"), -60.0f);

    rangeSlider().setMaxValue (0.0, juce::sendNotificationSync);
    EXPECT_EQ (display().rangeMax, 0.0);
    EXPECT_DOUBLE_EQ (display().inverseRangeSpan, 1.0 / 60.0);

    // The lower thumb dragged onto the upper one: the display keeps its lower end.
    rangeSlider().setMinValue (0.0, juce::sendNotificationSync);
    EXPECT_EQ (display().rangeMin, -60.0);
    EXPECT_EQ (parameter ("rangeMin"), 0.0f);
    EXPECT_GT (display().rangeMax - display().rangeMin, 0.0);
}

TEST_F (PluginEditorTest, RangeThumbsKeepEveryBarAtTheLevelItShowed)
{
    open();

    // Bars at these levels in the opening range of -50 to 10 dB, and one empty bar at its floor.
    const double levels[] = { -45.0, -30.0, -5.0 };
    const auto valueIn = [] (double level, double lower, double upper) { return (level - lower) / (upper - lower); };
    constexpr size_t emptyBar = 3;

    for (size_t i = 0; i < std::size (levels); ++i)
        display().meters[i].value = valueIn (levels[i], -50.0, 10.0);

    const struct Step
    {
        const char* thumbs;
        double lower, upper;
    } steps[] = {
        { "lower", -60.0, 10.0 },
        { "upper", -60.0, 0.0 },
        { "both", -70.0, 20.0 },
        { "upper", -70.0, 5.0 },
        { "lower", -55.0, 5.0 },
        { "both", -100.0, 40.0 },
    };

    for (const auto& step : steps)
    {
        const juce::String thumbs (step.thumbs);

        if (thumbs == "lower")
            rangeSlider().setMinValue (step.lower, juce::sendNotificationSync);
        else if (thumbs == "upper")
            rangeSlider().setMaxValue (step.upper, juce::sendNotificationSync);
        else
            rangeSlider().setMinAndMaxValues (step.lower, step.upper, juce::sendNotificationSync);

        ASSERT_EQ (display().rangeMin, step.lower);
        ASSERT_EQ (display().rangeMax, step.upper);

        for (size_t i = 0; i < std::size (levels); ++i)
            EXPECT_NEAR (display().meters[i].value, valueIn (levels[i], step.lower, step.upper), 1.0e-12)
                << levels[i] << " dB after moving the " << step.thumbs << " thumb to " << step.lower << " to " << step.upper << " dB";

        EXPECT_EQ (display().meters[emptyBar].value, 0.0) << step.thumbs << " to " << step.lower << " to " << step.upper << " dB";
    }
}

TEST_F (PluginEditorTest, SmoothingThumbsSetEveryMeterBelowOne)
{
    open();

    smoothingSlider().setMaxValue (1.0, juce::sendNotificationSync);
    smoothingSlider().setMinValue (0.0, juce::sendNotificationSync);

    for (const auto& meter : display().meters)
    {
        ASSERT_EQ (meter.smoothingDown, 0.999999);
        ASSERT_EQ (meter.smoothingUp, 0.0);
    }

    EXPECT_EQ (parameter ("smoothingDown"), 1.0f);
    EXPECT_EQ (parameter ("smoothingUp"), 0.0f);
}

TEST_F (PluginEditorTest, TuningSliderRetunesTheProcessor)
{
    open();
    processor.frequenciesChanged = false;

    tuningSlider().setValue (442.0, juce::sendNotificationSync);

    EXPECT_NEAR (parameter ("tuning"), 442.0f, 0.006f);
    EXPECT_NEAR (processor.frequencies[0][0].load(), 8410.073, 0.2);
    EXPECT_TRUE (processor.frequenciesChanged.load());

    display().timerCallback();
    EXPECT_EQ (display().meters[48 * 4 + 36].getTooltip(), "442 Hz");
}
