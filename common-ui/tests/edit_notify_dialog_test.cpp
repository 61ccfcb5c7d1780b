// The edit-notify dialog base in a modeless dialog: the program's own writes reach no handler,
// edit changes and focus losses reach the hook, and numbers are read and written in items.
#include <common_ui/edit_notify_dialog.h>

#include <kinemo_testing_ui.h>

#include "common_ui_test_ids.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace common_ui_test {
namespace {

// Records the two routes an edit notification can take, the hook and the message map, in separate
// lists, so a test can tell which of them saw it and in what order.
class CNotifyTestDialog : public CEditNotifyDialog
{
  public:
    CNotifyTestDialog() : CEditNotifyDialog(IDD_NUMBERS) {}

    // (id, killFocus) for the hook, (id, code) for the message map.
    std::vector<std::pair<UINT, BOOL>> hooked;
    std::vector<std::pair<UINT, UINT>> mapped;
    // The hook's answer: TRUE ends the routing there, FALSE lets the message map see the
    // notification too.
    BOOL handleInHook = FALSE;

    BOOL OnEditNotify(UINT id, BOOL killFocus) override
    {
        hooked.emplace_back(id, killFocus);
        return handleInHook;
    }

  protected:
    afx_msg void OnPlainChange() { mapped.emplace_back(IDC_PLAIN, EN_CHANGE); }
    afx_msg void OnPlainUpdate() { mapped.emplace_back(IDC_PLAIN, EN_UPDATE); }
    afx_msg void OnOtherChange() { mapped.emplace_back(IDC_OTHER, EN_CHANGE); }
    // The combo box has an EN_CHANGE entry as well, to show that a control kept from the hook
    // still reaches the map.
    afx_msg void OnComboChange() { mapped.emplace_back(IDC_COMBO, EN_CHANGE); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CNotifyTestDialog, CEditNotifyDialog)
ON_EN_CHANGE(IDC_PLAIN, OnPlainChange)
ON_EN_UPDATE(IDC_PLAIN, OnPlainUpdate)
ON_EN_CHANGE(IDC_OTHER, OnOtherChange)
ON_EN_CHANGE(IDC_COMBO, OnComboChange)
END_MESSAGE_MAP()

class EditNotifyDialog : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dialog.Create(IDD_NUMBERS, nullptr));
        m_dialog.SetDlgItemText(IDC_PLAIN, "12");
        m_dialog.SetDlgItemText(IDC_OTHER, "x");
        // The plain writes above raise notifications of their own, so both lists are emptied to
        // let each test start from nothing.
        m_dialog.hooked.clear();
        m_dialog.mapped.clear();
    }
    void TearDown() override { m_dialog.DestroyWindow(); }
    std::string Text(int id)
    {
        CString text;
        m_dialog.GetDlgItemText(id, text);
        return static_cast<LPCSTR>(text);
    }

    CWinApp m_app{"Edit Notify Test"};
    CNotifyTestDialog m_dialog;
};

TEST_F(EditNotifyDialog, AnEqualTextIsNotWritten)
{
    std::vector<kinemo::testing::LoggedMessage> log;
    kinemo::testing::StartMessageLog(&log);
    m_dialog.SetDlgItemTextIfChanged(IDC_PLAIN, "12");
    kinemo::testing::StopMessageLog();
    // Comparing the text afterwards would not show a needless write of the same "12", so the
    // message log is searched for WM_SETTEXT instead.
    for (const auto& m : log)
        EXPECT_NE(m.message, static_cast<UINT>(WM_SETTEXT));
    EXPECT_TRUE(m_dialog.hooked.empty());
    EXPECT_TRUE(m_dialog.mapped.empty());
    m_dialog.SetDlgItemTextIfChanged(IDC_PLAIN, "13");
    EXPECT_EQ(Text(IDC_PLAIN), "13");
    EXPECT_TRUE(m_dialog.mapped.empty()); // the program's own write
    // The id of the item being written is back to -1 after the write; while it stayed set, later
    // changes to that item would be silenced as well.
    EXPECT_EQ(m_dialog.m_nUpdatingId, -1);
}

