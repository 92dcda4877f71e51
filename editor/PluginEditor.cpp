#include "editor/PluginEditor.h"

#include "display/PixelSnapping.h"

#include <algorithm>

namespace
{
const juce::String websiteAddress { "https://ferrowave.example" };

/** The highest smoothing coefficient a meter takes: 1 would freeze its bar. */
constexpr double maximumMeterSmoothing = 0.999999;

double limitMeterSmoothing (double coefficient)
{
    return std::max (0.0, std::min (maximumMeterSmoothing, coefficient));
}

void setBoldFont (juce::Label& label, float height)
{
    label.setFont (juce::Font (height, juce::Font::bold));
}
} // namespace

AudioPluginAudioProcessorEditor::AudioPluginAudioProcessorEditor (AudioPluginAudioProcessor& processor,
                                                                  juce::AudioProcessorValueTreeState& state)
    : AudioProcessorEditor (processor),
      audioProcessor (processor),
      valueTreeState (state)
{
    addAndMakeVisible (magnitudesComponent);
    setSize (1100, 600);
    setResizable (true, true);
    setLookAndFeel (&otherLookAndFeel);

    // The parameters themselves, not the value tree: the tree takes their values only on a timer,
    // so within its period after a host or setter change it still holds the old ones, and the
    // handler runs below would write those back.
    const auto valueOf = [this] (const char* id)
    {
        const auto* value = valueTreeState.getRawParameterValue (id);
        return value != nullptr ? value->load() : 0.0f;
    };
    const auto channel = static_cast<int> (valueOf ("channel"));
    const auto tuning = static_cast<float> (valueOf ("tuning"));
    const auto rangeMin = static_cast<float> (valueOf ("rangeMin"));
    const auto rangeMax = static_cast<float> (valueOf ("rangeMax"));
    const auto smoothingUp = static_cast<float> (valueOf ("smoothingUp"));
    const auto smoothingDown = static_cast<float> (valueOf ("smoothingDown"));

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

    juce::TextButton* const buttons[] = { &leftButton, &rightButton, &midButton, &sideButton };

    for (auto* button : buttons)
        addAndMakeVisible (*button);

    for (int i = 0; i < static_cast<int> (std::size (buttons)); ++i)
        buttons[i]->onClick = [this, i] { selectChannel (i); };

    selectChannel (channel);

    addAndMakeVisible (rangeSlider);
    addAndMakeVisible (tuningSlider);
    addAndMakeVisible (smoothingSlider);

    rangeSlider.setSliderStyle (juce::Slider::TwoValueHorizontal);
    rangeSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    rangeSlider.setRange (-100.0, 40.0, 5.0);
    rangeSlider.setMinValue (rangeMin, juce::dontSendNotification, false);
    rangeSlider.setMaxValue (rangeMax, juce::dontSendNotification, false);
    rangeSlider.onValueChange = [this] { rangeChanged(); };
    rangeChanged();

    // The limits of the tuning parameter, which are single-precision values.
    tuningSlider.setRange (static_cast<double> (415.305f), static_cast<double> (466.164f), 0.01);
    tuningSlider.setValue (tuning, juce::dontSendNotification);
    tuningSlider.setTextValueSuffix (" Hz");
    tuningSlider.onValueChange = [this] { tuningChanged(); };
    tuningChanged();

    // The upper thumb first: a stored attack above the release then opens at the release value.
    smoothingSlider.setRange (0.0, 1.0, 0.001);
    smoothingSlider.setSkewFactor (4.0, false);
    smoothingSlider.setSliderStyle (juce::Slider::TwoValueHorizontal);
    smoothingSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    smoothingSlider.setMaxValue (smoothingDown, juce::dontSendNotification, false);
    smoothingSlider.setMinValue (smoothingUp, juce::dontSendNotification, false);
    smoothingSlider.onValueChange = [this] { smoothingChanged(); };
    smoothingChanged();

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
    smoothingLabel.setTooltip ("Smoothing of magnitudes (Attack and Release).");
    smoothingSlider.setTooltip ("Smoothing of magnitudes (Attack and Release).");
}

