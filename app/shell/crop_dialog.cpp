/*
 * Lets the user choose a crop rectangle by numbers, with two buttons that have the frame set
 * search for one. The four edges are kept in picture pixels; Update carries them from the number
 * fields to the members or back and refreshes the texts beside them. OnOK reads the fields once
 * more, checks the rectangle, stores it in the profile, where the constructor looks when it is
 * given none, and hands it to the active strip view. The frames themselves are not cropped here.
 */
#include <shell/crop_dialog.h>

#include <shell/frame_strip_view.h>

#include "resources/doc_commands_ids.h"

#include <common_ui/num_edit.h>
#include <common_ui/track_painter.h>
#include <model/frame_set.h>

#include <afxwin.h>

#include <algorithm>

namespace {

constexpr char kLeftEntry[] = "Left";
constexpr char kTopEntry[] = "Top";
constexpr char kRightEntry[] = "Right";
constexpr char kBottomEntry[] = "Bottom";

int StoredInt(const char* entry, int fallback)
{
    CWinApp* app = AfxGetApp();
    return app != nullptr ? static_cast<int>(app->GetProfileInt(kCropSection, entry, fallback))
                          : fallback;
}

// A string missing from the resources shows up as its decimal number instead of leaving a blank.
CString LoadText(UINT id)
{
    CString text;
    if (!text.LoadString(id))
        text.Format("%u", id);
    return text;
}

CString Formatted(UINT id, int value)
{
    CString text;
    text.Format(LoadText(id), value);
    return text;
}

// The content scan's progress into the dialog's bar.
class CDialogScanProgress : public IFrameSetProgress
{
  public:
    explicit CDialogScanProgress(CProgressCtrl& bar) : m_bar(bar) {}
    void ShowBar() override
    {
        if (m_bar.m_hWnd != nullptr)
            m_bar.ShowWindow(SW_SHOW);
    }
    void SetBarPosition(int position) override
    {
        if (m_bar.m_hWnd != nullptr)
            m_bar.SetPos(position);
    }
    void ShowMessage(UINT stringId) override { AfxMessageBox(LoadText(stringId), MB_OK); }

  private:
    CProgressCtrl& m_bar;
};

} // namespace

BEGIN_MESSAGE_MAP(CCropDialog, CDialog)
ON_BN_CLICKED(IDC_CROP_CONTENT, OnTakeContent)
ON_BN_CLICKED(IDC_CROP_DIFFERENCE, OnTakeChanges)
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CCropDialog::CCropDialog(int width, int height, const RECT* rect, CWnd* parent)
    : CDialog(IDD_CROP, parent), m_nHeight(height), m_nWidth(width)
{
    if (rect != nullptr) {
        m_nLeft = rect->left;
        m_nTop = rect->top;
        m_nRight = rect->right;
        m_nBottom = rect->bottom;
    } else {
        m_nLeft = StoredInt(kLeftEntry, 0);
        m_nTop = StoredInt(kTopEntry, 0);
        m_nRight = StoredInt(kRightEntry, width);
        m_nBottom = StoredInt(kBottomEntry, height);
    }
    // A rectangle that starts beyond the picture, as one stored for a larger picture may, is
    // replaced whole. With width 100 a left of 120 gives the full picture, while left 20 and right
    // 300 keep the left and have the right cut to 100.
    if (m_nLeft >= width || m_nTop >= height) {
        m_nLeft = 0;
        m_nTop = 0;
        m_nRight = width;
        m_nBottom = height;
    }
    // Only the upper ends are cut: a negative or reversed rectangle goes through and is left for
    // IsValid to refuse.
    m_nRight = std::min(m_nRight, width);
    m_nBottom = std::min(m_nBottom, height);
}

CCropDialog::~CCropDialog() = default;

// Right and bottom are exclusive: they may equal the picture's size, and left 0 with right 1 is
// one column, the narrowest that passes.
bool CCropDialog::IsValid() const
{
    return 0 <= m_nLeft && m_nLeft < m_nRight && m_nRight <= m_nWidth && 0 <= m_nTop &&
           m_nTop < m_nBottom && m_nBottom <= m_nHeight;
}

void CCropDialog::SetRect(const RECT& rect)
{
    m_nLeft = rect.left;
    m_nTop = rect.top;
    m_nRight = rect.right;
    m_nBottom = rect.bottom;
}

