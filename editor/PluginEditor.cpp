/*
 * Builds the plug-in's window: a bar of channel buttons and sliders at the top, the magnitude
 * display in the middle and a footer of labels. The constructor sets up the controls and then
 * calls attachControls(), which ties them to the parameters. From there a user's change goes to
 * the parameter, and the parameter's callbacks update the buttons, the display's range and the
 * meters' smoothing, so a change made by the host takes the same path. resized() derives all
 * positions and text heights from the window's size.
 */
#include "editor/PluginEditor.h"

#include "editor/OwnXErrors.h"

#include "display/PixelSnapping.h"
#include "display/TextHeight.h"

#include <algorithm>

namespace
{
const juce::String websiteAddress { "https://ferrowave.example" };

/** The highest smoothing coefficient a meter takes: 1 would freeze its bar. */
constexpr double maximumMeterSmoothing = 0.999999;

// Keeps a coefficient between 0 and maximumMeterSmoothing: the slider's top value of 1.0 becomes
// 0.999999, and anything negative becomes 0.
double limitMeterSmoothing (double coefficient)
{
    return std::max (0.0, std::min (maximumMeterSmoothing, coefficient));
}

void setBoldFont (juce::Label& label, float height)
{
    label.setFont (juce::Font (legibleTextHeight (height), juce::Font::bold));
}

/** How long a tuning hint stays. */
constexpr int tuningHintMilliseconds = 3000;

juce::String decibelsText (double level)
{
    return juce::String (level, 1) + " dB";
}
} // namespace

AudioPluginAudioProcessorEditor::AudioPluginAudioProcessorEditor (AudioPluginAudioProcessor& processor,
                                                                  juce::AudioProcessorValueTreeState& state)
    : AudioProcessorEditor (processor),
      audioProcessor (processor),
      valueTreeState (state)
{
    // The host may destroy the window this editor is shown in before it frees the editor.
    tolerateOwnXErrors();

    addAndMakeVisible (magnitudesComponent);
    // This calls resized() at once, before the rest of the constructor has run, so resized() must
    // not depend on anything set up further down.
    setSize (1100, 600);
    setResizable (true, true);
    setLookAndFeel (&otherLookAndFeel);

    // Labels and texts are paired by index, so both lists must keep the same order. The order also
    // sets the stacking: nameLabel has an opaque background across the whole footer and must come
    // before versionLabel and websiteLabel, which lie over it.
    juce::Label* const labels[] = { &channelLabel, &rangeLabel, &tuningLabel, &smoothingLabel, &nameLabel, &versionLabel, &websiteLabel };
    const juce::String texts[] = { "Channel: ", "Range: ", "Tuning: ", "Smoothing: ", "Tessiview", "Version 0.2.0", websiteAddress };

    for (auto* label : labels)
        addAndMakeVisible (*label);

    for (size_t i = 0; i < std::size (labels); ++i)
        labels[i]->setText (texts[i], juce::dontSendNotification);

    for (auto* label : labels)
        label->setColour (juce::Label::textColourId, juce::Colours::white);

    nameLabel.setColour (juce::Label::backgroundColourId, juce::Colours::black);
    nameLabel.setJustificationType (juce::Justification::centred);
    versionLabel.setJustificationType (juce::Justification::left);
    websiteLabel.setJustificationType (juce::Justification::right);

    for (auto* button : channelButtons())
        addAndMakeVisible (*button);

    addAndMakeVisible (rangeSlider);
    addAndMakeVisible (tuningSlider);
    addAndMakeVisible (smoothingSlider);

    // The range parameters' limits without a grid of the slider's own: the parameters keep
    // theirs, and a value a host sets between the 5 dB drag steps is shown exactly as it is.
    const auto& levels = parameter ("rangeMin").getNormalisableRange();
    // The two-value style has to be in place before attachControls(), since a slider accepts a
    // minimum and a maximum value only in such a style.
    rangeSlider.setSliderStyle (juce::Slider::TwoValueHorizontal);
    rangeSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    rangeSlider.setRange (levels.start, levels.end);

    rangeSlider.textFromValueFunction = decibelsText;
    // Shows the popup during a drag but not on hovering, and as a child of the editor instead of a
    // window of its own on the desktop.
    rangeSlider.setPopupDisplayEnabled (true, false, this);

    tuningSlider.setTextValueSuffix (" Hz");
    tuningSlider.onHint = [this] (const juce::String& text) { showTuningHint (text); };
    // The slider made its box before it had the editor's look and feel, whose box it needs.
    tuningSlider.sendLookAndFeelChange();

    smoothingSlider.setRange (0.0, 1.0, 0.001);
    // A skew above 1 gives the values near 1 more of the track. A coefficient's place is its
    // fourth power: 0.5 lies at about 0.06 of the track and 0.9 at about 0.66, so the last third
    // is left for 0.9 to 1.
    smoothingSlider.setSkewFactor (4.0, false);
    smoothingSlider.setSliderStyle (juce::Slider::TwoValueHorizontal);
    smoothingSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // The popup names the thumb being dragged: the lower one sets the rise, the upper the fall.
    smoothingSlider.textFromValueFunction = [this] (double coefficient)
    {
        // JUCE numbers the upper thumb of a two-value slider 2; in every other case, also when no
        // thumb is being dragged, the text reads "Rise".
        return juce::String (smoothingSlider.getThumbBeingDragged() == 2 ? "Fall " : "Rise ") + juce::String (coefficient, 3);
    };
    smoothingSlider.setPopupDisplayEnabled (true, false, this);

    // Comes after the sliders' styles and ranges, because attaching already writes the parameters'
    // current values to the controls.
    attachControls();

    // Added without being made visible; TimedHint::show() brings it up.
    addChildComponent (tuningHint);
    tuningHint.setColour (juce::Label::textColourId, juce::Colours::white);
    tuningHint.setColour (juce::Label::backgroundColourId, juce::Colour (0xe0303030));
    tuningHint.setJustificationType (juce::Justification::centred);

    // Hidden until it has a tip to show: a visible, opaque tooltip window would cover the editor.
    tooltipWindow.setMillisecondsBeforeTipAppears (100);
    addChildComponent (tooltipWindow);

    channelLabel.setTooltip ("Input channel.");
    leftButton.setTooltip ("Left");
    rightButton.setTooltip ("Right");
    midButton.setTooltip ("Mid");
    sideButton.setTooltip ("Side");
    rangeLabel.setTooltip ("Range of magnitudes.");
    rangeSlider.setTooltip ("Range of magnitudes.");
    tuningLabel.setTooltip ("Concert pitch tuning.");
    tuningSlider.setTooltip ("Concert pitch tuning.");
    const juce::String smoothingTip ("Smoothing of magnitudes: the left thumb sets the rise (attack), the right thumb the fall (release).");
    smoothingLabel.setTooltip (smoothingTip);
    smoothingSlider.setTooltip (smoothingTip);
}

