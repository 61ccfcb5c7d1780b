/*
 * Checks how clicks, key moves and the space bar change a frame selection together with its anchor
 * and its current frame. Each test brings a CFrameSelection to a known state, calls SelectByClick,
 * MoveCurrentFrame or SelectWithSpace, and compares the selected frames and, in the tables, the
 * anchor and current frame too. Clicks come as a press and a release, since some changes wait for
 * the release. One test attaches a RecordingOwner to see which refreshes the selection asks of its
 * view.
 */
#include <shell/frame_strip_selection.h>

#include <model/frame_selection.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Records what the selection asks of its view; it shows every frame.
class RecordingOwner : public IFrameSelectionOwner
{
  public:
    explicit RecordingOwner(int count) : m_nCount(count) {}
    void GetVisibleFrameRange(int* first, int* last) override
    {
        *first = 0;
        *last = m_nCount - 1;
    }
    // Requests are kept in order and never merged, so a test can notice a frame queued twice.
    void QueueStripRefresh(const StripRefresh& refresh) override { refreshes.push_back(refresh); }
    void RepaintWindow() override {}
    std::vector<StripRefresh> refreshes;

  private:
    int m_nCount;
};

// Collects the selected indexes into a set, so that one comparison finds both missing and surplus
// frames.
std::set<int> Selected(const CFrameSelection& s)
{
    std::set<int> result;
    for (int i = 0; i < s.GetCount(); ++i)
        if (s.IsSelected(i))
            result.insert(i);
    return result;
}

struct Click
{
    int index;
    bool shift, ctrl;
    // Only the case beside the frames sets this to false.
    bool onFrame = true;
};

// A press and a release on the same frame, as the click loop makes them.
void ClickOn(CFrameSelection& s, const Click& c)
{
    // The two calls must not both toggle: a ctrl click on selected frame 4 of {4, 6} has to leave
    // {6}, not bring 4 back on the release.
    SelectByClick(s, c.onFrame, c.index, true, c.shift, c.ctrl);
    SelectByClick(s, c.onFrame, c.index, false, c.shift, c.ctrl);
}

TEST(StripSelection, ClickRules)
{
    // Shift selects from the anchor to the clicked frame and leaves the anchor in place. With ctrl
    // as well, the range takes on the anchor's state: anchor 2 is unselected, so a click on 7
    // clears 3 to 6 and leaves only 7 itself selected. A click beside the frames clears the
    // selection but keeps anchor and current, and an index past the end changes nothing.
    struct Case
    {
        const char* name;
        std::set<int> before;
        int anchor, current;
        std::vector<Click> clicks;
        std::set<int> selected;
        int expectAnchor, expectCurrent;
    } cases[] = {
        {"plain click", {1, 2}, 1, 2, {{3, false, false}}, {3}, 3, 3},
        {"shift from 2 to 5", {}, 0, 0, {{2, false, false}, {5, true, false}}, {2, 3, 4, 5}, 2, 5},
        {"ctrl on a selected frame", {4, 6}, 4, 4, {{4, false, true}}, {6}, 4, 4},
        {"ctrl on an unselected frame", {4}, 4, 4, {{7, false, true}}, {4, 7}, 7, 7},
        {"shift and ctrl with an unselected anchor",
         {3, 4, 5, 6},
         2,
         2,
         {{7, true, true}},
         {7},
         2,
         7},
        {"shift and ctrl with a selected anchor", {2}, 2, 2, {{5, true, true}}, {2, 3, 4, 5}, 2, 5},
        {"beside the frames", {1, 2, 3}, 1, 3, {{10, false, false, false}}, {}, 1, 3},
        {"an index out of range", {1}, 1, 1, {{12, false, false}}, {1}, 1, 1},
    };
    for (const Case& c : cases) {
        CFrameSelection s(10);
        for (int i : c.before)
            s.Select(i, 1);
        // Anchor and current are set after the marks, so the case's values hold whatever Select
        // does to them.
        s.SetAnchor(c.anchor);
        s.SetCurrent(c.current);
        for (const Click& click : c.clicks)
            ClickOn(s, click);
        EXPECT_EQ(Selected(s), c.selected) << c.name;
        EXPECT_EQ(s.GetAnchor(), c.expectAnchor) << c.name;
        EXPECT_EQ(s.GetCurrent(), c.expectCurrent) << c.name;
    }
}

