/*
 * Runs the modal dialogs that ask for numbers, image files or a yes-or-no answer about an
 * animation's frames, and puts text on the clipboard. A caller fills a dialog's members, runs it
 * and reads the same members back after IDOK. In the dialogs with numeric fields, OnInitDialog
 * builds the fields from those members, change notifications copy the fields back, and OnOK
 * settles the final values. Notifications that arrive while fields are still being built are
 * dropped through m_initialising. The thinning dialog edits its own copy of the frame selection,
 * not the caller's object.
 */
#include <dialogs/option_dialogs.h>

#include "resources/option_dialogs_ids.h"

#include <common_ui/num_edit.h>
#include <common_ui/track_painter.h>
#include <model/frame_selection.h>
#include <model/frame_set.h>
#include <palisk.h>
#include <shell/app_services.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

constexpr const char kUnit[] = "option_dialogs.cpp";
constexpr int kDelayLimit = 32767;
// Added to a dialog's resource id to form its help context number, as MFC does for dialogs.
constexpr DWORD kHelpBase = 0x20000;

// The layout every numeric field here shares; scale 1 is the logarithmic slider.
bool AttachNumber(CVNumEdit* field, int id, CWnd* parent, int minimum, int maximum, int value,
                  CTrackPainter* painter, int scale)
{
    // The start value is pulled into the range before the field sees it: 12 with a maximum of 5
    // starts at 5. std::clamp needs minimum <= maximum, which is why callers wrap a computed
    // maximum in std::max(1, ...).
    return field->Attach(id, parent, minimum, maximum, std::clamp(value, minimum, maximum), painter,
                         300, 3, 500, scale, 3, true, true);
}

// The number as typed: -1 for an empty field, INT_MAX for anything that is no number in range.
int TypedNumber(CVNumEdit* field)
{
    // A missing field or edit part counts as empty, so callers need only one test for "below 1".
    if (!field || !field->GetEditPart())
        return -1;
    CString text;
    field->GetEditPart()->GetWindowText(text);
    text.TrimLeft();
    text.TrimRight();
    if (text.IsEmpty())
        return -1;
    long long value = 0;
    for (int i = 0; i < text.GetLength(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return INT_MAX;
        // Capping at INT_MAX in each round keeps a long row of digits from overflowing. " 40 "
        // gives 40 and "007" gives 7, while "12x" and "-3" have already left with INT_MAX.
        value = std::min<long long>(value * 10 + (c - '0'), INT_MAX);
    }
    return static_cast<int>(value);
}

void ShowRangeMessage(CWnd* owner, const CString& text)
{
    IAppServices* app = GetAppServices();
    owner->MessageBox(text, app ? app->GetAppName() : "", MB_OK | MB_ICONSTOP);
}

CString LoadText(UINT id, const char* fallback)
{
    // The fallback keeps the message readable when the string resource cannot be loaded.
    CString text;
    if (!text.LoadString(id))
        text = fallback;
    return text;
}

} // namespace

// ---- Insert frames ----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CNumericOptionsDlg, CDialog)
ON_EN_CHANGE(IDC_OPTION_COUNT, OnValueChanged)
ON_EN_CHANGE(IDC_OPTION_POSITION, OnValueChanged)
ON_EN_CHANGE(IDC_OPTION_DELAY, OnValueChanged)
END_MESSAGE_MAP()

CNumericOptionsDlg::CNumericOptionsDlg(CWnd* pParent) : CDialog(IDD_INSERT_FRAMES, pParent)
{
    // Only the count and the blank-or-copy choice are remembered between runs; OnOK writes the
    // same two entries. A missing entry gives 1 and 0.
    if (IAppServices* app = GetAppServices()) {
        m_nCount = app->GetProfileInt(kInsertFramesSection, kInsertCountEntry, 1);
        m_nChoice = app->GetProfileInt(kInsertFramesSection, kInsertChoiceEntry, 0);
    }
    // The stored choice may be any integer, but it is used as the index of a radio button in a
    // group of two.
    if (m_nChoice != 0 && m_nChoice != 1)
        m_nChoice = 0;
}

// Defaulted here, where the headers of the field and painter types are included, because deleting
// the owned objects needs their full definitions.
CNumericOptionsDlg::~CNumericOptionsDlg() = default;