BOOL CCropDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    CString size;
    size.Format(LoadText(IDS_CROP_SIZE_FORMAT), m_nWidth, m_nHeight);
    SetDlgItemText(IDC_CROP_PICTURE_SIZE, size);
    m_painter = std::make_unique<CTwoColorTrackPainter>();
    m_left = std::make_unique<CVNumEdit>();
    m_top = std::make_unique<CVNumEdit>();
    m_right = std::make_unique<CVNumEdit>();
    m_bottom = std::make_unique<CVNumEdit>();
    // A change notice sent while the fields are being attached would make Update read fields that
    // have no window yet.
    m_bUpdating = 1;
    // Left ends one short of right's limit: for width 100 the fields take 0 to 99 and 1 to 100.
    // The max keeps the ranges from turning over for an empty picture.
    const int lastColumn = std::max(0, m_nWidth - 1), lastRow = std::max(0, m_nHeight - 1);
    m_left->Attach(IDC_CROP_LEFT, this, 0, lastColumn, m_nLeft, m_painter.get(), 300, 3, 500, 0, 3,
                   true, true);
    m_top->Attach(IDC_CROP_TOP, this, 0, lastRow, m_nTop, m_painter.get(), 300, 3, 500, 0, 3, true,
                  true);
    m_right->Attach(IDC_CROP_RIGHT, this, 1, std::max(1, m_nWidth), m_nRight, m_painter.get(), 300,
                    3, 500, 0, 3, true, true);
    m_bottom->Attach(IDC_CROP_BOTTOM, this, 1, std::max(1, m_nHeight), m_nBottom, m_painter.get(),
                     300, 3, 500, 0, 3, true, true);
    if (CWnd* bar = GetDlgItem(IDC_CROP_PROGRESS)) {
        m_progress.Attach(bar->m_hWnd);
        m_progress.SetRange(0, 100);
        m_progress.SetStep(2);
        m_progress.ShowWindow(SW_HIDE);
    }
    const bool scans = m_pFrames != nullptr;
    GetDlgItem(IDC_CROP_CONTENT)->EnableWindow(scans);
    GetDlgItem(IDC_CROP_DIFFERENCE)->EnableWindow(scans);
    m_bUpdating = 0;
    Update(false);
    return TRUE;
}

void CCropDialog::OnDestroy()
{
    // Detached first, or m_progress would keep the handle of a window that is destroyed with the
    // dialog.
    if (m_progress.m_hWnd != nullptr)
        m_progress.Detach();
    CDialog::OnDestroy();
}

// With fromFields the members follow the fields, otherwise the fields follow the members; the
// texts are refreshed either way. An invalid rectangle is kept and only reported, since a
// half-typed number is often out of range.
void CCropDialog::Update(bool fromFields)
{
    if (m_bUpdating)
        return;
    if (m_left && m_left->m_hWnd != nullptr) {
        if (fromFields) {
            m_nLeft = m_left->GetIntValue();
            m_nTop = m_top->GetIntValue();
            m_nRight = m_right->GetIntValue();
            m_nBottom = m_bottom->GetIntValue();
        } else {
            // SetIntValue may raise EN_CHANGE, which OnCommand answers with Update(true); without
            // the flag that would read the fields back while only some of them are written.
            m_bUpdating = 1;
            m_left->SetIntValue(m_nLeft, true, false);
            m_top->SetIntValue(m_nTop, true, false);
            m_right->SetIntValue(m_nRight, true, false);
            m_bottom->SetIntValue(m_nBottom, true, false);
            m_bUpdating = 0;
        }
    }
    if (m_hWnd == nullptr)
        return;
    if (IsValid()) {
        CString coordinates, size;
        coordinates.Format(LoadText(IDS_CROP_COORD_FORMAT), m_nLeft, m_nTop,
                           static_cast<LPCSTR>(LoadText(IDS_CROP_BETWEEN)), m_nRight, m_nBottom);
        // IsValid has made sure that height is at least 1, so the ratio cannot divide by zero; 200
        // by 100 gives 2.0.
        const int width = m_nRight - m_nLeft, height = m_nBottom - m_nTop;
        size.Format(LoadText(IDS_CROP_ASPECT_FORMAT), width, height,
                    static_cast<double>(width) / static_cast<double>(height));
        SetDlgItemText(IDC_CROP_COORDINATES, coordinates);
        SetDlgItemText(IDC_CROP_SIZE, size);
    } else {
        SetDlgItemText(IDC_CROP_COORDINATES, LoadText(IDS_CROP_INVALID));
        SetDlgItemText(IDC_CROP_SIZE, "");
    }
}

