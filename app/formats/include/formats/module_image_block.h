#pragma once
// The 641-byte image block that carries a file type's options and image facts between the
// program and its format modules. It crosses the module boundary as bytes, so it is a packed
// array read and written field by field (little-endian, fields at odd offsets), never a struct
// of members. The first 32-bit word holds the block's size, the second the file type.

#include <cstddef>
#include <cstdint>
#include <cstring>

struct ModuleImageBlock
{
    static constexpr size_t kSize = 641;
    static constexpr size_t kSizeOffset = 0;
    static constexpr size_t kTypeOffset = 4;

    uint8_t bytes[kSize] = {};

    // Zeroes the block and stamps its size and type, as every reader of it expects.
    void Reset(int32_t type)
    {
        std::memset(bytes, 0, kSize);
        SetU32(kSizeOffset, static_cast<uint32_t>(kSize));
        SetI32(kTypeOffset, type);
    }

    uint32_t Size() const { return U32(kSizeOffset); }
    int32_t Type() const { return I32(kTypeOffset); }
    void SetType(int32_t type) { SetI32(kTypeOffset, type); }

    // Reads past the end answer 0 and writes past it are dropped, so that a wrong offset can
    // never reach outside the block.
    uint8_t U8(size_t offset) const { return Fits(offset, 1) ? bytes[offset] : 0; }
    uint16_t U16(size_t offset) const { return static_cast<uint16_t>(Read(offset, 2)); }
    uint32_t U32(size_t offset) const { return static_cast<uint32_t>(Read(offset, 4)); }
    int32_t I32(size_t offset) const { return static_cast<int32_t>(U32(offset)); }
    float F32(size_t offset) const
    {
        uint32_t bits = U32(offset);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    void SetU8(size_t offset, uint8_t value) { Write(offset, 1, value); }
    void SetU16(size_t offset, uint16_t value) { Write(offset, 2, value); }
    void SetU32(size_t offset, uint32_t value) { Write(offset, 4, value); }
    void SetI32(size_t offset, int32_t value) { Write(offset, 4, static_cast<uint32_t>(value)); }
    void SetF32(size_t offset, float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        Write(offset, 4, bits);
    }

  private:
    static bool Fits(size_t offset, size_t width)
    {
        return offset <= kSize && width <= kSize - offset;
    }
    uint32_t Read(size_t offset, size_t width) const
    {
        if (!Fits(offset, width))
            return 0;
        uint32_t value = 0;
        for (size_t i = 0; i < width; ++i)
            value |= static_cast<uint32_t>(bytes[offset + i]) << (8 * i);
        return value;
    }
    void Write(size_t offset, size_t width, uint32_t value)
    {
        if (!Fits(offset, width))
            return;
        for (size_t i = 0; i < width; ++i)
            bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
};
static_assert(sizeof(ModuleImageBlock) == ModuleImageBlock::kSize);