int CNumericOptionsDlg::CountLimit() const
{
    // The room left below the frame limit, but at least 1, so that the count field always has a
    // valid range. A negative frame count is treated as 0.
    return std::max(1, CFrameSet::kFrameLimit - std::max(0, m_nFrameCount));
}

void CNumericOptionsDlg::DoDataExchange(CDataExchange* pDX)
{
    // Only the radio group goes through the data exchange. The numeric fields are read by hand in
    // OnValueChanged and OnOK.
    CDialog::DoDataExchange(pDX);
    DDX_Radio(pDX, IDC_INSERT_BLANK, m_nChoice);
}

BOOL CNumericOptionsDlg::OnInitDialog()
{
    // Attaching a field can raise EN_CHANGE while its neighbours do not exist yet. The flag makes
    // OnValueChanged ignore that, so the start values in the members survive until every field is
    // attached.
    m_initialising = true;
    CDialog::OnInitDialog();
    // One painter serves all three fields. They receive a plain pointer while the dialog keeps
    // ownership, so the painter has to exist before the first attach.
    m_painter = std::make_unique<CTwoColorTrackPainter>();
    m_count = std::make_unique<CVNumEdit>();
    m_position = std::make_unique<CVNumEdit>();
    m_delay = std::make_unique<CVNumEdit>();
    AttachNumber(m_count.get(), IDC_OPTION_COUNT, this, 1, CountLimit(), m_nCount, m_painter.get(),
                 1);
    AttachNumber(m_position.get(), IDC_OPTION_POSITION, this, 1, std::max(1, m_nPositionLimit),
                 m_nPosition, m_painter.get(), 0);
    AttachNumber(m_delay.get(), IDC_OPTION_DELAY, this, 1, kDelayLimit, m_nDelay, m_painter.get(),
                 1);
    m_initialising = false;
    return TRUE;
}

void CNumericOptionsDlg::OnValueChanged()
{
    // The pointer tests cover a notification that comes before OnInitDialog has created the
    // fields. After that all three values are copied, whichever field changed.
    if (m_initialising || !m_count || !m_position || !m_delay)
        return;
    m_nCount = m_count->GetIntValue();
    m_nPosition = m_position->GetIntValue();
    m_nDelay = m_delay->GetIntValue();
}

void CNumericOptionsDlg::OnOK()
{
    // UpdateData stores the radio choice. The numbers are then read once more from the fields, so
    // the result does not depend on a last change notification.
    if (!UpdateData(TRUE))
        return;
    m_nCount = m_count->GetIntValue();
    m_nPosition = m_position->GetIntValue();
    m_nDelay = m_delay->GetIntValue();
    if (IAppServices* app = GetAppServices()) {
        app->WriteProfileInt(kInsertFramesSection, kInsertCountEntry, m_nCount);
        app->WriteProfileInt(kInsertFramesSection, kInsertChoiceEntry, m_nChoice);
    }
    // Ends the dialog directly, since the data exchange that CDialog::OnOK would do has already
    // happened.
    EndDialog(IDOK);
}

// ---- Insert frames from files -------------------------------------------------------------------

bool PromptForImageFiles(CStringList* paths, void*)
{
    // Fits the m_pPrompt callback of CStringListDlg; the context argument is not needed here.
    // Without application services the answer is false, which the dialog treats like a cancelled
    // prompt.
    IAppServices* app = GetAppServices();
    return app && app->PromptForFiles(paths, IDS_ADD_FILES_TITLE,
                                      OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST) != 0;
}

// Edits an ordered list of files. m_files holds the truth and the list box is only a view of it,
// so each button changes the model first and then calls Refill with the row to select.
BEGIN_MESSAGE_MAP(CStringListDlg, CDialog)
ON_BN_CLICKED(IDC_FILES_ADD, OnAdd)
ON_BN_CLICKED(IDC_FILES_REMOVE, OnRemove)
ON_BN_CLICKED(IDC_FILES_UP, OnUp)
ON_BN_CLICKED(IDC_FILES_DOWN, OnDown)
ON_EN_CHANGE(IDC_OPTION_POSITION, OnValueChanged)
ON_EN_CHANGE(IDC_OPTION_DELAY, OnValueChanged)
END_MESSAGE_MAP()

