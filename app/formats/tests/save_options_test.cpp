// The save-option dialogs run for real, answered by dialog scripts: what each template shows for
// a field's value and writes back, the flow through the profile, the quality pair, the extra
// button, the format-name dialog's edit, the runners' record, and a snapshot of every dialog.
#include "catalogue_test_support.h"
#include "formats_test_support.h"

#include <formats/format_settings.h>
#include <formats/module_image_block.h>
#include <formats/save_options.h>

#include <afxcmn.h>
#include <afxwin.h>
#include <commctrl.h>
#include <kinemo_testing_ui.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

using formats_test::Bytes;
using formats_test::MemoryProfile;

namespace {

namespace kt = kinemo::testing;

// Looks at five ids in a row, enough for the longest group in kRows, and skips ids the template
// lacks. The first checked button wins, so a second group within the five ids does no harm while
// the first has a checked button. Answers -1 when none is checked.
int CheckedIndex(HWND dialog, int firstControl)
{
    for (int index = 0; index < 5; ++index) {
        HWND button = GetDlgItem(dialog, firstControl + index);
        if (button && SendMessageA(button, BM_GETCHECK, 0, 0) == BST_CHECKED)
            return index;
    }
    return -1;
}

// A button pressed as a click would tell the dialog.
void Press(HWND dialog, int id)
{
    // Sends just the notification, so a button's check mark does not change. SendMessage returns
    // after the dialog has handled it.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// A radio button clicked: it checks itself and tells the dialog.
void Click(HWND dialog, int id)
{
    // Unlike Press, this goes to the button itself, which changes its state before the dialog
    // hears of it.
    SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

// MFC expects an application object while its dialogs run. Google Test builds a new fixture for
// each test, so one such object exists at a time.
class SaveOptions : public formats_test::PaliskTest
{
  protected:
    CWinApp m_app{"Save Options Test"};
};

// One radio group and one value of its field. The field at offset is set to value, the dialog must
// open with button firstControl + shown checked, and OK must leave stored in the field.
struct Row
{
    int templateId;
    int firstControl;
    uint16_t offset;
    // In bits: 8, 16 or 32. It picks the accessor in SetField and GetField, and a wrong width
    // would touch the neighbouring fields too or miss part of the value.
    int width;
    int value;
    int shown;
    // Equal to value when a button stands for it. Otherwise it is the value of the button shown:
    // template 161 opens on index 0 for the unknown 5, and OK writes 2.
    int stored;
};

// Value -> index shown -> value written, every listed pair and the values no index names.
const Row kRows[] = {
    {161, 1012, 12, 32, 2, 0, 2},    {161, 1012, 12, 32, 1, 1, 1},
    {161, 1012, 12, 32, 5, 0, 2},    {162, 1012, 8, 32, 90, 0, 90},
    {162, 1012, 8, 32, 91, 1, 91},   {162, 1012, 8, 32, 0, 0, 90},
    {163, 1012, 31, 8, 0, 0, 0},     {163, 1012, 31, 8, 1, 1, 1},
    {163, 1012, 31, 8, 7, 1, 1},     {163, 1014, 32, 8, 1, 0, 1},
    {163, 1014, 32, 8, 0, 1, 0},     {164, 1012, 27, 32, 2, 0, 2},
    {164, 1012, 27, 32, 3, 1, 3},    {164, 1012, 27, 32, 9, 0, 2},
    {165, 1012, 42, 8, 8, 0, 8},     {165, 1012, 42, 8, 16, 1, 16},
    {165, 1012, 42, 8, 24, 2, 24},   {165, 1012, 42, 8, 1, 2, 24},
    {165, 1015, 12, 32, 2, 0, 2},    {165, 1015, 12, 32, 1, 1, 1},
    {166, 1012, 12, 32, 7, 0, 7},    {166, 1012, 12, 32, 8, 1, 8},
    {166, 1012, 12, 32, 1, 2, 1},    {166, 1012, 12, 32, 3, 0, 7},
    {166, 1986, 625, 16, 3, 0, 3},   {166, 1986, 625, 16, 4, 1, 4},
    {166, 1986, 625, 16, 5, 2, 5},   {166, 1986, 625, 16, 9, 2, 5},
    {167, 1012, 37, 8, 1, 0, 1},     {167, 1012, 37, 8, 0, 1, 0},
    {168, 1024, 33, 8, 1, 0, 1},     {168, 1024, 33, 8, 0, 1, 0},
    {168, 1589, 57, 8, 1, 0, 1},     {168, 1589, 57, 8, 0, 1, 0},
    {169, 1012, 8, 32, 40, 0, 40},   {169, 1012, 8, 32, 41, 1, 41},
    {169, 1024, 33, 8, 1, 0, 1},     {169, 1024, 33, 8, 0, 1, 0},
    {170, 1012, 8, 32, 70, 0, 70},   {170, 1012, 8, 32, 71, 1, 71},
    {171, 1012, 12, 32, 3, 0, 3},    {171, 1012, 12, 32, 5, 1, 5},
    {171, 1012, 12, 32, 9, 2, 9},    {171, 1012, 12, 32, 7, 3, 7},
    {171, 1012, 12, 32, 1, 4, 1},    {171, 1012, 12, 32, 4, 0, 3},
    {171, 1024, 27, 32, 1, 0, 1},    {171, 1024, 27, 32, 2, 1, 2},
    {172, 1012, 8, 32, 100, 0, 100}, {172, 1012, 8, 32, 101, 1, 101},
    {173, 1012, 8, 32, 130, 0, 130}, {173, 1012, 8, 32, 131, 1, 131},
    {173, 1012, 8, 32, 132, 2, 132}, {174, 1012, 8, 32, 80, 0, 80},
    {174, 1012, 8, 32, 81, 1, 81},   {174, 1012, 8, 32, 82, 2, 82},
    {175, 1012, 8, 32, 10, 0, 10},   {175, 1012, 8, 32, 11, 1, 11},
    {175, 1014, 12, 32, 1, 0, 1},    {175, 1014, 12, 32, 7, 1, 7},
    {175, 1014, 12, 32, 2, 0, 1},    {177, 1013, 12, 32, 2, 0, 2},
    {177, 1013, 12, 32, 1, 1, 1},
};

// The width chooses the setter, and what is not 8 or 16 is written as 32 bits. The casts lose
// nothing for the values in kRows.
void SetField(ModuleImageBlock& block, const Row& row)
{
    if (row.width == 8)
        block.SetU8(row.offset, static_cast<uint8_t>(row.value));
    else if (row.width == 16)
        block.SetU16(row.offset, static_cast<uint16_t>(row.value));
    else
        block.SetI32(row.offset, row.value);
}

// Reads with the same width as SetField wrote, widened to int for the comparison with stored.
int GetField(const ModuleImageBlock& block, const Row& row)
{
    return row.width == 8    ? block.U8(row.offset)
           : row.width == 16 ? block.U16(row.offset)
                             : block.I32(row.offset);
}

TEST_F(SaveOptions, EveryTemplateShowsAndWritesItsFields)
{
    std::set<int> covered;
    for (const Row& row : kRows) {
        SCOPED_TRACE("template " + std::to_string(row.templateId) + " field " +
                     std::to_string(row.offset) + " value " + std::to_string(row.value));
        const SaveOptionsTemplate* options = SaveOptionsTemplateById(row.templateId);
        ASSERT_NE(options, nullptr);
        covered.insert(row.templateId);
        ModuleImageBlock block;
        // Fills the block for the first type the template serves, so the fields outside this row
        // hold that type's values.
        block.Reset(options->types[0]);
        SetField(block, row);
        // CheckedIndex answers -1 for no checked button, so -2 left here means the script did not
        // run.
        int shown = -2;
        // The script must be in place before RunSaveOptions, which does not return until the
        // dialog is closed. Its scope ends with the row, so the next row gets its own.
        kt::ScopedDialogScript script([&](HWND dialog) {
            shown = CheckedIndex(dialog, row.firstControl);
            Press(dialog, IDOK);
        });
        ASSERT_EQ(RunSaveOptions(*options, &block, false), VE_SUCCESS);
        EXPECT_EQ(shown, row.shown);
        EXPECT_EQ(GetField(block, row), row.stored);
    }
    // The number of different templates in kRows; this fails when a template loses its last row.
    EXPECT_EQ(covered.size(), 16u);
    // The user's choice is what is written.
    ModuleImageBlock block;
    block.Reset(36);
    // Opens on index 0, so both clicks below are real changes of the format field.
    block.SetI32(12, 3);
    kt::ScopedDialogScript script([](HWND dialog) {
        // Index 3 of the group at 1012, which kRows pairs with the value 7.
        Click(dialog, 1015); // LZW
        // Index 1 of the group at 1024, which stands for the value 2.
        Click(dialog, 1025); // RGB
        Press(dialog, IDOK);
    });
    ASSERT_EQ(RunSaveOptions171(&block), VE_SUCCESS);
    EXPECT_EQ(block.I32(12), 7);
    EXPECT_EQ(block.I32(27), 2);
}

TEST_F(SaveOptions, TheTypesOfTheDialogs)
{
    // Several types may share a template, such as 11, 19 and 39 with 161, so the lookup goes from
    // type to template.
    const std::pair<int, int> types[] = {
        {11, 161}, {19, 161}, {39, 161}, {22, 162}, {25, 162}, {29, 162}, {8, 163},
        {34, 164}, {35, 165}, {31, 166}, {20, 167}, {28, 168}, {10, 169}, {17, 170},
        {36, 171}, {33, 172}, {38, 173}, {24, 174}, {1, 175},  {6, 175},  {9, 177}};
    for (auto [type, templateId] : types) {
        ASSERT_NE(SaveOptionsTemplateOfType(type), nullptr) << type;
        EXPECT_EQ(SaveOptionsTemplateOfType(type)->templateId, templateId) << type;
    }
    // Types without a dialog answer null. Among them are 7 and 37, which ShowSaveOptions handles
    // in a way of its own.
    for (int type : {0, 2, 7, 37, 12, 100, 109})
        EXPECT_EQ(SaveOptionsTemplateOfType(type), nullptr) << type;
}

TEST_F(SaveOptions, ShowSaveOptionsFlow)
{
    MemoryProfile profile;
    ModuleImageBlock block;
    // Show false loads the remembered options and writes nothing.
    ASSERT_EQ(ShowSaveOptions(&profile, 10, &block, nullptr, false, false), VE_SUCCESS);
    EXPECT_EQ(block.Type(), 10);
    // The profile has stored nothing yet, so this is the default for type 10: button 1013, index 1
    // of template 169.
    EXPECT_EQ(block.I32(8), 41);
    EXPECT_EQ(profile.writes, 0);
    // The block is where the options go, so it is required even though the dialog is asked for.
    EXPECT_EQ(ShowSaveOptions(&profile, 10, nullptr, nullptr, true, false), VE_INVALID_PARAMETER);

    // OK stores the choice, which the next load remembers.
    {
        // The braces end the script's life before the next one is set up. Button 1012 is index 0
        // and stands for 40, which differs from the 41 loaded before.
        kt::ScopedDialogScript script([](HWND dialog) {
            Click(dialog, 1012);
            Press(dialog, IDOK);
        });
        ASSERT_EQ(ShowSaveOptions(&profile, 10, &block, nullptr, true, false), VE_SUCCESS);
    }
    EXPECT_GT(profile.writes, 0);
    ASSERT_EQ(ShowSaveOptions(&profile, 10, &block, nullptr, false, false), VE_SUCCESS);
    // The 40 comes back through the profile, since a call without the dialog loads the block anew.
    EXPECT_EQ(block.I32(8), 40);

    // Cancel leaves the profile and the block.
    int writes = profile.writes;
    {
        kt::ScopedDialogScript script([](HWND dialog) {
            Click(dialog, 1013);
            Press(dialog, IDCANCEL);
        });
        EXPECT_EQ(ShowSaveOptions(&profile, 10, &block, nullptr, true, false), VE_CANCELLED);
    }
    EXPECT_EQ(profile.writes, writes);
    // Button 1013 stands for 41, but a click alone does not reach the block; the value is written
    // when the dialog ends with OK.
    EXPECT_EQ(block.I32(8), 40);

    // The extra button, shown only when allowed, ends the dialog with 570 and stores nothing.
    bool visible = true;
    {
        // The last argument decides whether button 1664 is shown. It is false here and true in the
        // next block, so visible has to change from one to the other.
        kt::ScopedDialogScript script([&](HWND dialog) {
            visible = IsWindowVisible(GetDlgItem(dialog, 1664));
            Press(dialog, IDCANCEL);
        });
        EXPECT_EQ(ShowSaveOptions(&profile, 28, &block, nullptr, true, false), VE_CANCELLED);
    }
    EXPECT_FALSE(visible);
    {
        kt::ScopedDialogScript script([&](HWND dialog) {
            visible = IsWindowVisible(GetDlgItem(dialog, 1664));
            Click(dialog, 1025);
            Press(dialog, 1664);
        });
        EXPECT_EQ(ShowSaveOptions(&profile, 28, &block, nullptr, true, true), VE_EXTRA_BUTTON);
    }
    EXPECT_TRUE(visible);
    EXPECT_EQ(profile.writes, writes);
    // The extra button skips the profile but not the block: 0 is the value of button 1025, clicked
    // just before. The caller can go on with the choice although it was not remembered.
    EXPECT_EQ(block.U8(33), 0);

    // A type without a dialog: loaded first, then 101 only when the dialog is asked for.
    int reads = profile.reads;
    EXPECT_EQ(ShowSaveOptions(&profile, 2, &block, nullptr, false, false), VE_SUCCESS);
    EXPECT_EQ(ShowSaveOptions(&profile, 2, &block, nullptr, true, false), VE_INVALID_PARAMETER);
    // The block was loaded before the refusal, so it already holds type 2.
    EXPECT_EQ(block.Type(), 2);
    // Types 7 and 37 have none and store their options unchanged.
    for (int type : {7, 37}) {
        // This script answers no dialog; it records a failure if one opens after all.
        kt::ScopedDialogScript none([](HWND) { ADD_FAILURE() << "a dialog opened"; });
        writes = profile.writes;
        EXPECT_EQ(ShowSaveOptions(&profile, type, &block, nullptr, true, false), VE_SUCCESS);
        EXPECT_EQ(block.U8(44), 1);
        // Exactly one write per call, although the user was asked nothing.
        EXPECT_EQ(profile.writes, writes + 1);
    }
    EXPECT_GT(profile.reads, reads);
    // The profile's error is answered.
    profile.failWith = VE_FILE_READ;
    // The dialog is not asked for, so the error can come just from loading the options.
    EXPECT_EQ(ShowSaveOptions(&profile, 10, &block, nullptr, false, false), VE_FILE_READ);
}

TEST_F(SaveOptions, QualityFollowsAndIsClamped)
{
    EXPECT_EQ(ClampQuality(0), 1);
    EXPECT_EQ(ClampQuality(150), 99);
    EXPECT_EQ(ClampQualityText("7"), 7);
    // Text without a number counts as 0 and is clamped up to 1, so an empty edit still gives a
    // usable quality.
    EXPECT_EQ(ClampQualityText(""), 1);
    EXPECT_EQ(ClampQualityText("x"), 1);

    ModuleImageBlock block;
    block.Reset(17);
    // Above the range on purpose: the dialog must show 99 and not 150.
    block.SetU16(20, 150);
    // Filled by the script while the dialog is open and checked after it has closed, when its
    // controls no longer exist.
    struct Seen
    {
        LRESULT minimum, maximum, page, limit;
        std::string initial, afterSlider, afterLeaving, afterZero;
        LRESULT sliderAfterTyping;
    } seen{};
    kt::ScopedDialogScript script([&](HWND dialog) {
        HWND slider = GetDlgItem(dialog, 1251);
        HWND edit = GetDlgItem(dialog, 1264);
        char text[16];
        seen.minimum = SendMessageA(slider, TBM_GETRANGEMIN, 0, 0);
        seen.maximum = SendMessageA(slider, TBM_GETRANGEMAX, 0, 0);
        seen.page = SendMessageA(slider, TBM_GETPAGESIZE, 0, 0);
        seen.limit = SendMessageA(edit, EM_GETLIMITTEXT, 0, 0);
        GetWindowTextA(edit, text, sizeof text);
        seen.initial = text;
        SendMessageA(slider, TBM_SETPOS, TRUE, 40);
        // TBM_SETPOS moves the thumb without telling the parent, so the scroll message a user's
        // drag would cause is sent by hand. The dialog copies the position into the edit on that
        // message.
        SendMessageA(dialog, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 40),
                     reinterpret_cast<LPARAM>(slider));
        GetWindowTextA(edit, text, sizeof text);
        seen.afterSlider = text;
        // Setting the text makes the edit report a change, and the dialog moves the slider along
        // at once. No focus change is needed for this direction.
        SetWindowTextA(edit, "63");
        seen.sliderAfterTyping = SendMessageA(slider, TBM_GETPOS, 0, 0);
        SetWindowTextA(edit, "0");
        // A 0 may stand while the user is typing and is corrected to 1 when the edit loses the
        // focus. The script sends that notice itself, since no real focus moves.
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(1264, EN_KILLFOCUS),
                     reinterpret_cast<LPARAM>(edit));
        GetWindowTextA(edit, text, sizeof text);
        seen.afterZero = text;
        // OK is pressed without leaving the edit, so the dialog must take 85 from what stands in
        // it.
        SetWindowTextA(edit, "85");
        Press(dialog, IDOK);
    });
    ASSERT_EQ(RunSaveOptions170(&block, false), VE_SUCCESS);
    EXPECT_EQ(seen.minimum, 1);
    EXPECT_EQ(seen.maximum, 99);
    EXPECT_EQ(seen.page, 5);
    // Two digits are enough for the upper limit of 99.
    EXPECT_EQ(seen.limit, 2);
    EXPECT_EQ(seen.initial, "99");
    EXPECT_EQ(seen.afterSlider, "40");
    EXPECT_EQ(seen.sliderAfterTyping, 63);
    EXPECT_EQ(seen.afterZero, "1");
    EXPECT_EQ(block.U16(20), 85);
}

TEST_F(SaveOptions, WebPQualityOnlyWhileLossy)
{
    ModuleImageBlock block;
    block.Reset(9);
    // In template 177 the value 2 is button 1013, where quality applies, and 1 is button 1014,
    // where it does not.
    block.SetI32(12, 2);
    block.SetU16(20, 15);
    std::vector<bool> enabled;
    kt::ScopedDialogScript script([&](HWND dialog) {
        // Records the slider's state and checks that the edit agrees, since the two must be
        // switched together.
        auto state = [&] {
            bool slider = IsWindowEnabled(GetDlgItem(dialog, 1251));
            EXPECT_EQ(slider, static_cast<bool>(IsWindowEnabled(GetDlgItem(dialog, 1264))));
            enabled.push_back(slider);
        };
        state();
        Click(dialog, 1014);
        state();
        Click(dialog, 1013);
        state();
        // Ends on 1014, so the block must receive 1 while the quality controls are disabled.
        Click(dialog, 1014);
        Press(dialog, IDOK);
    });
    ASSERT_EQ(RunSaveOptions177(&block), VE_SUCCESS);
    EXPECT_EQ(enabled, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(block.I32(12), 1);
    // Disabled controls do not lose their value: the 15 is still there if the user goes back to
    // lossy.
    EXPECT_EQ(block.U16(20), 15);

    // The second run starts on 1, which shows that the controls are set when the dialog opens and
    // not just after a click.
    block.SetI32(12, 1);
    kt::ScopedDialogScript closed([&](HWND dialog) {
        enabled.push_back(IsWindowEnabled(GetDlgItem(dialog, 1251)));
        Press(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunSaveOptions177(&block), VE_CANCELLED);
    EXPECT_FALSE(enabled.back());
    EXPECT_EQ(RunSaveOptions177(nullptr), VE_INVALID_PARAMETER);
}

TEST_F(SaveOptions, TheFileNameEditRefusesNameCharacters)
{
    // The cast keeps a char from turning negative on its way to the check.
    for (char refused : std::string("\"*./:;<>?\\|"))
        EXPECT_TRUE(CFileNameEdit::IsRefusedCharacter(static_cast<unsigned char>(refused)))
            << refused;
    for (char allowed : std::string("aZ09 -_,'()!"))
        EXPECT_FALSE(CFileNameEdit::IsRefusedCharacter(static_cast<unsigned char>(allowed)))
            << allowed;

    CFormatNameDlg dialog(nullptr);
    dialog.m_strName = "Pal";
    struct Seen
    {
        std::string text;
        int beeps = 0;
        CToolTipCtrl* firstTip = nullptr;
        CToolTipCtrl* secondTip = nullptr;
        LRESULT limit = 0, autopop = 0, width = 0;
        bool tipShown = false;
    } seen;
    kt::ScopedDialogScript script([&](HWND window) {
        HWND edit = GetDlgItem(window, 1409);
        seen.limit = SendMessageA(edit, EM_GETLIMITTEXT, 0, 0);
        // Puts the caret behind "Pal", so the typed characters are added at the end and do not
        // replace the name.
        SendMessageA(edit, EM_SETSEL, 3, 3);
        // The tip does not exist until the first refused character creates it.
        EXPECT_EQ(dialog.Edit().Tip(), nullptr);
        // Sent one by one as typing would. The edit drops the dot and takes the other four, which
        // makes "Palette".
        for (char c : std::string("et.te"))
            SendMessageA(edit, WM_CHAR, static_cast<WPARAM>(c), 0);
        seen.firstTip = dialog.Edit().Tip();
        SendMessageA(edit, WM_CHAR, '/', 0);
        // A second refusal beeps again but uses the tip made for the first, so the two pointers
        // must be equal.
        seen.secondTip = dialog.Edit().Tip();
        seen.beeps = dialog.Edit().Beeps();
        // A plain test and not an ASSERT, which would leave the script before the OK below and
        // keep the dialog open. The null check that fails the test comes after DoModal.
        if (seen.firstTip) {
            seen.autopop = seen.firstTip->GetDelayTime(TTDT_AUTOPOP);
            seen.width = seen.firstTip->SendMessage(TTM_GETMAXTIPWIDTH);
            seen.tipShown = seen.firstTip->IsWindowVisible();
        }
        char text[100];
        GetWindowTextA(edit, text, sizeof text);
        seen.text = text;
        Press(window, IDOK);
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(seen.text, "Palette");
    EXPECT_EQ(std::string(dialog.m_strName), "Palette");
    EXPECT_EQ(seen.beeps, 2);
    ASSERT_NE(seen.firstTip, nullptr);
    EXPECT_EQ(seen.firstTip, seen.secondTip);
    EXPECT_TRUE(seen.tipShown);
    // In milliseconds, so the tip goes away by itself after a second and a half.
    EXPECT_EQ(seen.autopop, 1500);
    EXPECT_EQ(seen.width, 150);
    EXPECT_EQ(seen.limit, 79);
}

TEST(ModuleOptionRecord, BodyAndValues)
{
    ModuleOptionRecord record;
    // The pointer leads into the record itself, not to a block of its own.
    EXPECT_EQ(record.m_pBody, &record.m_body);
    EXPECT_EQ(record.m_body.size, 60);
    EXPECT_EQ(record.m_body.firstDefault, 3);
    EXPECT_EQ(record.m_body.secondDefault, 3);
    record.m_body.cleared[0] = record.m_body.cleared[2] = 9;
    // Set to 2 while three values are stored, so the third lies past the count.
    record.m_body.count = 2;
    record.m_body.values[0] = 11;
    record.m_body.values[1] = 12;
    record.m_body.values[2] = 13;
    // Clear zeroes the cleared fields but leaves count and values alone, as the ValueAt checks
    // that follow depend on them.
    record.Clear();
    EXPECT_EQ(record.m_body.cleared[0], 0);
    EXPECT_EQ(record.m_body.cleared[2], 0);
    EXPECT_EQ(record.ValueAt(0), 11);
    EXPECT_EQ(record.ValueAt(1), 12);
    // The slot holds 13, but index 2 is not below the count of 2, so the answer is 0. A negative
    // index gives 0 as well.
    EXPECT_EQ(record.ValueAt(2), 0);
    EXPECT_EQ(record.ValueAt(-1), 0);
    record.m_body.count = 99;
    EXPECT_EQ(record.ValueAt(5), 0);
    record.SetInputs(30, 1);
    EXPECT_EQ(record.m_body.inputValue, 30);
    // The mode depends on secondDefault as well as on the second argument: the same 1 gives 0
    // while the default is 3, and 2 once the default is 2.
    EXPECT_EQ(record.m_body.mode, 0);
    record.m_body.secondDefault = 2;
    record.SetInputs(31, 1);
    EXPECT_EQ(record.m_body.mode, 2);
}

// ---- Snapshots ----------------------------------------------------------------------------------

void WritePng(const kt::Snapshot& shot, const std::string& path)
{
    Bytes raw;
    for (int y = 0; y < shot.height; ++y) {
        // PNG wants a filter byte before each row, 0 for none. A picture 200 pixels wide thus
        // takes 601 bytes a row.
        raw.push_back(0);
        for (int x = 0; x < shot.width; ++x) {
            uint32_t pixel = shot.at(x, y);
            // The pixel holds red in bits 16 to 23, then green, then blue. PNG stores them in this
            // order, and the top byte is dropped.
            raw.push_back(static_cast<uint8_t>(pixel >> 16));
            raw.push_back(static_cast<uint8_t>(pixel >> 8));
            raw.push_back(static_cast<uint8_t>(pixel));
        }
    }
    // compressBound gives the worst case for the buffer; compress then overwrites size with the
    // real length, to which the vector is cut. Without the cut, IDAT would carry stray bytes.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(size);
    compress(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
    packed.resize(size);
    Bytes file = formats_test::kPngSignature;
    // The header says 8 bits and colour type 2, which must agree with the three bytes per pixel
    // pushed above.
    for (const Bytes& chunk :
         {formats_test::Chunk("IHDR", formats_test::Ihdr(static_cast<uint32_t>(shot.width),
                                                         static_cast<uint32_t>(shot.height), 8, 2)),
          formats_test::Chunk("IDAT", packed), formats_test::Chunk("IEND", {})})
        file.insert(file.end(), chunk.begin(), chunk.end());
    formats_test::WriteBytes(path, file);
}

// Every dialog drawn once; KINEMO_SNAPSHOT_DIR keeps the pictures for a look.
TEST_F(SaveOptions, SnapshotOfEveryDialog)
{
    const char* kept = std::getenv("KINEMO_SNAPSHOT_DIR");
    formats_test::TempFolder folder;
    std::string target = kept ? std::string(kept) + "/" : folder.File("");
    // The same 16 templates that the field test counts; a new template has to be added to both.
    std::vector<int> templates = {161, 162, 163, 164, 165, 166, 167, 168,
                                  169, 170, 171, 172, 173, 174, 175, 177};
    for (int templateId : templates) {
        SCOPED_TRACE(templateId);
        const SaveOptionsTemplate* options = SaveOptionsTemplateById(templateId);
        ASSERT_NE(options, nullptr);
        ModuleImageBlock block;
        block.Reset(options->types[0]);
        kt::Snapshot shot;
        kt::ScopedDialogScript script([&](HWND dialog) {
            // Taken before the press, while the window still exists.
            shot = kt::SnapshotWindow(dialog);
            Press(dialog, IDCANCEL);
        });
        // With true the extra button is allowed, so a template that has one is drawn with it.
        EXPECT_EQ(RunSaveOptions(*options, &block, true), VE_CANCELLED);
        ASSERT_GT(shot.width, 100);
        ASSERT_GT(shot.height, 40);
        std::set<uint32_t> colours(shot.pixels.begin(), shot.pixels.end());
        // A dialog that was not painted would show hardly more than a background colour, so more
        // than three colours are asked for.
        EXPECT_GT(colours.size(), 3u) << "nothing drawn";
        WritePng(shot, target + "save_options_" + std::to_string(templateId) + ".png");
    }
    // This dialog is a class of its own and not a template in the list, so it is opened and drawn
    // separately.
    CFormatNameDlg name(nullptr);
    kt::Snapshot shot;
    kt::ScopedDialogScript script([&](HWND dialog) {
        shot = kt::SnapshotWindow(dialog);
        Press(dialog, IDCANCEL);
    });
    EXPECT_EQ(name.DoModal(), IDCANCEL);
    ASSERT_GT(shot.width, 100);
    WritePng(shot, target + "format_name_182.png");
}

} // namespace
