/*
 * Runs dialogs built from resource templates through keyboard, mouse and messages, and checks the
 * template parser on raw bytes. A scripted case creates its ScopedDialogScript first and then
 * calls DialogBoxParamA, which returns once the script, working on the open dialog, has brought
 * about EndDialog. SettingsProc carries the data both ways: the caller's Settings arrives through
 * lParam, fills controls at WM_INITDIALOG and is written back on IDOK. Results captured by a
 * script are compared after the call has returned. The last two cases open no window.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commctrl.h"
#include "kinemo_testing_ui.h"
#include "resources/user_test_ids.h"
#include "test_window.h"
#include "user/dialog_template.h"
#include "windows.h"

namespace {

using kinemo::testing::PumpUntilIdle;
using kinemo::testing::ScopedDialogScript;

struct Settings
{
    std::string name;
    int count = 0;
    bool loud = false;
    int mode = 0;
    // For both selections -1 is also what LB_GETCURSEL and CB_GETCURSEL return when nothing is
    // chosen.
    int colour = -1;
    int size = -1;
    std::vector<std::pair<int, int>> commands; // control id, notification
};

INT_PTR CALLBACK SettingsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null until WM_INITDIALOG has stored the pointer, and messages can arrive before that, hence
    // the test of s under WM_COMMAND.
    auto* s = reinterpret_cast<Settings*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        // Stored before the controls are filled: setting an edit's text sends WM_COMMAND back into
        // this procedure, which then finds the pointer in place.
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        s = reinterpret_cast<Settings*>(lParam);
        SetDlgItemTextA(dialog, IDC_NAME, s->name.c_str());
        // The count passes through UINT, and TRUE has it shown as signed, so a negative count
        // keeps its sign; the read on IDOK does the same.
        SetDlgItemInt(dialog, IDC_COUNT, static_cast<UINT>(s->count), TRUE);
        // The three radio ids must be consecutive, and mode must be 0 to 2: mode 2 checks
        // IDC_MODE_C. The loop on IDOK turns the id back into a mode in the same way.
        CheckRadioButton(dialog, IDC_MODE_A, IDC_MODE_C, IDC_MODE_A + s->mode);
        for (const char* c : {"Red", "Green", "Blue"})
            SendDlgItemMessageA(dialog, IDC_COLOURS, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c));
        for (const char* c : {"Small", "Medium", "Large"})
            SendDlgItemMessageA(dialog, IDC_SIZE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c));
        // TRUE lets the dialog manager place the first focus itself; the tab order case counts on
        // that being IDC_NAME.
        return TRUE;
    }
    case WM_COMMAND:
        if (s)
            s->commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
        if (LOWORD(wParam) == IDOK) {
            char name[64];
            GetDlgItemTextA(dialog, IDC_NAME, name, sizeof name);
            s->name = name;
            BOOL ok;
            s->count = static_cast<int>(GetDlgItemInt(dialog, IDC_COUNT, &ok, TRUE));
            s->loud = IsDlgButtonChecked(dialog, IDC_LOUD) == BST_CHECKED;
            for (int i = 0; i < 3; ++i)
                if (IsDlgButtonChecked(dialog, IDC_MODE_A + i))
                    s->mode = i;
            s->colour =
                static_cast<int>(SendDlgItemMessageA(dialog, IDC_COLOURS, LB_GETCURSEL, 0, 0));
            s->size = static_cast<int>(SendDlgItemMessageA(dialog, IDC_SIZE, CB_GETCURSEL, 0, 0));
            // The controls are read before this call, and its second argument becomes the return
            // value of DialogBoxParamA. The IDCANCEL branch copies nothing, so the caller's values
            // survive a cancel.
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

HINSTANCE Module()
{
    return KinemoThisModule();
}

// A point inside a control, in its own client coordinates.
POINT Middle(HWND control)
{
    RECT r;
    GetClientRect(control, &r);
    return POINT{r.right / 2, r.bottom / 2};
}

void ClickControl(HWND control)
{
    // A client rectangle starts at (0, 0), so half of right and bottom is the centre. The pump
    // lets the click take effect before the caller goes on.
    POINT p = Middle(control);
    kinemo::testing::Click(control, p.x, p.y);
    PumpUntilIdle();
}

TEST(UserDialogs, ModalDialogFromATemplateIsAnsweredByAScript)
{
    HWND owner = kinemo::user::test::MakeWindow(nullptr);
    bool ownerDisabledDuringLoop = false;
    ScopedDialogScript script([&](HWND dialog) {
        // Read inside the modal loop, the one time the owner is disabled; after the call it must
        // be enabled again.
        ownerDisabledDuringLoop = !IsWindowEnabled(owner);
        HWND name = GetDlgItem(dialog, IDC_NAME);
        SetFocus(name);
        // Selects all of the text, so that typing replaces "Old" instead of adding to it.
        SendMessageA(name, EM_SETSEL, 0, -1);
        kinemo::testing::TypeText("Ada");
        PumpUntilIdle();
        SetDlgItemInt(dialog, IDC_COUNT, 12, TRUE);
        ClickControl(GetDlgItem(dialog, IDC_LOUD));
        ClickControl(GetDlgItem(dialog, IDC_MODE_C));
        SendDlgItemMessageA(dialog, IDC_COLOURS, LB_SETCURSEL, 2, 0);
        SendDlgItemMessageA(dialog, IDC_SIZE, CB_SETCURSEL, 1, 0);
        ClickControl(GetDlgItem(dialog, IDOK));
    });
    Settings s;
    s.name = "Old";
    INT_PTR answer = DialogBoxParamA(Module(), MAKEINTRESOURCEA(IDD_SETTINGS), owner, SettingsProc,
                                     reinterpret_cast<LPARAM>(&s));
    EXPECT_EQ(answer, IDOK);
    EXPECT_TRUE(ownerDisabledDuringLoop);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(s.name, "Ada");
    EXPECT_EQ(s.count, 12);
    EXPECT_TRUE(s.loud);
    EXPECT_EQ(s.mode, 2);
    EXPECT_EQ(s.colour, 2);
    EXPECT_EQ(s.size, 1);
    DestroyWindow(owner);
}

TEST(UserDialogs, TabOrderFollowsTheTemplateAndEnterPressesTheDefaultButton)
{
    std::vector<int> focusOrder;
    ScopedDialogScript script([&](HWND dialog) {
        // The focus is noted before each Tab, so the first entry is the initial focus and eight
        // rounds cover the eight stops. The radio group counts as one stop.
        for (int i = 0; i < 8; ++i) {
            focusOrder.push_back(GetDlgCtrlID(GetFocus()));
            kinemo::testing::PressKey(VK_TAB);
            PumpUntilIdle();
        }
        // Enter on a focused button would press that button; from an edit it goes to the default
        // one.
        SetFocus(GetDlgItem(dialog, IDC_NAME));
        kinemo::testing::PressKey(VK_RETURN);
        PumpUntilIdle();
    });
    Settings s;
    INT_PTR answer = DialogBoxParamA(Module(), MAKEINTRESOURCEA(IDD_SETTINGS), nullptr,
                                     SettingsProc, reinterpret_cast<LPARAM>(&s));
    EXPECT_EQ(answer, IDOK);
    // Name, count, loud, the checked radio of the group, list, combo, OK, Cancel.
    EXPECT_EQ(focusOrder, (std::vector<int>{IDC_NAME, IDC_COUNT, IDC_LOUD, IDC_MODE_A, IDC_COLOURS,
                                            IDC_SIZE, IDOK, IDCANCEL}));
}

TEST(UserDialogs, EscapePressesCancel)
{
    ScopedDialogScript script([](HWND) {
        kinemo::testing::PressKey(VK_ESCAPE);
        PumpUntilIdle();
    });
    Settings s;
    s.name = "Kept";
    EXPECT_EQ(DialogBoxParamA(Module(), MAKEINTRESOURCEA(IDD_SETTINGS), nullptr, SettingsProc,
                              reinterpret_cast<LPARAM>(&s)),
              IDCANCEL);
    EXPECT_EQ(s.name, "Kept");
}

TEST(UserDialogs, ArrowsMoveThroughAPushLikeRadioGroupCheckingEachInTurn)
{
    std::vector<std::vector<UINT>> states;
    ScopedDialogScript script([&](HWND dialog) {
        SetFocus(GetDlgItem(dialog, IDC_MODE_A));
        auto record = [&] {
            std::vector<UINT> row;
            for (int id = IDC_MODE_A; id <= IDC_MODE_C; ++id)
                row.push_back(IsDlgButtonChecked(dialog, id));
            states.push_back(row);
        };
        record();
        // The third press shows the wrap: from A the checks go to B, to C and back to A. The click
        // on B then adds the fifth row.
        for (int i = 0; i < 3; ++i) {
            kinemo::testing::PressKey(VK_RIGHT);
            PumpUntilIdle();
            record();
        }
        // A push-like radio looks pressed while checked.
        HWND b = GetDlgItem(dialog, IDC_MODE_B);
        ClickControl(b);
        record();
        EXPECT_EQ(GetWindowLongA(b, GWL_STYLE) & BS_PUSHLIKE, BS_PUSHLIKE);
        EndDialog(dialog, IDCANCEL);
    });
    Settings s;
    DialogBoxParamA(Module(), MAKEINTRESOURCEA(IDD_SETTINGS), nullptr, SettingsProc,
                    reinterpret_cast<LPARAM>(&s));
    std::vector<std::vector<UINT>> expected = {
        {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
    EXPECT_EQ(states, expected);
}

TEST(UserDialogs, ADialogWithoutAScriptIsCancelledHeadless)
{
    ::testing::internal::CaptureStderr();
    // Nobody is there to answer, so the call must return by itself and leave a trace on stderr.
    Settings s;
    INT_PTR answer = DialogBoxParamA(Module(), MAKEINTRESOURCEA(IDD_SETTINGS), nullptr,
                                     SettingsProc, reinterpret_cast<LPARAM>(&s));
    std::string written = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, IDCANCEL);
    EXPECT_NE(written.find("Settings"), std::string::npos);
}

TEST(UserDialogs, DefaultIdMovesWithDmSetDefId)
{
    ScopedDialogScript script([](HWND dialog) {
        // The reply packs the id in the low word and DC_HASDEFID in the high word.
        EXPECT_EQ(SendMessageA(dialog, DM_GETDEFID, 0, 0), MAKELONG(IDOK, DC_HASDEFID));
        SendMessageA(dialog, DM_SETDEFID, IDCANCEL, 0);
        EXPECT_EQ(SendMessageA(dialog, DM_GETDEFID, 0, 0), MAKELONG(IDCANCEL, DC_HASDEFID));
        EXPECT_EQ(GetWindowLongA(GetDlgItem(dialog, IDCANCEL), GWL_STYLE) & BS_TYPEMASK,
                  BS_DEFPUSHBUTTON);
        EXPECT_EQ(GetWindowLongA(GetDlgItem(dialog, IDOK), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
        // With the focus in an edit, Enter follows the default id, so the dialog must end with
        // IDCANCEL although OK was the default at first.
        SetFocus(GetDlgItem(dialog, IDC_COUNT));
        kinemo::testing::PressKey(VK_RETURN);
        PumpUntilIdle();
    });
    Settings s;
    EXPECT_EQ(DialogBoxParamA(Module(), MAKEINTRESOURCEA(IDD_SETTINGS), nullptr, SettingsProc,
                              reinterpret_cast<LPARAM>(&s)),
              IDCANCEL);
}

TEST(UserDialogs, DialogUnitsFollowTheDialogFont)
{
    HWND dialog = CreateDialogParamA(Module(), MAKEINTRESOURCEA(IDD_SMALL), nullptr, nullptr, 0);
    ASSERT_NE(dialog, nullptr);
    // Four horizontal units make one average character width and eight vertical units one
    // character height, so this rectangle maps to the font's base size in pixels.
    RECT r{0, 0, 4, 8};
    MapDialogRect(dialog, &r);
    EXPECT_GT(r.right, 3);
    EXPECT_GT(r.bottom, 8);
    RECT client;
    GetClientRect(dialog, &client);
    // The template's size in units describes the client area; the frame is added outside it.
    RECT expected{0, 0, 120, 50};
    MapDialogRect(dialog, &expected);
    EXPECT_EQ(client.right, expected.right);
    EXPECT_EQ(client.bottom, expected.bottom);
    DestroyWindow(dialog);
}

TEST(UserDialogs, TemplateTitleKeepsTheCharactersAroundALoneSurrogate)
{
    // DLGTEMPLATE with no items, no menu, the default class and a title holding a lone high
    // surrogate, a lone low surrogate and a pair.
    std::vector<uint8_t> t(18, 0);
    // The 18 zero bytes are the fixed header, with no style bit asking for a font. The two leading
    // zeros stand for no menu and the default class, and the last one ends the title. Each unit is
    // stored low byte first.
    const uint16_t units[] = {0, 0, 'A', 0xD800, 'B', 0xDC00, 'C', 0xD83D, 0xDE00, 0};
    for (uint16_t u : units) {
        t.push_back(static_cast<uint8_t>(u & 0xFF));
        t.push_back(static_cast<uint8_t>(u >> 8));
    }
    auto parsed = kinemo::user::parse_dialog_template(t.data(), t.size());
    ASSERT_TRUE(parsed.has_value());
    // Each lone surrogate becomes U+FFFD (EF BF BD), and the pair D83D DE00 becomes U+1F600. The
    // literal is split because B and C are hex digits and would be drawn into the escape before
    // them.
    EXPECT_EQ(parsed->title, "A\xEF\xBF\xBD"
                             "B\xEF\xBF\xBD"
                             "C\xF0\x9F\x98\x80");
}

TEST(UserDialogs, MalformedTemplatesAreRefused)
{
    HRSRC found = FindResourceA(Module(), MAKEINTRESOURCEA(IDD_SETTINGS), RT_DIALOG);
    ASSERT_NE(found, nullptr);
    const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(Module(), found)));
    size_t size = SizeofResource(Module(), found);
    // The intact template must parse first, so that the refusals below come from the damage alone.
    ASSERT_TRUE(kinemo::user::parse_dialog_template(data, size).has_value());
    EXPECT_EQ(kinemo::user::parse_dialog_template(data, size)->items.size(), 11u);
    // Every truncation is refused, never read beyond.
    for (size_t cut = 0; cut < size; ++cut) {
        std::vector<uint8_t> part(data, data + cut);
        EXPECT_FALSE(kinemo::user::parse_dialog_template(part.data(), part.size()).has_value())
            << "cut at " << cut;
    }
    // An item count far beyond the bytes there are.
    std::vector<uint8_t> lying(data, data + size);
    // In the extended template layout the item count is the 16-bit word at offset 16, low byte
    // first: this claims 0x7FFF = 32767 items where there are 11.
    lying[16] = 0xFF;
    lying[17] = 0x7F;
    EXPECT_FALSE(kinemo::user::parse_dialog_template(lying.data(), lying.size()).has_value());
}

} // namespace
