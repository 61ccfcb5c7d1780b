#pragma once
// A table of slots addressed by opaque handle values. A value packs a kind tag, the slot's
// generation and its index, so that a stale value (its slot freed or reused), a value of another
// table and a forged or data pointer are all told apart from a live handle. The tag puts every
// value outside the canonical user address range, so a handle used as a pointer faults at once.
// Not thread-safe: the owner holds its own lock around every call.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

static_assert(sizeof(uintptr_t) == 8, "handle values are packed for 64-bit builds");

namespace kinemo::kernel {

enum class HandleKind : uint16_t
{
    GlobalMemory = 0x4B47, // "KG"
    KernelObject = 0x4B4F, // "KO"
    Module = 0x4B4D,       // "KM"
    Resource = 0x4B52,     // "KR"
};

template <typename T> class HandleTable
{
  public:
    explicit HandleTable(HandleKind kind) : m_kind(kind) {}

    // Stores value and answers its handle, never 0.
    uintptr_t insert(T value)
    {
        uint32_t index;
        if (!m_free.empty()) {
            index = m_free.front();
            m_free.pop_front();
        } else {
            index = static_cast<uint32_t>(m_slots.size());
            m_slots.emplace_back();
        }
        Slot& slot = m_slots[index];
        slot.value = std::move(value);
        slot.inUse = true;
        return encode(index, slot.generation);
    }

    // The live value of handle, or null for anything else.
    T* find(uintptr_t handle)
    {
        Slot* slot = lookup(handle);
        return slot ? &slot->value : nullptr;
    }

    // Frees handle's slot and answers its value; false when handle is not live.
    bool remove(uintptr_t handle, T* removed = nullptr)
    {
        Slot* slot = lookup(handle);
        if (slot == nullptr)
            return false;
        if (removed)
            *removed = std::move(slot->value);
        slot->value = T{};
        slot->inUse = false;
        ++slot->generation;
        // First in, first out, so that a freed slot is taken again as late as possible.
        m_free.push_back(static_cast<uint32_t>(slot - m_slots.data()));
        return true;
    }

    size_t live_count() const { return m_slots.size() - m_free.size(); }

  private:
    struct Slot
    {
        T value{};
        uint16_t generation = 1;
        bool inUse = false;
    };

    uintptr_t encode(uint32_t index, uint16_t generation) const
    {
        return (static_cast<uintptr_t>(m_kind) << 48) | (static_cast<uintptr_t>(generation) << 32) |
               (static_cast<uintptr_t>(index) + 1);
    }

    Slot* lookup(uintptr_t handle)
    {
        if ((handle >> 48) != static_cast<uintptr_t>(m_kind))
            return nullptr;
        uint32_t low = static_cast<uint32_t>(handle);
        if (low == 0 || low > m_slots.size())
            return nullptr;
        Slot& slot = m_slots[low - 1];
        if (!slot.inUse || slot.generation != static_cast<uint16_t>(handle >> 32))
            return nullptr;
        return &slot;
    }

    HandleKind m_kind;
    std::vector<Slot> m_slots;
    std::deque<uint32_t> m_free;
};

} // namespace kinemo::kernel