AudioPluginAudioProcessorEditor::~AudioPluginAudioProcessorEditor()
{
    // Hidden first, so that what follows no longer reaches the window: detaching the look and
    // feel rebuilds the sliders' text boxes, and each member that goes would otherwise repaint
    // its parent and ask the X server where the mouse is.
    setVisible (false);
    // The look and feel is a member and is destroyed before the Component base, which must not
    // keep a pointer to it.
    setLookAndFeel (nullptr);
}

void AudioPluginAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void AudioPluginAudioProcessorEditor::resized()
{
    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());

    // The bar takes 6% of the height and a label a twelfth of the width. At 1100 by 600 that is a
    // bar of 36 pixels, labels of about 91.7, sliders of 183.3 and buttons of 36.7.
    const auto barHeight = height - height * 0.94f;
    const auto labelWidth = width - width * 0.9166667f;
    const auto sliderWidth = 2.0f * labelWidth;
    const auto buttonWidth = sliderWidth - sliderWidth * 0.8f;

    channelLabel.setBounds (snapToPixels (0.0f, 0.0f, labelWidth, barHeight));

    auto x = labelWidth;

    for (auto* button : channelButtons())
    {
        button->setBounds (snapToPixels (x, 0.0f, buttonWidth, barHeight));
        x += buttonWidth;
    }

    const std::pair<juce::Label*, juce::Slider*> controls[] = { { &rangeLabel, &rangeSlider },
                                                                { &smoothingLabel, &smoothingSlider },
                                                                { &tuningLabel, &tuningSlider } };
    // The controls start three label widths in, past the four buttons, which end at 2.6. Each
    // takes one width for its label and two for its slider, so the three start at 275, 550 and 825
    // in a window 1100 wide and end at its right edge.
    x = labelWidth + 2.0f * labelWidth;

    for (const auto& [label, slider] : controls)
    {
        label->setBounds (snapToPixels (x, 0.0f, labelWidth, barHeight));
        const auto sliderX = x + labelWidth;
        slider->setBounds (snapToPixels (sliderX, 0.0f, sliderWidth, barHeight));
        x = sliderX + 2.0f * labelWidth;
    }

    // The display fills what the bar and the 8% footer leave: 516 pixels from y = 36 in a window
    // 600 high.
    magnitudesComponent.setBounds (snapToPixels (0.0f, height * 0.06f, width, (height - height * 0.06f) - height * 0.08f));

    const auto footerTop = height * 0.92f;
    const auto footerHeight = height - height * 0.92f;
    nameLabel.setBounds (snapToPixels (0.0f, footerTop, width, footerHeight));
    versionLabel.setBounds (snapToPixels (width * 0.02f, footerTop, width - width * 0.02f, footerHeight));
    websiteLabel.setBounds (snapToPixels (0.0f, footerTop, width - width * 0.02f, footerHeight));

    tooltipWindow.setBounds (snapToPixels (0.0f, 0.0f, width, height));

    // 1 at the default height of 600. Text heights follow the window's height alone, so widening
    // the window does not enlarge them.
    const auto scale = height * 0.0016666667f;

    // The tuning box keeps its share of the slider and its text the height rule.
    const auto boxHeight = std::max (20.0f * scale, legibleTextHeight (15.0f * scale) + 4.0f);
    // Once the text has reached its legible minimum it stops shrinking with the window; the text
    // height plus 4 then exceeds the scaled 20 pixels and keeps the box tall enough.
    tuningSlider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, juce::roundToInt (width * 0.072727275f), juce::roundToInt (boxHeight));
    const auto& tuningBounds = tuningSlider.getBounds();
    tuningHint.setFont (juce::Font (legibleTextHeight (15.0f * scale)));
    // One and a half times as wide as the slider and starting half a slider further left, the hint
    // ends at the slider's right edge. That is also the window's edge, so the hint could not grow
    // to the right.
    tuningHint.setBounds (tuningBounds.getX() - tuningBounds.getWidth() / 2, tuningBounds.getBottom(),
                          tuningBounds.getWidth() * 3 / 2, juce::roundToInt (legibleTextHeight (15.0f * scale) * 1.6f));

    for (auto* caption : { &channelLabel, &rangeLabel, &tuningLabel, &smoothingLabel })
        setBoldFont (*caption, 15.0f * scale);

    // Read by the look and feel whenever it measures or draws a tooltip.
    otherLookAndFeel.tooltipTextHeight = legibleTextHeight (13.0f * scale);
    setBoldFont (nameLabel, 30.0f * scale);
    setBoldFont (versionLabel, 16.0f * scale);
    setBoldFont (websiteLabel, 16.0f * scale);
}