AudioPluginAudioProcessorEditor::~AudioPluginAudioProcessorEditor()
{
    // Hidden first, so that what follows no longer reaches the window: detaching the look and
    // feel rebuilds the sliders' text boxes, and each member that goes would otherwise repaint
    // its parent and ask the X server where the mouse is.
    setVisible (false);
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

    const auto barHeight = height - height * 0.94f;
    const auto labelWidth = width - width * 0.9166667f;
    const auto sliderWidth = 2.0f * labelWidth;
    const auto buttonWidth = sliderWidth - sliderWidth * 0.8f;

    channelLabel.setBounds (snapToPixels (0.0f, 0.0f, labelWidth, barHeight));

    auto x = labelWidth;

    for (auto* button : { &leftButton, &rightButton, &midButton, &sideButton })
    {
        button->setBounds (snapToPixels (x, 0.0f, buttonWidth, barHeight));
        x += buttonWidth;
    }

    const std::pair<juce::Label*, juce::Slider*> controls[] = { { &rangeLabel, &rangeSlider },
                                                                { &smoothingLabel, &smoothingSlider },
                                                                { &tuningLabel, &tuningSlider } };
    x = labelWidth + 2.0f * labelWidth;

    for (const auto& [label, slider] : controls)
    {
        label->setBounds (snapToPixels (x, 0.0f, labelWidth, barHeight));
        const auto sliderX = x + labelWidth;
        slider->setBounds (snapToPixels (sliderX, 0.0f, sliderWidth, barHeight));
        x = sliderX + 2.0f * labelWidth;
    }

    magnitudesComponent.setBounds (snapToPixels (0.0f, height * 0.06f, width, (height - height * 0.06f) - height * 0.08f));

    const auto footerTop = height * 0.92f;
    const auto footerHeight = height - height * 0.92f;
    nameLabel.setBounds (snapToPixels (0.0f, footerTop, width, footerHeight));
    versionLabel.setBounds (snapToPixels (width * 0.02f, footerTop, width - width * 0.02f, footerHeight));
    websiteLabel.setBounds (snapToPixels (0.0f, footerTop, width - width * 0.02f, footerHeight));

    tooltipWindow.setBounds (snapToPixels (0.0f, 0.0f, width, height));

    const auto scale = height * 0.0016666667f;

    for (auto* caption : { &channelLabel, &rangeLabel, &tuningLabel, &smoothingLabel })
        setBoldFont (*caption, 15.0f * scale);

    setBoldFont (nameLabel, 30.0f * scale);
    setBoldFont (versionLabel, 16.0f * scale);
    setBoldFont (websiteLabel, 16.0f * scale);
}

void AudioPluginAudioProcessorEditor::selectChannel (int channel)
{
    juce::TextButton* const buttons[] = { &leftButton, &rightButton, &midButton, &sideButton };

    if (juce::isPositiveAndBelow (channel, static_cast<int> (std::size (buttons))))
        for (int i = 0; i < static_cast<int> (std::size (buttons)); ++i)
            buttons[i]->setColour (juce::TextButton::buttonColourId, i == channel ? accentColour : juce::Colours::black);

    audioProcessor.setChannel (channel);
}

void AudioPluginAudioProcessorEditor::rangeChanged()
{
    const auto lower = rangeSlider.getMinValue();
    const auto upper = rangeSlider.getMaxValue();
    const auto& display = magnitudesComponent;

    // Each thumb is compared with the display's opposite end, so the display's span never becomes 0.
    if (static_cast<int> (lower) != static_cast<int> (display.rangeMax))
        setDisplayRange (lower, display.rangeMax);

    if (static_cast<int> (upper) != static_cast<int> (display.rangeMin))
        setDisplayRange (display.rangeMin, upper);

    audioProcessor.setRange (lower, upper);
}

void AudioPluginAudioProcessorEditor::setDisplayRange (double lower, double upper)
{
    auto& display = magnitudesComponent;

    // The bars are re-expressed from the whole range they were drawn in, both ends of it.
    display.previousRangeMin = display.rangeMin;
    display.previousRangeMax = display.rangeMax;
    display.rangeMin = lower;
    display.rangeMax = upper;
    display.inverseRangeSpan = 1.0 / (upper - lower);
    display.rescaleMeters();
    display.repaint();
}

void AudioPluginAudioProcessorEditor::tuningChanged()
{
    audioProcessor.setTuning (tuningSlider.getValue());
    magnitudesComponent.repaint();
}

void AudioPluginAudioProcessorEditor::smoothingChanged()
{
    const auto up = smoothingSlider.getMinValue();
    const auto down = smoothingSlider.getMaxValue();

    for (auto& meter : magnitudesComponent.meters)
    {
        meter.smoothingUp = limitMeterSmoothing (up);
        meter.smoothingDown = limitMeterSmoothing (down);
    }

    audioProcessor.setSmoothing (up, down);
}
