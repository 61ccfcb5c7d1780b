#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kinemo_testing_ui.h"
#include "test_window.h"
#include "windows.h"

namespace {

HGLOBAL Global(const std::string& bytes)
{
    HGLOBAL mem = GlobalAlloc(0x0002, bytes.size());
    std::memcpy(GlobalLock(mem), bytes.data(), bytes.size());
    GlobalUnlock(mem);
    return mem;
}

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
    EXPECT_GE(frames, 0xC000u);
    EXPECT_EQ(RegisterClipboardFormatA("kinemo frames"), frames);
    char name[32];
    EXPECT_EQ(GetClipboardFormatNameA(frames, name, sizeof name), 13);
    EXPECT_STREQ(name, "Kinemo Frames");

    HWND owner = kinemo::user::test::MakeWindow(nullptr);
    ASSERT_TRUE(OpenClipboard(owner));
    ASSERT_TRUE(EmptyClipboard());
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
    for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f))
        offered.push_back(f);
    EXPECT_EQ(offered, (std::vector<UINT>{frames, CF_TEXT}));
    EXPECT_EQ(Bytes(GetClipboardData(frames)), payload);
    EXPECT_EQ(GetClipboardOwner(), owner);
    CloseClipboard();
    DestroyWindow(owner);
}

TEST(UserClipboard, AnotherThreadCannotOpenItWhileItIsOpen)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    bool openedElsewhere = true;
    std::thread other([&] { openedElsewhere = OpenClipboard(nullptr) != FALSE; });
    other.join();
    EXPECT_FALSE(openedElsewhere);
    CloseClipboard();
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr); // closed: nothing to read
}

TEST(UserClipboard, EditCopiesAndPastesText)
{
    HWND parent = kinemo::user::test::MakeWindow(nullptr);
    HWND a = CreateWindowExA(0, "Edit", "copy me", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, parent,
                             reinterpret_cast<HMENU>(1), nullptr, nullptr);
    HWND b = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE, 0, 30, 100, 20, parent,
                             reinterpret_cast<HMENU>(2), nullptr, nullptr);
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
    kinemo::testing::ClearHelpRequests();
    WinHelpA(nullptr, "Filmo.hlp>second", HELP_CONTEXT, 0x20000 + 120);
    auto requests = kinemo::testing::HelpRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].file, "Filmo.hlp>second");
    EXPECT_EQ(requests[0].command, static_cast<UINT>(HELP_CONTEXT));
    EXPECT_EQ(requests[0].data, 0x20078u);
}

} // namespace
