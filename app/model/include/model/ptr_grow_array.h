#pragma once
// The one pointer array of the program (frames, path nodes, group children): count, items
// (capacity entries, null past count), a limit, a growth step and a current index. It owns its
// items unless they are detached; items are deleted with their own delete (virtual destructors,
// pooled classes).

#include <veloq_error.h>

#include <algorithm>
#include <cstdint>
#include <new>

template <typename T> class CPtrGrowArray
{
  public:
    // Throws VE_OUT_OF_MEMORY when the first entries cannot be had.
    CPtrGrowArray(int32_t limit, int32_t capacity, int32_t growth)
        : m_nLimit(limit), m_nGrowth(growth)
    {
        m_ppItems = new (std::nothrow) T*[capacity > 0 ? capacity : 1]();
        if (m_ppItems == nullptr)
            throw VE_OUT_OF_MEMORY;
        m_nCapacity = capacity > 0 ? capacity : 0;
    }
    ~CPtrGrowArray()
    {
        DeleteAll();
        delete[] m_ppItems;
    }
    CPtrGrowArray(const CPtrGrowArray&) = delete;
    CPtrGrowArray& operator=(const CPtrGrowArray&) = delete;

    T* GetAt(int32_t index) const
    {
        return index >= 0 && index < m_nCount ? m_ppItems[index] : nullptr;
    }
    // Replaces the entry at a valid index without deleting the old item.
    void SetAt(int32_t index, T* item)
    {
        if (index >= 0 && index < m_nCount)
            m_ppItems[index] = item;
    }
    T** GetItems() const { return m_ppItems; }

    // One growth step: min(capacity + growth, limit) entries; false at the limit or without
    // memory (nothing changed).
    bool Grow() { return GrowTo(std::min<int64_t>(int64_t(m_nCapacity) + m_nGrowth, m_nLimit)); }
    // Grows until there is room for count items; false when that passes the limit or memory
    // runs out (the array may have grown part of the way).
    bool Reserve(int32_t count)
    {
        if (count > m_nLimit)
            return false;
        while (m_nCapacity < count) {
            if (!Grow())
                return false;
        }
        return true;
    }
    // Room for added more entries in one step: min(limit, capacity + growth x ((capacity -
    // count + added) / growth + 1)) when they do not fit. VE_OUT_OF_MEMORY past the limit or
    // without memory, nothing changed.
    VeloqErrorCode ReserveMore(int32_t added)
    {
        if (added < 0 || int64_t(m_nCount) + added > m_nLimit)
            return VE_OUT_OF_MEMORY;
        if (m_nCount + added <= m_nCapacity)
            return VE_SUCCESS;
        const int64_t step = m_nGrowth > 0 ? m_nGrowth : 1;
        const int64_t grown =
            int64_t(m_nCapacity) + step * ((int64_t(m_nCapacity) - m_nCount + added) / step + 1);
        return GrowTo(std::min<int64_t>(grown, m_nLimit)) ? VE_SUCCESS : VE_OUT_OF_MEMORY;
    }

    // Stores the item at the end (null too); VE_OUT_OF_MEMORY at the limit or when growing
    // fails.
    VeloqErrorCode Append(T* item)
    {
        if (m_nCount >= m_nLimit)
            return VE_OUT_OF_MEMORY;
        if (m_nCount >= m_nCapacity && !Grow())
            return VE_OUT_OF_MEMORY;
        m_ppItems[m_nCount++] = item;
        return VE_SUCCESS;
    }
    // Stores the item at the index (0..count), moving the entries from there up and the current
    // index with them: VE_INVALID_PARAMETER for the index or a null item, VE_OUT_OF_MEMORY at the
    // limit or when growing fails.
    VeloqErrorCode InsertAt(int32_t index, T* item)
    {
        if (item == nullptr || index < 0 || index > m_nCount)
            return VE_INVALID_PARAMETER;
        if (m_nCount >= m_nLimit)
            return VE_OUT_OF_MEMORY;
        if (m_nCount >= m_nCapacity && !Grow())
            return VE_OUT_OF_MEMORY;
        std::copy_backward(m_ppItems + index, m_ppItems + m_nCount, m_ppItems + m_nCount + 1);
        m_ppItems[index] = item;
        ++m_nCount;
        if (m_nCurrent != -1 && m_nCurrent >= index)
            ++m_nCurrent;
        return VE_SUCCESS;
    }
    // Moves every entry of source (null ones too) to the end; source is left empty. The same
    // growth as ReserveMore; nothing moves when it fails.
    VeloqErrorCode AppendArray(CPtrGrowArray& source)
    {
        if (&source == this)
            return VE_INVALID_PARAMETER;
        const VeloqErrorCode room = ReserveMore(source.m_nCount);
        if (room != VE_SUCCESS)
            return room;
        std::copy(source.m_ppItems, source.m_ppItems + source.m_nCount, m_ppItems + m_nCount);
        m_nCount += source.m_nCount;
        source.DetachAll();
        return VE_SUCCESS;
    }
    // Copies the entries of source into an opening at the index; the current index moves up by
    // their number when it was at or after the index. Source keeps its entries.
    VeloqErrorCode InsertArray(int32_t index, const CPtrGrowArray& source)
    {
        if (index < 0 || index > m_nCount || &source == this)
            return VE_INVALID_PARAMETER;
        const int32_t added = source.m_nCount;
        const VeloqErrorCode room = ReserveMore(added);
        if (room != VE_SUCCESS)
            return room;
        std::copy_backward(m_ppItems + index, m_ppItems + m_nCount, m_ppItems + m_nCount + added);
        std::copy(source.m_ppItems, source.m_ppItems + added, m_ppItems + index);
        m_nCount += added;
        if (m_nCurrent != -1 && m_nCurrent >= index)
            m_nCurrent += added;
        return VE_SUCCESS;
    }

    // Takes the item out without deleting it; the followers move down and the current index
    // stays on the follower of a removed current item, within 0..count-1. Null for a bad index.
    T* RemoveAt(int32_t index)
    {
        if (index < 0 || index >= m_nCount)
            return nullptr;
        T* item = m_ppItems[index];
        std::copy(m_ppItems + index + 1, m_ppItems + m_nCount, m_ppItems + index);
        --m_nCount;
        m_ppItems[m_nCount] = nullptr;
        if (m_nCurrent > index)
            --m_nCurrent;
        if (m_nCurrent >= m_nCount)
            m_nCurrent = m_nCount - 1;
        if (m_nCount == 0)
            m_nCurrent = -1;
        return item;
    }
    // Nulls the entries of [start, start + n) without deleting their items; VE_INVALID_PARAMETER
    // when the range leaves 0..count-1.
    VeloqErrorCode ClearRange(int32_t start, int32_t n)
    {
        if (!IsValidRange(start, n))
            return VE_INVALID_PARAMETER;
        std::fill(m_ppItems + start, m_ppItems + start + n, nullptr);
        return VE_SUCCESS;
    }
    // Deletes the items of the range, then closes the gaps.
    VeloqErrorCode DeleteRange(int32_t start, int32_t n)
    {
        if (!IsValidRange(start, n))
            return VE_INVALID_PARAMETER;
        for (int32_t i = start; i < start + n; ++i) {
            delete m_ppItems[i];
            m_ppItems[i] = nullptr;
        }
        Compact();
        return VE_SUCCESS;
    }
    // Moves the non-null entries down in order and nulls the rest. The current index follows its
    // entry; one on a gap takes the index of the next kept entry, and one at or past the new
    // count becomes count - 1 (-1 when empty).
    void Compact()
    {
        int32_t kept = 0;
        int32_t current = -1;
        bool currentFound = m_nCurrent < 0;
        for (int32_t i = 0; i < m_nCount; ++i) {
            if (!currentFound && i >= m_nCurrent) {
                if (m_ppItems[i] != nullptr) {
                    current = kept;
                    currentFound = true;
                }
            }
            if (m_ppItems[i] != nullptr)
                m_ppItems[kept++] = m_ppItems[i];
        }
        std::fill(m_ppItems + kept, m_ppItems + m_nCount, nullptr);
        m_nCount = kept;
        if (m_nCurrent < 0)
            current = -1;
        else if (!currentFound || current >= m_nCount)
            current = m_nCount - 1;
        m_nCurrent = m_nCount == 0 ? -1 : current;
    }
    // Deletes every item from the last to the first; count 0, current -1. Capacity stays.
    void DeleteAll()
    {
        for (int32_t i = m_nCount - 1; i >= 0; --i) {
            delete m_ppItems[i];
            m_ppItems[i] = nullptr;
        }
        m_nCount = 0;
        m_nCurrent = -1;
    }
    // Nulls every entry without deleting; count 0, current -1.
    void DetachAll()
    {
        std::fill(m_ppItems, m_ppItems + m_nCount, nullptr);
        m_nCount = 0;
        m_nCurrent = -1;
    }
    void Swap(int32_t a, int32_t b)
    {
        if (a >= 0 && b >= 0 && a < m_nCount && b < m_nCount)
            std::swap(m_ppItems[a], m_ppItems[b]);
    }
    // Orders the entries by a comparison answering < 0, 0, > 0 (null entries go last).
    void Sort(int (*compare)(const T* a, const T* b))
    {
        if (compare == nullptr)
            return;
        std::stable_sort(m_ppItems, m_ppItems + m_nCount, [compare](const T* a, const T* b) {
            if (a == nullptr || b == nullptr)
                return a != nullptr;
            return compare(a, b) < 0;
        });
    }

    int32_t GetCount() const { return m_nCount; }
    int32_t GetLimit() const { return m_nLimit; }
    // A lower limit keeps the entries already stored.
    void SetLimit(int32_t limit) { m_nLimit = std::max(limit, 0); }
    int32_t GetCapacity() const { return m_nCapacity; }
    int32_t GetGrowth() const { return m_nGrowth; }
    void SetGrowth(int32_t growth) { m_nGrowth = growth > 0 ? growth : 1; }
    int32_t GetCurrent() const { return m_nCurrent; }
    void SetCurrent(int32_t current) { m_nCurrent = current; }

  private:
    bool IsValidRange(int32_t start, int32_t n) const
    {
        return n >= 0 && start >= 0 && start < m_nCount && int64_t(start) + n <= m_nCount;
    }
    bool GrowTo(int64_t capacity)
    {
        if (capacity <= m_nCapacity)
            return false;
        T** items = new (std::nothrow) T*[capacity]();
        if (items == nullptr)
            return false;
        std::copy(m_ppItems, m_ppItems + m_nCount, items);
        delete[] m_ppItems;
        m_ppItems = items;
        m_nCapacity = static_cast<int32_t>(capacity);
        return true;
    }

    int32_t m_nCount = 0;
    T** m_ppItems = nullptr;
    int32_t m_nLimit;
    int32_t m_nCapacity = 0;
    int32_t m_nGrowth;
    int32_t m_nCurrent = -1;
};
