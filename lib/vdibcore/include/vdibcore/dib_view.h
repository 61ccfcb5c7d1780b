#pragma once
// A packed DIB locked for a scope, its layout read by the one reading rule against the block's
// real size: the header, the colour table, the rows and their stride. The view is false when the
// block is null, cannot be locked or does not hold what the check asks for.

#include <vdibcore/dib_layout.h>

#include <palisk_guards.h>
#include <windef.h>

#include <cstdint>

namespace vdibcore {

class DibView
{
  public:
    // check Pixels: uncompressed, with every row inside the block.
    DibView(MemoryHandle handle, const char* unit, DibCheck check = DibCheck::Pixels,
            palisk::SourceLocation where = palisk::SourceLocation::current())
        : m_block(handle, unit, where), m_size(m_block.size())
    {
        m_readable = m_block && ReadDibLayout(m_block.data(), m_size, check, &m_layout);
    }

    explicit operator bool() const { return m_readable; }
    MemoryHandle handle() const { return m_block.handle(); }
    uint8_t* data() const { return m_block.data(); }
    uint64_t size() const { return m_size; }
    const DibLayout& layout() const { return m_layout; }

    BITMAPINFOHEADER* header() const { return reinterpret_cast<BITMAPINFOHEADER*>(data()); }
    RGBQUAD* colours() const { return DibColours(data()); }
    uint64_t TableBytes() const { return 4 * m_layout.colours; }
    uint8_t* pixels() const { return data() + m_layout.pixelOffset; }
    uint32_t bits() const { return m_layout.bits; }
    int64_t width() const { return m_layout.width; }
    int64_t height() const { return m_layout.height; }
    uint64_t stride() const { return m_layout.stride; }

    // Row y counted from the top of the picture.
    uint8_t* RowFromTop(int64_t y) const { return StorageRow(m_layout.height - 1 - y); }
    // Row in storage order, bottom-up.
    uint8_t* StorageRow(int64_t row) const
    {
        return pixels() + static_cast<uint64_t>(row) * m_layout.stride;
    }

    void Unlock(palisk::SourceLocation where = palisk::SourceLocation::current())
    {
        m_block.Unlock(where);
        m_readable = false;
    }

  private:
    palisk::LockedBlock m_block;
    uint64_t m_size;
    DibLayout m_layout;
    bool m_readable = false;
};

} // namespace vdibcore
