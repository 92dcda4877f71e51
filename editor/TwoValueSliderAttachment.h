#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

/** Binds the two thumbs of a two-value slider to two parameters, the lower thumb to one and the
    upper thumb to the other, through one juce::ParameterAttachment per thumb.

    Whoever changes a parameter (the host, a restored state, this slider), the thumbs show both
    values and onParametersChanged receives them; parameters whose values cross are shown in
    order, as the thumbs cannot pass each other. A thumb the user moves writes its parameter
    inside a begin/end change gesture: a drag's gesture spans the drag, and a thumb pushed along
    by the other one opens a gesture of its own for the rest of that drag. Showing the values
    writes nothing. Message thread; changes made on other threads arrive asynchronously.
*/
class TwoValueSliderAttachment : private juce::Slider::Listener
{
public:
    using ValuesCallback = std::function<void (float lower, float upper)>;

    /** Shows the parameters' current values at once and calls onParametersChanged with them. */
    TwoValueSliderAttachment (juce::RangedAudioParameter& lowerParameter, juce::RangedAudioParameter& upperParameter,
                              juce::Slider& slider, ValuesCallback onParametersChanged);
    /** Ends the gestures of a drag that is still running: the host never sees one left open. */
    ~TwoValueSliderAttachment() override;

private:
    struct Thumb
    {
        Thumb (juce::RangedAudioParameter& parameterToAttach, std::function<void (float)> onChange);

        float value() const;

        juce::RangedAudioParameter& parameter;
        juce::ParameterAttachment attachment;
        /** The thumb's position as last set from the parameters; any other position is the user's. */
        double shown = 0.0;
        bool inGesture = false;
    };

    void showParameters();
    void writeMovedThumbs();
    void write (Thumb& thumb, double value);
    void beginGesture (Thumb& thumb);
    void endGestures();

    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    juce::Slider& slider;
    ValuesCallback onParametersChanged;
    Thumb lower;
    Thumb upper;
    bool dragging = false;
    /** Set while the moved thumbs are written: the thumbs are shown once, after both writes. */
    bool writing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TwoValueSliderAttachment)
};