TEST_F(EditNotifyDialog, TheItemBeingWrittenIsSilentOthersRouteAsUsual)
{
    m_dialog.SetDlgItemNumber(IDC_PLAIN, 40, "%d");
    EXPECT_EQ(Text(IDC_PLAIN), "40");
    EXPECT_TRUE(m_dialog.hooked.empty());
    EXPECT_TRUE(m_dialog.mapped.empty());

    m_dialog.SetDlgItemText(IDC_OTHER, "y"); // not the program's guarded write
    // An unguarded write passes through the hook, which answers FALSE here, and then through the
    // map.
    EXPECT_EQ(m_dialog.hooked, (std::vector<std::pair<UINT, BOOL>>{{IDC_OTHER, FALSE}}));
    EXPECT_EQ(m_dialog.mapped, (std::vector<std::pair<UINT, UINT>>{{IDC_OTHER, EN_CHANGE}}));

    m_dialog.hooked.clear();
    m_dialog.mapped.clear();
    m_dialog.handleInHook = TRUE; // handled in the hook: the map does not see it
    m_dialog.SetDlgItemText(IDC_PLAIN, "41");
    EXPECT_EQ(m_dialog.hooked, (std::vector<std::pair<UINT, BOOL>>{{IDC_PLAIN, FALSE}}));
    // EN_UPDATE is in the map's list but not in the hook's, which has one entry: only the change
    // went to the hook, and its TRUE kept EN_CHANGE from the map.
    EXPECT_EQ(m_dialog.mapped, (std::vector<std::pair<UINT, UINT>>{{IDC_PLAIN, EN_UPDATE}}));

    // A focus loss reaches the hook with killFocus set.
    m_dialog.hooked.clear();
    // The message is sent directly, so the test does not depend on which window really has the
    // focus.
    m_dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_OTHER, EN_KILLFOCUS),
                         (LPARAM)m_dialog.GetDlgItem(IDC_OTHER)->GetSafeHwnd());
    EXPECT_EQ(m_dialog.hooked, (std::vector<std::pair<UINT, BOOL>>{{IDC_OTHER, TRUE}}));
}

TEST_F(EditNotifyDialog, OnlyEditsReachTheHook)
{
    // A combo box, a static text and an id with no control, sent with a null handle. The
    // notification code is the one an edit sends, so the code alone must not be enough to reach
    // the hook. Of the three, only the combo box has a map entry.
    for (int id : {IDC_COMBO, IDC_STATIC_TEXT, 4321}) {
        CWnd* item = m_dialog.GetDlgItem(id);
        m_dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, EN_CHANGE),
                             (LPARAM)(item ? item->GetSafeHwnd() : nullptr));
        EXPECT_TRUE(m_dialog.hooked.empty()) << id;
    }
    EXPECT_EQ(m_dialog.mapped, (std::vector<std::pair<UINT, UINT>>{{IDC_COMBO, EN_CHANGE}}));
}

TEST_F(EditNotifyDialog, NumbersReadAndWritten)
{
    struct Case
    {
        const char* text;
        const char* format;
        int expected;
    };
    // Reading stops at the first character that does not fit, so "1g" gives 1, and text with no
    // number at all gives 0. A null format reads decimal, and %x accepts the 0x prefix, so "0x1f"
    // is 31.
    const Case cases[] = {
        {"ff", "%02X", 255}, {"zz", "%02X", 0},   {"1g", "%02X", 1},     {"", "%02X", 0},
        {"ff", "%d", 0},     {" -12", "%d", -12}, {"-12", nullptr, -12}, {"0x1f", "%x", 31},
    };
    for (const Case& c : cases) {
        m_dialog.SetDlgItemText(IDC_PLAIN, c.text);
        EXPECT_EQ(m_dialog.GetDlgItemNumber(IDC_PLAIN, c.format), c.expected)
            << '"' << c.text << "\" with " << (c.format ? c.format : "no format");
    }
    struct Clamp
    {
        const char* text;
        int expected;
    };
    for (const Clamp& c : {Clamp{"300", 255}, Clamp{"-5", 0}, Clamp{"77", 77}}) {
        m_dialog.SetDlgItemText(IDC_PLAIN, c.text);
        EXPECT_EQ(m_dialog.GetDlgItemIntClamped(IDC_PLAIN, 0, 255, "%d"), c.expected) << c.text;
    }
    // The lower bound is tested first.
    m_dialog.SetDlgItemText(IDC_PLAIN, "5");
    // The bounds are reversed to show the order: 5 is below 10, so 10 is returned at once. Testing
    // the upper bound first would give 0.
    EXPECT_EQ(m_dialog.GetDlgItemIntClamped(IDC_PLAIN, 10, 0, "%d"), 10);

    m_dialog.SetDlgItemText(IDC_PLAIN, "007");
    // The text already reads as 7, so it is left alone and keeps its leading zeros. The -8 that
    // follows differs in value and is written in decimal.
    m_dialog.SetDlgItemNumber(IDC_PLAIN, 7, nullptr);
    EXPECT_EQ(Text(IDC_PLAIN), "007");
    m_dialog.SetDlgItemNumber(IDC_PLAIN, -8, nullptr);
    EXPECT_EQ(Text(IDC_PLAIN), "-8");
    // 171 is 10 * 16 + 11, hence "AB".
    m_dialog.SetDlgItemNumber(IDC_PLAIN, 171, "%02X");
    EXPECT_EQ(Text(IDC_PLAIN), "AB");
}

} // namespace
} // namespace common_ui_test