CStringListDlg::CStringListDlg(CWnd* pParent) : CDialog(IDD_INSERT_FILES, pParent) {}

CStringListDlg::~CStringListDlg() = default;

void CStringListDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Radio(pDX, IDC_FILES_TOP_LEFT, m_nPlacement);
    DDX_Radio(pDX, IDC_FILES_KEEP, m_nSecondChoice);
    DDX_Check(pDX, IDC_FILES_OPTION, m_nOption);
}

BOOL CStringListDlg::OnInitDialog()
{
    m_initialising = true;
    // Must come before CDialog::OnInitDialog, which runs the data exchange and checks the radio
    // buttons from these two indices.
    m_nPlacement = std::clamp(m_nPlacement, 0, 1);
    m_nSecondChoice = std::clamp(m_nSecondChoice, 0, 1);
    CDialog::OnInitDialog();
    m_painter = std::make_unique<CTwoColorTrackPainter>();
    m_position = std::make_unique<CVNumEdit>();
    m_delay = std::make_unique<CVNumEdit>();
    AttachNumber(m_position.get(), IDC_OPTION_POSITION, this, 1, std::max(1, m_nFrameCount),
                 m_nPosition, m_painter.get(), 0);
    AttachNumber(m_delay.get(), IDC_OPTION_DELAY, this, 1, kDelayLimit, m_nDelay, m_painter.get(),
                 1);
    // Rebuilds the model from the caller's list, skipping duplicates, and selects the last file.
    // An empty list gives -1, meaning no selection.
    m_files.Clear();
    m_files.Add(m_strFiles, CFileListModel::Duplicates::kSkip);
    Refill(m_files.GetCount() - 1);
    m_initialising = false;
    return TRUE;
}

int CStringListDlg::Selection() const
{
    // LB_GETCURSEL answers -1 when no row is selected, and that value is passed on to the model as
    // it is.
    return static_cast<int>(SendDlgItemMessage(IDC_FILES_LIST, LB_GETCURSEL, 0, 0));
}

void CStringListDlg::Refill(int selection)
{
    // Rewrites the list box, then matches the buttons to the new count: OK and Remove need one
    // file, while moving up or down needs a second file to change places with.
    m_files.Fill(::GetDlgItem(m_hWnd, IDC_FILES_LIST), selection);
    const int count = m_files.GetCount();
    ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), count >= 1);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_FILES_REMOVE), count >= 1);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_FILES_UP), count >= 2);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_FILES_DOWN), count >= 2);
}

void CStringListDlg::OnAdd()
{
    // The caller supplies the prompt through m_pPrompt; without one the Add button does nothing.
    if (!m_pPrompt)
        return;
    CStringList chosen;
    if (!m_pPrompt(&chosen, m_pPromptContext))
        return;
    const int added = m_files.Add(chosen, CFileListModel::Duplicates::kSkip);
    // If everything chosen was already listed, nothing is added and the current row stays
    // selected. Otherwise the last of the new files is selected.
    Refill(added > 0 ? m_files.GetCount() - 1 : Selection());
}

void CStringListDlg::OnRemove()
{
    // Remove hands back the row to select next, which goes straight into Refill.
    Refill(m_files.Remove(Selection()));
}

void CStringListDlg::OnUp()
{
    // A negative result means that nothing moved, so the list box is not refilled and keeps its
    // selection.
    const int moved = m_files.MoveUp(Selection());
    if (moved >= 0)
        Refill(moved);
}

void CStringListDlg::OnDown()
{
    const int moved = m_files.MoveDown(Selection());
    if (moved >= 0)
        Refill(moved);
}

void CStringListDlg::OnValueChanged()
{
    if (m_initialising || !m_position || !m_delay)
        return;
    m_nPosition = m_position->GetIntValue();
    m_nDelay = m_delay->GetIntValue();
}

