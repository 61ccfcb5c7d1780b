// The crop rectangle: the handle hit test, the zoom arithmetic, the dialog's construction,
// validity, texts and refusal, and the tracker: a move places the rectangle, a click crops as
// one undo step, Escape and a lost queue change nothing.
#include "document_test_support.h"
#include "shell_test_support.h"

#include <shell/crop_dialog.h>
#include <shell/crop_tracker.h>

#include "resources/doc_commands_ids.h"

#include <kinemo_testing_ui.h>
#include <testing/common_dialogs.h>

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace shell_test {
namespace {

using kinemo::testing::MessageBoxCall;
using kinemo::testing::ScopedDialogScript;
using kinemo::testing::ScopedMessageBoxResponder;

// With a handle width of 3 an edge is hit from one pixel before it to one pixel past it: for the
// left edge at 10, x = 9 still counts and x = 8 does not; for the right edge at 20 the same limits
// are 21 and 22.
TEST(CropGeometry, HitTestOfTheEightHandles)
{
    const RECT box = {10, 10, 20, 20};
    struct Row
    {
        POINT point;
        int hit;
    };
    const Row rows[] = {
        {{9, 15}, kHitLeft},    // 1 px left of the left edge at mid height
        {{8, 15}, kHitOutside}, // 2 px left of it
        {{15, 15}, kHitInside},     {{10, 10}, kHitTopLeft},     {{20, 10}, kHitTopRight},
        {{10, 20}, kHitBottomLeft}, {{20, 20}, kHitBottomRight}, {{15, 10}, kHitTop},
        {{15, 20}, kHitBottom},     {{20, 15}, kHitRight},       {{21, 21}, kHitBottomRight},
        {{22, 15}, kHitOutside},    {{15, 8}, kHitOutside},
    };
    for (const Row& row : rows)
        EXPECT_EQ(HitTestRect(row.point, box, 3), row.hit) << row.point.x << "," << row.point.y;
    // One pixel wide: no handle width, the column itself is the left edge.
    const RECT thin = {10, 10, 11, 20};
    EXPECT_EQ(HitTestRect(POINT{10, 15}, thin, 3), kHitLeft);
    EXPECT_EQ(HitTestRect(POINT{9, 15}, thin, 3), kHitOutside);
    // x = 11 is the exclusive right edge, outside the single column, yet it reports the right
    // handle, so even a one-pixel rectangle can be widened again by dragging.
    EXPECT_EQ(HitTestRect(POINT{11, 15}, thin, 3), kHitRight);
}

TEST(CropGeometry, ZoomScaleAndMovesHeldInThePicture)
{
    // A positive zoom multiplies and a negative one divides: 7 at 3 gives 21, 7 at -2 gives 7 / 2
    // = 3.5. Both 1 and 0 leave the value as it is.
    EXPECT_DOUBLE_EQ(ZoomScale(7, 3), 21);
    EXPECT_DOUBLE_EQ(ZoomScale(7, -2), 3.5);
    EXPECT_DOUBLE_EQ(ZoomScale(7, 1), 7);
    EXPECT_DOUBLE_EQ(ZoomScale(7, 0), 7);
    const SIZE picture = {40, 30};
    const RECT box = {10, 10, 20, 20};
    struct Row
    {
        int hit, dx, dy;
        RECT expected;
    };
    // Moving the inside keeps the 10 x 10 size and stops at the picture's border: a shift by 100,
    // 100 ends with the left top at 40 - 10 = 30 and 30 - 10 = 20. A dragged edge stops one pixel
    // before the opposite one, so the left edge pushed 50 to the right ends at 19, not past 20.
    const Row rows[] = {
        {kHitInside, 5, 3, {15, 13, 25, 23}},      {kHitInside, 100, 100, {30, 20, 40, 30}},
        {kHitLeft, -20, 0, {0, 10, 20, 20}},       {kHitLeft, 50, 0, {19, 10, 20, 20}},
        {kHitBottomRight, 4, 4, {10, 10, 24, 24}}, {kHitTopRight, 3, -2, {10, 8, 23, 20}},
        {kHitBottom, 0, 50, {10, 10, 20, 30}},
    };
    for (const Row& row : rows) {
        const RECT moved = MoveCropRect(box, row.hit, row.dx, row.dy, picture);
        EXPECT_TRUE(EqualRect(&moved, &row.expected))
            << row.hit << ": " << moved.left << "," << moved.top << "," << moved.right << ","
            << moved.bottom;
    }
}

TEST(CropDialogValues, StoredLeftOutsideThePictureTakesTheWholePicture)
{
    CWinApp app;
    app.WriteProfileInt(kCropSection, "Left", 500);
    app.WriteProfileInt(kCropSection, "Right", 600);
    // A null rectangle makes the dialog start from the profile. Left 500 lies beyond the width of
    // 320, so the stored values are dropped together and the whole picture is taken.
    CCropDialog dialog(320, 200, nullptr);
    const RECT rect = dialog.GetRect();
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.right, 320);
    EXPECT_EQ(rect.bottom, 200);
    const RECT wide = {10, 10, 900, 900};
    // A rectangle passed in that starts inside the picture is clipped instead of dropped: right
    // 900 becomes 320 and bottom 900 becomes 200.
    const RECT held = CCropDialog(320, 200, &wide).GetRect();
    EXPECT_EQ(held.right, 320);
    EXPECT_EQ(held.bottom, 200);
}

TEST(CropDialogValues, ValidRectangles)
{
    struct Row
    {
        RECT rect;
        bool valid;
    };
    // Right and bottom are exclusive: they may equal the picture's 320 and 200 but not exceed
    // them, and 5,5,6,6 is a valid single pixel. Equal or reversed edges are refused.
    const Row rows[] = {
        {{0, 0, 320, 200}, true},  {{5, 5, 6, 6}, true},       {{10, 0, 10, 200}, false},
        {{0, 0, 321, 200}, false}, {{-1, 0, 100, 100}, false}, {{0, 50, 100, 40}, false},
        {{0, 0, 320, 201}, false},
    };
    for (const Row& row : rows) {
        CCropDialog dialog(320, 200, nullptr);
        // SetRect has to take the numbers unclipped. If it held 321 down to 320, the rows that
        // leave the picture would wrongly count as valid.
        dialog.SetRect(row.rect);
        EXPECT_EQ(dialog.IsValid(), row.valid) << row.rect.left << "," << row.rect.top << ","
                                               << row.rect.right << "," << row.rect.bottom;
    }
}

TEST(CropDialogWindow, AspectTextAndAnInvalidOkKeepsTheDialogOpen)
{
    EnsureMemoryLibrary();
    CWinApp app;
    const RECT rect = {50, 20, 250, 120};
    CCropDialog dialog(400, 300, &rect);
    // The default of 7 is the same in both reads, so the later comparison also holds when the key
    // has never been written. What matters is that the value does not change.
    const UINT storedLeft = app.GetProfileInt(kCropSection, "Left", 7);
    std::vector<std::string> messages;
    ScopedMessageBoxResponder boxes([&](const MessageBoxCall& call) {
        messages.push_back(call.text);
        return IDOK;
    });
    std::string sizeText, coordinateText;
    bool stayed = false;
    ScopedDialogScript script([&](HWND window) {
        char text[200] = {};
        ::GetDlgItemTextA(window, IDC_CROP_SIZE, text, sizeof text);
        sizeText = text;
        ExpectLooksAsStored(kinemo::testing::SnapshotWindow(window), "crop_dialog");
        // The rectangle is made zero pixels wide while the dialog is open, and Update has to run
        // before the coordinate field is read, since that is what brings the invalid text into it.
        dialog.SetRect(RECT{100, 20, 100, 120});
        dialog.Update(false);
        ::GetDlgItemTextA(window, IDC_CROP_COORDINATES, text, sizeof text);
        coordinateText = text;
        // OK must raise one message box and leave the window standing. DoModal is therefore ended
        // by the Cancel below, which is why the test expects IDCANCEL as its result.
        kinemo::testing::PressDialogButton(window, IDOK);
        stayed = ::IsWindow(window) && ::IsWindowVisible(window);
        kinemo::testing::PressDialogButton(window, IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // The size is 250 - 50 = 200 by 120 - 20 = 100, and the aspect is 200 / 100 = 2.
    EXPECT_NE(sizeText.find("200 x 100"), std::string::npos) << sizeText;
    EXPECT_NE(sizeText.find("aspect 2"), std::string::npos) << sizeText;
    CString invalid;
    invalid.LoadString(IDS_CROP_INVALID);
    EXPECT_EQ(coordinateText, std::string(invalid));
    EXPECT_TRUE(stayed);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], std::string(dialog.InvalidText()));
    EXPECT_EQ(app.GetProfileInt(kCropSection, "Left", 7), storedLeft)
        << "an invalid rectangle is not stored";
}

// ---- The tracker --------------------------------------------------------------------------

class ScriptSource : public IToolMessageSource
{
  public:
    // Messages come out in the order they were added. Everything a test wants to happen has to be
    // queued before tracking starts.
    std::deque<MSG> messages;
    void Add(UINT message, int x, int y, WPARAM wParam = 0)
    {
        MSG m = {};
        m.message = message;
        m.wParam = wParam;
        m.lParam = MAKELPARAM(x, y);
        messages.push_back(m);
    }
    // False means that no further message will come, so tracking ends even when a test queued no
    // button release.
    bool Next(MSG* message) override
    {
        if (messages.empty())
            return false;
        *message = messages.front();
        messages.pop_front();
        return true;
    }
    void Dispatch(const MSG&) override {}
    POINT CursorPosition(HWND) override { return POINT{0, 0}; }
    bool IsShiftDown() override { return false; }
};

// A view without a window: its drawing calls do nothing and PrepareChange agrees to every change,
// so zoom is the one thing a test varies here.
class FakeToolView : public IToolView
{
  public:
    int zoom = 1;
    HWND GetToolWindow() const override { return nullptr; }
    int GetZoom() const override { return zoom; }
    void InvalidateViewRect(const RECT&) override {}
    void RedrawAllViews(const RECT&) override {}
    void ShowToolText(const char*) override {}
    bool PrepareChange(UINT) override { return true; }
    void MarkFrameRange(int) override {}
};

// The rectangle kept here; the crop runs on a document as the strip's host would.
class RecordingHost : public ICropRectHost
{
  public:
    bool has = false;
    RECT rect = {0, 0, 0, 0};
    SIZE picture = {40, 30};
    std::vector<RECT> crops;
    CAnimationDoc* document = nullptr;
    CFrameSelection* selection = nullptr;

    const RECT* GetCropRect() override { return has ? &rect : nullptr; }
    void SetCropRect(const RECT& r) override
    {
        rect = r;
        has = true;
    }
    // rect keeps its last numbers, so has is what tells whether there is a rectangle; GetCropRect
    // returns null without it.
    void ClearCropRect() override { has = false; }
    SIZE GetPictureSize() override { return picture; }
    void ShowRectPane(const RECT*) override {}
    bool CropTo(const RECT& r) override
    {
        // The request is recorded before anything is cropped. Without a document the crop counts
        // as done, which lets the tracker be tested alone; with one, the result is that of the
        // real CropDocumentFrames.
        crops.push_back(r);
        return document != nullptr ? CropDocumentFrames(document, selection, r) : true;
    }
};

class CropTracker : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_context.m_pView = &m_view;
        // The picture sits at (100, 50) in the view.
        m_context.m_rect = {100, 50, 140, 80};
        m_host.SetCropRect(RECT{10, 10, 20, 20});
    }
    // TrackRect reads m_source inside this call, so Move and Release have to come first. The start
    // point is in picture pixels, like theirs.
    int Track(POINT pictureStart)
    {
        CHandleTracker tracker(&m_source);
        return tracker.TrackRect(&m_context, View(pictureStart), m_host);
    }
    // Holds for zoom 1 only, where picture (15, 15) is view (115, 65). The test at zoom 2 works
    // out its view points by hand.
    POINT View(POINT picture) const { return POINT{picture.x + 100, picture.y + 50}; }
    void Move(POINT picture) { m_source.Add(WM_MOUSEMOVE, View(picture).x, View(picture).y); }
    void Release(POINT picture) { m_source.Add(WM_LBUTTONUP, View(picture).x, View(picture).y); }

    ScriptSource m_source;
    FakeToolView m_view;
    CToolContext m_context;
    RecordingHost m_host;
};

