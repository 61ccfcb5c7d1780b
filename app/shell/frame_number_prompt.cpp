/*
 * Runs a small modal dialog that asks for a frame number between 1 and an upper limit.
 * RunFrameNumberPrompt is the way in: it builds the dialog, and OnOK lets it close with IDOK only
 * once the text has parsed and lies in range. The caller's number therefore changes only on an
 * accepted entry.
 */
#include <shell/frame_number_prompt.h>

#include "resources/strip_commands_ids.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Indexed by the numeric value of the prompt kind, so entries must stand in the enum's order.
constexpr UINT kCaptions[] = {IDS_PASTE_AT_CAPTION};

} // namespace

// The limit is raised to at least 1 first, because std::clamp needs its lower bound not above its
// upper one.
CFrameNumberPrompt::CFrameNumberPrompt(EFrameNumberPrompt kind, int upper, int number, CWnd* parent)
    : CDialog(IDD_FRAME_NUMBER_PROMPT, parent), m_kind(kind), m_nUpper(std::max(1, upper)),
      m_nNumber(std::clamp(number, 1, std::max(1, upper)))
{
}

BOOL CFrameNumberPrompt::OnInitDialog()
{
    CDialog::OnInitDialog();
    CString caption;
    if (caption.LoadString(kCaptions[static_cast<int>(m_kind)]))
        SetWindowText(caption);
    CString range;
    range.Format("(1 - %d)", m_nUpper);
    SetDlgItemText(IDC_FRAME_NUMBER_RANGE, range);
    SetDlgItemInt(IDC_FRAME_NUMBER, static_cast<UINT>(m_nNumber), FALSE);
    if (CWnd* edit = GetDlgItem(IDC_FRAME_NUMBER)) {
        edit->SetFocus();
        edit->SendMessage(EM_SETSEL, 0, -1);
    }
    // FALSE tells the dialog manager that the focus was set here; TRUE would move it to the first
    // control.
    return FALSE;
}

void CFrameNumberPrompt::OnOK()
{
    CString text;
    GetDlgItemText(IDC_FRAME_NUMBER, text);
    text.TrimLeft();
    text.TrimRight();
    char* end = nullptr;
    // An overflowing entry comes back as LONG_MAX and fails the range test; for "12a" the end
    // pointer stops at the "a", which rejects the whole entry.
    long value = std::strtol(text, &end, 10);
    if (text.IsEmpty() || (end && *end) || value < 1 || value > m_nUpper) {
        CString format;
        if (!format.LoadString(IDS_FRAME_NUMBER_OUTSIDE))
            format = "Enter a number from %d to %d.";
        // 21447 is also the thin-out dialog's range message: it takes both ends.
        CString message;
        message.Format(format, 1, m_nUpper);
        MessageBox(message, nullptr, MB_OK | MB_ICONEXCLAMATION);
        if (CWnd* edit = GetDlgItem(IDC_FRAME_NUMBER))
            edit->SetFocus();
        return;
    }
    m_nNumber = static_cast<int>(value);
    EndDialog(IDOK);
}

bool RunFrameNumberPrompt(CWnd* parent, EFrameNumberPrompt kind, int upper, int* number)
{
    if (number == nullptr || upper < 1)
        return false;
    CFrameNumberPrompt prompt(kind, upper, *number, parent);
    if (prompt.DoModal() != IDOK)
        return false;
    *number = prompt.GetNumber();
    return true;
}
