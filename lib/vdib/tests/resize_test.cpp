// The common entry: the method flag picks the scaler and its answer comes back unchanged.
#include "routine_cases.h"
#include "vdib_fixture.h"

#include <vdib/bicubic.h>
#include <vdib/resample.h>
#include <vdib/resize.h>

#include <string>

namespace {

using namespace test_dibs;
using namespace vdib_tests;

// Width 23 leaves spare room in a row at each depth used here: 4-bit rows fill 11.5 of 12 bytes,
// 8-bit rows 23 of 24 and 24-bit rows 69 of 72.
std::vector<uint8_t> Image(int bits)
{
    DibSpec spec;
    spec.width = 23;
    spec.height = 17;
    spec.bits = static_cast<uint16_t>(bits);
    if (bits <= 8)
        spec.colours = NoisePalette(size_t{1} << bits, 4);
    spec.pixel = NoisePixels(bits == 24 ? 0xFFFFFF : (1u << bits) - 1, 4);
    return DibBytes(spec);
}

class ResizeTest : public VdibTest
{
};

TEST_F(ResizeTest, TheMethodFlagPicksTheScaler)
{
    for (int bits : {4, 8, 24}) {
        std::vector<uint8_t> input = Image(bits);
        // 9x31 shrinks the width and grows the height, 46x5 does the reverse, and 0x4 asks for an
        // empty width, where both calls must still give the same answer.
        for (auto [width, height] : {std::pair<WORD, WORD>{9, 31}, {46, 5}, {0, 4}}) {
            // BOOL is an int, so 2 and -1 check that any non-zero flag means bicubic, not just 1.
            for (BOOL bicubic : {0, 1, 2, -1}) {
                for (BOOL mmx : {0, 1}) {
                    SCOPED_TRACE(std::to_string(bits) + "-bit to " + std::to_string(width) + "x" +
                                 std::to_string(height) + ", bicubic " + std::to_string(bicubic) +
                                 ", mmx " + std::to_string(mmx));
                    Outcome chosen = RunOn(input, [&](MemoryHandle image, MemoryHandle* result) {
                        return ResizeDib(nullptr, image, result, width, height, bicubic, mmx);
                    });
                    Outcome direct = RunOn(input, [&](MemoryHandle image, MemoryHandle* result) {
                        // ResampleDib has no mmx parameter, so with bicubic 0 both mmx values are
                        // held to the same result.
                        return bicubic
                                   ? BicubicResizeDib(nullptr, image, result, width, height, mmx)
                                   : ResampleDib(nullptr, image, result, width, height);
                    });
                    EXPECT_EQ(chosen.code, direct.code);
                    EXPECT_EQ(chosen.bytes, direct.bytes);
                }
            }
        }
    }
    // The two scalers do give different pictures and codes here.
    Outcome area = RunOn(Image(4), [](MemoryHandle image, MemoryHandle* result) {
        // Without this pair the loop above would also pass if both scalers behaved alike. On a
        // 4-bit image the area scaler succeeds and the bicubic one refuses.
        return ResizeDib(nullptr, image, result, 9, 31, 0, 0);
    });
    Outcome cubic = RunOn(Image(4), [](MemoryHandle image, MemoryHandle* result) {
        return ResizeDib(nullptr, image, result, 9, 31, 1, 0);
    });
    EXPECT_EQ(area.code, VE_SUCCESS);
    EXPECT_EQ(cubic.code, VE_NOT_BMP);
}

const FrameCases kResizeFrameCases([] {
    auto input = [] { return BlockOf(Image(24)); };
    FrameCase cubic{"ResizeDibBicubic", input,
                    [](StatusControlBlock* status, MemoryHandle image, MemoryHandle* result) {
                        // The 8 in both cases is the requested output height, not the 17 source
                        // rows.
                        return ResizeDib(status, image, result, 30, 8, 1, 1);
                    },
                    8};
    // Only the bicubic case clears these two; the area case keeps FrameCase's defaults.
    cubic.startReport = false;
    cubic.endReport = false;
    FrameCase area{"ResizeDibArea", input,
                   [](StatusControlBlock* status, MemoryHandle image, MemoryHandle* result) {
                       return ResizeDib(status, image, result, 30, 8, 0, 1);
                   },
                   8};
    return std::vector<FrameCase>{cubic, area};
});

} // namespace
