/*
 * Exercises the clipboard through the Win32 calls: formats and their order, the lock between
 * threads, ownership, rendering on demand and the freeing of handles. Most tests open the
 * clipboard, empty it to become its owner, set data and read it back, with Global and Bytes
 * turning strings into memory blocks and back. The clipboard is shared by the whole process, so a
 * test that needs known contents empties it first and closes it at the end. Two last tests cover
 * copying between edit controls and the recording of help requests.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "display/display.h"
#include "kinemo_testing_ui.h"
#include "ole2.h"
#include "test_window.h"
#include "windows.h"

namespace {

// Copies exactly the bytes given, zeros included. The caller owns the block until SetClipboardData
// takes it over, after which it must not be freed here.
HGLOBAL Global(const std::string& bytes)
{
    HGLOBAL mem = GlobalAlloc(0x0002, bytes.size());
    std::memcpy(GlobalLock(mem), bytes.data(), bytes.size());
    GlobalUnlock(mem);
    return mem;
}

// The length comes from GlobalSize and not from a terminator, so the comparisons below also need
// the block to report the size it was asked for.
std::string Bytes(HGLOBAL mem)
{
    const char* p = static_cast<const char*>(GlobalLock(mem));
    std::string out(p, GlobalSize(mem));
    GlobalUnlock(mem);
    return out;
}

TEST(UserClipboard, ARegisteredFormatMakesTheRoundTripInTheOrderOffered)
{
    UINT frames = RegisterClipboardFormatA("Kinemo Frames");
    // Registered formats have numbers from 0xC000 up, apart from the predefined ones.
    EXPECT_GE(frames, 0xC000u);
    // Names are matched without regard to case, while the spelling of the first registration is
    // the one returned.
    EXPECT_EQ(RegisterClipboardFormatA("kinemo frames"), frames);
    char name[32];
    // The result counts the characters without the terminator: 6 + 1 + 6 = 13.
    EXPECT_EQ(GetClipboardFormatNameA(frames, name, sizeof name), 13);
    EXPECT_STREQ(name, "Kinemo Frames");

    HWND owner = kinemo::user::test::MakeWindow(nullptr);
    ASSERT_TRUE(OpenClipboard(owner));
    ASSERT_TRUE(EmptyClipboard());
    // The explicit length keeps the zero byte inside the payload, where a plain C string would
    // end.
    std::string payload("\x01\x02\x00\x03frame", 9);
    SetClipboardData(frames, Global(payload));
    SetClipboardData(CF_TEXT, Global(std::string("text\0", 5)));
    ASSERT_TRUE(CloseClipboard());

    EXPECT_TRUE(IsClipboardFormatAvailable(frames));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
    EXPECT_EQ(CountClipboardFormats(), 2);
    ASSERT_TRUE(OpenClipboard(nullptr));
    std::vector<UINT> offered;
    // The walk starts from 0 and ends at 0, and it gives the formats in the order they were set.
    for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f))
        offered.push_back(f);
    EXPECT_EQ(offered, (std::vector<UINT>{frames, CF_TEXT}));
    EXPECT_EQ(Bytes(GetClipboardData(frames)), payload);
    // Opening with no window does not change the owner, which was set by EmptyClipboard.
    EXPECT_EQ(GetClipboardOwner(), owner);
    CloseClipboard();
    DestroyWindow(owner);
}

TEST(UserClipboard, AnotherThreadCannotOpenItWhileItIsOpen)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    bool openedElsewhere = true;
    // A second thread is needed because the thread that has the clipboard open may open it again.
    // The flag starts as true, so only a refused call can clear it.
    std::thread other([&] { openedElsewhere = OpenClipboard(nullptr) != FALSE; });
    other.join();
    EXPECT_FALSE(openedElsewhere);
    CloseClipboard();
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr); // closed: nothing to read
}

// Without a desktop to share with, closing and opening the clipboard leave its contents, its
// owner and delayed rendering as they were.
TEST(UserClipboard, TheHeadlessDesktopLeavesTheContentsAlone)
{
    int destroyed = 0, rendered = 0;
    HWND owner =
        kinemo::user::test::MakeWindow([&](HWND, UINT m, WPARAM wp, LPARAM, bool* handled) {
            // Sent to the owner when the clipboard is emptied, so the count shows whether anything
            // cleared the contents on the way.
            if (m == WM_DESTROYCLIPBOARD)
                ++destroyed;
            if (m == WM_RENDERFORMAT) {
                ++rendered;
                // The clipboard is already open for whoever asked, so the handler sets the data
                // without opening it.
                SetClipboardData(static_cast<UINT>(wp), Global(std::string("late\0", 5)));
                *handled = true;
            }
            return 0;
        });
    ASSERT_TRUE(OpenClipboard(owner));
    // Makes the window the owner, and so the one asked to render. It has to come before the data
    // is set.
    ASSERT_TRUE(EmptyClipboard());
    SetClipboardData(CF_TEXT, Global(std::string("kept\0", 5)));
    SetClipboardData(CF_DIB, nullptr); // rendered only when asked for
    ASSERT_TRUE(OpenClipboard(owner)); // opened again by the same thread
    ASSERT_TRUE(CloseClipboard());
    // One close ends both opens, since they are not counted, so a second close fails.
    EXPECT_FALSE(CloseClipboard());

    EXPECT_FALSE(kinemo::display::publish_clipboard());
    EXPECT_FALSE(kinemo::display::import_clipboard());
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(Bytes(GetClipboardData(CF_TEXT)), std::string("kept\0", 5));
    // Reading the text must not cause the delayed format to be rendered.
    EXPECT_EQ(rendered, 0);
    // The first request for CF_DIB sends WM_RENDERFORMAT to the owner, whose answer is what comes
    // back.
    EXPECT_EQ(Bytes(GetClipboardData(CF_DIB)), std::string("late\0", 5));
    EXPECT_EQ(rendered, 1);
    CloseClipboard();
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(GetClipboardOwner(), owner);
    EXPECT_EQ(CountClipboardFormats(), 2);
    DestroyWindow(owner);
}

// Emptying frees each payload as its format says: a metafile picture's metafile with its block,
// an enhanced metafile by its own handle.
TEST(UserClipboard, EmptyingFreesTheMetafilesInsidePictures)
{
    HDC recorder = CreateMetaFileA(nullptr);
    Rectangle(recorder, 0, 0, 5, 5);
    HMETAFILE inner = CloseMetaFile(recorder);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof(METAFILEPICT));
    auto* picture = static_cast<METAFILEPICT*>(GlobalLock(block));
    picture->mm = MM_ANISOTROPIC;
    picture->hMF = inner;
    GlobalUnlock(block);
    HDC enhanced = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    Rectangle(enhanced, 0, 0, 5, 5);
    HENHMETAFILE emf = CloseEnhMetaFile(enhanced);
    ASSERT_TRUE(inner && emf);
    // Sizes other than zero show that both handles are alive, which gives the zeros at the end
    // their meaning.
    ASSERT_NE(GetMetaFileBitsEx(inner, 0, nullptr), 0u);
    ASSERT_NE(GetEnhMetaFileBits(emf, 0, nullptr), 0u);

    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_TRUE(SetClipboardData(CF_METAFILEPICT, block));
    ASSERT_TRUE(SetClipboardData(CF_ENHMETAFILE, emf));
    ASSERT_TRUE(EmptyClipboard());
    CloseClipboard();
    // The handles are only asked about, not used; a freed one reports a size of 0.
    EXPECT_EQ(GetMetaFileBitsEx(inner, 0, nullptr), 0u) << "the picture's metafile leaked";
    EXPECT_EQ(GetEnhMetaFileBits(emf, 0, nullptr), 0u) << "the enhanced metafile leaked";
}

TEST(UserClipboard, EditCopiesAndPastesText)
{
    HWND parent = kinemo::user::test::MakeWindow(nullptr);
    HWND a = CreateWindowExA(0, "Edit", "copy me", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, parent,
                             reinterpret_cast<HMENU>(1), nullptr, nullptr);
    HWND b = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE, 0, 30, 100, 20, parent,
                             reinterpret_cast<HMENU>(2), nullptr, nullptr);
    // Selects characters 0 to 3, so "copy" is taken out of "copy me".
    SendMessageA(a, EM_SETSEL, 0, 4);
    SendMessageA(a, WM_COPY, 0, 0);
    SendMessageA(b, WM_PASTE, 0, 0);
    char text[16];
    GetWindowTextA(b, text, sizeof text);
    EXPECT_STREQ(text, "copy");
    DestroyWindow(parent);
}

TEST(UserHelp, WinHelpRecordsWhatWasAsked)
{
    // Requests pile up, so earlier ones are dropped before the count is checked.
    kinemo::testing::ClearHelpRequests();
    WinHelpA(nullptr, "Filmo.hlp>second", HELP_CONTEXT, 0x20000 + 120);
    auto requests = kinemo::testing::HelpRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].file, "Filmo.hlp>second");
    EXPECT_EQ(requests[0].command, static_cast<UINT>(HELP_CONTEXT));
    // 120 is 0x78, so the sum is 0x20078. The window name after the ">" stays part of the file
    // string.
    EXPECT_EQ(requests[0].data, 0x20078u);
}

} // namespace
