// The clipboard against another program on the private X server, Debian's xclip: what the
// program offers is listed at once and rendered only when xclip asks for it, large pictures go
// in pieces, and what xclip owns is asked for only when read.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "display/tests/private_x_server.h"
#include "display/x11_display.h"
#include "shellapi.h"
#include "windows.h"

namespace {

using kinemo::display::testing::find_program;
using kinemo::display::testing::pump;
using kinemo::display::testing::shared_server;

// The folder lies under KINEMO_HOME, or under gtest's temporary folder when that variable is unset
// or empty. Creating it again does no harm. The names are fixed, so a later call of Paste() reuses
// the "paste.out" of an earlier one.
std::filesystem::path Scratch(const char* name)
{
    const char* home = std::getenv("KINEMO_HOME");
    std::filesystem::path folder =
        std::filesystem::path(home && *home ? home : ::testing::TempDir()) / "x11_clipboard";
    std::filesystem::create_directories(folder);
    return folder / name;
}

// xclip as a child program.
class Xclip : public kinemo::display::testing::ChildProgram
{
  public:
    // The path that find_program gave becomes argv[0] and the caller's arguments follow in order.
    // A test should check program() for an empty path first, as SetUp() does.
    bool start(const std::vector<std::string>& arguments, const std::filesystem::path& output)
    {
        std::vector<std::string> argv{program()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return ChildProgram::start(argv, output.string());
    }
    static std::string program() { return find_program("xclip"); }
};

// Reads in binary mode so that picture bytes and line ends stay as xclip wrote them. A file that
// cannot be opened gives an empty vector, not an error, so callers compare sizes before contents.
std::vector<uint8_t> ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

// Movable memory has no address until it is locked, hence the lock around the copy. The handle is
// not freed here: the callers give it to SetClipboardData, which takes it over.
HANDLE GlobalOf(const std::vector<uint8_t>& bytes)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
    return h;
}

// The owner of delayed formats: renders CF_DIB and CF_TEXT when asked and counts it.
struct Owner
{
    // What OwnerProc hands out for CF_DIB. It has to be filled before the format is offered, since
    // a request may come at any time after that.
    std::vector<uint8_t> dib;
    int renders = 0;
};
Owner g_owner;

LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_RENDERFORMAT) {
        // Counted before the format is looked at, so a request for a format other than the two
        // below would show in the count as well.
        ++g_owner.renders;
        if (wParam == CF_DIB)
            SetClipboardData(CF_DIB, GlobalOf(g_owner.dib));
        else if (wParam == CF_TEXT)
            SetClipboardData(CF_TEXT, GlobalOf({'c', 'e', 'l', '\r', '\n', '7', 0}));
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Each test runs with a fresh owner window and a render count of zero. The X server is shared
// between tests, so the clipboard may still have an owner from an earlier one.
class X11Clipboard : public ::testing::Test
{
  protected:
    // A skip or a failed assertion here keeps the test body from running, but TearDown() still
    // runs; that is why it checks m_window.
    void SetUp() override
    {
        std::string whyNot;
        m_server = shared_server(&whyNot);
        if (m_server.empty())
            GTEST_SKIP() << whyNot;
        if (Xclip::program().empty())
            GTEST_SKIP() << "xclip is not installed";
        WNDCLASSA owner{};
        owner.lpfnWndProc = OwnerProc;
        owner.lpszClassName = "X11ClipboardOwner";
        // The result is not checked: this runs before every test, and the class may still be
        // registered from an earlier one. What counts is that the window below can be created.
        RegisterClassA(&owner);
        m_window = CreateWindowExA(0, "X11ClipboardOwner", "owner", WS_POPUP, 0, 0, 10, 10, nullptr,
                                   nullptr, nullptr, nullptr);
        ASSERT_NE(m_window, nullptr);
        g_owner = Owner{};
    }
    void TearDown() override
    {
        if (m_window)
            DestroyWindow(m_window);
        pump();
    }

    // Offers CF_DIB and CF_TEXT with nothing rendered yet.
    void OfferDelayed(std::vector<uint8_t> dib)
    {
        // Stored before the clipboard is opened, because OwnerProc copies from here when the
        // request arrives.
        g_owner.dib = std::move(dib);
        ASSERT_TRUE(OpenClipboard(m_window));
        ASSERT_TRUE(EmptyClipboard());
        // A null handle promises the format without its data. EmptyClipboard() has just made
        // m_window the owner, so the later WM_RENDERFORMAT goes to OwnerProc.
        SetClipboardData(CF_DIB, nullptr);
        SetClipboardData(CF_TEXT, nullptr);
        ASSERT_TRUE(CloseClipboard());
        kinemo::display::x11_sync();
    }

    // Runs one xclip that prints the given target into a file, waits for its end and reads the
    // file. Any rendering the request causes is therefore counted by the time this returns. It
    // uses EXPECT, not ASSERT, because an ASSERT cannot leave a function that returns a value.
    std::vector<uint8_t> Paste(const char* target)
    {
        const auto out = Scratch("paste.out");
        Xclip xclip;
        EXPECT_TRUE(xclip.start({"-selection", "clipboard", "-o", "-t", target}, out));
        EXPECT_EQ(xclip.finish(), 0) << "xclip -o -t " << target;
        return ReadAll(out);
    }

    std::string m_server;
    HWND m_window = nullptr;
};

TEST_F(X11Clipboard, XclipListsTheFormsAndEachIsRenderedOnlyWhenAsked)
{
    const std::vector<uint8_t> dib = kinemo::display::testing::pattern_dib(40, 30);
    OfferDelayed(dib);
    const std::vector<uint8_t> list = Paste("TARGETS");
    const std::string targets(list.begin(), list.end());
    EXPECT_NE(targets.find("image/bmp"), std::string::npos) << targets;
    EXPECT_NE(targets.find("UTF8_STRING"), std::string::npos) << targets;
    EXPECT_EQ(g_owner.renders, 0) << "listing rendered something";

    const std::vector<uint8_t> bmp = Paste("image/bmp");
    EXPECT_EQ(g_owner.renders, 1);
    // A BMP file is the packed DIB behind a file header of 14 bytes, so the DIB must follow
    // unchanged from byte 14.
    ASSERT_EQ(bmp.size(), 14 + dib.size());
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_TRUE(std::equal(dib.begin(), dib.end(), bmp.begin() + 14));

    const std::vector<uint8_t> text = Paste("UTF8_STRING");
    // The owner rendered seven bytes, "cel", CR, LF, "7" and a zero. Outside, the line end is a
    // single LF and the closing zero is gone, which leaves five.
    EXPECT_EQ(std::string(text.begin(), text.end()), "cel\n7");
    EXPECT_EQ(g_owner.renders, 2);
}

// Only the result is compared: the size, and then every byte after the file header. A piece lost,
// sent twice or out of order would show in one or the other.
TEST_F(X11Clipboard, A64MegabytePictureGoesToXclipInPieces)
{
    const std::vector<uint8_t> dib = kinemo::display::testing::pattern_dib(4096, 4096);
    OfferDelayed(dib);
    const std::vector<uint8_t> bmp = Paste("image/bmp");
    ASSERT_EQ(bmp.size(), 14 + dib.size());
    EXPECT_TRUE(std::equal(dib.begin(), dib.end(), bmp.begin() + 14));
}

TEST_F(X11Clipboard, XclipAsOwnerIsAskedForTheListOnceAndTheDataWhenRead)
{
    // A BMP file xclip serves once (its list of targets aside) and then ends, so a second
    // request for the data would find nobody.
    const std::vector<uint8_t> dib = kinemo::display::testing::pattern_dib(8, 6);
    // The 14 bytes of the file header: the two letters, four for the file size and four reserved,
    // all left zero, and at byte 10 the offset of the pixels, 14 + 40 = 54, low byte first.
    std::vector<uint8_t> bmp{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 14 + 40, 0, 0, 0};
    bmp.insert(bmp.end(), dib.begin(), dib.end());
    const auto file = Scratch("served.bmp");
    {
        // The block closes the stream, so the whole file is on disk before xclip opens it.
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
    }
    ::Display* x = XOpenDisplay(m_server.c_str());
    ASSERT_NE(x, nullptr);
    const Atom clipboardAtom = XInternAtom(x, "CLIPBOARD", False);
    // The clipboard may already have an owner, so a non-zero owner alone does not prove that xclip
    // has taken it. Only a change from this value does.
    const ::Window before = XGetSelectionOwner(x, clipboardAtom);
    Xclip xclip;
    // -quiet keeps it in the foreground, where its end can be waited for.
    ASSERT_TRUE(xclip.start({"-quiet", "-selection", "clipboard", "-i", "-t", "image/bmp", "-loops",
                             "1", file.string()},
                            Scratch("owner.out")));
    bool owned = false;
    // Polls every 5 ms for at most 2000 rounds, about ten seconds, and stops at the first new
    // owner.
    for (int round = 0; round < 2000 && !owned; ++round) {
        const ::Window now = XGetSelectionOwner(x, clipboardAtom);
        owned = now != 0 && now != before;
        if (!owned)
            usleep(5000);
    }
    XCloseDisplay(x);
    ASSERT_TRUE(owned) << "xclip did not take the clipboard";

    // Asking whether a format is there may cost xclip its list but not its data. With "-loops 1" a
    // single request for the data would end xclip, which the check of running() below would
    // notice.
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(IsClipboardFormatAvailable(CF_DIB)) << "call " << i;
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_TRUE(xclip.running()) << "xclip was asked for its data before it was read";
    ASSERT_TRUE(OpenClipboard(m_window));
    HANDLE picture = GetClipboardData(CF_DIB);
    ASSERT_NE(picture, nullptr);
    // The 14 bytes of the file header are stripped on the way in; what is left is exactly the
    // packed DIB.
    ASSERT_EQ(GlobalSize(picture), dib.size());
    EXPECT_EQ(std::memcmp(GlobalLock(picture), dib.data(), dib.size()), 0);
    GlobalUnlock(picture);
    // Read again, the clipboard's own copy answers: xclip is not asked again.
    EXPECT_EQ(GetClipboardData(CF_DIB), picture);
    CloseClipboard();
    EXPECT_EQ(xclip.finish(), 0) << "xclip did not serve its one request";
}

// File lists go both ways as text/uri-list: the program's CF_HDROP for xclip, and xclip's list
// as CF_HDROP, its other schemes and hosts left out.
TEST_F(X11Clipboard, FileListsTravelAsUriLists)
{
    // The names hold the two characters that must be escaped in a URI here: the space becomes %20
    // and the percent sign itself %25.
    const char* const files[] = {"/frames/take one.png", "/frames/100%.bmp"};
    ASSERT_TRUE(OpenClipboard(m_window));
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_TRUE(SetClipboardData(CF_HDROP, KinemoMakeDropFiles(files, 2, POINT{0, 0}, FALSE)));
    ASSERT_TRUE(CloseClipboard());
    const std::vector<uint8_t> list = Paste("text/uri-list");
    EXPECT_EQ(std::string(list.begin(), list.end()),
              "file:///frames/take%20one.png\r\nfile:///frames/100%25.bmp\r\n");

    const auto file = Scratch("served.uri");
    {
        std::ofstream out(file, std::ios::binary);
        // Five lines, of which two may arrive: the plain local file and the one on "localhost".
        // The comment, the http address and the file on another host must be dropped.
        out << "# a comment\r\nfile:///cels/a%20b.png\r\nhttp://example.org/x.png\r\n"
               "file://elsewhere/c.png\r\nfile://localhost/cels/d.png\r\n";
    }
    ::Display* x = XOpenDisplay(m_server.c_str());
    ASSERT_NE(x, nullptr);
    const Atom clipboardAtom = XInternAtom(x, "CLIPBOARD", False);
    // As in the picture test, xclip has the clipboard once the owner is neither zero nor this one.
    const ::Window before = XGetSelectionOwner(x, clipboardAtom);
    Xclip xclip;
    ASSERT_TRUE(xclip.start({"-quiet", "-selection", "clipboard", "-i", "-t", "text/uri-list",
                             "-loops", "1", file.string()},
                            Scratch("owner.out")));
    bool owned = false;
    for (int round = 0; round < 2000 && !owned; ++round) {
        const ::Window now = XGetSelectionOwner(x, clipboardAtom);
        owned = now != 0 && now != before;
        if (!owned)
            usleep(5000);
    }
    XCloseDisplay(x);
    ASSERT_TRUE(owned);
    ASSERT_TRUE(IsClipboardFormatAvailable(CF_HDROP));
    ASSERT_TRUE(OpenClipboard(m_window));
    HDROP drop = static_cast<HDROP>(GetClipboardData(CF_HDROP));
    ASSERT_NE(drop, nullptr);
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    ASSERT_EQ(DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0), 2u);
    char name[260];
    DragQueryFileA(drop, 0, name, sizeof name);
    // The escape is decoded back to a space; in the second name the host "localhost" is gone and
    // only the path is left.
    EXPECT_STREQ(name, "/cels/a b.png");
    DragQueryFileA(drop, 1, name, sizeof name);
    EXPECT_STREQ(name, "/cels/d.png");
    CloseClipboard();
    EXPECT_EQ(xclip.finish(), 0);
}

} // namespace
