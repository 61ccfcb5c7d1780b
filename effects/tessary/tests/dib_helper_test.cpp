// The rectangle moves between frames and masks, with their row orders and refusals, and the
// locks balanced on every path.
#include "host_harness.h"

#include <effect_frame/dib_helper.h>
#include <test_dibs.h>

#include <gtest/gtest.h>

#include <functional>

namespace tessary_test {
namespace {

using test_dibs::PixelAt;

// 24-bit: the pixel at (x, y from top) is unique; 8-bit: a grey value.
MemoryHandle MakeFrame(int width, int height, uint32_t salt)
{
    // The salt fills the red byte, the row the green and the column the blue, so a pixel tells
    // which frame and place it came from while both sizes stay within 256. With salt 2, the pixel
    // at x 3, y 1 is 0x020103.
    test_dibs::DibSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bits = 24;
    spec.pixel = [=](int64_t x, int64_t y) { return uint32_t(salt << 16 | y << 8 | x); };
    return test_dibs::MakeDib(spec);
}

MemoryHandle MakeGrey(int width, int height, BYTE value, bool greyTable = true)
{
    test_dibs::DibSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bits = 8;
    spec.colours = test_dibs::GreyRamp();
    // One red entry among the greys is enough to make the table a coloured one. The pixels
    // themselves stay the same, so the two kinds of 8-bit picture differ in nothing but this
    // entry.
    if (!greyTable)
        spec.colours[7] = RGBQUAD{0, 0, 255, 0};
    spec.pixel = [=](int64_t, int64_t) { return value; };
    return test_dibs::MakeDib(spec);
}

// Owns the blocks a test makes. Keep records a handle and passes it through, and TearDown frees
// the recorded ones even after a failed ASSERT has left the test early. Record a block once, and
// not at all if the test frees it itself, or it would be freed twice.
class TessaryDibHelper : public testing::Test
{
  protected:
    void SetUp() override { EnsurePalisk(); }
    void TearDown() override
    {
        for (MemoryHandle handle : m_made)
            test_dibs::FreeBlock(handle);
    }
    MemoryHandle Keep(MemoryHandle handle)
    {
        m_made.push_back(handle);
        return handle;
    }

