#include "processor/SavedState.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace
{
/** The framework's binary XML block: "VC2!" as a little-endian 32-bit number. */
constexpr std::uint32_t xmlBlockMagic = 0x21324356;

/** The bytes of the sequence a lead byte starts, with the range its second byte must lie in,
    which rules out the overlong forms, the surrogates and the values beyond U+10FFFF; a length
    of 0 for a byte that starts no sequence.
*/
struct Utf8Sequence
{
    std::size_t length = 0;
    unsigned char lowest = 0x80, highest = 0xbf;
};

Utf8Sequence sequenceStartedBy (unsigned char lead) noexcept
{
    if (lead >= 0xc2 && lead <= 0xdf)
        return { 2 };
    if (lead == 0xe0)
        return { 3, 0xa0, 0xbf };
    if (lead == 0xed)
        return { 3, 0x80, 0x9f };
    if (lead >= 0xe1 && lead <= 0xef)
        return { 3 };
    if (lead == 0xf0)
        return { 4, 0x90, 0xbf };
    if (lead >= 0xf1 && lead <= 0xf3)
        return { 4 };
    if (lead == 0xf4)
        return { 4, 0x80, 0x8f };

    return {};
}

bool isContinuation (unsigned char byte) noexcept
{
    return (byte & 0xc0) == 0x80;
}
} // namespace

bool SavedState::isValidUtf8 (const void* data, std::size_t size) noexcept
{
    const auto* bytes = static_cast<const unsigned char*> (data);

    for (std::size_t i = 0; i < size;)
    {
        if (bytes[i] < 0x80)
        {
            ++i;
            continue;
        }

        const auto sequence = sequenceStartedBy (bytes[i]);

        if (sequence.length == 0 || size - i < sequence.length)
            return false;

        if (bytes[i + 1] < sequence.lowest || bytes[i + 1] > sequence.highest)
            return false;

        for (std::size_t k = 2; k < sequence.length; ++k)
            if (! isContinuation (bytes[i + k]))
                return false;

        i += sequence.length;
    }

    return true;
}

bool SavedState::isWholeXmlBlock (const void* data, int sizeInBytes) noexcept
{
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != xmlBlockMagic)
        return false;

    // Read as the framework reads it: a signed count.
    const auto length = static_cast<juce::int32> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));

    return length > 0 && length <= sizeInBytes - 8 && isValidUtf8 (juce::addBytesToPointer (data, 8), static_cast<std::size_t> (length));
}

bool SavedState::repeatsAnAttribute (const juce::XmlElement& element)
{
    juce::StringArray names;

    for (int i = 0; i < element.getNumAttributes(); ++i)
        if (! names.addIfNotAlreadyThere (element.getAttributeName (i)))
            return true;

    for (auto* child : element.getChildIterator())
        if (repeatsAnAttribute (*child))
            return true;

    return false;
}

bool SavedState::isTextFile (const juce::File& file)
{
    juce::MemoryBlock bytes;
    return file.loadFileAsData (bytes) && isValidUtf8 (bytes.getData(), bytes.getSize());
}

std::optional<double> SavedState::readNumber (const juce::String& text)
{
    const auto trimmed = text.trim().toStdString();
    const auto* begin = trimmed.data();
    const auto* end = begin + trimmed.size();

    // from_chars takes no sign but the minus.
    if (begin != end && *begin == '+')
        ++begin;

    auto number = 0.0;
    const auto [stop, error] = std::from_chars (begin, end, number);

    if (error != std::errc() || stop != end || ! std::isfinite (number))
        return std::nullopt;

    return number;
}

bool SavedState::readSwitch (const juce::String& text)
{
    const auto number = readNumber (text);
    return number.has_value() ? *number != 0.0 : text.trim().equalsIgnoreCase ("true") || text.trim().equalsIgnoreCase ("yes");
}

void SavedState::checkParameterValues (juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters)
{
    static const juce::Identifier idProperty ("id");
    static const juce::Identifier valueProperty ("value");

    // The framework resets a parameter whose child has no value, or which has no child, to its
    // default: such a parameter is given its present value instead. Every value is stored as a
    // number, so that the framework's own number parser never reads it.
    auto presentValueOf = [] (const juce::RangedAudioParameter& parameter) { return static_cast<double> (parameter.convertFrom0to1 (parameter.getValue())); };
    juce::StringArray named;

    for (auto child : state)
    {
        // The framework finds a child's parameter by this text, whatever the child's tag.
        const auto id = child.getProperty (idProperty).toString();
        const auto* parameter = parameters.getParameter (id);

        if (parameter == nullptr)
            continue;

        const auto& saved = child.getProperty (valueProperty);
        const auto number = saved.isString() ? readNumber (saved.toString()) : std::nullopt;
        const auto& range = parameter->getNormalisableRange();
        const auto value = number.has_value() ? *number : presentValueOf (*parameter);
        child.setProperty (valueProperty, juce::jlimit (static_cast<double> (range.start), static_cast<double> (range.end), value), nullptr);
        named.add (id);
    }

    for (auto* each : parameters.processor.getParameters())
    {
        if (const auto* parameter = dynamic_cast<const juce::RangedAudioParameter*> (each); parameter != nullptr && ! named.contains (parameter->paramID))
        {
            juce::ValueTree child ("PARAM");
            child.setProperty (idProperty, parameter->paramID, nullptr);
            child.setProperty (valueProperty, presentValueOf (*parameter), nullptr);
            state.appendChild (child, nullptr);
        }
    }
}

void SavedState::setOrRemove (juce::ValueTree& state, const juce::Identifier& name, const std::optional<juce::var>& value)
{
    if (value.has_value())
        state.setProperty (name, *value, nullptr);
    else
        state.removeProperty (name, nullptr);
}

void SavedState::setSwitch (juce::ValueTree& state, const juce::Identifier& name, bool on)
{
    setOrRemove (state, name, on ? std::optional<juce::var> (true) : std::nullopt);
}
