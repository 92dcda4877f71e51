#pragma once

#include "processor/PublishedInstance.h"
#include "processor/WakeSignal.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

/** The instances of the plug-in in one process (one per loaded module: a VST3 and an LV2 in the
    same host are two registries), and whether any editor shows the others.

    Each instance holds a Registration, which claims one of a fixed number of slots for its whole
    life. Slots are never freed, so readers can look at any slot at any time without a lock and
    never touch freed memory: a reader remembers a slot's index and the generation it saw there
    (a Handle) and checks after each read that the generation still holds, which it stops doing
    as soon as the instance releases the slot (its workers stopped first) or another claims it.

    Publishing costs nothing while no editor watches an instance: its workers write their levels
    only while a Watch of it exists, and the first Watch wakes its sleeping workers, so that an
    instance with no editor of its own publishes too. Instances nobody watches stay as they are.

    Claiming, releasing, renaming and watching take a short lock (never on the audio thread or in
    a worker job); reading takes none.
*/
class InstanceRegistry
{
public:
    static constexpr std::size_t slotCount = 128;

    /** The registry of this module, made on first use and never destroyed, so that instances
        that outlive static destruction still find it.
    */
    static InstanceRegistry& shared();

    InstanceRegistry();

    /** A slot and the generation it held when a reader looked. */
    struct Handle
    {
        std::size_t index = 0;
        std::uint32_t generation = 0;

        bool operator== (const Handle&) const = default;
    };

    /** One instance's place in the registry, from its construction to its destruction. With all
        slots taken the instance is simply not published.
    */
    class Registration
    {
    public:
        /** Claims a free slot, named `defaultName` followed by its place in the order of
            creation from the second instance on ("Tessiview", "Tessiview 2", ...); `wake`
            is raised when a Watch begins and must outlive the registration. Constant time.
        */
        Registration (InstanceRegistry& registryToJoin, WakeSignal& wake, const char* defaultName);

        /** Releases the slot; the instance's workers must have stopped. */
        ~Registration();

        /** The slot, or none when every slot was taken. */
        PublishedInstance* getSlot() const noexcept { return slot; }

        /** This instance's handle, for readers who must skip it. */
        std::optional<Handle> getHandle() const noexcept;

        /** Whether the workers should write their levels now: some editor watches this instance.
            Any thread; no lock.
        */
        bool isPublishing() const noexcept { return slot != nullptr && slot->watchers.load (std::memory_order_relaxed) > 0; }

        /** Names the instance after its track; an empty name gives back the default. */
        void rename (const char* trackName);

    private:
        InstanceRegistry& registry;
        PublishedInstance* slot = nullptr;
        std::size_t index = 0;
        std::string defaultName;

        Registration (const Registration&) = delete;
        Registration& operator= (const Registration&) = delete;
    };

    /** An editor that shows an instance, for as long as it does; nothing once the instance
        has gone (a new owner of its slot is not watched by it).
    */
    class Watch
    {
    public:
        Watch (InstanceRegistry& registryToWatch, Handle instance);
        ~Watch();

    private:
        InstanceRegistry& registry;
        Handle handle;

        Watch (const Watch&) = delete;
        Watch& operator= (const Watch&) = delete;
    };

    /** Raised on every claim, release and rename, so readers re-resolve names only then. */
    std::uint32_t changeCount() const noexcept { return changes.load (std::memory_order_acquire); }

    /** Calls visit (handle, slot) for every slot owned now. Any thread; no lock, no allocation. */
    template <typename Visit>
    void forEachInstance (Visit&& visit) const
    {
        for (std::size_t i = 0; i < slotCount; ++i)
        {
            const auto generation = slots[i].generation.load (std::memory_order_acquire);

            if ((generation & 1u) != 0)
                visit (Handle { i, generation }, slots[i]);
        }
    }

    /** The slot a handle names, whoever owns it now. */
    const PublishedInstance& slotOf (Handle handle) const noexcept { return slots[handle.index]; }

    /** Whether the instance a handle was taken from still owns its slot. Check it after reading
        the slot: it tells whether what was read is that instance's. Any thread; no lock.
    */
    bool stillHolds (Handle handle) const noexcept
    {
        std::atomic_thread_fence (std::memory_order_acquire);
        return slots[handle.index].generation.load (std::memory_order_relaxed) == handle.generation;
    }

private:
    std::array<PublishedInstance, slotCount> slots;

    // Guarded by lock: the free slots as a stack, and each owned slot's wake signal.
    std::mutex lock;
    std::array<std::size_t, slotCount> freeSlots {};
    std::size_t freeCount = slotCount;
    std::array<WakeSignal*, slotCount> wakeSignals {};

    std::atomic<std::uint32_t> created { 0 };
    std::atomic<std::uint32_t> changes { 0 };
};