BOOL CCropDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (code == EN_CHANGE && (id == IDC_CROP_LEFT || id == IDC_CROP_TOP || id == IDC_CROP_RIGHT ||
                              id == IDC_CROP_BOTTOM)) {
        Update(true);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

// Both buttons come here, and the id picks the frame set's search. A search that succeeds but
// returns an empty rectangle counts as nothing found: the current rectangle stays and the button
// is disabled.
void CCropDialog::RunScan(int button)
{
    if (m_pFrames == nullptr)
        return;
    CWaitCursor wait;
    if (m_progress.m_hWnd != nullptr) {
        m_progress.SetPos(0);
        m_progress.ShowWindow(SW_SHOW);
    }
    CDialogScanProgress progress(m_progress);
    RECT found = {0, 0, 0, 0};
    const bool ok = button == IDC_CROP_CONTENT ? m_pFrames->GetContentBounds(&found, &progress)
                                               : m_pFrames->FindCropArea(&found, &progress);
    if (ok && found.right > found.left && found.bottom > found.top) {
        SetRect(found);
        Update(false);
    } else {
        AfxMessageBox(
            LoadText(button == IDC_CROP_CONTENT ? IDS_CROP_NO_CONTENT : IDS_CROP_NO_DIFFERENCE),
            MB_OK | MB_ICONINFORMATION);
        GetDlgItem(button)->EnableWindow(FALSE);
    }
    // The timer leaves the bar in view for half a second after the scan; if it cannot be started,
    // the bar is hidden at once.
    if (SetTimer(IDT_CROP_PROGRESS, 500, nullptr) == 0 && m_progress.m_hWnd != nullptr)
        m_progress.ShowWindow(SW_HIDE);
}

void CCropDialog::OnTakeContent()
{
    RunScan(IDC_CROP_CONTENT);
}

void CCropDialog::OnTakeChanges()
{
    RunScan(IDC_CROP_DIFFERENCE);
}

void CCropDialog::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != IDT_CROP_PROGRESS) {
        CDialog::OnTimer(nIDEvent);
        return;
    }
    if (m_progress.m_hWnd != nullptr)
        m_progress.ShowWindow(SW_HIDE);
    // SetTimer repeats until it is killed, and one firing is enough.
    KillTimer(IDT_CROP_PROGRESS);
}

CString CCropDialog::InvalidText() const
{
    CString text = LoadText(IDS_CROP_EXPLAIN_TITLE);
    for (const CString& line :
         {Formatted(IDS_CROP_EXPLAIN_LEFT, 0), Formatted(IDS_CROP_EXPLAIN_TOP, 0),
          Formatted(IDS_CROP_LIMIT_BOTTOM, m_nHeight), Formatted(IDS_CROP_LIMIT_RIGHT, m_nWidth),
          Formatted(IDS_CROP_EXPLAIN_WIDTH, 1), Formatted(IDS_CROP_EXPLAIN_HEIGHT, 1)}) {
        text += "\n";
        text += line;
    }
    return text;
}

void CCropDialog::OnOK()
{
    // The last typed values are taken before the check; when they fail, returning without
    // CDialog::OnOK keeps the dialog open and the profile untouched.
    Update(true);
    if (!IsValid()) {
        AfxMessageBox(InvalidText(), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (CWinApp* app = AfxGetApp()) {
        app->WriteProfileInt(kCropSection, kLeftEntry, m_nLeft);
        app->WriteProfileInt(kCropSection, kTopEntry, m_nTop);
        app->WriteProfileInt(kCropSection, kRightEntry, m_nRight);
        app->WriteProfileInt(kCropSection, kBottomEntry, m_nBottom);
    }
    // The active frame strip shows the rectangle from now on.
    if (auto* frame = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd()))
        if (CMDIChildWnd* child = frame->MDIGetActive())
            if (auto* strip = dynamic_cast<CFrameStripView*>(child->GetActiveView())) {
                strip->SetSelectionRect(GetRect());
                strip->Invalidate(FALSE);
            }
    CDialog::OnOK();
}
