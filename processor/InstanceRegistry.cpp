#include "processor/InstanceRegistry.h"

#include <new>

InstanceRegistry& InstanceRegistry::shared()
{
    // Never destroyed, as a host may destroy instances from its own static destructors; and not
    // on the heap, which a module unloaded with it would leave behind as a leak.
    alignas (InstanceRegistry) static unsigned char storage[sizeof (InstanceRegistry)];
    static auto* const registry = new (storage) InstanceRegistry();
    return *registry;
}

InstanceRegistry::InstanceRegistry()
{
    // Popped from the end: the first instance takes slot 0.
    for (std::size_t i = 0; i < slotCount; ++i)
        freeSlots[i] = slotCount - 1 - i;
}

InstanceRegistry::Registration::Registration (InstanceRegistry& registryToJoin, WakeSignal& wake, const char* nameOfFirst)
    : registry (registryToJoin)
{
    const std::lock_guard<std::mutex> guard (registry.lock);

    if (registry.freeCount == 0)
        return;

    index = registry.freeSlots[--registry.freeCount];
    slot = &registry.slots[index];
    registry.wakeSignals[index] = &wake;

    const auto number = registry.created.fetch_add (1, std::memory_order_relaxed) + 1;
    defaultName = number == 1 ? std::string (nameOfFirst) : std::string (nameOfFirst) + " " + std::to_string (number);

    // The release went before this under the lock; a reader who still holds the old
    // generation and reads what follows the fence sees the slot's generation move.
    std::atomic_thread_fence (std::memory_order_release);
    slot->watchers.store (0, std::memory_order_relaxed);
    slot->creationNumber.store (number, std::memory_order_relaxed);
    slot->sampleRate.store (0.0f, std::memory_order_relaxed);
    slot->clearLevels();
    slot->writeName (defaultName.c_str());

    slot->generation.store (slot->generation.load (std::memory_order_relaxed) + 1, std::memory_order_release);
    registry.changes.fetch_add (1, std::memory_order_release);
}

InstanceRegistry::Registration::~Registration()
{
    if (slot == nullptr)
        return;

    const std::lock_guard<std::mutex> guard (registry.lock);
    slot->generation.store (slot->generation.load (std::memory_order_relaxed) + 1, std::memory_order_release);
    registry.wakeSignals[index] = nullptr;
    registry.freeSlots[registry.freeCount++] = index;
    registry.changes.fetch_add (1, std::memory_order_release);
}

std::optional<InstanceRegistry::Handle> InstanceRegistry::Registration::getHandle() const noexcept
{
    if (slot == nullptr)
        return std::nullopt;

    return Handle { index, slot->generation.load (std::memory_order_relaxed) };
}

void InstanceRegistry::Registration::rename (const char* trackName)
{
    if (slot == nullptr)
        return;

    const std::lock_guard<std::mutex> guard (registry.lock);
    slot->writeName (trackName != nullptr && *trackName != '\0' ? trackName : defaultName.c_str());
    registry.changes.fetch_add (1, std::memory_order_release);
}

InstanceRegistry::Watch::Watch (InstanceRegistry& registryToWatch, Handle instance)
    : registry (registryToWatch)
    , handle (instance)
{
    const std::lock_guard<std::mutex> guard (registry.lock);
    auto& slot = registry.slots[handle.index];

    if (slot.generation.load (std::memory_order_relaxed) != handle.generation)
        return;

    if (slot.watchers.fetch_add (1, std::memory_order_relaxed) != 0)
        return;

    slot.watchEpoch.fetch_add (1, std::memory_order_relaxed);

    // Under the lock the owner cannot release its slot, so its signal is alive.
    registry.wakeSignals[handle.index]->raise();
}

InstanceRegistry::Watch::~Watch()
{
    // A slot claimed anew started its count from none: this watch is not in it.
    const std::lock_guard<std::mutex> guard (registry.lock);
    auto& slot = registry.slots[handle.index];

    if (slot.generation.load (std::memory_order_relaxed) == handle.generation)
        slot.watchers.fetch_sub (1, std::memory_order_relaxed);
}
