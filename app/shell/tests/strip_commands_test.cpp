/*
 * Checks the frame strip at three levels, from single rules to commands in the running editor. The
 * first tests call functions directly with fixed numbers, small undo histories or a bitmap in
 * memory. The treatment tests change the pixels of tiny frame sets and read them back one by one.
 * The last group sends command and toolbar messages to the editor's windows, lets scripts answer
 * the dialogs and menus that open, and then looks at the document, the view and the stored
 * settings. A script has to be installed before its message is sent, because the dialog runs
 * inside that call.
 */
#include "shell_test_support.h"
#include "strip_test_support.h"
#include "view_test_support.h"

#include <shell/child_frame.h>
#include <shell/frame_number_prompt.h>
#include <shell/frame_strip_view.h>
#include <shell/frame_treatment.h>
#include <shell/main_frame.h>
#include <shell/shell_ids.h>
#include <shell/strip_commands.h>
#include <shell/strip_display_dialog.h>
#include <shell/undo_history.h>

#include "resources/strip_commands_ids.h"

#include <model/frame.h>
#include <vdibcore/dib_view.h>

#include <afxdocview.h>
#include <commctrl.h>

#include <string>
#include <vector>

namespace shell_test {
namespace {

using kinemo::testing::PumpUntilIdle;

// ---- The rules without a window -------------------------------------------------------------

TEST(StripRules, SnapLineTo45FollowsTheSlopeThresholds)
{
    // dx = 256 makes the slope |dy| itself.
    struct Case
    {
        // The end point as seen from a start at 0,0, which makes it the same as dx and dy.
        POINT end;
        POINT expected;
    } cases[] = {
        {{256, 105}, {256, 0}},     // 105: horizontal
        {{256, 106}, {256, 256}},   // 106: diagonal of |dx|
        {{256, 255}, {256, 256}},   // 255
        {{256, 256}, {256, 256}},   // 256: diagonal of |dy|
        {{100, 250}, {0, 250}},     // 250 * 256 / 100 = 640: vertical
        {{256, -618}, {618, -618}}, // 618: diagonal of |dy|, sign of dy kept
        {{256, 619}, {0, 619}},     // 619: vertical
        {{-256, 105}, {-256, 0}},   // the sign of dx
        {{-256, -200}, {-256, -256}},
        {{0, -7}, {0, -7}}, // dx 0: vertical
        {{0, 0}, {0, 0}},
    };
    // The slope is |dy| * 256 / |dx|. Up to 105 the line becomes horizontal, from 106 to 618
    // diagonal and from 619 vertical. A diagonal takes the longer side for both axes and keeps
    // each sign, so (-256, -200) becomes (-256, -256). With dx 0 there is no slope to work out,
    // and the line counts as vertical.
    for (const Case& c : cases) {
        POINT end = SnapLineTo45({0, 0}, c.end);
        EXPECT_EQ(end.x, c.expected.x) << c.end.x << "," << c.end.y;
        EXPECT_EQ(end.y, c.expected.y) << c.end.x << "," << c.end.y;
        // Moved by the start alike.
        POINT moved = SnapLineTo45({10, 20}, {c.end.x + 10, c.end.y + 20});
        // Only the distance from the start may matter, so shifting both points by (10, 20) shifts
        // the result by the same amount.
        EXPECT_EQ(moved.x, c.expected.x + 10);
        EXPECT_EQ(moved.y, c.expected.y + 20);
    }
}

TEST(StripRules, PixelCentreSnapAndGoToProposal)
{
    EXPECT_EQ(SnapToPixelCentre(7, 3), 7);   // 7 - 1 + 1
    EXPECT_EQ(SnapToPixelCentre(6, 3), 7);   // 6 - 0 + 1
    EXPECT_EQ(SnapToPixelCentre(8, 3), 7);   // 8 - 2 + 1
    // Rounding must go down and not towards zero. The pixel left of 0 covers -3 to -1, and its
    // centre is -3 + 1 = -2, whereas the plain C++ remainder would lead to 1.
    EXPECT_EQ(SnapToPixelCentre(-1, 3), -2); // the pixel left of the client
    // At size 1 each position is its own centre.
    EXPECT_EQ(SnapToPixelCentre(9, 1), 9);
    // The number is the scroll position divided by the cell width, plus 1: 784 / 112 + 1 = 8.
    EXPECT_EQ(GoToFrameProposal(7 * 112, 112), 8);
    // A frame that is scrolled almost out of sight still counts as the leftmost: 895 / 112 is 7 in
    // whole numbers, which again gives 8.
    EXPECT_EQ(GoToFrameProposal(7 * 112 + 111, 112), 8);
    EXPECT_EQ(GoToFrameProposal(0, 112), 1);
    // A cell width of 0 cannot be divided by, so the proposal falls back to the first frame.
    EXPECT_EQ(GoToFrameProposal(50, 0), 1);
}

TEST(StripRules, BindableClientVersions)
{
    // Only its address is used, as a pointer that is not null.
    int client = 0;
    struct Case
    {
        const void* pointer;
        DWORD version;
        bool bound;
    } cases[] = {
        {&client, 0x01070000, true},  {&client, 0x01FFFFFF, true},  {&client, 0x0106FFFF, false},
        {&client, 0x02070000, false}, {&client, 0x00070000, false}, {nullptr, 0x01070000, false},
    };
    // The top byte must be 1 and the byte below it at least 7. 0x0106FFFF is the last value too
    // low, and 0x02070000 fails on the top byte although the next one is 7. A null pointer is
    // refused even with a good version.
    for (const Case& c : cases)
        EXPECT_EQ(IsBindableEditClient(c.pointer, c.version), c.bound) << std::hex << c.version;
}

// A history of count steps over a one-frame animation, each named by a string id of its own.
struct History
{
    // Declared before the history, so the frames the steps were made from exist first and are
    // destroyed last.
    CFrameSet frames;
    CUndoHistory history;
    explicit History(int count, UINT name = IDS_TREAT_UNDO)
    {
        view_test::ShapeSet(frames, 4, 2, 0, false);
        view_test::AddFrame(frames, [](int64_t, int64_t) { return 0x102030u; });
        for (int i = 0; i < count; ++i) {
            CUndoAction* action =
                history.CreateAction(name, name, frames, nullptr, kUndoSettings, nullptr);
            // A constructor cannot use the ASSERT macros, because they return from the function,
            // so failures here are reported and the loop goes on.
            EXPECT_NE(action, nullptr);
            EXPECT_TRUE(history.Add(action, nullptr));
        }
    }
};

TEST(StripRules, UndoListOfFortyStepsBreaksIntoColumnsOf31)
{
    EXPECT_EQ(HistoryListRows(600, 18), 31);
    // A row height of 0 must not lead to a division, and the full height comes back as the number
    // of rows.
    EXPECT_EQ(HistoryListRows(600, 0), 600);
    History steps(40);
    HMENU popup = ::CreatePopupMenu();
    ASSERT_EQ(FillHistoryList(popup, steps.history, EHistoryList::Undo, 31), 40);
    ASSERT_EQ(::GetMenuItemCount(popup), 40);
    for (int i = 0; i < 40; ++i) {
        // The ids run on from the first without gaps, so a chosen row's place in the list can be
        // worked out from its command id.
        EXPECT_EQ(::GetMenuItemID(popup, i), static_cast<UINT>(ID_UNDO_LIST_FIRST + i));
        UINT state = ::GetMenuState(popup, i, MF_BYPOSITION);
        // The break sits on the row that opens a new column. With 31 rows to a column, rows 0 to
        // 30 fill the first and rows 31 to 39 the second, so a single break is expected.
        EXPECT_EQ((state & MF_MENUBARBREAK) != 0, i == 31) << i;
    }
    char text[64] = {};
    ::GetMenuStringA(popup, 0, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "Transparency Treatment");
    ::DestroyMenu(popup);
    // Nothing to redo: no rows.
    HMENU redo = ::CreatePopupMenu();
    // An empty history side gives 0, which lets the caller tell that there is no list to show.
    EXPECT_EQ(FillHistoryList(redo, steps.history, EHistoryList::Redo, 31), 0);
    ::DestroyMenu(redo);
}

TEST(StripRules, ToolTipsNameTheNextStepCutToTheirField)
{
    char field[80];
    // Commands other than undo and redo are turned down. For those two a null history is allowed
    // and gives the plain word.
    EXPECT_FALSE(HistoryTipText(nullptr, ID_FILE_OPEN, field, sizeof field));
    ASSERT_TRUE(HistoryTipText(nullptr, ID_EDIT_UNDO, field, sizeof field));
    EXPECT_STREQ(field, "Undo");
    ASSERT_TRUE(HistoryTipText(nullptr, ID_EDIT_REDO, field, sizeof field));
    EXPECT_STREQ(field, "Redo");
    History steps(2);
    ASSERT_TRUE(HistoryTipText(&steps.history, ID_EDIT_UNDO, field, sizeof field));
    EXPECT_STREQ(field, "Undo Transparency Treatment");
    // Nothing to redo yet: the plain text.
    ASSERT_TRUE(HistoryTipText(&steps.history, ID_EDIT_REDO, field, sizeof field));
    EXPECT_STREQ(field, "Redo");
    char small[8];
    ASSERT_TRUE(HistoryTipText(&steps.history, ID_EDIT_UNDO, small, sizeof small));
    // The field of 8 holds 7 characters and the terminator, so the text is cut after Undo Tr and
    // still ends properly.
    EXPECT_STREQ(small, "Undo Tr");
}

TEST(StripRules, DrawTrackShapeTwiceRestoresThePixels)
{
    CWindowDC screen(nullptr);
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(&screen));
    // A new memory DC cannot show colours until a bitmap in the screen's format is selected into
    // it.
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&screen, 40, 30));
    // The old bitmap is kept, because it has to be selected back before the DC and the new bitmap
    // are destroyed.
    CBitmap* old = dc.SelectObject(&bitmap);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            dc.SetPixel(x, y, RGB(x * 6, y * 8, (x + y) * 3));
    // Pixels are collected row by row, so the one at x, y has the index y * 40 + x, which the
    // check of the probe relies on.
    auto grab = [&]() {
        std::vector<COLORREF> pixels;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                pixels.push_back(dc.GetPixel(x, y));
        return pixels;
    };
    std::vector<COLORREF> before = grab();
    struct Case
    {
        // Several kinds share a shape: 0 and 7 are rectangles, 2 and 9 ellipses. 4 is a line, and
        // 5 draws nothing.
        int kind;
        POINT probe;  // on the outline
        bool changes; // whether one draw changes anything
    } cases[] = {
        {0, {5, 4}, true},   {7, {30, 20}, true}, // the rectangle reaches x2 and y2 inclusive
        {2, {18, 4}, true},  {9, {18, 4}, true},  // the ellipse's top
        {4, {30, 20}, true},                      // the line from its first point
        {5, {5, 4}, false},
    };
    for (const Case& c : cases) {
        // The second point lies above and to the left of the first, so the shapes must cope with
        // corners given in reverse order.
        DrawTrackShape(&dc, {30, 20}, {5, 4}, c.kind);
        std::vector<COLORREF> once = grab();
        EXPECT_EQ(once != before, c.changes) << c.kind;
        if (c.changes) {
            EXPECT_NE(dc.GetPixel(c.probe.x, c.probe.y), before[c.probe.y * 40 + c.probe.x])
                << c.kind;
        }
        DrawTrackShape(&dc, {30, 20}, {5, 4}, c.kind);
        // Drawing the same shape again must undo it exactly, since a tracked outline is wiped by a
        // second draw. This also has to hold for the kind that draws nothing.
        EXPECT_EQ(grab(), before) << c.kind;
    }
    // Both the DC and the bitmap are destroyed at the end of the test, and a bitmap still selected
    // into a DC cannot be deleted.
    dc.SelectObject(old);
}

