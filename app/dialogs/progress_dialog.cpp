/*
 * Shows progress in two ways. CProgressDlg is modal and runs an export job itself: a posted
 * message starts RunJob, which takes the job through its phases, copies the result into the
 * animation and ends the dialog. CPercentProgressDlg is modeless and is driven by a caller's own
 * loop, which moves it with SetPos while the owner window is disabled. Each SetPos also handles
 * waiting messages, so windows stay responsive during the work.
 */
#include <dialogs/progress_dialog.h>

#include "resources/wizards_ids.h"

#include <model/frame_selection.h>
#include <model/frame_set.h>
#include <shell/app_services.h>

#include <cmath>

namespace {

CString LoadText(UINT id)
{
    CString text;
    text.LoadString(id);
    return text;
}

// The job's failure as the user sees it.
void ShowJobFailure(int code, HWND owner)
{
    // Two of the codes go through the application's own error display and show nothing without
    // application services. The remaining codes get a message box, with an empty title if there is
    // no application name.
    IAppServices* app = GetAppServices();
    switch (code) {
    case kJobOutOfMemory:
    case kJobUnreadableFrame:
        if (app != nullptr)
            app->ShowErrorCode(code == kJobOutOfMemory ? VE_OUT_OF_MEMORY : VE_FILE_WRITE);
        break;
    default: {
        const CString text =
            LoadText(code == kJobImpossible ? IDS_JOB_IMPOSSIBLE : IDS_JOB_STOPPED);
        MessageBoxA(owner, text, app != nullptr ? app->GetAppName() : "", MB_OK | MB_ICONERROR);
        break;
    }
    }
}

// Half fractions go up.
int RoundHalfUp(unsigned numerator, unsigned denominator)
{
    // Adds half the denominator in whole numbers: 100 / 8 = 12.5 becomes (200 + 8) / 16 = 13, and
    // 100 / 3 becomes 203 / 6 = 33. The denominator must not be 0.
    return int((numerator * 2 + denominator) / (denominator * 2));
}

} // namespace

void ShowExportJobFailure(int code, HWND owner)
{
    ShowJobFailure(code, owner);
}

// ---- CProgressDlg ------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CProgressDlg, CDialog)
ON_MESSAGE(WM_RUN_JOB, OnRunJob)
END_MESSAGE_MAP()

CProgressDlg::CProgressDlg(const char* targetName, CFrameSet* animation, CWnd* parent)
    : CDialog(IDD_EXPORT_PROGRESS, parent), m_animation(animation),
      m_job(std::make_unique<CExportJob>(animation)), m_strTarget(targetName ? targetName : "")
{
}

CProgressDlg::~CProgressDlg() = default;

void CProgressDlg::SetSettings(const OptimizeSettings& settings)
{
    // Without this call, RunJob falls back to the settings from LoadOptimizeSettings.
    m_settings = settings;
    m_hasSettings = true;
}

void CProgressDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // The order here fixes the meaning of each index in m_bars, and RunJob picks its bars by these
    // indices. It is not the order in which the phases run.
    const int ids[5] = {IDC_PHASE_ANALYSIS, IDC_PHASE_RESULT, IDC_PHASE_MAPPING, IDC_PHASE_FRAMES,
                        IDC_PHASE_PALETTE};
    for (int i = 0; i < 5; ++i)
        DDX_Control(pDX, ids[i], m_bars[i]);
}

BOOL CProgressDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Starts at 1: the analysis bar keeps the control's default range, which is 0 to 100 as well.
    for (int i = 1; i < 5; ++i) {
        m_bars[i].SendMessage(PBM_SETRANGE, 0, MAKELPARAM(0, 100));
        m_bars[i].SetPos(0);
    }
    // Posted, not called, so that OnInitDialog can return and the dialog is fully set up before
    // the long job begins.
    PostMessage(WM_RUN_JOB);
    return TRUE;
}

LRESULT CProgressDlg::OnRunJob(WPARAM, LPARAM)
{
    RunJob();
    return 0;
}

