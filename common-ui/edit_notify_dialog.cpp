/*
 * A dialog base that passes changes and focus losses of its edit controls to one overridable
 * handler, and sets item texts without triggering that handler. The setters put the item's id in
 * m_nUpdatingId while they work, and OnCommand drops commands from that id. Texts are written only
 * when they differ.
 */
#include "common_ui/edit_notify_dialog.h"

#include <cstdio>
#include <cstring>

namespace {

// Ignores ASCII case and needs both strings to end together, so "Edit" matches while "EDITX" and
// "ED" do not.
bool IsEditClass(const char* name)
{
    const char* edit = "EDIT";
    for (; *name && *edit; ++name, ++edit) {
        char c = *name;
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != *edit)
            return false;
    }
    return *name == '\0' && *edit == '\0';
}

} // namespace

BEGIN_MESSAGE_MAP(CEditNotifyDialog, CDialog)
END_MESSAGE_MAP()

CEditNotifyDialog::CEditNotifyDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : CDialog(nIDTemplate, pParentWnd)
{
}

// FALSE means not handled, and OnCommand then passes the command on.
BOOL CEditNotifyDialog::OnEditNotify(UINT, BOOL)
{
    return FALSE;
}

void CEditNotifyDialog::DoDataExchange(CDataExchange*) {}

BOOL CEditNotifyDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    // A negative id means that no update is running.
    if (m_nUpdatingId >= 0 && m_nUpdatingId == id)
        return TRUE;
    if (code == EN_CHANGE || code == EN_KILLFOCUS) {
        if (CWnd* item = GetDlgItem(id)) {
            // Other control classes may use the same notification numbers, so the class name is
            // checked too.
            char name[256] = {};
            GetClassNameA(item->GetSafeHwnd(), name, sizeof name);
            if (IsEditClass(name) && OnEditNotify(id, code == EN_KILLFOCUS))
                return TRUE;
        }
    }
    return CWnd::OnCommand(wParam, lParam);
}

void CEditNotifyDialog::SetDlgItemTextIfChanged(int id, const char* text)
{
    // The previous id is restored at the end, so a call from within SetDlgItemNumber leaves the
    // outer guard in force.
    const int saved = m_nUpdatingId;
    m_nUpdatingId = id;
    CString current;
    GetDlgItemText(id, current);
    const char* wanted = text ? text : "";
    if (std::strcmp(static_cast<LPCSTR>(current), wanted) != 0)
        SetDlgItemText(id, wanted);
    m_nUpdatingId = saved;
}

// With a format the texts are compared, not the values: for 10 and "%02X" an item showing "A" is
// rewritten as "0A".
void CEditNotifyDialog::SetDlgItemNumber(int id, int value, const char* format)
{
    const int saved = m_nUpdatingId;
    m_nUpdatingId = id;
    if (format == nullptr) {
        if (GetDlgItemNumber(id, nullptr) != value)
            SetDlgItemInt(id, static_cast<UINT>(value), TRUE);
    } else {
        CString wanted;
        wanted.Format(format, value);
        char current[256] = {};
        GetDlgItemText(id, current, sizeof current);
        if (std::strcmp(static_cast<LPCSTR>(wanted), current) != 0)
            SetDlgItemTextIfChanged(id, wanted);
    }
    m_nUpdatingId = saved;
}

int CEditNotifyDialog::GetDlgItemNumber(int id, const char* format)
{
    if (format == nullptr)
        return static_cast<int>(GetDlgItemInt(id, nullptr, TRUE));
    char text[256] = {};
    GetDlgItemText(id, text, sizeof text);
    if (text[0] == '\0')
        return static_cast<int>(GetDlgItemInt(id, nullptr, TRUE));
    // An x anywhere in the format selects hexadecimal, so "1F" reads as 31; text that does not
    // parse gives 0.
    if (std::strchr(format, 'x') || std::strchr(format, 'X')) {
        unsigned value = 0;
        return std::sscanf(text, "%x", &value) == 1 ? static_cast<int>(value) : 0;
    }
    return static_cast<int>(GetDlgItemInt(id, nullptr, TRUE));
}

// Limits only the returned value; the item's text stays as typed.
int CEditNotifyDialog::GetDlgItemIntClamped(int id, int minimum, int maximum, const char* format)
{
    const int value = GetDlgItemNumber(id, format);
    if (value < minimum)
        return minimum;
    if (value > maximum)
        return maximum;
    return value;
}
