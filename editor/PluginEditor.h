#pragma once

#include "display/MagnitudesComponent.h"
#include "editor/OtherLookAndFeel.h"
#include "processor/PluginProcessor.h"

/** Tessiview's editor window, 1100 x 600 when it opens and resizable by the host: the channel
    buttons and the range, smoothing and tuning sliders along the top, the constant-Q display in
    the middle, the product name, version and web address in the footer.

    It reads the parameters once, while it is built; from then on every control change goes to the
    processor's setters and, for range and smoothing, straight into the display. Message thread.
*/
class AudioPluginAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    /** Builds the window from the current parameter values and hands them back to the processor. */
    AudioPluginAudioProcessorEditor (AudioPluginAudioProcessor& processor, juce::AudioProcessorValueTreeState& state);
    /** Hides the editor, then detaches the look and feel before the controls that use it are
        destroyed.
    */
    ~AudioPluginAudioProcessorEditor() override;

    /** Fills the window black; the children draw over it. */
    void paint (juce::Graphics& g) override;
    /** Places every child in proportion to the window's size and sets the label fonts. */
    void resized() override;

private:
    void selectChannel (int channel);
    void rangeChanged();
    /** Moves the display to a new range, keeping each bar at the level it showed. */
    void setDisplayRange (double lower, double upper);
    void tuningChanged();
    void smoothingChanged();

    AudioPluginAudioProcessor& audioProcessor;
    juce::AudioProcessorValueTreeState& valueTreeState;

    juce::Label channelLabel;
    juce::Label rangeLabel;
    juce::Label tuningLabel;
    juce::Label smoothingLabel;
    juce::Label nameLabel;
    juce::Label versionLabel;
    juce::Label websiteLabel;

    juce::TextButton leftButton { "L" };
    juce::TextButton rightButton { "R" };
    juce::TextButton midButton { "M" };
    juce::TextButton sideButton { "S" };

    juce::Slider rangeSlider;
    juce::Slider tuningSlider;
    juce::Slider smoothingSlider;

    juce::TooltipWindow tooltipWindow;
    MagnitudesComponent<AudioPluginAudioProcessor::binsPerOctave, AudioPluginAudioProcessor::octaveCount> magnitudesComponent { audioProcessor };

    // Last, so that it outlives every component that draws with it.
    OtherLookAndFeel otherLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPluginAudioProcessorEditor)
};