  private:
    std::vector<MemoryHandle> m_made;
};

// One call of PutDibRect with the answer it must give. The two kind letters are turned into
// pictures by the make lambda in the test.
struct PutCase
{
    const char* what;
    // Source and destination kinds: 24-bit, grey 8-bit, coloured 8-bit, null, freed.
    char source;
    char destination;
    // Corners of the source rectangle, with right and bottom included, then the place of its top
    // left pixel in the destination. Rows count from the top in both pictures.
    int left, top, right, bottom, x, y;
    VeloqErrorCode expected;
};

TEST_F(TessaryDibHelper, PutDibRectCopiesOrRefusesWhole)
{
    // The source is 12 x 10 and the destination 12 x 9. Because right and bottom are included, 0,
    // 0, 11, 8 fills the whole destination, while a right of 12 is already one column too far. The
    // 3 x 3 rectangle placed at 9, 6 ends exactly on the last pixel 11, 8; the ten columns placed
    // at 7 would end at 16 and are refused.
    const PutCase cases[] = {
        {"a single pixel", 'f', 'f', 3, 2, 3, 2, 5, 6, VE_SUCCESS},
        {"a rectangle from the top row", 'f', 'f', 0, 0, 4, 1, 0, 0, VE_SUCCESS},
        {"the whole width", 'f', 'f', 0, 0, 11, 8, 0, 0, VE_SUCCESS},
        {"a rectangle to the last pixel", 'f', 'f', 0, 0, 2, 2, 9, 6, VE_SUCCESS},
        {"grey to grey", 'g', 'g', 1, 1, 4, 3, 2, 2, VE_SUCCESS},
        {"a frame into a mask", 'f', 'g', 0, 0, 1, 1, 0, 0, VE_INVALID_PARAMETER},
        {"a coloured 8-bit source", 'c', 'g', 0, 0, 1, 1, 0, 0, VE_INVALID_PARAMETER},
        {"no source", 'n', 'f', 0, 0, 1, 1, 0, 0, VE_INVALID_PARAMETER},
        {"a freed source", 'x', 'f', 0, 0, 1, 1, 0, 0, VE_INVALID_PARAMETER},
        {"no destination", 'f', 'n', 0, 0, 1, 1, 0, 0, VE_INVALID_PARAMETER},
        {"right left of left", 'f', 'f', 3, 0, 2, 1, 0, 0, VE_INVALID_PARAMETER},
        {"bottom above top", 'f', 'f', 0, 3, 1, 2, 0, 0, VE_INVALID_PARAMETER},
        {"right at the width", 'f', 'f', 0, 0, 12, 1, 0, 0, VE_INVALID_PARAMETER},
        {"a negative top", 'f', 'f', 0, -1, 1, 1, 0, 0, VE_INVALID_PARAMETER},
        {"ten wide at width - 5", 'f', 'f', 0, 0, 9, 1, 7, 0, VE_INVALID_PARAMETER},
        {"a place below the bottom", 'f', 'f', 0, 0, 1, 1, 0, 8, VE_INVALID_PARAMETER},
        {"a negative place", 'f', 'f', 0, 0, 1, 1, -1, 0, VE_INVALID_PARAMETER},
    };
    for (const PutCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto make = [&](char kind, int width, int height, uint32_t salt) -> MemoryHandle {
            switch (kind) {
            case 'f':
                return Keep(MakeFrame(width, height, salt));
            case 'g':
                return Keep(MakeGrey(width, height, BYTE(salt)));
            case 'c':
                return Keep(MakeGrey(width, height, BYTE(salt), false));
            // The freed handle is returned without Keep, since TearDown would otherwise free the
            // block a second time.
            case 'x': {
                MemoryHandle freed = MakeFrame(width, height, salt);
                test_dibs::FreeBlock(freed);
                return freed;
            }
            default:
                return nullptr;
            }
        };
        // The destination first: a freed source's handle must not come back as it.
        MemoryHandle destination = make(c.destination, 12, 9, 2);
        // The source has one row more than the destination, so the same row from the top is a
        // different stored row in each: the top row is stored row 9 here and 8 there. A copy that
        // mixed up the two heights would show in the pixels.
        MemoryHandle source = make(c.source, 12, 10, 1);
        // Taken before the call, as the reference for a refused copy and for the pixels outside
        // the rectangle. A null destination has no bytes to take.
        const std::vector<uint8_t> before =
            destination ? test_dibs::BlockBytes(destination) : std::vector<uint8_t>();
        EXPECT_EQ(effect_frame::PutDibRect(source, destination, c.left, c.top, c.right, c.bottom,
                                           c.x, c.y),
                  c.expected);
        // The lock state is asked of live blocks alone; the null and freed sources are left out.
        if (c.source == 'f' || c.source == 'g' || c.source == 'c') {
            EXPECT_TRUE(test_dibs::IsUnlocked(source));
        }
        if (destination == nullptr)
            continue;
        EXPECT_TRUE(test_dibs::IsUnlocked(destination));
        const std::vector<uint8_t> after = test_dibs::BlockBytes(destination);
        if (c.expected != VE_SUCCESS) {
            EXPECT_EQ(after, before) << "a refused copy must write nothing";
            continue;
        }
        const std::vector<uint8_t> from = test_dibs::BlockBytes(source);
        // Inside the placed rectangle the source's pixels (rows from the top), outside it the
        // destination's own.
        for (int y = 0; y < 9; ++y) {
            for (int x = 0; x < 12; ++x) {
                // Both far edges belong to the rectangle, hence the <= comparisons. In the single
                // pixel case 3, 2, 3, 2 placed at 5, 6, only x 5, y 6 is inside, and it maps back
                // to 3 + 5 - 5 = 3 and 2 + 6 - 6 = 2 in the source.
                const bool inside = x >= c.x && x <= c.x + (c.right - c.left) && y >= c.y &&
                                    y <= c.y + (c.bottom - c.top);
                const uint32_t expected = inside ? PixelAt(from, c.left + x - c.x, c.top + y - c.y)
                                                 : PixelAt(before, x, y);
                // ASSERT ends the test at the first wrong pixel, so one bad copy does not report
                // up to 108 of them; the cases after it are then not run.
                ASSERT_EQ(PixelAt(after, x, y), expected) << x << "," << y;
            }
        }
    }
}

TEST_F(TessaryDibHelper, PutDibRectOfTopZeroCopiesTheTopRow)
{
    MemoryHandle source = Keep(MakeFrame(4, 3, 1));
    MemoryHandle destination = Keep(MakeFrame(4, 3, 2));
    // Top and bottom are both 0, which still means one row because the bottom is included.
    ASSERT_EQ(effect_frame::PutDibRect(source, destination, 0, 0, 3, 0, 0, 2), VE_SUCCESS);
    std::vector<uint8_t> after = test_dibs::BlockBytes(destination);
    // The source's top row lands in the destination's bottom row (y 2 from the top).
    EXPECT_EQ(PixelAt(after, 1, 2), 1u << 16 | 0 << 8 | 1);
    // The row above the target keeps the destination's salt 2, so exactly the one row was written
    // here.
    EXPECT_EQ(PixelAt(after, 1, 1), 2u << 16 | 1 << 8 | 1);
}

TEST_F(TessaryDibHelper, CopyDibRectCountsRowsFromTheBottom)
{
    MemoryHandle source = Keep(MakeFrame(5, 4, 1));
    MemoryHandle destination = Keep(MakeFrame(5, 4, 2));
    // CopyDibRect works on locked memory rather than handles, so both blocks stay locked until the
    // last call that uses these pointers.
    void* from = PLK_GlobalLock(source, "test", __LINE__);
    void* to = PLK_GlobalLock(destination, "test", __LINE__);
    // Stored row 0 of the source (the picture's bottom row, y 3) onto stored row 2 (y 1).
    EXPECT_TRUE(effect_frame::CopyDibRect(from, to, 1, 0, 3, 1, 2, 2));
    // Outside either picture, or between two depths: nothing.
    EXPECT_FALSE(effect_frame::CopyDibRect(from, to, 3, 0, 3, 1, 0, 0));
    // The numbers are left, row, width, height, then the target column and row. Here rows 3 and 4
    // are asked of a picture of 4 rows; in the call before, columns 3 to 5 of a picture 5 wide.
    EXPECT_FALSE(effect_frame::CopyDibRect(from, to, 0, 3, 1, 2, 0, 0));
    EXPECT_FALSE(effect_frame::CopyDibRect(from, to, 0, 0, 1, 1, 0, -1));
    EXPECT_FALSE(effect_frame::CopyDibRect(from, nullptr, 0, 0, 1, 1, 0, 0));
    MemoryHandle grey = Keep(MakeGrey(5, 4, 9));
    void* mask = PLK_GlobalLock(grey, "test", __LINE__);
    EXPECT_FALSE(effect_frame::CopyDibRect(from, mask, 0, 0, 1, 1, 0, 0));
    PLK_GlobalUnlock(grey, "test", __LINE__);
    PLK_GlobalUnlock(source, "test", __LINE__);
    PLK_GlobalUnlock(destination, "test", __LINE__);
    std::vector<uint8_t> after = test_dibs::BlockBytes(destination);
    for (int x = 0; x < 5; ++x) {
        for (int y = 0; y < 4; ++y) {
            // Width 3 from column 1 placed at column 2 fills x 2 to 4, so the source column is x -
            // 1. Stored row 2 of 4 is y 4 - 1 - 2 = 1, and its pixels carry the source's y 3. The
            // refused calls must have left no trace elsewhere.
            const bool inside = y == 1 && x >= 2 && x <= 4;
            const uint32_t expected = inside ? (1u << 16 | 3u << 8 | uint32_t(x - 1))
                                             : (2u << 16 | uint32_t(y) << 8 | uint32_t(x));
            EXPECT_EQ(PixelAt(after, x, y), expected) << x << "," << y;
        }
    }
}

TEST_F(TessaryDibHelper, TakeSubDibRectChecksItsRectangle)
{
    MemoryHandle source = Keep(MakeFrame(6, 5, 3));
    MemoryHandle result = nullptr;
    // Right = width takes the last column, bottom = height the last row.
    ASSERT_EQ(effect_frame::TakeSubDibRect(source, &result, 4, 3, 6, 5), VE_SUCCESS);
    ASSERT_NE(result, nullptr);
    Keep(result);
    std::vector<uint8_t> part = test_dibs::BlockBytes(result);
    EXPECT_EQ(test_dibs::HeaderOf(part).biWidth, 2);
    EXPECT_EQ(test_dibs::HeaderOf(part).biHeight, 2);
    EXPECT_EQ(PixelAt(part, 0, 0), 3u << 16 | 3u << 8 | 4);
    EXPECT_EQ(PixelAt(part, 1, 1), 3u << 16 | 4u << 8 | 5);
    EXPECT_TRUE(test_dibs::IsUnlocked(source));

    // Counted after the good result was made, so that a refusal which leaves a new block behind
    // raises the number.
    const int live = test_dibs::LiveBlocks();
    const struct
    {
        // For the 6 x 5 source these are, in order: right past the width, bottom past the height,
        // a negative left, no width, right before left, an empty rectangle at the right edge, and
        // a right at the largest int.
        int left, top, right, bottom;
    } refused[] = {{4, 3, 7, 5}, {0, 0, 3, 6}, {-1, 0, 2, 2},       {2, 2, 2, 4},
                   {3, 1, 2, 2}, {6, 0, 6, 2}, {0, 0, INT32_MAX, 2}};
    for (const auto& r : refused) {
        MemoryHandle none = reinterpret_cast<MemoryHandle>(uintptr_t{1});
        EXPECT_EQ(effect_frame::TakeSubDibRect(source, &none, r.left, r.top, r.right, r.bottom),
                  VE_INVALID_PARAMETER)
            << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
    EXPECT_EQ(test_dibs::LiveBlocks(), live);
    EXPECT_TRUE(test_dibs::IsUnlocked(source));
}

TEST_F(TessaryDibHelper, TakeSubDibScalesAndRefusesAnEmptySize)
{
    MemoryHandle source = Keep(MakeFrame(4, 4, 5));
    MemoryHandle result = nullptr;
    // The last two numbers are the size of the result. A zero in either is refused, as is a
    // missing result pointer or source. These calls come first, so that result holds no block that
    // a later call could overwrite.
    EXPECT_EQ(effect_frame::TakeSubDib(source, &result, 0, 0, 2, 2, 0, 3), VE_INVALID_PARAMETER);
    EXPECT_EQ(effect_frame::TakeSubDib(source, &result, 0, 0, 2, 2, 3, 0), VE_INVALID_PARAMETER);
    EXPECT_EQ(effect_frame::TakeSubDib(source, nullptr, 0, 0, 2, 2, 4, 4), VE_INVALID_PARAMETER);
    EXPECT_EQ(effect_frame::TakeSubDib(nullptr, &result, 0, 0, 2, 2, 4, 4), VE_INVALID_PARAMETER);
    ASSERT_EQ(effect_frame::TakeSubDib(source, &result, 0, 0, 2, 2, 4, 4), VE_SUCCESS);
    Keep(result);
    std::vector<uint8_t> scaled = test_dibs::BlockBytes(result);
    EXPECT_EQ(test_dibs::HeaderOf(scaled).biWidth, 4);
    // Nearest pixel: each source pixel covers a 2 x 2 square.
    EXPECT_EQ(PixelAt(scaled, 3, 3), 5u << 16 | 1u << 8 | 1);
    // Output row 1 comes from source row 1 x 2 / 4 = 0, rounded down, while 3 x 2 / 4 gives 1 for
    // the corner checked above.
    EXPECT_EQ(PixelAt(scaled, 0, 1), 5u << 16 | 0u << 8 | 0);
    EXPECT_TRUE(test_dibs::IsUnlocked(source));
}

} // namespace
} // namespace tessary_test
