// The placed dialog: the template rewrite over bytes, and the placement of a real child dialog
// of a headless window.

#include <effecthost/placed_dialog.h>

#include <kinemo_testing_ui.h>
#include <test_dibs.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A DLGTEMPLATEEX header with the style and position given, and the classic form.
std::vector<uint8_t> ExtendedHeader(DWORD style, int16_t x, int16_t y)
{
    // These 26 bytes are the fixed part of an extended template, up to and including its height.
    // The style sits at 12, x at 18 and y at 20.
    std::vector<uint8_t> bytes(26, 0);
    // Version 1 followed by the 0xFFFF signature is what tells an extended template from a classic
    // one.
    bytes[0] = 1;
    bytes[2] = bytes[3] = 0xFF;
    std::memcpy(&bytes[12], &style, 4);
    std::memcpy(&bytes[18], &x, 2);
    std::memcpy(&bytes[20], &y, 2);
    return bytes;
}

std::vector<uint8_t> ClassicHeader(DWORD style)
{
    // The classic form is 18 bytes and begins with the style. Its x and y sit at 10 and 12, where
    // the test below reads them.
    std::vector<uint8_t> bytes(18, 0);
    std::memcpy(&bytes[0], &style, 4);
    return bytes;
}

DWORD StyleAt(const std::vector<uint8_t>& bytes, size_t at)
{
    DWORD style;
    // Copied, not read through a cast pointer, because an offset into a byte buffer promises no
    // alignment for a DWORD.
    std::memcpy(&style, &bytes[at], 4);
    return style;
}

int16_t ShortAt(const std::vector<uint8_t>& bytes, size_t at)
{
    int16_t value;
    std::memcpy(&value, &bytes[at], 2);
    return value;
}

TEST(PlacedDialog, TemplateRewriteByMode)
{
    const DWORD popup = WS_POPUP | WS_CAPTION | DS_MODALFRAME | WS_SYSMENU | WS_THICKFRAME;
    struct Case
    {
        int mode;
        DWORD style;
        int visibleBefore, visibleAfter;
    };
    // In modes 0 and 3 the flag follows the template's WS_VISIBLE. In modes 1 and 2 it becomes 0
    // although the template is visible, and 4 and -1 leave it as it was. Where the flag must
    // change, it starts at the opposite value, so a rewrite that forgets it fails.
    const Case cases[] = {
        {0, popup | WS_VISIBLE, 0, 1}, {0, popup, 1, 0},
        {1, popup | WS_VISIBLE, 1, 0}, {2, popup | WS_VISIBLE, 1, 0},
        {3, popup | WS_VISIBLE, 0, 1}, {3, popup, 1, 0},
        {4, popup | WS_VISIBLE, 7, 7}, {-1, popup, 5, 5},
    };
    const RECT rect = {30, 40, 230, 140};
    // Base units of 6 by 13 pixels. A dialog unit is a quarter of the width and an eighth of the
    // height, so 30 pixels become 30 * 4 / 6 = 20 units and 40 become 40 * 8 / 13 = 24, rounded
    // down.
    const LONG units = MAKELONG(6, 13);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " style " << std::hex << c.style);
        // The position starts at 99, 99, so a rewrite that leaves it alone is caught.
        std::vector<uint8_t> bytes = ExtendedHeader(c.style | WS_CLIPCHILDREN, 99, 99);
        int visible = c.visibleBefore;
        ASSERT_TRUE(
            RewritePlacedTemplate(bytes.data(), bytes.size(), c.mode, rect, units, &visible));
        DWORD style = StyleAt(bytes, 12);
        EXPECT_EQ(visible, c.visibleAfter);
        EXPECT_EQ(style & (WS_POPUP | WS_CAPTION | DS_MODALFRAME | WS_SYSMENU | WS_THICKFRAME |
                           WS_VISIBLE),
                  0u);
        EXPECT_EQ(style & (WS_CHILD | DS_CONTROL), DWORD(WS_CHILD | DS_CONTROL));
        EXPECT_NE(style & WS_CLIPCHILDREN, 0u); // bits outside the mask's clearing stay
        EXPECT_EQ(ShortAt(bytes, 18), 30 * 4 / 6);
        EXPECT_EQ(ShortAt(bytes, 20), 40 * 8 / 13);
    }
}

