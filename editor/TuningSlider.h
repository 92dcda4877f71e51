#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

/** The tuning slider with its editable box, which takes what the user types only when it is a
    number of hertz: "442", "441,5", "442 Hz", with spaces around. Anything else leaves the value
    as it was and the box shows it again; a number outside the limits is taken at the nearest
    limit. Either way onHint receives a short text for the user. Message thread.
*/
class TuningSlider : public juce::Slider
{
public:
    /** The limits in Hz; the hints and the box's tooltip name the whole hundredths within them. */
    TuningSlider (double lowestHertz, double highestHertz);

    /** The number in a typed tuning, a decimal point or comma, an optional "Hz" after it (any
        case) and spaces around; nothing for any other text. No allocation beyond the string's.
    */
    static std::optional<double> parseHertz (const juce::String& text);

    /** The typed text's value: its number, or the present value when it has none. */
    double getValueFromText (const juce::String& text) override;

    /** Rebuilds the box and gives it its own tooltip, which says what to type. */
    void lookAndFeelChanged() override;

    /** The box's tooltip: what it accepts and between which limits. */
    juce::String boxTooltip() const;

    /** Called with a short text when a typed tuning was refused or taken at a limit. */
    std::function<void (const juce::String&)> onHint;

private:
    void hint (const juce::String& text);
    void giveBoxItsTooltip();

    const juce::String limitsText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TuningSlider)
};