// ---- The treatment --------------------------------------------------------------------------

// 4 x 2 frames: row 0 key-coloured (0xC0C0C0 within 20: C8, B0, C0), row 1 other colours; the
// left half of each row transparent.
void FillTreatmentFrames(CFrameSet& frames, int count)
{
    view_test::ShapeSet(frames, 4, 2, 0, true);
    for (int i = 0; i < count; ++i) {
        CAnimFrame* frame = view_test::AddFrame(
            frames,
            [](int64_t x, int64_t y) -> uint32_t {
                // Against 0xC0 the red C8 is off by 8 and the green B0 by 16, both inside the
                // tolerance. D5 is off by 21 and just misses it, so x 3 shows that the limit is
                // kept exactly.
                if (y == 0)
                    return x == 3 ? 0xD5C0C0u : 0xC8B0C0u; // x 3: red off by 21
                return 0x123456u;
            },
            [](int64_t x, int64_t) -> uint32_t { return x < 2 ? 0 : 255; });
        // The treatment works on the current layer, as the drawing tools do.
        frame->GetLayers().SetCurrent(0);
    }
}

struct PixelState
{
    uint32_t colour; // 0xRRGGBB
    int mask;
};

// Reads one pixel of the frame's current layer, which must have a 24-bit picture and an 8-bit
// mask. It relies on a current layer having been set.
PixelState PixelOf(CFrameSet& frames, int index, int x, int y)
{
    CAnimFrame* frame = frames.GetFrame(index);
    vdibcore::DibView image(frame->GetLayerImageHandle(), "test");
    vdibcore::DibView mask(frame->GetLayerMaskHandle(), "test");
    // Three bytes a pixel, stored as blue, green, red, which is why p[2] goes to the top of the
    // colour.
    const BYTE* p = image.RowFromTop(y) + 3 * x;
    return {static_cast<uint32_t>(p[2]) << 16 | p[1] << 8 | p[0], mask.RowFromTop(y)[x]};
}