// The pointer goes from (15, 15) to (20, 18), a shift of 5 and 3, so the rectangle 10,10,20,20
// becomes 15,13,25,23. Because the pointer moved, the release is not taken as a click.
TEST_F(CropTracker, AMovePlacesTheRectangleAndCropsNothing)
{
    Move({17, 16});
    Move({20, 18});
    Release({20, 18});
    EXPECT_EQ(Track({15, 15}), kHitInside);
    ASSERT_TRUE(m_host.has);
    const RECT expected = {15, 13, 25, 23};
    EXPECT_TRUE(EqualRect(&m_host.rect, &expected));
    EXPECT_TRUE(m_host.crops.empty());
}

TEST_F(CropTracker, ACornerDragAtZoomTwo)
{
    // The pointer travels from view (140, 90) to (150, 98). Those 10 and 8 view pixels are 5 and 4
    // picture pixels at this zoom, so right becomes 25 and bottom 24 while the left top corner
    // stays.
    m_view.zoom = 2;
    // Picture (20, 20) is view (100 + 40, 50 + 40) at 2 : 1.
    m_source.Add(WM_MOUSEMOVE, 100 + 50, 50 + 48);
    m_source.Add(WM_LBUTTONUP, 100 + 50, 50 + 48);
    CHandleTracker tracker(&m_source);
    EXPECT_EQ(tracker.TrackRect(&m_context, POINT{100 + 40, 50 + 40}, m_host), kHitBottomRight);
    const RECT expected = {10, 10, 25, 24};
    EXPECT_TRUE(EqualRect(&m_host.rect, &expected))
        << m_host.rect.right << "," << m_host.rect.bottom;
}

