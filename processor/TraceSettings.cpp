/*
 * Holds the trace choices and the captured reference, and carries them to and from a state tree.
 * Levels are rounded to hundredths of a dB on capture, so the base64 text reproduces them exactly.
 * Writers raise a shared count before and after changing the reference, and getReference repeats
 * its read until that count was even and unchanged. writeTo encodes such a snapshot; readFrom
 * passes decoded text back through setReference.
 */
#include "processor/TraceSettings.h"

#include "processor/SavedState.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
const juce::Identifier averageProperty { "average" };
const juce::Identifier maximumProperty { "maximumTrace" };
const juce::Identifier referenceProperty { "reference" };

/** The state's texts of the averages, in the order of Average; off is no property. */
const char* const averageTexts[] = { "", "1", "3", "10", "reset" };

// Two bytes a level give 960 bytes, which base64 turns into 960 / 3 * 4 = 1280 characters.
constexpr size_t referenceBytes = 2 * TraceSettings::binCount;
constexpr int referenceCharacters = static_cast<int> (referenceBytes / 3 * 4);
static_assert (referenceBytes % 3 == 0, "the reference's base64 text needs no padding");

constexpr std::int16_t lowestHundredths = -10000;
} // namespace

double TraceSettings::secondsOf (Average average) noexcept
{
    switch (average)
    {
        case Average::oneSecond: return 1.0;
        case Average::threeSeconds: return 3.0;
        case Average::tenSeconds: return 10.0;
        case Average::off:
        case Average::sinceReset: break;
    }

    return 0.0;
}

std::int16_t TraceSettings::hundredthsOf (double decibels) noexcept
{
    // The negated comparison also sends NaN to the floor, which a plain <= would let through.
    if (! (decibels > lowestLevel))
        return lowestHundredths;

    // Limited before the cast, since a larger double would not fit 16 bits; -23.456 dB becomes
    // -2346.
    return static_cast<std::int16_t> (std::min (32767.0, std::round (decibels * 100.0)));
}

void TraceSettings::setReference (std::span<const double> levels) noexcept
{
    // Surplus levels are ignored, and bins without one are set to the floor so that nothing of an
    // earlier capture remains.
    const auto count = std::min (levels.size(), binCount);
    // The count turns odd here and even after the last store. Two writers at once would make it
    // even midway, so only one may write at a time.
    sequence.fetch_add (1, std::memory_order_acq_rel);

    for (size_t k = 0; k < binCount; ++k)
        reference[k].store (k < count ? hundredthsOf (levels[k]) : lowestHundredths, std::memory_order_relaxed);

    referenceHeld.store (true, std::memory_order_relaxed);
    sequence.fetch_add (1, std::memory_order_release);
}

void TraceSettings::clearReference() noexcept
{
    // The old levels stay in the array; the flag alone marks them as gone. The count still moves,
    // so a display notices the change.
    sequence.fetch_add (1, std::memory_order_acq_rel);
    referenceHeld.store (false, std::memory_order_relaxed);
    sequence.fetch_add (1, std::memory_order_release);
}

bool TraceSettings::hasReference() const noexcept
{
    return referenceHeld.load (std::memory_order_relaxed);
}

std::optional<TraceSettings::Levels> TraceSettings::getReference() const noexcept
{
    // A read that overlapped a capture on the message thread is read again; captures are rare
    // and short, so this ends at once.
    for (;;)
    {
        const auto before = sequence.load (std::memory_order_acquire);

        if ((before & 1u) == 0)
        {
            Levels levels {};
            // Read inside the checked span, so the flag and the levels belong to the same capture.
            const auto held = referenceHeld.load (std::memory_order_relaxed);

            for (size_t k = 0; k < binCount; ++k)
                levels[k] = reference[k].load (std::memory_order_relaxed) / 100.0;

            // Keeps the loads above from slipping past the second look at the count, which would
            // let a mixed copy pass.
            std::atomic_thread_fence (std::memory_order_acquire);

            if (sequence.load (std::memory_order_relaxed) == before)
                return held ? std::optional<Levels> (levels) : std::nullopt;
        }
    }
}

void TraceSettings::writeTo (juce::ValueTree& state) const
{
    const auto chosen = getAverage();
    // The enum value is the index into the texts, so both must keep the same order: threeSeconds
    // is 2 and writes "3".
    SavedState::setOrRemove (state, averageProperty, chosen != Average::off ? std::optional<juce::var> (averageTexts[static_cast<size_t> (chosen)]) : std::nullopt);
    SavedState::setSwitch (state, maximumProperty, isMaximumOn());

    const auto levels = getReference();
    SavedState::setOrRemove (state, referenceProperty, levels.has_value() ? std::optional<juce::var> (encodeReference (*levels)) : std::nullopt);
}

void TraceSettings::readFrom (const juce::ValueTree& state)
{
    const auto averageText = state.getProperty (averageProperty).toString();
    // The search skips the entry for off. "10" is found at index 3, which is tenSeconds; a text
    // that matches none falls back to off.
    const auto* const found = std::find_if (std::begin (averageTexts) + 1, std::end (averageTexts),
                                            [&averageText] (const char* text) { return averageText == text; });
    setAverage (found == std::end (averageTexts) ? Average::off : static_cast<Average> (found - std::begin (averageTexts)));

    setMaximum (SavedState::readSwitch (state.getProperty (maximumProperty).toString()));

    // Loading replaces the reference held so far, even when the state has none.
    if (const auto levels = decodeReference (state.getProperty (referenceProperty).toString()))
        setReference (*levels);
    else
        clearReference();
}

juce::String TraceSettings::encodeReference (const Levels& levels)
{
    std::array<std::uint8_t, referenceBytes> bytes {};

    for (size_t k = 0; k < binCount; ++k)
    {
        // The unsigned cast keeps the two's complement bits: -1 dB is -100, or 0xff9c, stored as
        // 0x9c, 0xff.
        const auto value = static_cast<std::uint16_t> (hundredthsOf (levels[k]));
        bytes[2 * k] = static_cast<std::uint8_t> (value & 0xff);
        bytes[2 * k + 1] = static_cast<std::uint8_t> (value >> 8);
    }

    return juce::Base64::toBase64 (bytes.data(), bytes.size());
}

std::optional<TraceSettings::Levels> TraceSettings::decodeReference (const juce::String& text)
{
    if (text.length() != referenceCharacters)
        return std::nullopt;

    juce::MemoryOutputStream decoded;

    // The size must match exactly, as the loop below reads all 960 bytes unchecked.
    if (! juce::Base64::convertFromBase64 (decoded, text) || decoded.getDataSize() != referenceBytes)
        return std::nullopt;

    const auto* bytes = static_cast<const std::uint8_t*> (decoded.getData());
    Levels levels {};

    for (size_t k = 0; k < binCount; ++k)
    {
        // Joined as unsigned first, then reinterpreted as signed: 0x9c and 0xff give -100 again.
        const auto value = static_cast<std::int16_t> (static_cast<std::uint16_t> (bytes[2 * k] | (bytes[2 * k + 1] << 8)));

        // Below the floor no level the display shows was saved: the text is damaged.
        if (value < lowestHundredths)
            return std::nullopt;

        levels[k] = value / 100.0;
    }

    return levels;
}
