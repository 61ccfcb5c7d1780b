#pragma once
// The fixture of the vdib tests: Palisk started once per process, every test checked for blocks
// it leaves behind, and small helpers to run a routine and read what it made.

#include "test_dibs.h"

#include <veloq_error.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

class VdibTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        test_dibs::EnsurePalisk();
        m_baseline = test_dibs::LiveBlocks();
    }

    void TearDown() override
    {
        EXPECT_EQ(test_dibs::LiveBlocks(), m_baseline) << "the test left blocks behind";
    }

  private:
    int m_baseline = 0;
};

namespace vdib_tests {

using Routine = std::function<VeloqErrorCode(MemoryHandle image, MemoryHandle* result)>;

// The outcome of one run: the code and, on success, the bytes of the new image (freed here).
struct Outcome
{
    VeloqErrorCode code = VE_UNKNOWN_ERROR;
    std::vector<uint8_t> bytes;
};

// Runs the routine on a block made of the given bytes and frees everything afterwards. A failure
// must leave the result place null.
inline Outcome RunOn(const std::vector<uint8_t>& input, const Routine& routine)
{
    MemoryHandle image = test_dibs::BlockOf(input);
    EXPECT_NE(image, nullptr);
    MemoryHandle result = reinterpret_cast<MemoryHandle>(uintptr_t{0xDEAD});
    Outcome outcome;
    outcome.code = routine(image, &result);
    if (outcome.code == VE_SUCCESS) {
        outcome.bytes = test_dibs::BlockBytes(result);
        test_dibs::FreeBlock(result);
    } else {
        EXPECT_EQ(result, nullptr) << "a failure left something in the result place";
    }
    EXPECT_EQ(test_dibs::BlockBytes(image), input) << "the input was changed";
    test_dibs::FreeBlock(image);
    return outcome;
}

// Fills the bytes after the last pixel of every row with noise, so that a routine that reads
// them gives a different picture.
inline void PoisonPadding(std::vector<uint8_t>& bytes, uint32_t salt = 99)
{
    BITMAPINFOHEADER header = test_dibs::HeaderOf(bytes);
    uint64_t stride = test_dibs::StrideOf(header.biWidth, header.biBitCount);
    uint64_t used = (static_cast<uint64_t>(header.biWidth) * header.biBitCount + 7) / 8;
    uint8_t* rows = bytes.data() + test_dibs::PixelOffsetOf(header);
    for (int64_t y = 0; y < header.biHeight; ++y) {
        for (uint64_t x = used; x < stride; ++x)
            rows[y * stride + x] = static_cast<uint8_t>(test_dibs::Noise(x, y, salt) | 0x80);
    }
}

inline void SetHeader(std::vector<uint8_t>& bytes,
                      const std::function<void(BITMAPINFOHEADER&)>& edit)
{
    BITMAPINFOHEADER header = test_dibs::HeaderOf(bytes);
    edit(header);
    std::memcpy(bytes.data(), &header, sizeof header);
}

inline std::function<uint32_t(int64_t, int64_t)> NoisePixels(uint32_t mask, uint32_t salt)
{
    return [mask, salt](int64_t x, int64_t y) { return test_dibs::Noise(x, y, salt) & mask; };
}

// An image of noise (8-bit ones with a grey ramp or the given colours), its row padding
// poisoned.
inline std::vector<uint8_t> NoiseDib(int width, int height, int bits, uint32_t salt,
                                     std::vector<RGBQUAD> colours = test_dibs::GreyRamp())
{
    test_dibs::DibSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bits = static_cast<uint16_t>(bits);
    if (bits <= 8)
        spec.colours = std::move(colours);
    spec.pixel = NoisePixels(bits == 24 ? 0xFFFFFF : 0xFF, salt);
    std::vector<uint8_t> bytes = test_dibs::DibBytes(spec);
    PoisonPadding(bytes);
    return bytes;
}

inline std::vector<RGBQUAD> NoisePalette(size_t entries, uint32_t salt)
{
    std::vector<RGBQUAD> table(entries);
    for (size_t i = 0; i < entries; ++i) {
        uint32_t v = test_dibs::Noise(static_cast<int64_t>(i), 7, salt);
        table[i] = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16),
                    static_cast<BYTE>(v >> 24)};
    }
    return table;
}

// The rows of a packed DIB, from the pixel offset to the end.
inline std::vector<uint8_t> PixelBytes(const std::vector<uint8_t>& bytes)
{
    uint64_t offset = test_dibs::PixelOffsetOf(test_dibs::HeaderOf(bytes));
    if (offset > bytes.size())
        return {};
    return std::vector<uint8_t>(bytes.begin() + static_cast<ptrdiff_t>(offset), bytes.end());
}

} // namespace vdib_tests
