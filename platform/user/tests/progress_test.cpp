// The progress bar: ranges, positions, steps and how much of it is filled.

#include <gtest/gtest.h>

#include <vector>

#include "commctrl.h"
#include "control_parent.h"
#include "kinemo_testing_ui.h"
#include "windows.h"

namespace {

using kinemo::user::test::Parent;
using kinemo::user::test::SnapshotSysColor;

// One message and what it answers, then the position it leaves.
struct Step
{
    // The rows run in order on a single bar, so each one starts from the position the row before
    // it left.
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT answer;
    int pos;
};

TEST(UserProgress, MessagesKeepThePositionInsideTheRange)
{
    // A position outside the range stops at the nearer end: 99 becomes 50 and 0 becomes 10. A step
    // does not stop there: from 50 a step of 20 passes the end and goes on from the low end, 10 +
    // 20 = 30. Setting a range answers with the old one, and the last rows use values too large
    // for a signed 16-bit number.
    const Step steps[] = {
        {PBM_GETPOS, 0, 0, 0, 0},
        {PBM_SETRANGE, 0, MAKELPARAM(10, 50), MAKELONG(0, 100), 10}, // the position follows
        {PBM_GETRANGE, TRUE, 0, 10, 10},
        {PBM_GETRANGE, FALSE, 0, 50, 10},
        {PBM_SETPOS, 30, 0, 10, 30},
        {PBM_SETPOS, 99, 0, 30, 50},
        {PBM_SETPOS, 0, 0, 50, 10},
        {PBM_DELTAPOS, 15, 0, 10, 25},
        {PBM_DELTAPOS, static_cast<WPARAM>(-100), 0, 25, 10},
        {PBM_SETSTEP, 20, 0, 10, 10},
        {PBM_STEPIT, 0, 0, 10, 30},
        {PBM_STEPIT, 0, 0, 30, 50},
        {PBM_STEPIT, 0, 0, 50, 30}, // past the end it starts over
        {PBM_SETRANGE32, static_cast<WPARAM>(-1000), 70000, MAKELONG(10, 50), 30},
        {PBM_SETPOS, 65000, 0, 30, 65000},
        {PBM_SETPOS, static_cast<WPARAM>(-5000), 0, 65000, -1000},
    };
    Parent parent;
    HWND bar = parent.Add(PROGRESS_CLASSA, "", 0, {10, 10, 210, 30}, 1);
    for (const Step& step : steps) {
        EXPECT_EQ(SendMessageA(bar, step.message, step.wParam, step.lParam), step.answer)
            << std::hex << step.message << std::dec << " " << static_cast<long>(step.wParam);
        EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), step.pos)
            << std::hex << step.message << std::dec << " " << static_cast<long>(step.wParam);
    }
    PBRANGE range{};
    // With a PBRANGE to fill, one message gives both ends at full width, whatever wParam asks for.
    SendMessageA(bar, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range));
    EXPECT_EQ(range.iLow, -1000);
    EXPECT_EQ(range.iHigh, 70000);
}

// How many columns (or rows) of the bar are filled with the highlight.
int FilledOf(HWND bar, bool vertical)
{
    // A single line of pixels through the middle stands for the whole bar, and only an exact match
    // with the highlight colour counts.
    auto snap = kinemo::testing::SnapshotWindow(bar);
    uint32_t highlight = SnapshotSysColor(COLOR_HIGHLIGHT);
    int filled = 0;
    if (vertical) {
        for (int y = 0; y < snap.height; ++y)
            filled += snap.at(snap.width / 2, y) == highlight;
    } else {
        for (int x = 0; x < snap.width; ++x)
            filled += snap.at(x, snap.height / 2) == highlight;
    }
    return filled;
}

TEST(UserProgress, TheFilledPartIsThePositionsShareOfTheRange)
{
    struct Case
    {
        DWORD style;
        int pos;
        int filled; // of the 196 pixels inside the edge and its margin
    };
    // No range is set, so the default of 0 to 100 applies. The long side of 200 pixels leaves 196
    // to fill: 50 gives 196 * 50 / 100 = 98, and 25 gives 49.
    const Case cases[] = {
        {0, 0, 0}, {0, 50, 98}, {0, 100, 196}, {PBS_VERTICAL, 25, 49}, {PBS_VERTICAL, 100, 196},
    };
    Parent parent;
    for (const Case& c : cases) {
        bool vertical = (c.style & PBS_VERTICAL) != 0;
        RECT r = vertical ? RECT{10, 10, 30, 210} : RECT{10, 10, 210, 30};
        // Every case makes a new bar with the same id, which is why the old one is destroyed at
        // the end of the loop.
        HWND bar = parent.Add(PROGRESS_CLASSA, "", c.style, r, 1);
        SendMessageA(bar, PBM_SETPOS, c.pos, 0);
        EXPECT_EQ(FilledOf(bar, vertical), c.filled) << c.style << " " << c.pos;
        DestroyWindow(bar);
    }
}

} // namespace
