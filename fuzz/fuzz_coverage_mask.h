#pragma once
// What the coverage-mask targets share: a small 8-bit mask with guard bytes after it, every
// byte filled with a known value, and the check that a drawing changed nothing but the mask's
// pixels (the header, the colour table, the row padding and the guard stay as they were).

#include <palisk.h>
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace fuzz_support {

class GuardedMask
{
  public:
    GuardedMask(int width, int height)
        : m_width(width), m_stride((static_cast<size_t>(width) + 3) / 4 * 4),
          m_image(40 + 1024 + m_stride * static_cast<size_t>(height)), m_total(m_image + kGuard)
    {
        m_block = PLK_GlobalAlloc(2, static_cast<unsigned long>(m_total), "fuzz", __LINE__);
        if (m_block == nullptr)
            return;
        auto* bytes = static_cast<uint8_t*>(PLK_GlobalLock(m_block, "fuzz", __LINE__));
        std::memset(bytes, kFill, m_total);
        BITMAPINFOHEADER header{40, width, height, 1, 8, BI_RGB, 0, 0, 0, 256, 256};
        std::memcpy(bytes, &header, sizeof header);
        m_before.assign(bytes, bytes + m_total);
        PLK_GlobalUnlock(m_block, "fuzz", __LINE__);
    }
    ~GuardedMask()
    {
        if (m_block != nullptr)
            PLK_GlobalFree(m_block, "fuzz", __LINE__);
    }
    GuardedMask(const GuardedMask&) = delete;
    GuardedMask& operator=(const GuardedMask&) = delete;

    MemoryHandle handle() const { return m_block; }

    // Ends the process when a byte outside the pixels changed.
    void Check() const
    {
        auto* bytes = static_cast<const uint8_t*>(PLK_GlobalLock(m_block, "fuzz", __LINE__));
        for (size_t i = 0; i < m_total; ++i) {
            const bool pixel = i >= 40 + 1024 && i < m_image &&
                               (i - 40 - 1024) % m_stride < static_cast<size_t>(m_width);
            if (!pixel && bytes[i] != m_before[i])
                std::abort(); // written outside the mask's pixels
        }
        PLK_GlobalUnlock(m_block, "fuzz", __LINE__);
    }

  private:
    static constexpr size_t kGuard = 64;
    static constexpr uint8_t kFill = 0xA5;
    int m_width;
    size_t m_stride, m_image, m_total;
    MemoryHandle m_block = nullptr;
    std::vector<uint8_t> m_before;
};

} // namespace fuzz_support
