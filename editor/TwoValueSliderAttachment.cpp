#include "editor/TwoValueSliderAttachment.h"

TwoValueSliderAttachment::Thumb::Thumb (juce::RangedAudioParameter& parameterToAttach, std::function<void (float)> onChange)
    : parameter (parameterToAttach),
      attachment (parameterToAttach, std::move (onChange))
{
}

float TwoValueSliderAttachment::Thumb::value() const
{
    return parameter.convertFrom0to1 (parameter.getValue());
}

TwoValueSliderAttachment::TwoValueSliderAttachment (juce::RangedAudioParameter& lowerParameter,
                                                    juce::RangedAudioParameter& upperParameter,
                                                    juce::Slider& sliderToAttach,
                                                    ValuesCallback onParametersChangedToCall)
    : slider (sliderToAttach),
      onParametersChanged (std::move (onParametersChangedToCall)),
      lower (lowerParameter, [this] (float) { if (! writing) showParameters(); }),
      upper (upperParameter, [this] (float) { if (! writing) showParameters(); })
{
    jassert (slider.isTwoValue());
    showParameters();
    slider.addListener (this);
}

TwoValueSliderAttachment::~TwoValueSliderAttachment()
{
    slider.removeListener (this);
    endGestures();
}

void TwoValueSliderAttachment::showParameters()
{
    const auto lowerValue = lower.value();
    const auto upperValue = upper.value();

    // Sets both thumbs at once, in order, so the result does not depend on which parameter
    // changed first; no notification, so nothing is written back.
    slider.setMinAndMaxValues (lowerValue, upperValue, juce::dontSendNotification);
    lower.shown = slider.getMinValue();
    upper.shown = slider.getMaxValue();

    if (onParametersChanged != nullptr)
        onParametersChanged (lowerValue, upperValue);
}

void TwoValueSliderAttachment::writeMovedThumbs()
{
    // Both positions are read before either is written: writing one shows the parameters again.
    const auto lowerPosition = slider.getMinValue();
    const auto upperPosition = slider.getMaxValue();
    const auto lowerMoved = lowerPosition != lower.shown;
    const auto upperMoved = upperPosition != upper.shown;

    if (! lowerMoved && ! upperMoved)
        return;

    {
        const juce::ScopedValueSetter<bool> writingThumbs (writing, true);

        if (lowerMoved)
            write (lower, lowerPosition);

        if (upperMoved)
            write (upper, upperPosition);
    }

    showParameters();
}

void TwoValueSliderAttachment::write (Thumb& thumb, double value)
{
    if (! dragging)
    {
        thumb.attachment.setValueAsCompleteGesture (static_cast<float> (value));
        return;
    }

    beginGesture (thumb);
    thumb.attachment.setValueAsPartOfGesture (static_cast<float> (value));
}

void TwoValueSliderAttachment::beginGesture (Thumb& thumb)
{
    if (thumb.inGesture)
        return;

    thumb.attachment.beginGesture();
    thumb.inGesture = true;
}

void TwoValueSliderAttachment::endGestures()
{
    for (auto* thumb : { &lower, &upper })
    {
        if (thumb->inGesture)
            thumb->attachment.endGesture();

        thumb->inGesture = false;
    }
}

void TwoValueSliderAttachment::sliderValueChanged (juce::Slider*)
{
    writeMovedThumbs();
}

void TwoValueSliderAttachment::sliderDragStarted (juce::Slider*)
{
    dragging = true;

    // The slider knows the grabbed thumb when the drag starts: 1 the lower, 2 the upper.
    if (slider.getThumbBeingDragged() == 1)
        beginGesture (lower);
    else if (slider.getThumbBeingDragged() == 2)
        beginGesture (upper);
}

void TwoValueSliderAttachment::sliderDragEnded (juce::Slider*)
{
    // A two-value slider reports a drag's moves asynchronously, so the last one may still be on
    // its way: it is written now, inside the gesture, and finds nothing left to write later.
    writeMovedThumbs();
    endGestures();
    dragging = false;
}