TEST(StripSelection, PressOnASelectedFrameWaitsForTheRelease)
{
    CFrameSelection s(6);
    RecordingOwner owner(6);
    // The owner is attached before the frames are marked, so the empty list checked after the
    // press also covers the two Select calls.
    s.SetOwner(&owner);
    s.Select(1, 1);
    s.Select(4, 1);
    // Down: nothing yet, so that a drag takes both frames.
    SelectByClick(s, true, 4, true, false, false);
    EXPECT_EQ(Selected(s), (std::set<int>{1, 4}));
    EXPECT_TRUE(owner.refreshes.empty());
    SelectByClick(s, true, 4, false, false, false);
    EXPECT_EQ(Selected(s), (std::set<int>{4}));
    // The changes reach the view once each, as selection-mark refreshes.
    std::set<int> refreshed;
    for (const StripRefresh& r : owner.refreshes) {
        EXPECT_EQ(r.kind, kStripRefreshSelection);
        refreshed.insert(r.frame);
    }
    // The set drops repeats, so equal sizes mean that no frame was queued twice.
    EXPECT_EQ(refreshed.size(), owner.refreshes.size());
    EXPECT_TRUE(refreshed.count(1) && refreshed.count(4));
    // An unselected frame is taken at once.
    SelectByClick(s, true, 2, true, false, false);
    EXPECT_EQ(Selected(s), (std::set<int>{2}));
}

TEST(StripSelection, NoFramesNothingHappens)
{
    // In an empty selection even index 0 is out of range. All these calls must leave it alone, and
    // the current frame stays -1.
    CFrameSelection s(0);
    SelectByClick(s, false, 0, false, false, false);
    SelectByClick(s, true, 0, false, true, true);
    MoveCurrentFrame(s, 0, true, false);
    SelectWithSpace(s, false, false);
    EXPECT_EQ(s.GetCount(), 0);
    EXPECT_EQ(s.GetCurrent(), -1);
}

TEST(StripSelection, KeyMoveRules)
{
    // Shift rebuilds the range from the anchor, so moving to 0 drops frames 5 and 6. Ctrl moves
    // only the current frame. A target past the end is ignored and not clamped to frame 9.
    struct Case
    {
        const char* name;
        int target;
        bool shift, ctrl;
        std::set<int> selected;
        int anchor, current;
    } cases[] = {
        // From anchor 4, current 6, frames 4..6 selected.
        {"home with shift", 0, true, false, {0, 1, 2, 3, 4}, 4, 0},
        {"end with shift", 9, true, false, {4, 5, 6, 7, 8, 9}, 4, 9},
        {"left with ctrl", 5, false, true, {4, 5, 6}, 4, 5},
        {"right alone", 7, false, false, {7}, 7, 7},
        {"past the last frame", 10, false, false, {4, 5, 6}, 4, 6},
    };
    for (const Case& c : cases) {
        CFrameSelection s(10);
        s.SetRange(4, 6, 1);
        s.SetAnchor(4);
        s.SetCurrent(6);
        MoveCurrentFrame(s, c.target, c.shift, c.ctrl);
        EXPECT_EQ(Selected(s), c.selected) << c.name;
        EXPECT_EQ(s.GetAnchor(), c.anchor) << c.name;
        EXPECT_EQ(s.GetCurrent(), c.current) << c.name;
    }
}

TEST(StripSelection, SpaceRules)
{
    // Ctrl and space alone select the same frames and differ only in the anchor, which ctrl moves
    // to 5. Shift replaces 7 and 8 by the range from 2 to 5. Shift with ctrl starts from an
    // unselected anchor, so only the current frame ends up selected.
    struct Case
    {
        const char* name;
        bool shift, ctrl;
        std::set<int> selected;
        int anchor;
    } cases[] = {
        // From anchor 2, current 5, frames 7 and 8 selected.
        {"shift and ctrl", true, true, {5}, 5},
        {"shift", true, false, {2, 3, 4, 5}, 2},
        {"ctrl", false, true, {5, 7, 8}, 5},
        {"alone", false, false, {5, 7, 8}, 2},
    };
    for (const Case& c : cases) {
        CFrameSelection s(10);
        s.Select(7, 1);
        s.Select(8, 1);
        s.SetAnchor(2);
        s.SetCurrent(5);
        SelectWithSpace(s, c.shift, c.ctrl);
        EXPECT_EQ(Selected(s), c.selected) << c.name;
        EXPECT_EQ(s.GetAnchor(), c.anchor) << c.name;
        // Space never moves the current frame, whichever keys are held.
        EXPECT_EQ(s.GetCurrent(), 5) << c.name;
    }
}

} // namespace
