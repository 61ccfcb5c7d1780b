/*
 * Asks which frames of a video to take: all or a range, and each frame or one in every n. The
 * from, to and step fields limit each other: a change in from or to corrects that field, narrows
 * its range and then adjusts the step. These corrections change fields from within their own
 * change handlers, so m_coupling is set meanwhile to stop the handlers from calling each other.
 * OnOK turns the controls into first, last, step and option for the caller to read. Frame numbers
 * start at 1.
 */
#include <dialogs/video_range_dialog.h>

#include "resources/dialogs_ids.h"

#include <common_ui/num_edit.h>
#include <common_ui/track_painter.h>

#include <algorithm>

BEGIN_MESSAGE_MAP(CVideoRangeDlg, CDialog)
ON_BN_CLICKED(IDC_VIDEO_ALL, OnRangeRadio)
ON_BN_CLICKED(IDC_VIDEO_RANGE, OnRangeRadio)
ON_BN_CLICKED(IDC_EVERY_FRAME, OnStepRadio)
ON_BN_CLICKED(IDC_EVERY_NTH, OnStepRadio)
ON_EN_CHANGE(IDC_VIDEO_FROM, OnFromChanged)
ON_EN_CHANGE(IDC_VIDEO_TO, OnToChanged)
END_MESSAGE_MAP()

CVideoRangeDlg::CVideoRangeDlg(CWnd* pParent) : CDialog(IDD_VIDEO_RANGE, pParent) {}

// Defined here because the unique_ptr members need the complete field and painter types to be
// destroyed.
CVideoRangeDlg::~CVideoRangeDlg() = default;

BOOL CVideoRangeDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    const int count = Count();
    // The file's name: after the last separator, the whole path without one.
    const char* path = static_cast<const char*>(m_strPath);
    const char* name = path;
    // Each separator moves the name forward, so the last one wins; a path ending in a separator
    // gives an empty name.
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    SetDlgItemText(IDC_RANGE_NAME, name);
    CheckRadioButton(IDC_EVERY_FRAME, IDC_EVERY_NTH, IDC_EVERY_FRAME);

    m_painter = std::make_unique<CTwoColorTrackPainter>();
    m_from = std::make_unique<CVNumEdit>();
    m_to = std::make_unique<CVNumEdit>();
    m_step = std::make_unique<CVNumEdit>();
    // Filling the fields can raise change notifications while the others are not attached yet, so
    // the coupling is held off until all three are ready.
    m_coupling = true;
    m_from->Attach(IDC_VIDEO_FROM, this, 1, count, 1, m_painter.get(), 250, 3, 500, 0, 3, true,
                   true);
    m_to->Attach(IDC_VIDEO_TO, this, 1, count, count, m_painter.get(), 250, 3, 500, 0, 3, true,
                 true);
    m_step->Attach(IDC_VIDEO_STEP, this, 1, count, 1, m_painter.get(), 250, 3, 500, 0, 3, true,
                   true);
    m_coupling = false;
    // The dialog opens on all frames and a step of 1, so none of the three fields applies yet.
    m_from->EnableWindow(FALSE);
    m_to->EnableWindow(FALSE);
    m_step->EnableWindow(FALSE);
    CheckRadioButton(IDC_VIDEO_ALL, IDC_VIDEO_RANGE, IDC_VIDEO_ALL);
    CheckDlgButton(IDC_RANGE_OPTION, BST_CHECKED);
    return TRUE;
}

void CVideoRangeDlg::OnRangeRadio()
{
    const BOOL range = IsDlgButtonChecked(IDC_VIDEO_RANGE) == BST_CHECKED;
    m_from->EnableWindow(range);
    m_to->EnableWindow(range);
}

// The step is asked only for every n-th frame.
void CVideoRangeDlg::OnStepRadio()
{
    m_step->EnableWindow(IsDlgButtonChecked(IDC_EVERY_NTH) == BST_CHECKED);
}

// Keeps the step within the number of frames in the range, both ends included. From 11 to 20 is 10
// frames, so a step of 15 drops to 10. The minimum of 1 keeps the range valid.
void CVideoRangeDlg::LimitStep()
{
    const int frames = std::max(m_to->GetIntValue() - m_from->GetIntValue() + 1, 1);
    // The value is lowered before the range is narrowed, so it is never outside the new limits.
    if (m_step->GetIntValue() > frames)
        m_step->SetIntValue(frames, true, false);
    m_step->SetIntRange(1, frames);
}

// From never passes to: it is pulled back, and its range ends at to.
void CVideoRangeDlg::OnFromChanged()
{
    // Notifications can arrive before the fields are made, and they also arrive from the
    // corrections made below.
    if (m_coupling || !m_from || !m_to || !m_step)
        return;
    m_coupling = true;
    const int to = m_to->GetIntValue();
    // With to at 8, a from of 12 becomes 8, and the selection is a single frame.
    if (m_from->GetIntValue() > to)
        m_from->SetIntValue(to, true, false);
    m_from->SetIntRange(1, to);
    LimitStep();
    m_coupling = false;
}

// To never falls below from: it is pulled up, and its range starts at from.
void CVideoRangeDlg::OnToChanged()
{
    if (m_coupling || !m_from || !m_to || !m_step)
        return;
    m_coupling = true;
    const int from = m_from->GetIntValue();
    // With from at 8, a to of 5 becomes 8; the upper limit stays the length of the video.
    if (m_to->GetIntValue() < from)
        m_to->SetIntValue(from, true, false);
    m_to->SetIntRange(from, Count());
    LimitStep();
    m_coupling = false;
}

void CVideoRangeDlg::OnOK()
{
    // The radio buttons decide, not the fields: a disabled field may still hold an old number,
    // which is ignored. For all frames the result is 1 to Count().
    const bool all = IsDlgButtonChecked(IDC_VIDEO_ALL) == BST_CHECKED;
    m_nFirst = all ? 1 : m_from->GetIntValue();
    m_nLast = all ? Count() : m_to->GetIntValue();
    m_nStep = IsDlgButtonChecked(IDC_EVERY_FRAME) == BST_CHECKED ? 1 : m_step->GetIntValue();
    m_nOption = IsDlgButtonChecked(IDC_RANGE_OPTION) == BST_CHECKED ? 1 : 0;
    EndDialog(IDOK);
}
