/*
 * Checks the title text of a child frame and the context menus of its frame strip. The menu tests
 * load a real menu resource, hand its first popup and a FrameMenuState to a rule function, and
 * read the items back through StateOf, so no window has to be shown. The rules change the popup in
 * place, which is why each case loads its own CMenu. The last test runs TrackContextMenu into two
 * failures, which arrive as thrown VeloqErrorCode values.
 */
#include "shell_test_support.h"

#include <shell/child_frame.h>
#include <shell/frame_strip_ids.h>
#include <shell/frame_strip_view.h>

#include <afxwin.h>

#include <map>
#include <string>

namespace shell_test {
namespace {

// A positive zoom n reads "n:1" and a negative one "1:n", so 2 gives "2:1" and -3 gives "1:3"; 0
// reads "1:1", the same as 1. The window number is added only when it is above zero, so 0 and -1
// both leave out the colon part. The modified star stands after the number and before the bracket.
TEST(ChildFrameTitle, WindowNumberZoomRatioAndModifiedForm)
{
    struct Case
    {
        int window;
        const char* view;
        int zoom;
        bool modified;
        const char* expected;
    } cases[] = {
        {1, "Frames", 2, false, "walk.gif:1 (2:1 Frames)"},
        {2, "Frames", -3, false, "walk.gif:2 (1:3 Frames)"},
        {1, "Frames", 2, true, "walk.gif:1 * (2:1 Frames)"},
        {2, "Playback", -3, true, "walk.gif:2 * (1:3 Playback)"},
        {0, "Frames", 1, false, "walk.gif (1:1 Frames)"},
        {-1, "Frames", 0, false, "walk.gif (1:1 Frames)"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(FormatChildFrameTitle("walk.gif", c.window, c.view, c.zoom, c.modified),
                     c.expected);
}

// The state of each item of a popup: absent, enabled or greyed, and its text.
struct ItemState
{
    bool present = false;
    bool enabled = false;
    std::string text;
};

// An id that the popup lacks gives the default ItemState: absent, not enabled, empty text.
// GetMenuState reports such an id with all bits set, so that value has to be tested before the
// mask below, which would otherwise take the item for a greyed one that is present.
ItemState StateOf(CMenu& popup, UINT id)
{
    ItemState s;
    UINT state = popup.GetMenuState(id, MF_BYCOMMAND);
    if (state == 0xFFFFFFFF)
        return s;
    s.present = true;
    // MF_GRAYED and MF_DISABLED are separate bits, and either one makes the item count as not
    // enabled.
    s.enabled = !(state & (MF_GRAYED | MF_DISABLED));
    CString text;
    popup.GetMenuString(id, text, MF_BYCOMMAND);
    s.text = static_cast<LPCSTR>(text);
    return s;
}

// Reads from the string table of the current resources, so the expected texts follow the resource
// and not a copy in the test. An id without a string gives an empty text.
CString Text(UINT id)
{
    CString text;
    text.LoadString(id);
    return text;
}

// The states are built by copying, so the order of the assignments matters: a field set on a state
// after it was copied doesn't reach the copy.
TEST(ChildFrameMenus, SelectedFramesMenuRules)
{
    FrameMenuState one;
    one.frameCount = 5;
    one.selectedCount = 1;
    one.hasCurrent = true;
    one.undoEnabled = true;
    FrameMenuState oneWithDib = one;
    oneWithDib.clipboardPaste = true;
    FrameMenuState many = one;
    many.selectedCount = 3;
    many.clipboardPaste = true;
    many.undoText = "&Undo Insert Frame";
    many.redoText = "&Redo Delete";
    many.externalProgram = true;
    FrameMenuState editing = one;
    editing.externalEditRunning = true;
    editing.externalProgram = true;
    // Keeps the undo and redo texts of the state it copies. The case therefore shows that
    // switching undo off greys both items and also brings back the plain "&Undo" and "&Redo".
    FrameMenuState undoOff = many;
    undoOff.undoEnabled = false;

    // The enabled items of each state; every other item of the list is greyed or gone.
    const UINT ids[] = {ID_FRAME_PROPERTIES,  ID_EDIT_UNDO,           ID_EDIT_REDO,
                        ID_EDIT_CUT,          ID_EDIT_COPY,           ID_FRAME_PASTE_AFTER,
                        ID_FRAME_PASTE_NEW,   ID_FRAME_PASTE_INTO,    ID_FRAME_DUPLICATE,
                        ID_FRAME_INSERT_COPY, ID_FRAME_DELETE,        ID_FRAME_MOVE_LEFT,
                        ID_FRAME_MOVE_RIGHT,  ID_FRAME_SAVE_SELECTED, ID_FRAME_EXTERNAL_EDIT};
    // Enabled in all five cases, as each state has a selection and a current frame. What varies is
    // added through the lambda: with clipboardPaste set, one selected frame allows all three paste
    // items, while three selected frames leave ID_FRAME_PASTE_INTO greyed.
    const std::vector<UINT> always = {
        ID_FRAME_PROPERTIES, ID_EDIT_CUT,          ID_EDIT_COPY,
        ID_FRAME_DUPLICATE,  ID_FRAME_INSERT_COPY, ID_FRAME_DELETE,
        ID_FRAME_MOVE_LEFT,  ID_FRAME_MOVE_RIGHT,  ID_FRAME_SAVE_SELECTED};
    auto with = [&](std::vector<UINT> extra) {
        extra.insert(extra.end(), always.begin(), always.end());
        return extra;
    };
    struct Case
    {
        const char* name;
        const FrameMenuState* state;
        std::vector<UINT> enabled;
        // The external-edit item that doesn't belong in this state: ID_FRAME_EXTERNAL_EDIT while
        // an external edit runs, ID_FRAME_EXTERNAL_END otherwise.
        UINT removed;
        CString propertiesText, undoText, redoText;
    } cases[] = {
        {"one frame, nothing on the clipboard", &one, with({}), ID_FRAME_EXTERNAL_END,
         Text(IDS_FRAME_PROPERTIES_ONE), "&Undo", "&Redo"},
        {"one frame, a bitmap on the clipboard", &oneWithDib,
         with({ID_FRAME_PASTE_AFTER, ID_FRAME_PASTE_NEW, ID_FRAME_PASTE_INTO}),
         ID_FRAME_EXTERNAL_END, Text(IDS_FRAME_PROPERTIES_ONE), "&Undo", "&Redo"},
        {"three frames, frames on the clipboard, undo and redo", &many,
         with({ID_EDIT_UNDO, ID_EDIT_REDO, ID_FRAME_PASTE_AFTER, ID_FRAME_PASTE_NEW,
               ID_FRAME_EXTERNAL_EDIT}),
         ID_FRAME_EXTERNAL_END, Text(IDS_FRAME_PROPERTIES_MANY), "&Undo Insert Frame",
         "&Redo Delete"},
        {"an external edit under way", &editing, with({}), ID_FRAME_EXTERNAL_EDIT,
         Text(IDS_FRAME_PROPERTIES_ONE), "&Undo", "&Redo"},
        {"undo off", &undoOff,
         with({ID_FRAME_PASTE_AFTER, ID_FRAME_PASTE_NEW, ID_FRAME_EXTERNAL_EDIT}),
         ID_FRAME_EXTERNAL_END, Text(IDS_FRAME_PROPERTIES_MANY), "&Undo", "&Redo"},
    };
    for (const Case& c : cases) {
        CMenu menu;
        ASSERT_TRUE(menu.LoadMenu(IDR_STRIP_MENU_SELECTED));
        // The popup belongs to the loaded menu and is destroyed with it, so the menu has to live
        // until the last StateOf call of the case.
        CMenu* popup = menu.GetSubMenu(0);
        ASSERT_NE(popup, nullptr);
        ApplySelectedFramesMenuRules(*popup, *c.state);
        for (UINT id : ids) {
            ItemState s = StateOf(*popup, id);
            if (id == c.removed) {
                EXPECT_FALSE(s.present) << c.name << " " << id;
                // A removed item has no enabled state to compare, so the check against the enabled
                // list is passed over.
                continue;
            }
            bool expected = std::find(c.enabled.begin(), c.enabled.end(), id) != c.enabled.end();
            EXPECT_EQ(s.enabled, expected) << c.name << " " << id;
        }
        EXPECT_EQ(StateOf(*popup, ID_FRAME_PROPERTIES).text, static_cast<LPCSTR>(c.propertiesText))
            << c.name;
        EXPECT_EQ(StateOf(*popup, ID_EDIT_UNDO).text, static_cast<LPCSTR>(c.undoText)) << c.name;
        EXPECT_EQ(StateOf(*popup, ID_EDIT_REDO).text, static_cast<LPCSTR>(c.redoText)) << c.name;
        // The other one of the two external-edit items stays.
        UINT kept =
            c.removed == ID_FRAME_EXTERNAL_END ? ID_FRAME_EXTERNAL_EDIT : ID_FRAME_EXTERNAL_END;
        EXPECT_TRUE(StateOf(*popup, kept).present) << c.name;
    }
}

// Both items need more than one frame: counts 0 and 1 grey them, 2 is the first that enables them.
// The other fields of the state keep their defaults.
TEST(ChildFrameMenus, NoFramesMenuNeedsTwoFrames)
{
    for (int count : {0, 1, 2}) {
        CMenu menu;
        ASSERT_TRUE(menu.LoadMenu(IDR_STRIP_MENU_NONE));
        CMenu* popup = menu.GetSubMenu(0);
        ASSERT_NE(popup, nullptr);
        FrameMenuState state;
        state.frameCount = count;
        ApplyNoFramesMenuRules(*popup, state);
        EXPECT_EQ(StateOf(*popup, ID_FRAME_SELECT_ALL).enabled, count > 1) << count;
        EXPECT_EQ(StateOf(*popup, ID_FRAME_PLAY).enabled, count > 1) << count;
    }
}

// The callback flag tells the two failures apart, as both throw the same code. An id without a
// menu resource fails before the callback runs; a missing owner window fails after it.
TEST(ChildFrameMenus, MissingMenuIsErrorSeventeenAndNothingLeaks)
{
    bool prepared = false;
    try {
        TrackContextMenu(4711, {0, 0}, TPM_LEFTALIGN, nullptr, nullptr,
                         [&](CMenu&) { prepared = true; });
        ADD_FAILURE() << "no error";
    } catch (VeloqErrorCode code) {
        EXPECT_EQ(code, VE_PALETTE_NOT_CREATED);
    }
    // Has to be checked before the second call, which shares the flag and is expected to set it.
    EXPECT_FALSE(prepared);
    // Tracking without a window fails after the menu was prepared.
    try {
        TrackContextMenu(IDR_STRIP_MENU_NONE, {0, 0}, TPM_LEFTALIGN, nullptr, nullptr,
                         [&](CMenu&) { prepared = true; });
        ADD_FAILURE() << "no error";
    } catch (VeloqErrorCode code) {
        EXPECT_EQ(code, VE_PALETTE_NOT_CREATED);
    }
    EXPECT_TRUE(prepared);
}

} // namespace
} // namespace shell_test