// Both cases move the pointer first, so that there is a changed rectangle to take back when
// tracking ends without a release.
TEST_F(CropTracker, EscapeAndAnEndedQueueLeaveTheRectangle)
{
    Move({25, 25});
    m_source.Add(WM_KEYDOWN, 0, 0, VK_ESCAPE);
    Track({15, 15});
    const RECT original = {10, 10, 20, 20};
    EXPECT_TRUE(EqualRect(&m_host.rect, &original));
    Move({25, 25}); // then the queue ends, as with a quit
    Track({15, 15});
    EXPECT_TRUE(EqualRect(&m_host.rect, &original));
    EXPECT_TRUE(m_host.crops.empty());
}

TEST_F(CropTracker, AClickInsideCropsTheAnimationAsOneUndoStep)
{
    EnsureMemoryLibrary();
    CWinApp app;
    TestDoc document;
    // The document lives on the stack, so MFC must not delete it when it closes.
    document.m_bAutoDelete = FALSE;
    FakeStripView strip;
    document.strip = &strip;
    MakeFrames(document.FrameSet(), 2, 40, 30);
    strip.m_selection.Init(2);
    strip.m_selection.Select(0, 1);
    const std::string before = Fingerprint(document.FrameSet());
    m_host.document = &document;
    m_host.selection = &strip.m_selection;
    // A release at the point where tracking starts, with no move between, is the click that crops.
    Release({15, 15});
    EXPECT_EQ(Track({15, 15}), kHitInside);
    ASSERT_EQ(m_host.crops.size(), 1u);
    EXPECT_FALSE(m_host.has) << "the rectangle is used up";
    EXPECT_EQ(document.FrameSet().GetWidth(), 10);
    EXPECT_EQ(document.FrameSet().GetHeight(), 10);
    EXPECT_FALSE(document.IsDocumentBusy());
    ASSERT_EQ(document.UndoHistory().GetUndoCount(), 1);
    // A single undo has to bring back both the old size and all pixels, since the fingerprint
    // taken before the crop is compared with the one after it.
    ASSERT_TRUE(document.UndoStep(&strip.m_selection));
    EXPECT_EQ(Fingerprint(document.FrameSet()), before);
}

// Diagonal handles go by the line they lie on, so top right has the NESW cursor and top left the
// NWSE one. Outside gives the resource id of the application's own crop cursor.
TEST(CropCursors, EachHitCodeHasItsCursor)
{
    EXPECT_EQ(CHandleTracker::CursorOfHit(kHitTop), IDC_SIZENS);
    EXPECT_EQ(CHandleTracker::CursorOfHit(kHitInside), IDC_SIZEALL);
    EXPECT_EQ(CHandleTracker::CursorOfHit(kHitRight), IDC_SIZEWE);
    EXPECT_EQ(CHandleTracker::CursorOfHit(kHitTopRight), IDC_SIZENESW);
    EXPECT_EQ(CHandleTracker::CursorOfHit(kHitTopLeft), IDC_SIZENWSE);
    EXPECT_EQ(CHandleTracker::CursorOfHit(kHitOutside), MAKEINTRESOURCE(IDC_CURSOR_CROP));
}

} // namespace
} // namespace shell_test