// Validates before anything is handed over: a refused OK leaves the dialog as it was.
void CStringListDlg::OnOK()
{
    // UpdateData stores the radio groups and the check box; the two numbers are checked separately
    // below.
    if (m_files.GetCount() < 1 || !UpdateData(TRUE))
        return;
    // Reads the typed text, not GetIntValue, so that an entry outside the range is reported and
    // not silently adjusted. With 10 frames, "11" is refused as too large, an empty field as -1
    // and "abc" as INT_MAX. The caller must set m_nFrameCount to at least 1, or no position
    // passes.
    const int position = TypedNumber(m_position.get());
    const int delay = TypedNumber(m_delay.get());
    if (position < 1 || position > m_nFrameCount) {
        CString text;
        // The string resource has to keep exactly one %d, because the frame count is the only
        // argument.
        text.Format(LoadText(IDS_POSITION_RANGE, "Please enter a position between 1 and %d."),
                    m_nFrameCount);
        ShowRangeMessage(this, text);
        m_position->FocusEditPart();
        return;
    }
    if (delay < 1 || delay > kDelayLimit) {
        ShowRangeMessage(this, LoadText(IDS_DELAY_RANGE, "Please enter a delay."));
        m_delay->FocusEditPart();
        return;
    }
    m_nPosition = position;
    m_nDelay = delay;
    // The caller's list is replaced only now, after both numbers have passed.
    m_files.CopyTo(&m_strFiles);
    EndDialog(IDOK);
}

// ---- Go to frame --------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CGoToFrameDlg, CDialog)
ON_BN_CLICKED(IDHELP, OnHelp)
ON_EN_CHANGE(IDC_OPTION_COUNT, OnValueChanged)
END_MESSAGE_MAP()

CGoToFrameDlg::CGoToFrameDlg(CWnd* pParent) : CDialog(IDD_GO_TO_FRAME, pParent) {}

CGoToFrameDlg::~CGoToFrameDlg() = default;

BOOL CGoToFrameDlg::OnInitDialog()
{
    m_initialising = true;
    CDialog::OnInitDialog();
    m_painter = std::make_unique<CTwoColorTrackPainter>();
    m_frame = std::make_unique<CVNumEdit>();
    // A maximum below 1 is raised to 1, which keeps the range valid for an empty animation.
    AttachNumber(m_frame.get(), IDC_OPTION_COUNT, this, 1, std::max(1, m_nMaximum), m_nValue,
                 m_painter.get(), 0);
    m_initialising = false;
    return TRUE;
}

void CGoToFrameDlg::OnValueChanged()
{
    if (!m_initialising && m_frame)
        m_nValue = m_frame->GetIntValue();
}

void CGoToFrameDlg::OnOK()
{
    // The field keeps its value inside 1..maximum whatever was typed.
    m_nValue = m_frame->GetIntValue();
    EndDialog(IDOK);
}

void CGoToFrameDlg::OnHelp()
{
    // Both branches ask for the same context number. The second serves a process without a CWinApp
    // object, and the API call takes the command before the data, the reverse of the MFC method.
    if (CWinApp* app = AfxGetApp())
        app->WinHelp(kHelpBase + IDD_GO_TO_FRAME, HELP_CONTEXT);
    else
        ::WinHelpA(m_hWnd, nullptr, HELP_CONTEXT, kHelpBase + IDD_GO_TO_FRAME);
}

// ---- Thin out frames ----------------------------------------------------------------------------

std::vector<int> FramesToThinOut(int frameCount, const std::vector<int>& selected, int step)
{
    // Picks every step-th entry, counting from 1, and returns zero-based frame indices. Ten frames
    // with step 3 and no selection give 2, 5 and 8; the selection {1, 4, 6, 7} with step 2 gives 4
    // and 7. A step of 0 or less gives nothing. The result ascends as long as the selection does,
    // and CFrameNumberDialog::OnOK depends on that.
    std::vector<int> frames;
    if (step <= 0)
        return frames;
    if (selected.empty()) {
        for (int i = step - 1; i >= 0 && i < frameCount; i += step)
            frames.push_back(i);
        return frames;
    }
    for (size_t j = size_t(step) - 1; j < selected.size(); j += size_t(step))
        frames.push_back(selected[j]);
    return frames;
}

BEGIN_MESSAGE_MAP(CFrameNumberDialog, CDialog)
ON_EN_CHANGE(IDC_THIN_STEP, OnStepChanged)
END_MESSAGE_MAP()

