// The image routines of VDibCore that take a StatusControlBlock, run through the shared
// calling-frame harness.
#include "routine_harness.h"

#include <vdibcore/packed_dib.h>

namespace routine_harness {

namespace {

using test_dibs::DibSpec;
using test_dibs::MakeDib;
using test_dibs::Noise;

// The low three bytes of one Noise value become blue, green and red, so a 256-entry table takes
// 256 calls. The salt keeps the palettes of the different cases apart.
std::vector<RGBQUAD> NoisePalette(size_t entries, uint32_t salt)
{
    std::vector<RGBQUAD> table(entries);
    for (size_t i = 0; i < entries; ++i) {
        uint32_t v = Noise(static_cast<int64_t>(i), 0, salt);
        table[i] = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16), 0};
    }
    return table;
}

// The spec is captured by value because makeInput is called after this function has returned. The
// units argument is the number of steps the case declares for the routine, and it has to match the
// image's height or table size.
RoutineCase Greyscale(std::string name, DibSpec spec, int32_t units)
{
    RoutineCase routine;
    routine.name = std::move(name);
    routine.makeInput = [spec] { return MakeDib(spec); };
    routine.run = [](StatusControlBlock* block, MemoryHandle image, MemoryHandle* result) {
        return GreyscaleDib(block, image, result);
    };
    routine.units = units;
    return routine;
}

std::vector<RoutineCase> Cases()
{
    auto pixels = [](uint32_t mask) {
        return [mask](int64_t x, int64_t y) { return Noise(x, y, 5) & mask; };
    };
    DibSpec rgb{13, 7, 24, {}, -1, 40, pixels(0xFFFFFF)};
    DibSpec indexed{5, 4, 8, NoisePalette(256, 1), -1, 40, pixels(0xFF)};
    // A biClrUsed of 0 leaves the table size to the depth, so an 8-bit image still counts 256
    // entries, the same units as the case above.
    DibSpec tableByDepth{6, 3, 8, NoisePalette(256, 2), 0, 40, pixels(0xFF)};
    DibSpec nibbles{9, 2, 4, NoisePalette(16, 3), -1, 40, pixels(0x0F)};
    // Seventeen 1-bit pixels fill two bytes and one bit of a third, so the row does not end on a
    // byte boundary.
    DibSpec twoColours{17, 3, 1, NoisePalette(2, 4), -1, 40, pixels(0x01)};
    // Steps are rows for 24 bits and colour-table entries for palette images.
    return {
        Greyscale("GreyscaleDib24", rgb, 7),
        Greyscale("GreyscaleDib8", indexed, 256),
        Greyscale("GreyscaleDib8TableByDepth", tableByDepth, 256),
        Greyscale("GreyscaleDib4", nibbles, 16),
        Greyscale("GreyscaleDib1", twoColours, 2),
    };
}

} // namespace

INSTANTIATE_TEST_SUITE_P(VDibCore, RoutineFrameTest, testing::ValuesIn(Cases()), CaseName);

} // namespace routine_harness
