#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>
#include <optional>

/** Checks a saved state before the framework reads it.

    The framework's text decoding trusts its bytes to be UTF-8 and reads past the end of a cut
    sequence; its number parser overflows on long exponents and lets "nan" and "inf" through to
    the parameters. So the block's framing and text are checked here before it is parsed, and
    the parameters' values are read here, with the standard library, before the framework sees
    them.
*/
struct SavedState
{
    /** Whether the bytes are UTF-8 as the standard defines it: every sequence whole, no stray
        continuation byte, no overlong form, no surrogate and nothing beyond U+10FFFF.
    */
    static bool isValidUtf8 (const void* data, std::size_t size) noexcept;

    /** Whether a block is the framework's binary XML block, whole: the magic "VC2!", a positive
        length whose text the block holds, and that text valid UTF-8.
    */
    static bool isWholeXmlBlock (const void* data, int sizeInBytes) noexcept;

    /** Whether some element of the tree carries one attribute name twice. XML forbids it, and
        the framework's parser lets it through: the restore would read one of the values and the
        next save write another, so such a state is refused like any other damaged one.
    */
    static bool repeatsAnAttribute (const juce::XmlElement& element);

    /** Whether a file can be read as text: it exists, and its bytes are valid UTF-8. */
    static bool isTextFile (const juce::File& file);

    /** The number a saved text holds: all of it (spaces around it aside) one finite decimal
        number, read the same in every locale; nothing otherwise.
    */
    static std::optional<double> readNumber (const juce::String& text);

    /** A saved switch: on for "true" or "yes" (in any case) or a number other than 0; off
        otherwise.
    */
    static bool readSwitch (const juce::String& text);

    /** Checks every child of `state` that names one of the parameters by its "id", whatever its
        tag: a value that is a finite number is kept, clamped to the parameter's range; one that
        is missing, not a number or not finite is replaced by the parameter's present value, and
        a parameter that no child names gets a "PARAM" child with its present value, so that the
        restore leaves such a parameter as it was. Other children stay as they are.
    */
    static void checkParameterValues (juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters);

    /** Writes a setting that is saved only while it differs from its default: the property
        holds `value`, or is taken away when there is none, so that a state with every such
        setting at its default reads as one saved before the setting existed.
    */
    static void setOrRemove (juce::ValueTree& state, const juce::Identifier& name, const std::optional<juce::var>& value);

    /** Writes a switch that is off by default: true while on, taken away while off. */
    static void setSwitch (juce::ValueTree& state, const juce::Identifier& name, bool on);
};
