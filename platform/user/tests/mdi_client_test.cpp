/*
 * Builds a real frame with an MDI client and checks the window list, layout, keyboard, maximising,
 * menu switching and mouse activation. A test makes its own MdiFrame, adds children with Add and
 * reads the outcome back through Active, RectInClient and ListedWindows. Requests go out with
 * SendMessageA, so the client has finished before the next check runs; the click test pumps the
 * queue first. The frame's procedure hands its messages to DefFrameProcA together with the client
 * handle, and that link lets menu choices and title changes on the frame reach the children.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kinemo_testing_ui.h"
#include "test_window.h"
#include "windows.h"

namespace {

using kinemo::testing::PumpUntilIdle;
using kinemo::user::test::MakeWindow;

// Child ids count up from here, so the third child has 0xFF02. The value lies above the SC_
// commands (SC_RESTORE is 0xF120), which keeps the two kinds of WM_COMMAND apart.
constexpr UINT kFirstChild = 0xFF00;

// A frame with a menu bar (File, Window), an MDI client filling it and children of a class
// whose procedure is DefMDIChildProcA itself.
struct MdiFrame
{
    HWND frame = nullptr;
    // Still null while the frame is being created, when its procedure already runs and passes it
    // on.
    HWND client = nullptr;
    HMENU bar = nullptr;
    HMENU windowMenu = nullptr;
    std::vector<UINT> commands; // what reached the frame beyond DefFrameProcA

    MdiFrame()
    {
        // Window classes are per process and registering a name twice fails, so the static runs
        // this once and later frames reuse the answer.
        static bool registered = [] {
            WNDCLASSA wc{};
            wc.lpfnWndProc = DefMDIChildProcA;
            wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
            wc.lpszClassName = "KinemoTestMdiChild";
            return RegisterClassA(&wc) != 0;
        }();
        EXPECT_TRUE(registered);
        bar = CreateMenu();
        HMENU file = CreatePopupMenu();
        AppendMenuA(file, MF_STRING, 100, "&New");
        windowMenu = CreatePopupMenu();
        AppendMenuA(windowMenu, MF_STRING, 200, "&Cascade");
        AppendMenuA(windowMenu, MF_STRING, 201, "&Tile");
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(windowMenu), "&Window");
        // The procedure captures this, so an MdiFrame must stay at the address where it was built.
        // It reads client afresh for each message and thus picks up the handle assigned further
        // down.
        frame = MakeWindow(
            [this](HWND window, UINT m, WPARAM w, LPARAM l, bool* handled) -> LRESULT {
                *handled = true;
                // Ids from 0xF000 up are system commands or window list entries and belong to
                // DefFrameProcA. Own ids such as 100 or 200 are recorded before being passed on.
                if (m == WM_COMMAND && LOWORD(w) < kFirstChild && LOWORD(w) < 0xF000)
                    commands.push_back(LOWORD(w));
                return DefFrameProcA(window, client, m, w, l);
            },
            WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, {0, 0, 640, 480});
        // The bar takes a row from the client area, so it must be attached before GetClientRect
        // measures the room for the MDI client.
        SetMenu(frame, bar);
        SetWindowTextA(frame, "App");
        RECT area{};
        GetClientRect(frame, &area);
        // Tells the client which popup receives the window list and where child ids begin. It is
        // read during creation, so a local is enough.
        CLIENTCREATESTRUCT ccs{windowMenu, kFirstChild};
        client = CreateWindowExA(0, "MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                                 0, 0, area.right, area.bottom, frame, nullptr, nullptr, &ccs);
        EXPECT_NE(client, nullptr);
        SetActiveWindow(frame);
        PumpUntilIdle();
    }
    // Takes the client, the children and the attached bar along. The procedure still runs during
    // this call, while the members it uses are alive.
    ~MdiFrame() { DestroyWindow(frame); }

    // Sent, so the child exists and is placed on return. The client picks position and size
    // through CW_USEDEFAULT; null means creation failed.
    HWND Add(const char* title, DWORD style = 0)
    {
        MDICREATESTRUCTA mcs{"KinemoTestMdiChild", title,         nullptr,
                             CW_USEDEFAULT,        CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT,        style,         0};
        return reinterpret_cast<HWND>(
            SendMessageA(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
    }
    // Null when there is no child. The maximised flag is written through lParam if the caller
    // gives a place for it.
    HWND Active(BOOL* maximized = nullptr) const
    {
        return reinterpret_cast<HWND>(
            SendMessageA(client, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(maximized)));
    }
    RECT RectInClient(HWND child) const
    {
        RECT r{};
        GetWindowRect(child, &r);
        // A RECT is two POINTs in a row, hence the count of 2; the null source stands for the
        // screen.
        MapWindowPoints(nullptr, client, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
};

std::string Text(HWND window)
{
    char text[256] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// The Window menu's entries after its own items, "label" with a '*' for the checked one.
std::vector<std::string> ListedWindows(HMENU menu)
{
    std::vector<std::string> out;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        // Separators answer 0 and popups 0xFFFFFFFF, so the range test drops both along with the
        // menu's own items.
        UINT id = GetMenuItemID(menu, i);
        if (id < kFirstChild || id > kFirstChild + 0xFF)
            continue;
        char text[128] = {};
        GetMenuStringA(menu, i, text, sizeof text, MF_BYPOSITION);
        bool checked = (GetMenuState(menu, i, MF_BYPOSITION) & MF_CHECKED) != 0;
        out.push_back(std::string(text) + (checked ? "*" : ""));
    }
    return out;
}

// RECT has no comparison operator; as text such as "0,0,320,400" two of them can be compared and a
// failure shows the numbers.
std::string Show(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

TEST(UserMdi, TheWindowMenuNumbersTheChildrenAndChecksTheActiveOne)
{
    MdiFrame f;
    HWND a = f.Add("Alpha");
    HWND b = f.Add("Beta");
    HWND c = f.Add("Gamma");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(f.Active(), c);
    EXPECT_EQ(ListedWindows(f.windowMenu),
              (std::vector<std::string>{"&1 Alpha", "&2 Beta", "&3 Gamma*"}));
    // The list follows its own separator; the menu's own items stay.
    EXPECT_EQ(GetMenuItemCount(f.windowMenu), 2 + 1 + 3);
    EXPECT_TRUE(GetMenuState(f.windowMenu, 2, MF_BYPOSITION) & MF_SEPARATOR);

    // Choosing an entry activates its child; a new title shows at once.
    SendMessageA(f.frame, WM_COMMAND, kFirstChild + 0, 0);
    // DefFrameProcA turned id 0xFF00 back into the first child.
    EXPECT_EQ(f.Active(), a);
    SetWindowTextA(b, "Beta 2");
    EXPECT_EQ(ListedWindows(f.windowMenu),
              (std::vector<std::string>{"&1 Alpha*", "&2 Beta 2", "&3 Gamma"}));

    // A closed child leaves the list renumbered; the last one gone takes the separator too.
    SendMessageA(a, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(a));
    // Beta moves down from 0xFF01 to 0xFF00 and Gamma to 0xFF01. Gamma is active again because it
    // was so before Alpha.
    EXPECT_EQ(ListedWindows(f.windowMenu), (std::vector<std::string>{"&1 Beta 2", "&2 Gamma*"}));
    EXPECT_EQ(GetDlgCtrlID(b), static_cast<int>(kFirstChild));
    // The two remaining children go by different routes, through the client and directly; both
    // must update the list.
    SendMessageA(f.client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(b), 0);
    DestroyWindow(c);
    EXPECT_EQ(f.Active(), nullptr);
    EXPECT_EQ(GetMenuItemCount(f.windowMenu), 2);
    EXPECT_TRUE(f.commands.empty());
}

TEST(UserMdi, TileAndCascadeShareTheClientAreaForOneToFourChildren)
{
    struct Case
    {
        int count;
        UINT how;
        std::vector<RECT> expected; // in creation order, client coordinates
    };
    // Frames are built with equal sizes, so the area measured on this one holds for the frames
    // made in the loops.
    MdiFrame probe;
    RECT area{};
    GetClientRect(probe.client, &area);
    int w = area.right, h = area.bottom;
    int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
    // The last piece runs to the full edge and so absorbs an odd pixel: with w = 631 the columns
    // are 315 and 316 wide. With three children the second column or row is the one that is split.
    const std::vector<Case> cases = {
        {1, MDITILE_VERTICAL, {{0, 0, w, h}}},
        {2, MDITILE_VERTICAL, {{0, 0, w / 2, h}, {w / 2, 0, w, h}}},
        {3, MDITILE_VERTICAL, {{0, 0, w / 2, h}, {w / 2, 0, w, h / 2}, {w / 2, h / 2, w, h}}},
        {4,
         MDITILE_VERTICAL,
         {{0, 0, w / 2, h / 2}, {0, h / 2, w / 2, h}, {w / 2, 0, w, h / 2}, {w / 2, h / 2, w, h}}},
        {2, MDITILE_HORIZONTAL, {{0, 0, w, h / 2}, {0, h / 2, w, h}}},
        {3, MDITILE_HORIZONTAL, {{0, 0, w, h / 2}, {0, h / 2, w / 2, h}, {w / 2, h / 2, w, h}}},
    };
    for (const Case& c : cases) {
        MdiFrame f;
        std::vector<HWND> kids;
        for (int i = 0; i < c.count; ++i)
            kids.push_back(f.Add(("Doc" + std::to_string(i)).c_str()));
        SendMessageA(f.client, WM_MDITILE, c.how, 0);
        for (int i = 0; i < c.count; ++i)
            EXPECT_EQ(Show(f.RectInClient(kids[i])), Show(c.expected[i]))
                << c.count << " children, tile " << c.how << ", child " << i;
    }
    for (int count = 1; count <= 4; ++count) {
        MdiFrame f;
        std::vector<HWND> kids;
        for (int i = 0; i < count; ++i)
            kids.push_back(f.Add(("Doc" + std::to_string(i)).c_str()));
        // The active one (the first here) ends in front at the last step.
        SendMessageA(f.client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(kids[0]), 0);
        SendMessageA(f.client, WM_MDICASCADE, 0, 0);
        // Children shrink by the total offset, so the last one ends exactly at the client's edge:
        // with three children, cw is w - 2 * step and the last left edge is 2 * step.
        int cw = w - step * (count - 1), ch = h - step * (count - 1);
        for (int i = 0; i < count; ++i) {
            // The active child moves to the last slot and the others close up: for three children,
            // kids 0, 1, 2 get slots 2, 0, 1.
            int slot = i == 0 ? count - 1 : i - 1;
            RECT expected{slot * step, slot * step, slot * step + cw, slot * step + ch};
            EXPECT_EQ(Show(f.RectInClient(kids[i])), Show(expected))
                << count << " children, child " << i;
        }
        // GW_CHILD gives the top of the Z order.
        EXPECT_EQ(GetWindow(f.client, GW_CHILD), kids[0]);
    }
}

TEST(UserMdi, ControlF6StepsThroughTheChildrenAndControlF4ClosesTheActiveOne)
{
    MdiFrame f;
    HWND a = f.Add("A");
    HWND b = f.Add("B");
    HWND c = f.Add("C");
    ASSERT_EQ(f.Active(), c);
    // The message carries just the key, so Ctrl and Shift come from the key state. Both are
    // released again to leave nothing pressed for later calls.
    auto key = [&](int vk, bool shift) {
        kinemo::testing::SetKeyStateForTesting(VK_CONTROL, true);
        kinemo::testing::SetKeyStateForTesting(VK_SHIFT, shift);
        MSG msg{f.Active(), WM_KEYDOWN, static_cast<WPARAM>(vk), 0, 0, {0, 0}};
        BOOL taken = TranslateMDISysAccel(f.client, &msg);
        kinemo::testing::SetKeyStateForTesting(VK_SHIFT, false);
        kinemo::testing::SetKeyStateForTesting(VK_CONTROL, false);
        return taken;
    };
    std::vector<HWND> order;
    // Starting from C, four steps show the wrap to A and a full round.
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(key(VK_F6, false));
        order.push_back(f.Active());
    }
    EXPECT_EQ(order, (std::vector<HWND>{a, b, c, a}));
    EXPECT_TRUE(key(VK_F6, true));
    EXPECT_EQ(f.Active(), c);

    // Without Ctrl the keys are not taken.
    MSG plain{c, WM_KEYDOWN, VK_F6, 0, 0, {0, 0}};
    EXPECT_FALSE(TranslateMDISysAccel(f.client, &plain));

    EXPECT_TRUE(key(VK_F4, false));
    EXPECT_FALSE(IsWindow(c));
    // The window active before it takes over.
    EXPECT_EQ(f.Active(), a);
    EXPECT_TRUE(IsWindow(b));
}

TEST(UserMdi, AMaximisedChildFillsTheClientMergesItsTitleAndPutsItsButtonsInTheMenuBar)
{
    MdiFrame f;
    HWND a = f.Add("Alpha");
    // Kept to compare with the place the child returns to when it is restored.
    RECT normal = f.RectInClient(a);
    int barItems = GetMenuItemCount(f.bar);
    SendMessageA(f.client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(a), 0);

    BOOL maximized = FALSE;
    EXPECT_EQ(f.Active(&maximized), a);
    EXPECT_TRUE(maximized);
    EXPECT_TRUE(IsZoomed(a));
    RECT childClient{}, clientArea{};
    GetClientRect(a, &childClient);
    GetClientRect(f.client, &clientArea);
    // Equal size here and a zero origin below together mean that the child's caption and borders
    // lie outside the visible client.
    EXPECT_EQ(Show(childClient), Show(clientArea));
    POINT origin{0, 0};
    MapWindowPoints(a, f.client, &origin, 1);
    EXPECT_EQ(origin.x, 0);
    EXPECT_EQ(origin.y, 0);
    EXPECT_EQ(Text(f.frame), "App - [Alpha]");
    EXPECT_EQ(GetMenuItemCount(f.bar), barItems + 3);
    // 0xFFFFFFFF would mean that no item in the bar has this id.
    EXPECT_NE(GetMenuState(f.bar, SC_CLOSE, MF_BYCOMMAND), 0xFFFFFFFFu);

    // A child made now is maximised in its place; the first one is restored behind it.
    HWND b = f.Add("Beta");
    EXPECT_EQ(f.Active(&maximized), b);
    EXPECT_TRUE(maximized);
    EXPECT_FALSE(IsZoomed(a));
    EXPECT_EQ(Show(f.RectInClient(a)), Show(normal));
    EXPECT_EQ(Text(f.frame), "App - [Beta]");
    // The frame's own text changes under the merge.
    SetWindowTextA(f.frame, "Program");
    EXPECT_EQ(Text(f.frame), "Program - [Beta]");

    // The restore button in the bar reaches the child.
    SendMessageA(f.frame, WM_COMMAND, SC_RESTORE, 0);
    EXPECT_EQ(f.Active(&maximized), b);
    EXPECT_FALSE(maximized);
    // The plain title is the new one, so the frame's own text is kept apart from the merged form.
    EXPECT_EQ(Text(f.frame), "Program");
    EXPECT_EQ(GetMenuItemCount(f.bar), barItems);
}

TEST(UserMdi, SetMenuSwitchesTheBarAndMovesTheWindowList)
{
    MdiFrame f;
    f.Add("One");
    HMENU other = CreateMenu();
    HMENU otherWindow = CreatePopupMenu();
    AppendMenuA(otherWindow, MF_STRING, 300, "&Arrange");
    AppendMenuA(other, MF_POPUP, reinterpret_cast<UINT_PTR>(otherWindow), "&Window");
    HMENU old = reinterpret_cast<HMENU>(SendMessageA(f.client, WM_MDISETMENU,
                                                     reinterpret_cast<WPARAM>(other),
                                                     reinterpret_cast<LPARAM>(otherWindow)));
    EXPECT_EQ(old, f.bar);
    EXPECT_EQ(GetMenu(f.frame), other);
    EXPECT_EQ(ListedWindows(otherWindow), (std::vector<std::string>{"&1 One*"}));
    // Both the entry and its separator have left the old popup.
    EXPECT_EQ(GetMenuItemCount(f.windowMenu), 2);
    // Puts the first bar back, so the frame owns it at destruction and the other menu is free to
    // be destroyed here.
    SendMessageA(f.client, WM_MDISETMENU, reinterpret_cast<WPARAM>(f.bar),
                 reinterpret_cast<LPARAM>(f.windowMenu));
    EXPECT_EQ(ListedWindows(f.windowMenu), (std::vector<std::string>{"&1 One*"}));
    EXPECT_EQ(GetMenuItemCount(otherWindow), 1);
    DestroyMenu(other);
}

TEST(UserMdi, AClickActivatesAChildAndTheFocusFollows)
{
    MdiFrame f;
    HWND a = f.Add("A");
    HWND b = f.Add("B");
    // Tiling uncovers A, so the click at 10,10 lands on it and not on B.
    SendMessageA(f.client, WM_MDITILE, MDITILE_VERTICAL, 0);
    ASSERT_EQ(f.Active(), b);
    kinemo::testing::Click(a, 10, 10);
    PumpUntilIdle();
    EXPECT_EQ(f.Active(), a);
    EXPECT_EQ(GetFocus(), a);
}

} // namespace
