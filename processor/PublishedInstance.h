#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

/** What one instance shows the others in the same process: its name, channel, tuning, sample
    rate and the 480 levels its bars would show, smoothed as its display smooths them.

    A slot of the InstanceRegistry: slots are never freed, so a reader may look at one at any
    time; `generation` tells it whose data it holds. Every field is atomic and read and written
    whole; the name, which spans many, is guarded by a sequence count of its own. No field
    allocates; readers and writers never wait for each other.
*/
class PublishedInstance
{
public:
    static constexpr int binCount = 480;
    static constexpr std::size_t nameCapacity = 64;

    /** Odd while an instance owns the slot; raised on every claim and every release, so that a
        reader who remembers the value it saw knows whether the same instance is still there.
    */
    std::atomic<std::uint32_t> generation { 0 };

    /** How many editors show this instance now, and how many times that count rose from none;
        written under the registry's lock. The instance publishes its levels while it is not 0,
        and starts them afresh when the epoch moved.
    */
    std::atomic<int> watchers { 0 };
    std::atomic<std::uint32_t> watchEpoch { 0 };

    /** The place in the process's order of creation (1 for the first instance). */
    std::atomic<std::uint32_t> creationNumber { 0 };

    /** The analysed signal (0 left, 1 right, 2 mid, 3 side), the concert pitch in Hz its bins
        are tuned to and the host's sample rate.
    */
    std::atomic<int> channel { 0 };
    std::atomic<float> tuning { 440.0f };
    std::atomic<float> sampleRate { 0.0f };

    /** Smoothed levels in dB on the engine's scale (floor -100), indexed octave x 48 + bin,
        octave 0 the highest; octave k's worker writes its 48.
    */
    std::array<std::atomic<float>, binCount> levels {};

    /** Writes the name, cut to nameCapacity - 1 bytes (on a character boundary of UTF-8). One
        writer at a time (the registry's lock); readers never wait for it. No allocation.
    */
    void writeName (const char* utf8) noexcept;

    /** The name as last written whole; retries while a write is under way. Allocates the string. */
    std::string readName() const;

    /** Puts every level at the floor. */
    void clearLevels() noexcept;

private:
    std::atomic<std::uint32_t> nameVersion { 0 }; // odd while a write is under way
    std::array<std::atomic<char>, nameCapacity> name {};
};
