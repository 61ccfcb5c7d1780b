/*
 * Drives a status bar through its window messages and checks its layout, its texts and when it
 * asks to be repainted. Each test builds a BarWindow, whose parent hands WM_SIZE on to the bar,
 * and then reads the state back through the Part and Text helpers. The bar is created without a
 * size and has to place itself at the parent's bottom, so the expected rectangles are worked out
 * from the parent's client area.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commctrl.h"
#include "kinemo_testing_ui.h"
#include "test_window.h"
#include "windows.h"

namespace {

using kinemo::testing::PumpUntilIdle;
using kinemo::user::test::MakeWindow;

// RECT has no comparison of its own; as text such as "0,2-100,18" all four edges are compared at
// once and a failure prints them.
std::string Show(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

// The parent's handler holds a pointer to this object, so the object must stay where it was built
// for as long as the parent window lives.
struct BarWindow
{
    HWND parent = nullptr;
    HWND bar = nullptr;
    BarWindow()
    {
        parent = MakeWindow(
            [this](HWND, UINT m, WPARAM w, LPARAM l, bool*) -> LRESULT {
                // WM_SIZE already arrives while the parent is being created, when bar is still
                // null. The size is passed on as 0, so the bar has to ask its parent for the new
                // one.
                if (m == WM_SIZE && bar)
                    SendMessageA(bar, WM_SIZE, w, 0);
                (void)l;
                return 0;
            },
            WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, {0, 0, 400, 200});
        bar = CreateWindowExA(0, STATUSCLASSNAMEA, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0,
                              0, 0, 0, parent, reinterpret_cast<HMENU>(7), nullptr, nullptr);
        PumpUntilIdle();
    }
    // Destroying the parent takes the child bar with it, and the members the handler reads still
    // exist during this call.
    ~BarWindow() { DestroyWindow(parent); }
    RECT Part(int index)
    {
        RECT r{};
        SendMessageA(bar, SB_GETRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
        return r;
    }
    std::string Text(int index, UINT* type = nullptr)
    {
        // SB_GETTEXTA is given no buffer size, so texts in these tests have to stay below 128
        // characters.
        char text[128] = {};
        LRESULT info = SendMessageA(bar, SB_GETTEXTA, static_cast<WPARAM>(index),
                                    reinterpret_cast<LPARAM>(text));
        // The answer packs two values: the low word is the text's length and the high word its
        // drawing kind.
        if (type)
            *type = HIWORD(info);
        EXPECT_EQ(LOWORD(info), strlen(text));
        return text;
    }
};

TEST(UserStatusBar, TheBarSitsAtTheParentsBottomAndItsPartsEndAtTheirRightEdges)
{
    BarWindow w;
    RECT parent{}, bar{};
    GetClientRect(w.parent, &parent);
    GetWindowRect(w.bar, &bar);
    // The two points are the rectangle's upper left and lower right corners, turned from screen
    // into client coordinates.
    MapWindowPoints(nullptr, w.parent, reinterpret_cast<POINT*>(&bar), 2);
    EXPECT_EQ(bar.bottom, parent.bottom);
    EXPECT_EQ(bar.right - bar.left, parent.right);
    int height = bar.bottom - bar.top;

    // These are right edges, not widths, and -1 stretches the last part to the end of the bar.
    int edges[] = {100, 220, -1};
    ASSERT_TRUE(SendMessageA(w.bar, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(edges)));
    int back[3] = {};
    EXPECT_EQ(SendMessageA(w.bar, SB_GETPARTS, 3, reinterpret_cast<LPARAM>(back)), 3);
    EXPECT_EQ(back[1], 220);
    // A part starts 2 pixels after the edge before it: edges 100 and 220 give lefts of 102 and
    // 222. Part 0 has no neighbour and starts at 0.
    EXPECT_EQ(Show(w.Part(0)), Show(RECT{0, 2, 100, height - 2}));
    EXPECT_EQ(Show(w.Part(1)), Show(RECT{102, 2, 220, height - 2}));
    EXPECT_EQ(Show(w.Part(2)), Show(RECT{222, 2, parent.right, height - 2}));
    RECT none{};
    EXPECT_FALSE(SendMessageA(w.bar, SB_GETRECT, 3, reinterpret_cast<LPARAM>(&none)));

    // The parent passes its new size on; the bar follows.
    MoveWindow(w.parent, 0, 0, 500, 260, TRUE);
    GetClientRect(w.parent, &parent);
    GetWindowRect(w.bar, &bar);
    MapWindowPoints(nullptr, w.parent, reinterpret_cast<POINT*>(&bar), 2);
    EXPECT_EQ(bar.bottom, parent.bottom);
    EXPECT_EQ(w.Part(2).right, parent.right);
}

TEST(UserStatusBar, TextsKeepTheirKindsAndWindowTextIsPartZeroOrTheSimpleText)
{
    BarWindow w;
    int edges[] = {100, -1};
    SendMessageA(w.bar, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(edges));
    struct Case
    {
        WPARAM part;
        const char* text;
        UINT type;
    };
    // The low byte of wParam is the part and the bits above it the drawing kind, which is why the
    // loop masks with 0xFF. The third case replaces the second in part 1, so "plain" is what
    // remains there at the end.
    const Case cases[] = {{0, "Ready", 0},
                          {1 | SBT_POPOUT, "1:2", SBT_POPOUT},
                          {1 | SBT_NOBORDERS, "plain", SBT_NOBORDERS}};
    for (const Case& c : cases) {
        ASSERT_TRUE(SendMessageA(w.bar, SB_SETTEXTA, c.part, reinterpret_cast<LPARAM>(c.text)));
        UINT type = 0;
        EXPECT_EQ(w.Text(static_cast<int>(c.part & 0xFF), &type), c.text);
        EXPECT_EQ(type, c.type) << c.text;
    }
    // The bar has only parts 0 and 1, so part 5 is refused.
    EXPECT_FALSE(SendMessageA(w.bar, SB_SETTEXTA, 5, reinterpret_cast<LPARAM>("x")));

    SetWindowTextA(w.bar, "Loading");
    EXPECT_EQ(w.Text(0), "Loading");
    // Simple mode: one part over the bar, its own text; the parts keep theirs.
    SendMessageA(w.bar, SB_SIMPLE, TRUE, 0);
    EXPECT_TRUE(SendMessageA(w.bar, SB_ISSIMPLE, 0, 0));
    RECT client{};
    GetClientRect(w.bar, &client);
    EXPECT_EQ(w.Part(0).right, client.right);
    // Window text goes to the simple text while simple mode is on, so part 0 must still say
    // "Loading" after the mode ends.
    SetWindowTextA(w.bar, "Printing page 2");
    char text[64] = {};
    GetWindowTextA(w.bar, text, sizeof text);
    EXPECT_STREQ(text, "Printing page 2");
    SendMessageA(w.bar, SB_SIMPLE, FALSE, 0);
    EXPECT_EQ(w.Text(0), "Loading");
    EXPECT_EQ(w.Text(1), "plain");
}

TEST(UserStatusBar, AnUnchangedTextPaintsNothing)
{
    BarWindow w;
    SendMessageA(w.bar, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>("Ready"));
    // The first text and the creation leave painting to do; it has to be done before an empty
    // update region means anything.
    PumpUntilIdle();
    EXPECT_FALSE(GetUpdateRect(w.bar, nullptr, FALSE));
    SendMessageA(w.bar, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>("Ready"));
    // No messages are pumped after the send, so a repaint the bar had asked for would still be
    // pending and seen here.
    EXPECT_FALSE(GetUpdateRect(w.bar, nullptr, FALSE));
    SendMessageA(w.bar, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>("Busy"));
    EXPECT_TRUE(GetUpdateRect(w.bar, nullptr, FALSE));
}

} // namespace
