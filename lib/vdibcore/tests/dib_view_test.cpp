// The locked view of a packed DIB: what it reads from a block against the block's real size, and
// that it leaves the block unlocked however it ends.
#include <vdibcore/dib_view.h>

#include "core_fixture.h"

#include <gtest/gtest.h>

using namespace test_dibs;
using vdibcore::DibView;

namespace {

constexpr const char* kUnit = "dib_view_test.cpp";

class VDibCoreDibView : public VDibCoreTest
{
};

TEST_F(VDibCoreDibView, ReadsTheHeaderTableAndRowsOfABlock)
{
    MemoryHandle handle =
        MakeDib({13, 4, 4, std::vector<RGBQUAD>(16), 0, 40,
                 [](int64_t x, int64_t y) { return static_cast<uint32_t>((x + 3 * y) % 16); }});
    {
        DibView view(handle, kUnit);
        ASSERT_TRUE(view);
        EXPECT_EQ(view.handle(), handle);
        EXPECT_EQ(view.size(), PLK_GlobalSize(handle, kUnit, __LINE__));
        EXPECT_EQ(view.header()->biWidth, 13);
        EXPECT_EQ(view.width(), 13);
        EXPECT_EQ(view.height(), 4);
        EXPECT_EQ(view.bits(), 4u);
        EXPECT_EQ(view.stride(), 8u);
        EXPECT_EQ(view.TableBytes(), 64u);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(view.colours()), view.data() + 40);
        EXPECT_EQ(view.pixels(), view.data() + 40 + 64);
        // Rows are stored bottom-up: the top row is the last in the block.
        EXPECT_EQ(view.RowFromTop(0), view.StorageRow(3));
        EXPECT_EQ(view.StorageRow(3), view.pixels() + 3 * 8);
        // Pixel (1, 2) from the top is 7, the low nibble of the first byte's pair.
        EXPECT_EQ(view.RowFromTop(2)[0] & 0x0F, 7);
        EXPECT_FALSE(IsUnlocked(handle));
    }
    EXPECT_TRUE(IsUnlocked(handle));
    FreeBlock(handle);
}

struct ViewCase
{
    const char* name;
    std::vector<uint8_t> bytes;
    bool colourTable; // a view with DibCheck::ColourTable
    bool pixels;      // a view with DibCheck::Pixels
};

TEST_F(VDibCoreDibView, ChecksAgainstTheBlocksRealSize)
{
    std::vector<uint8_t> whole = DibBytes({5, 3, 8, GreyRamp()});
    std::vector<uint8_t> shortRows(whole.begin(), whole.end() - 1);
    std::vector<uint8_t> shortTable(whole.begin(), whole.begin() + 40 + 100);
    std::vector<uint8_t> compressed = whole;
    compressed[16] = 1;
    const ViewCase cases[] = {
        {"whole", whole, true, true},
        {"one byte short of the rows", shortRows, true, false},
        {"cut inside the table", shortTable, false, false},
        {"compressed", compressed, true, false},
        {"shorter than a header", std::vector<uint8_t>(39), false, false},
    };
    for (const ViewCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryHandle handle = BlockOf(c.bytes);
        ASSERT_NE(handle, nullptr);
        for (auto [check, expected] : {std::pair{DibCheck::ColourTable, c.colourTable},
                                       std::pair{DibCheck::Pixels, c.pixels}}) {
            DibView view(handle, kUnit, check);
            EXPECT_EQ(static_cast<bool>(view), expected);
            // Locked whether readable or not, so the caller can still look at the bytes.
            EXPECT_NE(view.data(), nullptr);
        }
        EXPECT_TRUE(IsUnlocked(handle));
        FreeBlock(handle);
    }
}

TEST_F(VDibCoreDibView, NullHandleAndEarlyUnlock)
{
    DibView none(nullptr, kUnit);
    EXPECT_FALSE(none);
    EXPECT_EQ(none.data(), nullptr);
    EXPECT_EQ(none.size(), 0u);

    MemoryHandle handle = MakeDib({2, 2, 24});
    {
        DibView view(handle, kUnit);
        ASSERT_TRUE(view);
        view.Unlock();
        EXPECT_FALSE(view);
        EXPECT_TRUE(IsUnlocked(handle));
    }
    EXPECT_TRUE(IsUnlocked(handle));
    FreeBlock(handle);
}

} // namespace