TEST(FrameTreatment, ModesOnATinyFrame)
{
    struct Case
    {
        const char* name;
        // With fill set, transparent pixels take the fill colour and become opaque, while opaque
        // key pixels stay as they are. Without it, transparent set to 1 clears the mask of key
        // pixels. With both at 0, key pixels take the fill colour and keep their mask, as (0,0)
        // stays 0 and (2,0) stays 255.
        int fill;
        int transparent;
        // (0,0) transparent key, (2,0) opaque key, (3,0) opaque near-key, (2,1) opaque other
        PixelState expected[4];
        bool changed;
    } cases[] = {
        {"fill", 1, 1, {{0x0000FF, 255}, {0xC8B0C0, 255}, {0xD5C0C0, 255}, {0x123456, 255}}, true},
        {"transparent",
         0,
         1,
         {{0xC8B0C0, 0}, {0xC8B0C0, 0}, {0xD5C0C0, 255}, {0x123456, 255}},
         true},
        {"replace", 0, 0, {{0x0000FF, 0}, {0x0000FF, 255}, {0xD5C0C0, 255}, {0x123456, 255}}, true},
    };
    POINT probes[4] = {{0, 0}, {2, 0}, {3, 0}, {2, 1}};
    for (const Case& c : cases) {
        CFrameSet frames;
        FillTreatmentFrames(frames, 2);
        FrameTreatmentSettings settings;
        settings.fill = c.fill;
        settings.transparent = c.transparent;
        // RGB(0, 0, 255) is blue, which PixelOf reports as 0x0000FF because it puts red first.
        settings.fillColour = RGB(0, 0, 255);
        // Both flags start as the opposite of what is expected, so the call has to write them for
        // the checks to pass.
        bool changed = false, cancelled = true;
        ASSERT_EQ(TreatFramePixels(frames, {1}, settings, nullptr, &changed, &cancelled),
                  VE_SUCCESS);
        EXPECT_EQ(changed, c.changed) << c.name;
        EXPECT_FALSE(cancelled);
        for (int k = 0; k < 4; ++k) {
            PixelState got = PixelOf(frames, 1, probes[k].x, probes[k].y);
            EXPECT_EQ(got.colour, c.expected[k].colour) << c.name << " " << k;
            EXPECT_EQ(got.mask, c.expected[k].mask) << c.name << " " << k;
            // Frame 0 was not listed.
            PixelState untouched = PixelOf(frames, 0, probes[k].x, probes[k].y);
            EXPECT_EQ(untouched.colour, k == 3 ? 0x123456u : (k == 2 ? 0xD5C0C0u : 0xC8B0C0u));
        }
        // Treating again changes nothing more.
        ASSERT_EQ(TreatFramePixels(frames, {1}, settings, nullptr, &changed, &cancelled),
                  VE_SUCCESS);
        // Each mode removes its own cause: filled pixels are no longer transparent, cleared ones
        // are already at 0, and blue is too far from the key colour to match again.
        EXPECT_FALSE(changed) << c.name;
    }
}

