#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>
#include <vector>

/** Saved-state blocks damaged the ways a project file or a host can damage them, made from a
    valid state so that a restore that went ahead would show.
*/
namespace DamagedStates
{

/** A damaged block and what it shows. */
struct Case
{
    juce::String name;
    juce::MemoryBlock block;
};

/** The state block of `xml`, as the plug-in writes it. */
inline juce::MemoryBlock blockOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

/** `block` with its length field (bytes 4 to 7, little-endian) set to `length`. */
inline juce::MemoryBlock withLength (juce::MemoryBlock block, juce::uint32 length)
{
    const auto bytes = juce::ByteOrder::swapIfBigEndian (length);
    std::memcpy (static_cast<char*> (block.getData()) + 4, &bytes, sizeof (bytes));
    return block;
}

/** The state of `xml` with `bytes` inside an attribute of its root, the block as long as before. */
inline juce::MemoryBlock withBytesInText (juce::XmlElement xml, const std::vector<unsigned char>& bytes)
{
    const juce::String marker ("MARKMARKMARK");
    xml.setAttribute ("note", marker);
    auto block = blockOf (xml);

    auto* data = static_cast<char*> (block.getData());
    const auto text = juce::String::fromUTF8 (data + 8, (int) block.getSize() - 9);
    const auto at = text.indexOf (marker);
    jassert (at > 0 && bytes.size() <= (size_t) marker.length());
    std::memcpy (data + 8 + at, bytes.data(), bytes.size());
    return block;
}

/** `text` framed as the plug-in frames its XML: the magic, the text's length, the text and a NUL. */
inline juce::MemoryBlock blockOfText (const juce::String& text)
{
    const auto bytes = text.getNumBytesAsUTF8();
    juce::MemoryBlock block ("VC2!", 4);
    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) bytes);
    block.append (&length, 4);
    block.append (text.toRawUTF8(), bytes + 1);
    return block;
}

/** The state of `xml` with a "value" attribute written a second time into its first "PARAM". */
inline juce::MemoryBlock withAnAttributeTwice (const juce::XmlElement& xml)
{
    const auto text = xml.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    jassert (text.contains ("<PARAM "));
    return blockOfText (text.replaceFirstOccurrenceOf ("<PARAM ", "<PARAM value=\"0\" "));
}

/** Blocks whose framing or text is damaged, from `valid` (a whole state block of the plug-in):
    each must be refused whole.
*/
inline std::vector<Case> damagedFraming (const juce::MemoryBlock& valid)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (valid.getData(), (int) valid.getSize());
    jassert (xml != nullptr);
    const auto textLength = (juce::uint32) valid.getSize() - 9;

    // "VC2!", a length of 12, "<Tessiview>" and the lead byte of a 4-byte sequence, cut off by the
    // block's end.
    juce::MemoryBlock cutAtTheEnd ("VC2!", 4);
    const auto twelve = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 12);
    cutAtTheEnd.append (&twelve, 4);
    cutAtTheEnd.append ("<Tessiview>\xf7", 12);

    return {
        { "the 20-byte block that ends in a cut sequence", cutAtTheEnd },
        { "a length beyond the block", withLength (valid, textLength + 2) },
        { "a byte that starts nothing (0xff)", withBytesInText (*xml, { 0xff }) },
        { "a stray continuation byte", withBytesInText (*xml, { 0x80 }) },
        { "a sequence cut short", withBytesInText (*xml, { 0xe2, 0x82 }) },
        { "an overlong form of '/'", withBytesInText (*xml, { 0xc0, 0xaf }) },
        { "a surrogate", withBytesInText (*xml, { 0xed, 0xa0, 0x80 }) },
        { "a value beyond U+10FFFF", withBytesInText (*xml, { 0xf4, 0x90, 0x80, 0x80 }) },
        { "an attribute written twice", withAnAttributeTwice (*xml) },
    };
}

} // namespace DamagedStates
