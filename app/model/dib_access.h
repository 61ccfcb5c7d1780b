#pragma once
// The model's locked view of a packed DIB: the block locked for a scope and its layout read by
// the one reading rule against the block's real size.

#include <vdibcore/block_guards.h>
#include <vdibcore/dib_layout.h>

#include <palisk.h>

#include <cstdint>

namespace model_detail {

inline constexpr unsigned kMoveable = 0x0002;
inline constexpr unsigned kMoveableZeroed = 0x0042;

class LockedDib
{
  public:
    // check Pixels: uncompressed, with every row inside the block.
    LockedDib(MemoryHandle handle, const char* unit, DibCheck check = DibCheck::Pixels)
        : m_handle(handle), m_unit(unit)
    {
        if (handle == nullptr)
            return;
        m_data = static_cast<uint8_t*>(PLK_GlobalLock(handle, unit, __LINE__));
        if (m_data == nullptr)
            return;
        m_size = PLK_GlobalSize(handle, unit, __LINE__);
        m_readable = ReadDibLayout(m_data, m_size, check, &m_layout);
    }
    ~LockedDib() { Unlock(); }
    LockedDib(const LockedDib&) = delete;
    LockedDib& operator=(const LockedDib&) = delete;

    explicit operator bool() const { return m_readable; }
    uint8_t* data() const { return m_data; }
    uint64_t size() const { return m_size; }
    const DibLayout& layout() const { return m_layout; }
    uint32_t bits() const { return m_layout.bits; }
    int64_t width() const { return m_layout.width; }
    int64_t height() const { return m_layout.height; }
    // Row y counted from the top.
    uint8_t* RowFromTop(int64_t y) const
    {
        return m_data + m_layout.pixelOffset +
               static_cast<uint64_t>(m_layout.height - 1 - y) * m_layout.stride;
    }
    uint8_t* StorageRow(int64_t row) const
    {
        return m_data + m_layout.pixelOffset + static_cast<uint64_t>(row) * m_layout.stride;
    }
    uint64_t TableBytes() const { return 4 * m_layout.colours; }

    void Unlock()
    {
        if (m_data != nullptr)
            PLK_GlobalUnlock(m_handle, m_unit, __LINE__);
        m_data = nullptr;
        m_readable = false;
    }

  private:
    MemoryHandle m_handle;
    const char* m_unit;
    uint8_t* m_data = nullptr;
    uint64_t m_size = 0;
    DibLayout m_layout;
    bool m_readable = false;
};

// Frees a block made by an operation unless the operation hands it over.
using MadeBlock = vdibcore::OwnedBlock;

} // namespace model_detail