// Any value but 0 asks the treatment to stop.
int CancelAfterFirst(StatusControlBlock*)
{
    return 1;
}

TEST(FrameTreatment, CancelStopsAfterTheFirstFrameAndPalettePicturesAreRefused)
{
    CFrameSet frames;
    FillTreatmentFrames(frames, 3);
    FrameTreatmentSettings settings;
    settings.fillColour = RGB(0, 0, 255);
    ProgressRecord progress;
    progress.m_pfnProgress = CancelAfterFirst;
    bool changed = false, cancelled = false;
    // Being cancelled is not an error: the call returns success and reports the stop through its
    // last flag. The callback's answer takes effect after a frame is done, so frame 0 is treated
    // in full and frame 1 is not touched.
    ASSERT_EQ(TreatFramePixels(frames, {0, 1, 2}, settings, &progress, &changed, &cancelled),
              VE_SUCCESS);
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(changed);
    EXPECT_EQ(progress.GetStep(), 1);
    EXPECT_EQ(PixelOf(frames, 0, 0, 0).mask, 255);
    EXPECT_EQ(PixelOf(frames, 1, 0, 0).mask, 0);

    // An 8-bit picture in the list: nothing changes, not even the 24-bit frames before it.
    CFrameSet mixed;
    FillTreatmentFrames(mixed, 1);
    test_dibs::DibSpec palette;
    // The size matches the other frame, so the 8-bit format is left as the difference between
    // them.
    palette.width = 4;
    palette.height = 2;
    palette.bits = 8;
    palette.colours = test_dibs::GreyRamp();
    palette.pixel = [](int64_t, int64_t) { return 7u; };
    auto* frame = new CAnimFrame;
    frame->SetOwner(&mixed);
    auto* layer = new CLayer;
    layer->SetImage(test_dibs::MakeDib(palette));
    // Right and bottom are not included, so this covers exactly the 4 x 2 pixels of the picture.
    RECT all = {0, 0, 4, 2};
    layer->SetPosition(all);
    layer->SetBounds(all);
    ASSERT_TRUE(frame->AddLayer(layer));
    frame->GetLayers().SetCurrent(0);
    ASSERT_EQ(mixed.AppendFrame(frame), VE_SUCCESS);
    // Frame 0 alone would be fine, so a refusal that leaves it unchanged means that the pictures
    // are checked before any pixel is written.
    EXPECT_EQ(TreatFramePixels(mixed, {0, 1}, settings, nullptr, &changed, &cancelled),
              VE_INVALID_PARAMETER);
    // The flag is still true from the cancelled run above, so the refusal has to set it back.
    EXPECT_FALSE(changed);
    EXPECT_EQ(PixelOf(mixed, 0, 0, 0).mask, 0);
}

