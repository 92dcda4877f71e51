#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>

/** The display's traces as the processor keeps them with its state: the time the average trace
    averages over, whether the maximum trace shows, and the captured reference, one level a bin.

    The reference is a list of levels in dB in the engine's own scale, untilted, in display order
    (the lowest octave's C first), held in hundredths of a dB: that is what a state saves, so a
    reference loads exactly as it was captured. A state holds it as the property "reference", the
    480 levels as little-endian 16-bit numbers in base64 (1280 characters).

    Written on the message thread; read there and on any thread a host saves its state on. No
    lock: the reference is guarded by a sequence count, so a save never mixes two captures.
*/
class TraceSettings
{
public:
    static constexpr size_t binCount = 480;

    /** The times the average trace can average over; off is the default. */
    enum class Average
    {
        off,
        oneSecond,
        threeSeconds,
        tenSeconds,
        sinceReset
    };

    /** The averaging time in seconds of a timed average; 0 for off and for since-reset. */
    static double secondsOf (Average average) noexcept;

    Average getAverage() const noexcept { return average.load (std::memory_order_relaxed); }
    void setAverage (Average newAverage) noexcept { average.store (newAverage, std::memory_order_relaxed); }

    bool isMaximumOn() const noexcept { return maximum.load (std::memory_order_relaxed); }
    void setMaximum (bool on) noexcept { maximum.store (on, std::memory_order_relaxed); }

    /** The reference's levels in dB, each rounded to a hundredth and limited to the range a state
        holds; none for no reference.
    */
    using Levels = std::array<double, binCount>;

    /** Keeps `levels` (binCount of them, display order) as the reference. Message thread. */
    void setReference (std::span<const double> levels) noexcept;
    void clearReference() noexcept;
    /** The reference as it stands; none without one. Any thread; no allocation, no lock. */
    std::optional<Levels> getReference() const noexcept;
    bool hasReference() const noexcept;
    /** Counts the reference's changes, so that a display redraws it only after one. */
    std::uint32_t referenceGeneration() const noexcept { return sequence.load (std::memory_order_acquire); }

    /** Writes the traces into a state tree; a trace that is off and an absent reference write
        nothing, so that a state without them stays as it was.
    */
    void writeTo (juce::ValueTree& state) const;

    /** Reads the traces from a state tree: an absent or unknown average is off, the maximum a
        switch, and a reference that is not exactly what writeTo writes is none.
    */
    void readFrom (const juce::ValueTree& state);

    /** The reference's text in a state, and back; a damaged text gives none. */
    static juce::String encodeReference (const Levels& levels);
    static std::optional<Levels> decodeReference (const juce::String& text);

    /** The lowest level a reference holds: the display's floor. Higher levels go up to 327 dB. */
    static constexpr double lowestLevel = -100.0;

private:
    static std::int16_t hundredthsOf (double decibels) noexcept;

    std::atomic<Average> average { Average::off };
    std::atomic<bool> maximum { false };

    // Even while the reference is whole, odd while it is written.
    std::atomic<std::uint32_t> sequence { 0 };
    std::atomic<bool> referenceHeld { false };
    std::array<std::atomic<std::int16_t>, binCount> reference {};
};
