/*
 * Collects a binary image in a growing byte vector and reads such images back. Wider writes are
 * built from narrower ones, low half first, so the result does not depend on the host's byte
 * order. Bits above a field's width are dropped without an error, so callers check ranges first.
 */
#pragma once
// Little-endian output, field by field, for the binary resource layouts.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace rc {

class ByteWriter
{
  public:
    void U8(uint32_t value) { m_bytes.push_back(static_cast<uint8_t>(value)); }
    void U16(uint32_t value)
    {
        U8(value & 0xFF);
        U8((value >> 8) & 0xFF);
    }
    void U32(uint32_t value)
    {
        U16(value & 0xFFFF);
        U16(value >> 16);
    }
    void Bytes(const std::vector<uint8_t>& bytes)
    {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    }
    void Bytes(std::string_view bytes)
    {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    }
    // UTF-16 code units, with or without the terminating zero.
    void Utf16(const std::u16string& text, bool terminate)
    {
        for (char16_t unit : text)
            U16(unit);
        if (terminate)
            U16(0);
    }
    // Pads with zeros, counting from the start of this buffer, not from any enclosing one;
    // boundary must not be zero.
    void AlignTo(size_t boundary)
    {
        while (m_bytes.size() % boundary != 0)
            U8(0);
    }
    // Overwrites bytes already written and never grows the buffer; at() throws if the offset lies
    // past the end.
    void PatchU16(size_t offset, uint32_t value)
    {
        m_bytes.at(offset) = static_cast<uint8_t>(value & 0xFF);
        m_bytes.at(offset + 1) = static_cast<uint8_t>((value >> 8) & 0xFF);
    }
    void PatchU32(size_t offset, uint32_t value)
    {
        PatchU16(offset, value & 0xFFFF);
        PatchU16(offset + 2, value >> 16);
    }
    size_t Size() const { return m_bytes.size(); }
    const std::vector<uint8_t>& Data() const { return m_bytes; }
    // Moves the buffer out, so the writer should be treated as finished afterwards.
    std::vector<uint8_t> Take() { return std::move(m_bytes); }

  private:
    std::vector<uint8_t> m_bytes;
};

// Little-endian input over a file's bytes; every read is checked against what is there.
inline uint32_t ReadU16(const std::vector<uint8_t>& bytes, size_t offset)
{
    // Subtracting from the size, instead of adding 2 to offset, keeps a huge offset from wrapping
    // round and passing the check.
    if (offset > bytes.size() || bytes.size() - offset < 2)
        throw std::out_of_range("read past the end");
    return static_cast<uint32_t>(bytes[offset]) | (static_cast<uint32_t>(bytes[offset + 1]) << 8);
}

inline uint32_t ReadU32(const std::vector<uint8_t>& bytes, size_t offset)
{
    return ReadU16(bytes, offset) | (ReadU16(bytes, offset + 2) << 16);
}

} // namespace rc