TEST(FrameTreatment, ColourTextsAndSettingsDefaults)
{
    COLORREF colour = 0;
    EXPECT_TRUE(HexTextToColour("C0A010", &colour));
    // The text has red first, while a COLORREF keeps red in its lowest byte, so the digits cannot
    // be taken over as one number.
    EXPECT_EQ(colour, RGB(0xC0, 0xA0, 0x10));
    EXPECT_EQ(std::string(ColourToHexText(RGB(1, 2, 0xAB))), "0102AB");
    // The text must be exactly six hex digits. These are empty, one short, one too long, made of
    // other letters, and with a space in the middle.
    for (const char* bad : {"", "C0A01", "C0A0100", "GGGGGG", "12 456"})
        EXPECT_FALSE(HexTextToColour(bad, &colour)) << bad;
    FrameTreatmentSettings defaults;
    EXPECT_EQ(defaults.fill, 1);
    EXPECT_EQ(defaults.fillColour, 0xC0C0C0u);
    EXPECT_EQ(defaults.transparent, 1);
    EXPECT_EQ(defaults.keyColour, 0xC0C0C0u);
    EXPECT_EQ(defaults.tolerance, 20);
    EXPECT_EQ(defaults.second, 0);
}

// ---- Commands in the running editor ---------------------------------------------------------

using StripCommands = StripDocumentTest;