CFrameNumberDialog::CFrameNumberDialog(const CFrameSelection* selection, int frameCount, int step,
                                       CWnd* pParent)
    : CDialog(IDD_THIN_OUT, pParent), m_nStep(step), m_nFrameCount(std::max(0, frameCount)),
      m_nTyped(step)
{
    // Starts with a fresh selection sized to the frame count. The caller's selection is copied
    // over it only when both cover the same number of frames, so indices always fit.
    m_selection = std::make_unique<CFrameSelection>(m_nFrameCount);
    if (selection && selection->GetCount() == m_nFrameCount) {
        m_selection->CopyFrom(*selection);
        // The copy must not repaint the view it came from.
        m_selection->SetOwner(nullptr);
    }
    // Collected in ascending order, as FramesToThinOut and the removal loop in OnOK expect.
    for (int i = 0; i < m_selection->GetCount(); ++i)
        if (m_selection->IsSelected(i))
            m_selected.push_back(i);
}

CFrameNumberDialog::~CFrameNumberDialog() = default;

int CFrameNumberDialog::GetLimit() const
{
    // The number of frames the step counts through: the selected ones, or the whole set when
    // nothing is selected. It is also the largest step that still removes a frame.
    return m_selected.empty() ? m_nFrameCount : static_cast<int>(m_selected.size());
}

BOOL CFrameNumberDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetDlgItemInt(IDC_THIN_STEP, UINT(std::max(0, m_nStep)), FALSE);
    // Fills the three count fields for the starting step before the user types anything.
    OnStepChanged();
    return TRUE;
}

void CFrameNumberDialog::OnStepChanged()
{
    CWnd* edit = GetDlgItem(IDC_THIN_STEP);
    if (!edit)
        return;
    CString text;
    edit->GetWindowText(text);
    // An emptied field keeps the last step and its counts, so the display does not jump while a
    // number is being retyped.
    if (text.IsEmpty())
        return;
    const char last = text[text.GetLength() - 1];
    if (last < '0' || last > '9') {
        // Only digits are kept: the character just typed goes again.
        text = text.Left(text.GetLength() - 1);
        // In a single-line edit control, setting the text raises EN_CHANGE again, so this handler
        // runs a second time on the shortened text and does the recount there. That is why this
        // pass returns without counting.
        edit->SetWindowText(text);
        edit->SendMessage(EM_SETSEL, WPARAM(text.GetLength()), LPARAM(text.GetLength()));
        edit->SendMessage(EM_SCROLLCARET, 0, 0);
        return;
    }
    long long value = 0;
    for (int i = 0; i < text.GetLength(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9')
            value = std::min<long long>(value * 10 + (c - '0'), INT_MAX);
    }
    // A step of 1 would remove every frame, so it is replaced by a value beyond the limit. With 10
    // frames it becomes 11, which removes nothing in the preview and is refused by OnOK.
    m_nTyped = value == 1 ? m_nFrameCount + 1 : static_cast<int>(value);
    Recount();
}

void CFrameNumberDialog::Recount()
{
    // The remaining count refers to the whole set even when only selected frames are thinned: 10
    // frames with 4 selected and step 2 show a limit of 4, 2 removed and 8 left.
    m_framesToRemove = FramesToThinOut(m_nFrameCount, m_selected, m_nTyped);
    const int removed = static_cast<int>(m_framesToRemove.size());
    SetDlgItemInt(IDC_THIN_COUNT, UINT(GetLimit()), FALSE);
    SetDlgItemInt(IDC_THIN_REMOVED, UINT(removed), FALSE);
    SetDlgItemInt(IDC_THIN_LEFT, UINT(m_nFrameCount - removed), FALSE);
}

// The step is checked first; the selection copy changes only for an accepted OK.
void CFrameNumberDialog::OnOK()
{
    // With fewer than two frames to count through, no step can pass this test.
    const int limit = GetLimit();
    if (m_nTyped <= 1 || m_nTyped > limit) {
        CString text;
        text.Format(LoadText(IDS_STEP_RANGE, "Please enter a step between %d and %d."), 2, limit);
        ShowRangeMessage(this, text);
        if (CWnd* edit = GetDlgItem(IDC_THIN_STEP))
            edit->SetFocus();
        return;
    }
    // Runs from the highest index down, so that a removal does not shift the indices still
    // waiting.
    for (auto it = m_framesToRemove.rbegin(); it != m_framesToRemove.rend(); ++it) {
        const int index = *it;
        // Both marks are read before the removal, because the corrections below are worked out
        // from the old positions. With the current frame at 6, removing index 2 moves it to 5, so
        // it stays on the same frame; std::min keeps it within the shortened set.
        const int current = m_selection->GetCurrent();
        const int anchor = m_selection->GetAnchor();
        m_selection->RemoveItems(1, index);
        const int last = m_selection->GetCount() - 1;
        if (current > index)
            m_selection->SetCurrent(std::min(current - 1, last));
        if (anchor > index)
            m_selection->SetAnchor(std::min(anchor - 1, last));
    }
    m_nStep = m_nTyped;
    EndDialog(IDOK);
}

// ---- The question -------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CQuestionDlg, CDialog)

CQuestionDlg::CQuestionDlg(const CString& first, const CString& second, CWnd* pParent)
    : CDialog(IDD_QUESTION, pParent), m_strFirst(first), m_strSecond(second)
{
}

BOOL CQuestionDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    CString pattern;
    GetDlgItemText(IDC_QUESTION_TEXT, pattern);
    // Only the template's own %s places are filled; any other '%' is kept as it stands.
    CString text;
    int place = 0;
    for (int i = 0; i < pattern.GetLength(); ++i) {
        // Inserted text is not scanned again, so a percent sign in a name does no harm. "%s: 50%
        // of %s" with "a%s" and "b" becomes "a%s: 50% of b". A third %s would stay as written.
        if (pattern[i] == '%' && i + 1 < pattern.GetLength() && pattern[i + 1] == 's' &&
            place < 2) {
            text += place++ == 0 ? m_strFirst : m_strSecond;
            ++i;
        } else {
            text += pattern[i];
        }
    }
    SetDlgItemText(IDC_QUESTION_TEXT, text);
    return TRUE;
}