TEST(PlacedDialog, ClassicTemplateAndShortBytes)
{
    std::vector<uint8_t> classic = ClassicHeader(WS_POPUP | WS_CAPTION | WS_VISIBLE);
    int visible = 0;
    ASSERT_TRUE(RewritePlacedTemplate(classic.data(), classic.size(), 0, RECT{8, 16, 0, 0},
                                      MAKELONG(8, 16), &visible));
    EXPECT_EQ(visible, 1);
    // The whole style is compared here, so no bit of the old one may survive.
    EXPECT_EQ(StyleAt(classic, 0), DWORD(WS_CHILD | DS_CONTROL));
    EXPECT_EQ(ShortAt(classic, 10), 4);
    EXPECT_EQ(ShortAt(classic, 12), 8);

    std::vector<uint8_t> shortBytes = ExtendedHeader(WS_POPUP, 0, 0);
    // 21 bytes end in the middle of y, which needs bytes 20 and 21. The rewrite must refuse before
    // it writes anything, hence the copy to compare with.
    shortBytes.resize(21);
    std::vector<uint8_t> before = shortBytes;
    EXPECT_FALSE(
        RewritePlacedTemplate(shortBytes.data(), shortBytes.size(), 0, RECT{}, 1, &visible));
    EXPECT_EQ(shortBytes, before);
}

// A white host, so that the dialog's face stands out.
const char* HostClass()
{
    // The initializer runs on the first call alone, so the class is registered once.
    static const char* name = [] {
        WNDCLASSA type{};
        type.lpfnWndProc = DefWindowProcA;
        type.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        type.lpszClassName = "EffectHostPlacedHost";
        RegisterClassA(&type);
        return type.lpszClassName;
    }();
    return name;
}

TEST(PlacedDialog, ShownAsAChildAtTheRectangle)
{
    test_dibs::EnsurePalisk();
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, HostClass(), "host", WS_POPUP | WS_VISIBLE, 10, 10, 400, 300,
                                nullptr, 0));
    struct Case
    {
        UINT id;
        int mode;
        int visible;
    };
    for (Case c : {Case{3001, 0, 1}, Case{3001, 1, 0}, Case{3002, 3, 0}}) {
        SCOPED_TRACE(testing::Message() << "template " << c.id << " mode " << c.mode);
        CPlacedDialog dialog(c.id, &parent);
        RECT rect = {25, 35, 225, 135};
        ASSERT_TRUE(dialog.CreateAt(rect, &parent, c.mode));
        EXPECT_EQ(dialog.GetVisibleFlag(), c.visible);
        EXPECT_EQ(dialog.GetPlacedFlag(), 1);
        EXPECT_EQ(dialog.m_nIDHelp, c.id);
        DWORD style = DWORD(dialog.GetStyle());
        EXPECT_NE(style & WS_CHILD, 0u);
        EXPECT_EQ(style & (WS_CAPTION | WS_POPUP | DS_MODALFRAME), 0u);
        // The window shows in all three cases, also where the visible flag is 0: the flag does not
        // say whether the child is on screen.
        EXPECT_TRUE(dialog.IsWindowVisible());
        EXPECT_EQ(dialog.GetParent()->m_hWnd, parent.m_hWnd);
        RECT placed;
        dialog.GetWindowRect(&placed);
        // GetWindowRect answers in screen coordinates, while the rectangle was given in the
        // parent's client area.
        parent.ScreenToClient(&placed);
        EXPECT_EQ(placed.left, 25);
        EXPECT_EQ(placed.top, 35);
        EXPECT_EQ(placed.right, 225);
        EXPECT_EQ(placed.bottom, 135);
        // Drawn there: the dialog's face inside the rectangle, the host's outside it.
        kinemo::testing::PumpUntilIdle();
        kinemo::testing::Snapshot picture = kinemo::testing::SnapshotWindow(parent.m_hWnd);
        // The samples below reach x = 250, so a narrower picture must end the test first.
        ASSERT_GE(picture.width, 300);
        // The points (30, 40) and (220, 130) lie inside the rectangle, (10, 20) and (250, 200)
        // outside it. (24, 34) is one pixel off its top left corner and must still be the host's
        // white.
        EXPECT_NE(picture.at(30, 40), picture.at(10, 20));
        EXPECT_EQ(picture.at(30, 40), picture.at(220, 130));
        EXPECT_EQ(picture.at(10, 20), 0xFFFFFFu & picture.at(250, 200));
        EXPECT_EQ(picture.at(24, 34), 0xFFFFFFu);
        // Destroyed in each round, so the next case is drawn on a bare host.
        dialog.DestroyWindow();
    }
    parent.DestroyWindow();
}

TEST(PlacedDialog, MissingTemplateCreatesNothing)
{
    test_dibs::EnsurePalisk();
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, "STATIC", "host", WS_POPUP, 0, 0, 100, 100, nullptr, 0));
    CPlacedDialog dialog(3999, &parent);
    EXPECT_FALSE(dialog.CreateAt(RECT{0, 0, 10, 10}, &parent, 0));
    EXPECT_EQ(dialog.m_hWnd, nullptr);
    parent.DestroyWindow();
}

} // namespace
