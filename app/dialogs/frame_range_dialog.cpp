/*
 * Lets the user pick all frames or a first to last range, and each frame or every nth one.
 * OnInitDialog builds the three number fields, the radio handlers enable them, and the change
 * handlers keep first, last and step consistent with one another. The result members are written
 * in OnOK, so they keep their earlier values if the dialog is cancelled.
 */
#include <dialogs/frame_range_dialog.h>

#include "resources/dialogs_ids.h"

#include <common_ui/num_edit.h>
#include <common_ui/track_painter.h>

#include <algorithm>

namespace {

// The part of a path after its last separator.
CString NamePart(const CString& path)
{
    const char* text = static_cast<const char*>(path);
    // Starting at the whole text means a path without separators comes back unchanged, while one
    // that ends in a separator gives an empty name.
    const char* name = text;
    for (const char* p = text; *p; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    return CString(name);
}

} // namespace

BEGIN_MESSAGE_MAP(CFrameRangeDlg, CDialog)
ON_BN_CLICKED(IDC_RANGE_ALL, OnRangeRadio)
ON_BN_CLICKED(IDC_RANGE_SOME, OnRangeRadio)
ON_BN_CLICKED(IDC_EVERY_FRAME, OnStepRadio)
ON_BN_CLICKED(IDC_EVERY_NTH, OnStepRadio)
ON_EN_CHANGE(IDC_RANGE_FIRST, OnFirstChanged)
ON_EN_CHANGE(IDC_RANGE_LAST, OnLastChanged)
END_MESSAGE_MAP()

CFrameRangeDlg::CFrameRangeDlg(CWnd* pParent) : CDialog(IDD_FRAME_RANGE, pParent) {}

CFrameRangeDlg::~CFrameRangeDlg() = default;

BOOL CFrameRangeDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The fields run from 1 to count, so an empty or unset frame count still needs a range of one
    // frame.
    const int count = std::max(m_nFrameCount, 1);
    if (!m_strCaption.IsEmpty())
        SetWindowText(m_strCaption);
    if (!m_strOptionText.IsEmpty())
        SetDlgItemText(IDC_RANGE_OPTION, m_strOptionText);
    CheckRadioButton(IDC_EVERY_FRAME, IDC_EVERY_NTH, IDC_EVERY_FRAME);
    CheckRadioButton(IDC_RANGE_ALL, IDC_RANGE_SOME, IDC_RANGE_ALL);
    CheckDlgButton(IDC_RANGE_OPTION, m_nOption ? BST_CHECKED : BST_UNCHECKED);

    m_painter = std::make_unique<CTwoColorTrackPainter>();
    m_first = std::make_unique<CVNumEdit>();
    m_last = std::make_unique<CVNumEdit>();
    m_step = std::make_unique<CVNumEdit>();
    m_coupling = true; // no coupling while the fields are made
    m_first->Attach(IDC_RANGE_FIRST, this, 1, count, 1, m_painter.get(), -1, 3, 500, 0, 3, true,
                    true);
    m_last->Attach(IDC_RANGE_LAST, this, 1, count, count, m_painter.get(), -1, 3, 500, 0, 3, true,
                   true);
    m_step->Attach(IDC_RANGE_STEP, this, 1, count, 1, m_painter.get(), -1, 3, 500, 0, 3, true,
                   true);
    m_coupling = false;
    // The fields start disabled to match the radio buttons checked above, which select all frames
    // and each frame.
    m_first->EnableWindow(FALSE);
    m_last->EnableWindow(FALSE);
    m_step->EnableWindow(FALSE);
    SetDlgItemText(IDC_RANGE_NAME, NamePart(m_strPath));
    return TRUE;
}

void CFrameRangeDlg::OnRangeRadio()
{
    // Both buttons of the pair share this handler, so it reads the state instead of relying on
    // which one was clicked.
    const BOOL range = IsDlgButtonChecked(IDC_RANGE_SOME) == BST_CHECKED;
    m_first->EnableWindow(range);
    m_last->EnableWindow(range);
}

void CFrameRangeDlg::OnStepRadio()
{
    m_step->EnableWindow(IsDlgButtonChecked(IDC_EVERY_NTH) == BST_CHECKED);
}

// The step stays within the range's frames.
void CFrameRangeDlg::LimitStep()
{
    // Both ends count: first 10 and last 14 give 5 frames, so a step of 8 drops to 5. The value is
    // lowered before the range shrinks around it.
    const int frames = std::max(m_last->GetIntValue() - m_first->GetIntValue() + 1, 1);
    if (m_step->GetIntValue() > frames)
        m_step->SetIntValue(frames, true, false);
    m_step->SetIntRange(1, frames);
}

// A first frame past the last pushes the last along.
void CFrameRangeDlg::OnFirstChanged()
{
    // Setting a field from code can raise its change notification again; m_coupling stops the two
    // handlers from calling each other in turn. The null checks cover notifications that arrive
    // before OnInitDialog has made the fields.
    if (m_coupling || !m_first || !m_last || !m_step)
        return;
    m_coupling = true;
    const int first = m_first->GetIntValue();
    if (m_last->GetIntValue() < first)
        m_last->SetIntValue(first, true, false);
    LimitStep();
    m_coupling = false;
}

// A last frame before the first pushes the first back.
void CFrameRangeDlg::OnLastChanged()
{
    if (m_coupling || !m_first || !m_last || !m_step)
        return;
    m_coupling = true;
    const int last = m_last->GetIntValue();
    if (m_first->GetIntValue() > last)
        m_first->SetIntValue(last, true, false);
    LimitStep();
    m_coupling = false;
}

void CFrameRangeDlg::OnOK()
{
    const int count = std::max(m_nFrameCount, 1);
    m_bAllFrames = IsDlgButtonChecked(IDC_RANGE_ALL) == BST_CHECKED ? 1 : 0;
    if (m_bAllFrames) {
        m_nFirst = 1;
        m_nLast = count;
    } else {
        m_nFirst = m_first->GetIntValue();
        m_nLast = m_last->GetIntValue();
    }
    const int step = m_step->GetIntValue();
    // A step below 2 is the same as taking each frame, so m_nStep is at least 1 and can be used as
    // an increment.
    m_nStep = IsDlgButtonChecked(IDC_EVERY_NTH) == BST_CHECKED && step >= 2 ? step : 1;
    m_nOption = IsDlgButtonChecked(IDC_RANGE_OPTION) == BST_CHECKED ? 1 : 0;
    EndDialog(IDOK);
}