TEST_F(StripCommands, GoToFrameProposesTheLeftmostAndScrolls)
{
    CFrameStripView* view = Open(20);
    ASSERT_NE(view, nullptr);
    view->ScrollToFrame(7);
    PumpUntilIdle();
    const int pitch = view->GetCellSize().cx;
    // Index 7 is the leftmost frame, and the dialog should propose it as 8 since it counts from 1.
    ASSERT_EQ(view->GetScrollPosition().x, 7 * pitch);
    const int selected = view->GetSelection().CountSelected();
    const int current = view->GetSelection().GetCurrent();
    // The dialogs' room's go-to dialog (120) and its number field.
    constexpr int kNumberField = 1007;
    CString proposed;
    CString caption;
    kinemo::testing::ScopedDialogScript script([&](HWND dialog) {
        char text[64] = {};
        ::GetDlgItemTextA(dialog, kNumberField, text, sizeof text);
        proposed = text;
        ::GetWindowTextA(dialog, text, sizeof text);
        caption = text;
        // The picture is compared before the script changes the number, so it shows the dialog as
        // it opens.
        ExpectLooksAsStored(kinemo::testing::SnapshotWindow(dialog), "go_to_frame_dialog");
        ::SetDlgItemTextA(dialog, kNumberField, "3");
        ::SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    view->SendMessage(WM_COMMAND, ID_FRAME_GOTO, 0);
    PumpUntilIdle();
    EXPECT_EQ(std::string(proposed), "8");
    EXPECT_EQ(std::string(caption), "Go To Frame");
    // Frame 3 has the index 2, so the strip starts two cell widths in.
    EXPECT_EQ(view->GetScrollPosition().x, 2 * pitch);
    // Going to a frame leaves the selection and the current frame.
    EXPECT_EQ(view->GetSelection().CountSelected(), selected);
    EXPECT_EQ(view->GetSelection().GetCurrent(), current);
}

TEST_F(StripCommands, RedoListItemThreeRedoesThreeSteps)
{
    CFrameStripView* view = Open(3);
    ASSERT_NE(view, nullptr);
    CAnimationDoc* document = m_document;
    FrameCommandInfo info;
    info.undoName = IDS_TREAT_UNDO;
    info.undoDescription = IDS_TREAT_UNDO_DESCRIPTION;
    info.undoScope = kUndoAllFrames;
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(document->RunFrameCommand(info, &view->GetSelection(),
                                            [&]() {
                                                // The five steps set the delays 20 to 24, so the
                                                // delay of frame 0 tells how many of them are in
                                                // force.
                                                document->FrameSet().SetFrameDelay(0, 20 + i);
                                                return VE_SUCCESS;
                                            }),
                  VE_SUCCESS);
    // All five steps are undone first, because the redo list is filled only by undoing.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(document->UndoStep(&view->GetSelection()));
    ASSERT_EQ(document->UndoHistory().GetRedoCount(), 5);
    // The third row of the redo list.
    view->SendMessage(WM_COMMAND, ID_REDO_LIST_FIRST + 2, 0);
    // An offset of 2 from the first id means three steps, which leaves 5 - 3 = 2 to redo. The
    // third step had set the delay to 22.
    EXPECT_EQ(document->UndoHistory().GetRedoCount(), 2);
    EXPECT_EQ(document->FrameSet().GetFrameDelay(0), 22);
    // The second row of the undo list takes back two steps, from 22 over 21 to 20.
    view->SendMessage(WM_COMMAND, ID_UNDO_LIST_FIRST + 1, 0);
    EXPECT_EQ(document->FrameSet().GetFrameDelay(0), 20);
}

TEST_F(StripCommands, UndoListOpensUnderItsButton)
{
    CFrameStripView* view = Open(3);
    ASSERT_NE(view, nullptr);
    CAnimationDoc* document = m_document;
    FrameCommandInfo info;
    info.undoName = IDS_TREAT_UNDO;
    info.undoScope = kUndoAllFrames;
    // The commands change nothing, but each one that succeeds still leaves a step, and the list
    // needs no more than that.
    for (int i = 0; i < 3; ++i)
        document->RunFrameCommand(info, &view->GetSelection(), [] { return VE_SUCCESS; });
    int shown = 0;
    std::vector<UINT> items;
    // An open menu holds up the SendMessage below, so the script must close it after noting its
    // items.
    kinemo::testing::ScopedMenuScript script([&](HWND, HMENU menu) {
        ++shown;
        for (int i = 0; i < ::GetMenuItemCount(menu); ++i)
            items.push_back(::GetMenuItemID(menu, i));
        ::EndMenu();
    });
    CMainFrame* main = m_app->GetMainFrame();
    // Built by hand to match what the toolbar sends when the arrow beside a button is pressed. The
    // item says which button, and so which list is wanted.
    NMTOOLBARA notice = {};
    notice.hdr.hwndFrom = main->ToolBar().m_hWnd;
    notice.hdr.idFrom = AFX_IDW_TOOLBAR;
    notice.hdr.code = TBN_DROPDOWN;
    notice.iItem = ID_EDIT_UNDO;
    main->SendMessage(WM_NOTIFY, AFX_IDW_TOOLBAR, reinterpret_cast<LPARAM>(&notice));
    PumpUntilIdle();
    EXPECT_EQ(shown, 1);
    // The placeholder is gone; the three steps are there.
    EXPECT_EQ(items, (std::vector<UINT>{ID_UNDO_LIST_FIRST, ID_UNDO_LIST_FIRST + 1,
                                        ID_UNDO_LIST_FIRST + 2}));
    // Nothing to redo: no list.
    notice.iItem = ID_EDIT_REDO;
    main->SendMessage(WM_NOTIFY, AFX_IDW_TOOLBAR, reinterpret_cast<LPARAM>(&notice));
    PumpUntilIdle();
    // The count stays at 1, so the second notice opened no menu at all, not even an empty one.
    EXPECT_EQ(shown, 1);
}

TEST_F(StripCommands, DisplaySettingsReachEveryStripOnOkOnly)
{
    CFrameStripView* first = Open(3);
    CFrameStripView* second = Open(2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Makes a script that fills in the same values and ends with OK or Cancel. The flag is
    // captured by value, because the returned script is still used after this call is over.
    auto answer = [](bool ok) {
        return [ok](HWND dialog) {
            ::CheckDlgButton(dialog, IDC_ONION_ENABLED, BST_CHECKED);
            ::CheckDlgButton(dialog, IDC_DISPLAY_LABELS, BST_UNCHECKED);
            ::SetDlgItemTextA(dialog, IDC_ONION_COUNT, "3");
            ::SetDlgItemTextA(dialog, IDC_ONION_LEVEL1, "100");
            ::SendMessageA(dialog, WM_COMMAND, ok ? IDOK : IDCANCEL, 0);
        };
    };
    {
        // The inner block ends this script before the next one is installed. The look is compared
        // first, while the dialog still shows the settings unchanged.
        kinemo::testing::ScopedDialogScript script([&](HWND dialog) {
            ExpectLooksAsStored(kinemo::testing::SnapshotWindow(dialog), "strip_display_dialog");
            answer(false)(dialog);
        });
        // The command goes to the main window and not to a view, so both strips have to be reached
        // from there.
        m_app->GetMainFrame()->SendMessage(WM_COMMAND, ID_TOOL_BUTTON_SETTINGS, 0);
        PumpUntilIdle();
    }
    // The cancelled dialog had the same values filled in, so these checks show that nothing is
    // applied before OK.
    for (CFrameStripView* view : {first, second}) {
        EXPECT_FALSE(view->GetOnionSettings().enabled);
        EXPECT_TRUE(view->GetShowLabels());
    }
    {
        kinemo::testing::ScopedDialogScript script(answer(true));
        m_app->GetMainFrame()->SendMessage(WM_COMMAND, ID_TOOL_BUTTON_SETTINGS, 0);
        PumpUntilIdle();
    }
    for (CFrameStripView* view : {first, second}) {
        EXPECT_TRUE(view->GetOnionSettings().enabled);
        EXPECT_EQ(view->GetOnionSettings().count, 3);
        // The 100 typed for the first level arrives as 255, so the dialog's scale is converted on
        // the way to the view.
        EXPECT_EQ(view->GetOnionSettings().levels[0], 255);
        EXPECT_FALSE(view->GetShowLabels());
    }
    // A count outside 1..3 keeps the dialog open.
    int boxes = 0;
    kinemo::testing::ScopedMessageBoxResponder responder([&](const auto&) {
        ++boxes;
        return IDOK;
    });
    // OK with 4 is refused and leaves the dialog open, so the script must send Cancel too, or the
    // command would not return.
    kinemo::testing::ScopedDialogScript script([](HWND dialog) {
        ::SetDlgItemTextA(dialog, IDC_ONION_COUNT, "4");
        ::SendMessageA(dialog, WM_COMMAND, IDOK, 0);
        ::SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    m_app->GetMainFrame()->SendMessage(WM_COMMAND, ID_TOOL_BUTTON_SETTINGS, 0);
    PumpUntilIdle();
    EXPECT_EQ(boxes, 1);
    // Neither the refused 4 nor the Cancel after it may touch the 3 set before.
    EXPECT_EQ(first->GetOnionSettings().count, 3);
}

TEST_F(StripCommands, EditClientBindingAndEntries)
{
    CFrameStripView* view = Open(5);
    ASSERT_NE(view, nullptr);
    int client = 0;
    // A refused client gets no callback table, and the view keeps no client.
    EXPECT_EQ(view->BindEditClient(&client, 0x0106FFFF), nullptr);
    EXPECT_EQ(view->GetEditClient(), nullptr);
    EXPECT_EQ(view->BindEditClient(nullptr, 0x01070000), nullptr);
    EXPECT_EQ(view->BindEditClient(&client, 0x01070000), GetEditHostCallbackTable());
    EXPECT_EQ(view->GetEditClient(), &client);
    CFrameSelection& selection = view->GetSelection();
    selection.SelectIndexOrAll(-1, 0);
    selection.Select(1, 1);
    selection.Select(3, 1);
    // These stand for windows but are plain numbers. They only need to differ from each other and
    // from the 0x33 used below.
    HWND a = reinterpret_cast<HWND>(0x11), b = reinterpret_cast<HWND>(0x22);
    // The first argument counts within the selection and is not a frame index. With frames 1 and 3
    // selected, 1 means frame 3 and 0 means frame 1, and 2 is refused because there is no third
    // selected frame.
    EXPECT_TRUE(view->AddEditEntry(1, a));
    EXPECT_TRUE(view->AddEditEntry(0, b));
    EXPECT_FALSE(view->AddEditEntry(2, a));
    ASSERT_EQ(view->GetEditEntries().size(), 2u);
    // The entries keep the order in which they were added, not the order of the frames.
    EXPECT_EQ(view->GetEditEntries()[0].frame, 3);
    EXPECT_EQ(view->GetEditEntries()[1].frame, 1);
    // A window no entry holds changes nothing; the last one closing ends the edit.
    CAnimationDoc* document = m_document;
    // The test starts the busy state itself, since closing the last window is expected to end it.
    document->BeginDocumentBusy();
    view->OnEditClientClosed(reinterpret_cast<HWND>(0x33));
    view->OnEditClientClosed(a);
    // Closing one of the two windows does not shorten the list. The entries, the client and the
    // busy state all stay until the last window has closed.
    EXPECT_EQ(view->GetEditEntries().size(), 2u);
    EXPECT_TRUE(document->IsDocumentBusy());
    view->OnEditClientClosed(b);
    EXPECT_TRUE(view->GetEditEntries().empty());
    EXPECT_EQ(view->GetEditClient(), nullptr);
    EXPECT_FALSE(document->IsDocumentBusy());
}

TEST_F(StripCommands, TreatFramesIsOneUndoStepAndStoresItsSettings)
{
    CFrameStripView* view =
        Open(3, {4, 2}, [](CFrameSet& frames) { FillTreatmentFrames(frames, 3); });
    ASSERT_NE(view, nullptr);
    CAnimationDoc* document = m_document;
    // The stored settings are set to known values first, because the dialog is compared with a
    // stored picture and an earlier test may have left others.
    m_app->WriteProfileInt("Frame Treatment", "Fill", 1);
    m_app->WriteProfileInt("Frame Treatment", "FillColour", 0xC0C0C0);
    kinemo::testing::ScopedDialogScript script([](HWND dialog) {
        ExpectLooksAsStored(kinemo::testing::SnapshotWindow(dialog), "frame_treatment_dialog");
        ::CheckRadioButton(dialog, IDC_TREAT_FILL, IDC_TREAT_REPLACE, IDC_TREAT_FILL);
        ::SetDlgItemTextA(dialog, IDC_TREAT_FILL_COLOUR, "FF0000");
        ::CheckRadioButton(dialog, IDC_TREAT_ALL, IDC_TREAT_SELECTED, IDC_TREAT_ALL);
        ::SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    // The count is taken before the command, so the check below does not depend on what opening
    // the document left in the history.
    int steps = document->UndoHistory().GetUndoCount();
    view->SendMessage(WM_COMMAND, ID_FRAME_TREAT, 0);
    PumpUntilIdle();
    for (int i = 0; i < 3; ++i) {
        // The pixel at (0, 1) starts transparent with a colour far from the key, so only the fill
        // mode can turn it opaque and red. Checking all three frames shows that the choice of all
        // frames was followed.
        PixelState p = PixelOf(document->FrameSet(), i, 0, 1);
        EXPECT_EQ(p.colour, 0xFF0000u) << i;
        EXPECT_EQ(p.mask, 255);
    }
    EXPECT_EQ(document->UndoHistory().GetUndoCount(), steps + 1);
    EXPECT_FALSE(document->IsDocumentBusy());
    // The setting is stored as a COLORREF, with red in the lowest byte, so the FF0000 typed in the
    // dialog is 0x0000FF here.
    EXPECT_EQ(m_app->GetProfileInt("Frame Treatment", "FillColour", 0), 0x0000FF);
    ASSERT_TRUE(document->UndoStep(&view->GetSelection()));
    // The last frame is probed, so one undo must reach all the frames and bring back their masks.
    EXPECT_EQ(PixelOf(document->FrameSet(), 2, 0, 1).mask, 0);
}

} // namespace
} // namespace shell_test