void CProgressDlg::RunJob()
{
    // The dialog may have been cancelled before the posted message arrived.
    if (m_nCancel != 0 || m_job == nullptr)
        return;
    ShowWindow(SW_SHOW);
    const OptimizeSettings settings = m_hasSettings ? m_settings : LoadOptimizeSettings();
    // An int thrown by any step in this block ends in the handler below, which shows the failure
    // and closes with IDCANCEL.
    try {
        const int colours = m_animation != nullptr ? m_animation->GetColorCount(0) : 0;
        m_job->SetSettings(settings);
        m_job->SetBitDepth(std::min(DepthForColourCount(colours), 8));
        // From here on OnCancel only asks the job to stop, because closing is left to this method.
        m_nRunning = 1;
        // A colour count of -1 forces the full analysis, whatever the settings say.
        m_job->SetFullAnalysis(settings.reserved60 != 0 || colours == -1);
        m_job->Start();
        CProgressCtrl& analysis = m_bars[0];
        CProgressCtrl& palette = m_bars[4];
        CProgressCtrl& mapping = m_bars[2];
        CProgressCtrl& frames = m_bars[3];
        CProgressCtrl& result = m_bars[1];
        // The phases run in a fixed order: analysis, palette, mapping, frames, result. Each bar is
        // set to 100 afterwards, so it ends full whatever the phase last reported.
        m_job->RunAnalysis(&analysis);
        analysis.SetPos(100);
        m_job->RunPalette(&palette);
        palette.SetPos(100);
        m_job->RunMapping(&mapping);
        mapping.SetPos(100);
        m_job->RunFrameOptimisation(&frames);
        frames.SetPos(100);
        m_job->RunResult(&result, m_strTarget);
        result.SetPos(100);

        CFrameSet* output = m_job->GetResult();
        if (output == nullptr || m_animation == nullptr)
            throw int(kJobUnreadableFrame);
        output->SetPaletteMode(m_job->GetResultPaletteMode());
        // A copy of the list, taken before the animation is overwritten and its own list cleared;
        // both uses below rely on it.
        std::list<int32_t> removed = output->GetRemovedIndices();
        if (m_animation->CopyFrom(*output) != VE_SUCCESS)
            throw int(kJobOutOfMemory);
        m_animation->ClearRemovedIndices();
        // Without a selection to keep consistent, the removed frames stay named on the set for
        // the caller that installs it.
        if (m_selection == nullptr)
            for (int32_t index : removed)
                m_animation->AddRemovedIndex(index);
        FixSelectionForRemovedFrames(m_selection, &removed);
        // Called only after the result has been copied, since output comes from the job and is not
        // used past this point.
        m_job->Finish();
        m_nRunning = 0;
        EndDialog(IDOK);
    } catch (int code) {
        m_nRunning = 0;
        ShowJobFailure(code, GetSafeHwnd());
        m_job->Finish();
        EndDialog(IDCANCEL);
    }
}

void CProgressDlg::OnCancel()
{
    // While the job runs, RunJob is still active and uses this dialog's members. So the stop is
    // only requested, and RunJob ends the dialog when the job returns or throws.
    if (m_nRunning != 0) {
        m_job->RequestStop();
        m_nCancel = 1;
        return;
    }
    m_nCancel = 1;
    m_job->Finish();
    EndDialog(IDCANCEL);
}

// ---- CPercentProgressDlg -----------------------------------------------------------------------

int ProgressPercent(int position, int minimum, int maximum)
{
    // An empty range would divide by zero.
    if (maximum == minimum)
        return 0;
    // The 64-bit product keeps large positions from overflowing. The division truncates, so 1 of 3
    // shows 33.
    const int percent = int(int64_t(position - minimum) * 100 / (maximum - minimum));
    // Exactly 100 is kept, while values beyond it wrap: 250 in a range of 0 to 100 shows 50.
    return percent == 100 ? 100 : percent % 100;
}

ItemCountSteps StepsForItemCount(unsigned count)
{
    // Below 100 items the bar moves several points per item: 8 items give a step of 13 and 0 items
    // per step. From 100 on it moves one point per group: 250 items give a step of 1 and 3 items
    // per step. A count of 0 also takes the second path and gives 1 and 0.
    if (count > 0 && count < 100)
        return {RoundHalfUp(100, count), 0};
    return {1, RoundHalfUp(count, 100)};
}

CPercentProgressDlg::CPercentProgressDlg(UINT captionId)
    : m_nCaptionId(captionId != 0 ? captionId : IDS_PERCENT_CAPTION)
{
}

CPercentProgressDlg::~CPercentProgressDlg()
{
    // Closing here also enables the owner again if the caller did not call Close.
    if (GetSafeHwnd() != nullptr)
        Close();
}