BOOL CQuestionDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The four answer buttons close the dialog with their own id, which DoModal returns to the
    // caller. Other commands go on to CDialog.
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED &&
        (id == kYes || id == kNo || id == kYesToAll || id == kNoToAll)) {
        EndDialog(id);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

// ---- Text with copy -----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CTextCopyDialog, CDialog)
ON_BN_CLICKED(IDC_COPY_BUTTON, OnCopy)
END_MESSAGE_MAP()

CTextCopyDialog::CTextCopyDialog(const CString& text, CWnd* pParent)
    : CDialog(IDD_TEXT_COPY, pParent), m_strText(text)
{
}

void CTextCopyDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_COPY_TEXT, m_strText);
    // Has to follow its DDX_Text directly: when loading, it limits typing in the control that was
    // exchanged last, and when saving, it refuses a text that is too long.
    DDV_MaxChars(pDX, m_strText, 1000);
}

void CTextCopyDialog::OnCopy()
{
    // Fetches the text as it is now in the field, so edits made by the user are copied too.
    if (!UpdateData(TRUE))
        return;
    CopyTextToClipboard(m_hWnd, m_strText);
}

bool CTextCopyDialog::CopyTextToClipboard(HWND window, const CString& text)
{
    if (!::OpenClipboard(window))
        return false;
    ::EmptyClipboard();
    const unsigned long length = static_cast<unsigned long>(text.GetLength());
    // The extra byte holds the terminating zero, which CF_TEXT requires.
    MemoryHandle block = PLK_GlobalAlloc(0x2002, length + 1, kUnit, __LINE__);
    void* bytes = block ? PLK_GlobalLock(block, kUnit, __LINE__) : nullptr;
    bool copied = false;
    if (bytes) {
        std::memcpy(bytes, static_cast<LPCSTR>(text), length + 1);
        PLK_GlobalUnlock(block, kUnit, __LINE__);
        // A successful SetClipboardData hands the memory to the system, so the block is first
        // detached from the PLK bookkeeping. If the clipboard refuses it, the plain handle still
        // belongs to this function and is freed with GlobalFree.
        HGLOBAL global = PLK_DetachGlobal(block, kUnit, __LINE__);
        if (global && ::SetClipboardData(CF_TEXT, global))
            copied = true;
        else if (global)
            ::GlobalFree(global);
    } else if (block) {
        // A block that could not be locked was never detached and goes back through the PLK call.
        PLK_GlobalFree(block, kUnit, __LINE__);
    }
    ::CloseClipboard();
    return copied;
}
