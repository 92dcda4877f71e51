/*
 * Turns typed text into a tuning in hertz. parseHertz strips spaces and unit and checks the
 * characters; getValueFromText then falls back to the present value or clamps to the limits,
 * sending a message through onHint. The box's tooltip is set again whenever the look and feel
 * changes.
 */
#include "editor/TuningSlider.h"

#include <cmath>

namespace
{
bool isDigit (juce::juce_wchar c)
{
    return c >= '0' && c <= '9';
}

/** An optional sign, digits and at most one decimal point or comma, with a digit somewhere. */
bool isDecimalNumber (const juce::String& text)
{
    auto digits = 0;
    auto separators = 0;

    for (int i = 0; i < text.length(); ++i)
    {
        const auto c = text[i];

        if (isDigit (c))
            ++digits;
        else if (c == '.' || c == ',')
            ++separators;
        else if (! (i == 0 && (c == '-' || c == '+')))
            return false;
    }

    // "1,000.5" has two separators and is refused, while a lone comma is a decimal one: "1,000"
    // reads as 1.
    return digits > 0 && separators <= 1;
}
} // namespace

TuningSlider::TuningSlider (double lowestHertz, double highestHertz)
    : limitsText (juce::String (std::ceil (lowestHertz * 100.0) / 100.0, 2) + " to " + juce::String (std::floor (highestHertz * 100.0) / 100.0, 2) + " Hz")
{
    // The slider built its box before this class was there to name it.
    giveBoxItsTooltip();
}

std::optional<double> TuningSlider::parseHertz (const juce::String& text)
{
    auto number = text.trim();

    if (number.endsWithIgnoreCase ("hz"))
        number = number.dropLastCharacters (2).trimEnd();

    if (! isDecimalNumber (number))
        return std::nullopt;

    // getDoubleValue takes only a point as decimal separator, so "441,5" becomes "441.5" first.
    return number.replaceCharacter (',', '.').getDoubleValue();
}

double TuningSlider::getValueFromText (const juce::String& text)
{
    const auto typed = parseHertz (text);

    if (! typed.has_value())
    {
        hint ("Not a tuning: type hertz, e.g. 442");
        return getValue();
    }

    if (*typed < getMinimum() || *typed > getMaximum())
        hint ("Tuning kept within " + limitsText);

    return juce::jlimit (getMinimum(), getMaximum(), *typed);
}

void TuningSlider::lookAndFeelChanged()
{
    // The base call replaces the box, so the tooltip must be set after it.
    juce::Slider::lookAndFeelChanged();
    giveBoxItsTooltip();
}

void TuningSlider::giveBoxItsTooltip()
{
    for (auto* child : getChildren())
        if (auto* box = dynamic_cast<juce::Label*> (child))
            box->setTooltip (boxTooltip());
}

juce::String TuningSlider::boxTooltip() const
{
    return "Type a concert pitch of " + limitsText + ", then Enter.";
}

void TuningSlider::hint (const juce::String& text)
{
    if (onHint != nullptr)
        onHint (text);
}
