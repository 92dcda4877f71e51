#pragma once

#include "display/MagnitudesComponent.h"
#include "editor/OtherLookAndFeel.h"
#include "editor/SteppedDragSlider.h"
#include "editor/TuningSlider.h"
#include "editor/TwoValueSliderAttachment.h"
#include "processor/PluginProcessor.h"

#include <array>
#include <memory>

/** Tessiview's editor window, 1100 x 600 when it opens and resizable by the host: the channel
    buttons and the range, smoothing and tuning sliders along the top, the constant-Q display in
    the middle, the product name, version and web address in the footer.

    Every control is bound to its parameter through an attachment: it shows the parameter's value
    whoever sets it (the host, a restored state, the control itself), and the user's edits reach
    the parameter wrapped in change gestures. The display's range and its bars' smoothing follow
    the parameters the same way. Opening or closing the editor writes no parameter. Message thread.
*/
class AudioPluginAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    /** Builds the window and binds its controls to the parameters, showing their current values. */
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
    juce::RangedAudioParameter& parameter (const char* id) const;
    /** Left, right, mid and side: the button of channel i at index i. */
    std::array<juce::TextButton*, 4> channelButtons();
    void attachControls();
    void showChannel (int channel);
    void showSmoothing (double up, double down);
    /** Shows a short text under the tuning slider for a few seconds. */
    void showTuningHint (const juce::String& text);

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

    /** Dragged in 5 dB steps; shows any value the parameters hold. */
    SteppedDragSlider rangeSlider { 5.0 };
    TuningSlider tuningSlider { AudioPluginAudioProcessor::lowestTuning, AudioPluginAudioProcessor::highestTuning };
    juce::Slider smoothingSlider;

    /** A label that hides itself a while after it was last shown. Its own timer, rather than a
        posted callback, so that nothing outlives the editor.
    */
    struct TimedHint : public juce::Label, private juce::Timer
    {
        void show (const juce::String& text, int milliseconds);
        void timerCallback() override;
    };

    /** Says why a typed tuning was refused or limited; hidden until then. */
    TimedHint tuningHint;

    juce::TooltipWindow tooltipWindow;
    MagnitudesComponent<AudioPluginAudioProcessor::binsPerOctave, AudioPluginAudioProcessor::octaveCount> magnitudesComponent { audioProcessor };

    // Destroyed first, once the destructor has detached it from every component.
    OtherLookAndFeel otherLookAndFeel;

    // After the controls and the display they update, so that they go before them.
    std::unique_ptr<juce::ParameterAttachment> channelAttachment;
    std::unique_ptr<TwoValueSliderAttachment> rangeAttachment;
    std::unique_ptr<juce::SliderParameterAttachment> tuningAttachment;
    std::unique_ptr<TwoValueSliderAttachment> smoothingAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPluginAudioProcessorEditor)
};
