#pragma once
// Little-endian reading of blocks other programs wrote (menu and dialog resources, dropped-file
// lists): every read is checked against the block's size, and a read past the end leaves the
// reader failed instead of touching memory beyond it.

#include "kernel/utf8.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kinemo::user {

inline void append_utf8(std::string& out, uint32_t c)
{
    kernel::append_utf8_code_point(out, c);
}

class WordReader
{
  public:
    WordReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool ok() const { return m_ok; }
    size_t offset() const { return m_at; }

    uint8_t byte()
    {
        if (!need(1))
            return 0;
        return m_data[m_at++];
    }
    uint16_t word()
    {
        if (!need(2))
            return 0;
        uint16_t v = unit_at(m_at);
        m_at += 2;
        return v;
    }
    uint32_t dword()
    {
        uint32_t lo = word();
        uint32_t hi = word();
        return lo | (hi << 16);
    }
    void skip(size_t count)
    {
        if (need(count))
            m_at += count;
    }
    // To the next 4-byte boundary from the start of the block.
    void align4()
    {
        size_t aligned = (m_at + 3) & ~size_t{3};
        if (aligned > m_size) {
            m_ok = false;
            return;
        }
        m_at = aligned;
    }
    std::vector<uint8_t> bytes(size_t count)
    {
        if (!need(count))
            return {};
        std::vector<uint8_t> v(m_data + m_at, m_data + m_at + count);
        m_at += count;
        return v;
    }
    // A UTF-16 string up to its terminator, as UTF-8; a lone surrogate becomes U+FFFD. A string
    // cut off by the end of the block comes back as far as it went, with the reader failed.
    std::string text()
    {
        std::string out;
        for (;;) {
            uint32_t c = word();
            if (!m_ok || c == 0)
                return out;
            if (c >= 0xD800 && c < 0xDC00 && m_size - m_at >= 2 && unit_at(m_at) >= 0xDC00 &&
                unit_at(m_at) < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (unit_at(m_at) - 0xDC00);
                m_at += 2;
            } else if (c >= 0xD800 && c < 0xE000) {
                c = 0xFFFD;
            }
            append_utf8(out, c);
        }
    }
    // A resource name field: 0x0000 for none, 0xFFFF and an ordinal, or a string.
    void name_or_ordinal(std::string* name, int* ordinal)
    {
        uint16_t first = word();
        if (!m_ok || first == 0)
            return;
        if (first == 0xFFFF) {
            *ordinal = word();
            return;
        }
        m_at -= 2;
        *name = text();
    }

  private:
    bool need(size_t n)
    {
        if (!m_ok || n > m_size - m_at) {
            m_ok = false;
            return false;
        }
        return true;
    }
    uint16_t unit_at(size_t at) const
    {
        return static_cast<uint16_t>(m_data[at] | (m_data[at + 1] << 8));
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
    bool m_ok = true;
};

} // namespace kinemo::user