BOOL CPercentProgressDlg::Create(CWnd* owner)
{
    // An explicitly set owner wins over the argument.
    CWnd* chosen = m_pExplicitOwner != nullptr ? m_pExplicitOwner : owner;
    HWND window = chosen != nullptr ? chosen->GetSafeHwnd() : nullptr;
    // The owner is the top-level window of the one given.
    while (window != nullptr && (GetWindowLongA(window, GWL_STYLE) & WS_CHILD) != 0)
        window = ::GetParent(window);
    m_hOwner = window;
    // Only a window that was enabled is disabled, and the flag records it, so Close does not
    // enable a window that something else had disabled.
    if (m_hOwner != nullptr && ::IsWindowEnabled(m_hOwner)) {
        ::EnableWindow(m_hOwner, FALSE);
        m_bOwnerDisabled = 1;
    }
    if (!CDialog::Create(IDD_PERCENT_PROGRESS, CWnd::FromHandle(m_hOwner))) {
        // If the dialog cannot be created, the owner must be given back at once, or it would stay
        // blocked with nothing on screen.
        if (m_bOwnerDisabled != 0)
            ::EnableWindow(m_hOwner, TRUE);
        m_bOwnerDisabled = 0;
        return FALSE;
    }
    return TRUE;
}

BOOL CPercentProgressDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_bar.SubclassDlgItem(IDC_PERCENT_BAR, this);
    // PBM_SETRANGE packs both limits into 16 bits each, so the range must fit there. Range and
    // step come from the members, so values set before Create take effect now.
    m_bar.SendMessage(PBM_SETRANGE, 0, MAKELPARAM(m_nMinimum, m_nMaximum));
    m_bar.SetStep(m_nStep);
    m_bar.SetPos(m_nMinimum);
    m_strCaption = LoadText(m_nCaptionId);
    SetWindowText(m_strCaption);
    return TRUE;
}

void CPercentProgressDlg::Close()
{
    // The owner is enabled before the window goes; otherwise Windows could activate another
    // program's window. The cleared flag makes a second call harmless.
    if (m_bOwnerDisabled != 0 && m_hOwner != nullptr)
        ::EnableWindow(m_hOwner, TRUE);
    m_bOwnerDisabled = 0;
    if (GetSafeHwnd() != nullptr)
        DestroyWindow();
}

void CPercentProgressDlg::PumpMessages()
{
    // Takes messages for every window of this thread, so other handlers may run inside a SetPos
    // call.
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (!PreTranslateMessage(&message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
}

void CPercentProgressDlg::ShowPercent(int position)
{
    if (GetSafeHwnd() == nullptr)
        return;
    CString text;
    text.Format("%d%%", ProgressPercent(position, m_nMinimum, m_nMaximum));
    CString current;
    GetDlgItemText(IDC_PERCENT_TEXT, current);
    // The text is written only when the percentage changes, which avoids flicker when many
    // positions share one value.
    if (current != text) {
        SetDlgItemText(IDC_PERCENT_TEXT, text);
        ++m_nTextWrites;
    }
}

int CPercentProgressDlg::SetPos(int position)
{
    // Pumped before the handle tests, because a message handled here may close the dialog. Without
    // a bar the returned previous position is 0.
    PumpMessages();
    int previous = 0;
    if (m_bar.GetSafeHwnd() != nullptr)
        previous = m_bar.SetPos(position);
    ShowPercent(position);
    return previous;
}

void CPercentProgressDlg::SetStep(int step)
{
    m_nStep = step;
    if (m_bar.GetSafeHwnd() != nullptr)
        m_bar.SetStep(step);
}

void CPercentProgressDlg::SetItemCount(unsigned count)
{
    // A count of 0 keeps the earlier count and the second counter and just starts the bar again
    // from the minimum.
    if (count != 0) {
        m_nItemCount = count;
        m_nSecondCounter = 0;
    }
    const ItemCountSteps steps = StepsForItemCount(m_nItemCount);
    m_nItemsPerStep = steps.itemsPerStep;
    SetStep(steps.step);
    ShowPercent(m_nMinimum);
    if (m_bar.GetSafeHwnd() != nullptr)
        m_bar.SetPos(m_nMinimum);
}

void CPercentProgressDlg::SetCaptionPrefix(const char* text)
{
    if (text == nullptr || *text == '\0' || GetSafeHwnd() == nullptr)
        return;
    // Built from the stored caption each time, so prefixes do not pile up: "a" and then "b" before
    // "Saving" end as "b - Saving". The window must exist, since OnInitDialog loads that caption.
    SetWindowText(CString(text) + " - " + m_strCaption);
}

int CPercentProgressDlg::SetProgressText()
{
    m_strWork = LoadText(IDS_PROGRESS_FIRST_STAGE);
    if (GetSafeHwnd() != nullptr)
        SetDlgItemText(IDC_PERCENT_STAGE, m_strWork);
    return 0;
}

int CPercentProgressDlg::SetSecondProgressText()
{
    m_strWork = LoadText(IDS_PROGRESS_SECOND_STAGE);
    if (GetSafeHwnd() != nullptr)
        SetDlgItemText(IDC_PERCENT_STAGE, m_strWork);
    return 0;
}