// `id` must name a parameter of valueTreeState: the result is dereferenced, and jassert checks it
// only in debug builds.
juce::RangedAudioParameter& AudioPluginAudioProcessorEditor::parameter (const char* id) const
{
    auto* found = valueTreeState.getParameter (id);
    jassert (found != nullptr);
    return *found;
}

// A button's index is its value of the "channel" parameter, 0 for left to 3 for side.
// attachControls() and showChannel() rely on this order, and resized() places the buttons by it.
std::array<juce::TextButton*, 4> AudioPluginAudioProcessorEditor::channelButtons()
{
    return { &leftButton, &rightButton, &midButton, &sideButton };
}

void AudioPluginAudioProcessorEditor::attachControls()
{
    channelAttachment = std::make_unique<juce::ParameterAttachment> (parameter ("channel"),
                                                                     [this] (float channel) { showChannel (juce::roundToInt (channel)); });
    // Calls showChannel() with the current value, so that the right button is coloured before
    // anything changes.
    channelAttachment->sendInitialUpdate();

    const auto buttons = channelButtons();

    // A click only sets the parameter, as one complete gesture for the host; the button's colour
    // follows through the attachment's callback.
    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->onClick = [this, i] { channelAttachment->setValueAsCompleteGesture (static_cast<float> (i)); };

    rangeAttachment = std::make_unique<TwoValueSliderAttachment> (parameter ("rangeMin"), parameter ("rangeMax"), rangeSlider,
                                                                  [this] (float lower, float upper) { magnitudesComponent.setRange (lower, upper); });

    // The attachment also gives the slider the parameter's range, which is why the constructor
    // sets none for it.
    tuningAttachment = std::make_unique<juce::SliderParameterAttachment> (parameter ("tuning"), tuningSlider);

    smoothingAttachment = std::make_unique<TwoValueSliderAttachment> (parameter ("smoothingUp"), parameter ("smoothingDown"), smoothingSlider,
                                                                      [this] (float up, float down) { showSmoothing (up, down); });
}

void AudioPluginAudioProcessorEditor::showChannel (int channel)
{
    const auto buttons = channelButtons();

    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->setColour (juce::TextButton::buttonColourId, static_cast<int> (i) == channel ? accentColour : juce::Colours::black);
}

void AudioPluginAudioProcessorEditor::showTuningHint (const juce::String& text)
{
    tuningHint.show (text, tuningHintMilliseconds);
}

// A hint shown while another is still up replaces its text and starts the timer afresh, so it
// stays for its full time. toFront (false) raises it over the display without taking the keyboard
// focus.
void AudioPluginAudioProcessorEditor::TimedHint::show (const juce::String& text, int milliseconds)
{
    setText (text, juce::dontSendNotification);
    setVisible (true);
    toFront (false);
    startTimer (milliseconds);
}

void AudioPluginAudioProcessorEditor::TimedHint::timerCallback()
{
    // A juce::Timer repeats until it is stopped, and the hint needs it once.
    stopTimer();
    setVisible (false);
}

// Gives the same pair of coefficients to each meter of the display, limited because the slider's
// range includes 1.
void AudioPluginAudioProcessorEditor::showSmoothing (double up, double down)
{
    for (auto& meter : magnitudesComponent.meters)
    {
        meter.smoothingUp = limitMeterSmoothing (up);
        meter.smoothingDown = limitMeterSmoothing (down);
    }
}
