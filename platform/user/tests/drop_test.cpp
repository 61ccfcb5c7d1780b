/*
 * Drives dropped files from the sender's side to the names a window reads. Windows made for the
 * test receive simulated drops, and the same query calls read a block held by the clipboard. A
 * table of hand-built blocks then covers narrow and wide lists, missing terminators and bad
 * offsets. The tests share one reader, which asks for the count, then for the length of each name,
 * then for its text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kinemo_testing_ui.h"
#include "shellapi.h"
#include "test_window.h"
#include "windows.h"

namespace {

using kinemo::testing::PumpUntilIdle;
using kinemo::user::test::MakeWindow;

std::vector<std::string> NamesOf(HDROP drop)
{
    // A null buffer makes the query return the length without the terminator. The size passed for
    // the copy is one more, because the string keeps room for a NUL behind its last character.
    std::vector<std::string> out;
    UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        std::string name(DragQueryFileA(drop, i, nullptr, 0), '\0');
        DragQueryFileA(drop, i, name.data(), static_cast<UINT>(name.size() + 1));
        out.push_back(name);
    }
    return out;
}

HDROP Block(const std::vector<uint8_t>& bytes)
{
    // A moveable block has no fixed address, so it is locked for the copy. The caller owns the
    // result and gives it up through DragFinish.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    return reinterpret_cast<HDROP>(block);
}

TEST(UserDrops, WindowsThatAcceptFilesGetTheListAndThePoint)
{
    std::vector<std::string> names;
    POINT where{-1, -1};
    HWND parent = MakeWindow([&](HWND, UINT m, WPARAM w, LPARAM, bool* handled) -> LRESULT {
        if (m == WM_DROPFILES) {
            *handled = true;
            auto drop = reinterpret_cast<HDROP>(w);
            names = NamesOf(drop);
            EXPECT_TRUE(DragQueryPoint(drop, &where));
            DragFinish(drop);
        }
        return 0;
    });
    // The child sits at 10,20 in the parent and never accepts files itself, so a drop on it has to
    // reach the parent. The point 1,2 then becomes 10+1 and 20+2.
    HWND child = MakeWindow(nullptr, WS_CHILD | WS_VISIBLE, parent, {10, 20, 110, 120}, 5);
    EXPECT_FALSE(kinemo::testing::DropFiles(child, {"/tmp/a.png"}, POINT{1, 2}));
    DragAcceptFiles(parent, TRUE);
    EXPECT_TRUE(GetWindowLongA(parent, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    ASSERT_TRUE(kinemo::testing::DropFiles(child, {"/tmp/a.png", "/tmp/b c.flm"}, POINT{1, 2}));
    PumpUntilIdle();
    EXPECT_EQ(names, (std::vector<std::string>{"/tmp/a.png", "/tmp/b c.flm"}));
    EXPECT_EQ(where.x, 11); // mapped to the parent's client area
    EXPECT_EQ(where.y, 22);
    DragAcceptFiles(parent, FALSE);
    EXPECT_FALSE(kinemo::testing::DropFiles(child, {"/tmp/a.png"}, POINT{1, 2}));
    DestroyWindow(parent);
}

TEST(UserDrops, NamesAreCutToTheBufferAndFoundOnTheClipboard)
{
    HGLOBAL drop = kinemo::testing::MakeFileDrop({"/home/frames.flm"}, POINT{0, 0});
    // Six bytes hold five characters and the terminator, so the name is cut to "/home" and 5 is
    // returned.
    char small[6];
    EXPECT_EQ(DragQueryFileA(reinterpret_cast<HDROP>(drop), 0, small, sizeof small), 5u);
    EXPECT_STREQ(small, "/home");
    EXPECT_EQ(DragQueryFileA(reinterpret_cast<HDROP>(drop), 1, small, sizeof small), 0u);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // From here the clipboard owns the block, so this test must not call DragFinish on it.
    SetClipboardData(CF_HDROP, drop);
    CloseClipboard();
    ASSERT_TRUE(IsClipboardFormatAvailable(CF_HDROP));
    ASSERT_TRUE(OpenClipboard(nullptr));
    auto held = reinterpret_cast<HDROP>(GetClipboardData(CF_HDROP));
    EXPECT_EQ(NamesOf(held), (std::vector<std::string>{"/home/frames.flm"}));
    EmptyClipboard();
    CloseClipboard();
}

struct BlockCase
{
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<std::string> names;
};

class UserDropBlocks : public ::testing::TestWithParam<BlockCase>
{
};

// The header takes 20 bytes, so an offset of 20 puts the names directly behind it.
std::vector<uint8_t> Header(DWORD offset, BOOL wide)
{
    DROPFILES h{offset, {3, 4}, FALSE, wide};
    std::vector<uint8_t> out(sizeof h);
    std::memcpy(out.data(), &h, sizeof h);
    return out;
}

std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_P(UserDropBlocks, ListsAreReadWithinTheBlock)
{
    HDROP drop = Block(GetParam().bytes);
    EXPECT_EQ(NamesOf(drop), GetParam().names);
    DragFinish(drop);
}

// The wide bytes are little-endian UTF-16. D83D and DE00 pair up to U+1F600, while the lone D800
// after them becomes U+FFFD. In the odd-byte case the final 'c' is half a unit and is dropped.
INSTANTIATE_TEST_SUITE_P(
    Blocks, UserDropBlocks,
    ::testing::Values(
        BlockCase{"narrow", Join(Header(20, FALSE), {'a', 0, 'b', 'c', 0, 0}), {"a", "bc"}},
        BlockCase{"wide", Join(Header(20, TRUE), {'x', 0, 0xE9, 0, 0, 0, 0, 0}), {"x\xC3\xA9"}},
        BlockCase{"wideSurrogates",
                  Join(Header(20, TRUE), {0x3D, 0xD8, 0x00, 0xDE, 0x00, 0xD8, 'q', 0, 0, 0, 0, 0}),
                  {"\xF0\x9F\x98\x80\xEF\xBF\xBDq"}},
        BlockCase{"wideUnterminatedWithAnOddByte",
                  Join(Header(20, TRUE), {'a', 0, 0, 0, 'b', 0, 'c'}),
                  {"a", "b"}},
        BlockCase{"unterminatedAtTheEnd", Join(Header(20, FALSE), {'a', 0, 'b', 'c'}), {"a", "bc"}},
        BlockCase{"offsetPastTheEnd", Join(Header(4000, FALSE), {'a', 0, 0}), {}},
        BlockCase{"offsetInsideTheHeader", Join(Header(8, FALSE), {'a', 0, 0}), {}},
        BlockCase{"shorterThanAHeader", {1, 2, 3}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
