/*
 * Runs the text wizard's effect step, where an embedded chooser renders the text animation and
 * Finish moves the rendered frames into the caller's frame set. Each activation of the page builds
 * a new chooser from the settings of the earlier pages. The chooser posts button states back to
 * the page as runs start and end, and its m_complete flag, checked again through
 * HasCompleteResult, decides whether Finish may take the frames. The sheet owns the pages and
 * stores their settings after a successful Finish; on any other answer the effect index read at
 * the start is written back.
 */
#include <dialogs/text_effect_wizard.h>

#include "resources/text_wizard_ids.h"

#include <effecthost/chooser_ids.h>
#include <effecthost/effect_choice.h>
#include <effecthost/effect_host.h>
#include <model/frame_set.h>

#include <commctrl.h>

#include <algorithm>

// ---- The embedded chooser -----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CWizardEffectChooser, CTextEffectChooser)
ON_CBN_SELCHANGE(IDC_EFFECT_COMBO, OnEffectChange)
END_MESSAGE_MAP()

CWizardEffectChooser::CWizardEffectChooser(CTextEffectPage* page)
    : CTextEffectChooser(page, IDD_WIZARD_TEXT_CHOOSER, 3), m_page(page)
{
}

// The worker is stopped first, while the window and the members it may use still exist.
CWizardEffectChooser::~CWizardEffectChooser()
{
    StopWorker();
    if (GetSafeHwnd() != nullptr)
        DestroyWindow();
}

void CWizardEffectChooser::SetTextFont(const LOGFONTA& font)
{
    m_logFont = font;
    ApplyFont();
}

void CWizardEffectChooser::SetEndColour(COLORREF colour)
{
    CPreviewDialog::SetEndColour(colour);
    m_endColourCopy = colour;
}

// Rate and duration together give the step count, and both setters work it out again, so they can
// be called in either order. The slider and labels are touched only once the window exists.
void CWizardEffectChooser::SetFramesPerSecond(int rate)
{
    m_framesPerSecond = rate;
    // A step count of 0 would render nothing that Finish could take.
    m_stepCount = std::max(1, TextWizardStepCount(m_framesPerSecond, m_duration));
    if (GetSafeHwnd() != nullptr) {
        SendDlgItemMessage(IDC_RATE_SLIDER, TBM_SETPOS, TRUE, rate);
        UpdateLabels();
    }
}

void CWizardEffectChooser::SetDuration(int duration)
{
    m_duration = duration;
    m_stepCount = std::max(1, TextWizardStepCount(m_framesPerSecond, m_duration));
    if (GetSafeHwnd() != nullptr) {
        SendDlgItemMessage(IDC_DURATION_SLIDER, TBM_SETPOS, TRUE, duration);
        UpdateLabels();
    }
}

void CWizardEffectChooser::SetEffectText(const CString& text)
{
    m_text = text;
    // The control is filled before m_textChanged is cleared, so a change notice sent while filling
    // it leaves no mark behind.
    SetDlgItemText(IDC_EFFECT_TEXT, text);
    // Shown by the page, not typed: no five-second wait.
    m_textChanged = 0;
    SchedulePreview(250);
}

// Answers -1 both without a combo box and with nothing selected in it, as CB_GETCURSEL does.
int CWizardEffectChooser::GetEffectSelection() const
{
    CWnd* combo = GetDlgItem(IDC_EFFECT_COMBO);
    return combo != nullptr ? int(combo->SendMessage(CB_GETCURSEL, 0, 0)) : -1;
}

// The frames rendered so far belong to the previous effect, so the result is given up and Finish
// withdrawn before the base class handles the new selection.
void CWizardEffectChooser::OnEffectChange()
{
    m_complete = false;
    m_page->PostButtons(kTextWizardBackNoFinish);
    OnComboSelChange();
}

// A new run replaces the old result, so the flag falls before the base class goes on;
// OnPreviewFinished raises it again.
void CWizardEffectChooser::OnStartTimer()
{
    m_complete = false;
    m_page->PostButtons(kTextWizardBackNoFinish);
    CTextEffectChooser::OnStartTimer();
}

// Only a run that was not stopped and reached its end brings Finish back. After a stopped run the
// flag stays as it was, which is false once OnStartTimer has cleared it.
void CWizardEffectChooser::OnPreviewFinished(int stopped, int done)
{
    CTextEffectChooser::OnPreviewFinished(stopped, done);
    if (!stopped && done) {
        m_complete = true;
        m_page->PostButtons(kTextWizardBackFinish);
    }
}

// Customize without the colour-receiver stack; a call that changed nothing keeps a complete
// result and Finish.
void CWizardEffectChooser::OnCustomize()
{
    m_page->PostButtons(kTextWizardBackNoFinish);
    if (m_listIndex < 0 || m_effectList == nullptr)
        return;
    // Noted before the effect's own dialog is called, because the answer decides afterwards
    // whether Finish can return without a new run.
    const bool hadResult = HasCompleteResult();
    CustomizeRecordValues values;
    FillCustomizeValues(&values);
    // The callback holds its own copy of the index, so it calls the effect that was selected here
    // even if m_listIndex changes meanwhile.
    const int listIndex = m_listIndex;
    const int result = CustomizeEffect(values, [this, listIndex](HostEffectRecord* record) {
        return CallCustomize(listIndex, record);
    });
    // A nonzero result means nothing was changed. With a complete result the old frames still
    // hold; without one the code goes on to schedule a fresh preview.
    if (result != 0 && hadResult) {
        m_page->PostButtons(kTextWizardBackFinish);
        return;
    }
    StopWorker();
    m_complete = false;
    SchedulePreview(250);
}

// Complete: the last run ended unstopped and its frames are still the result.
bool CWizardEffectChooser::HasCompleteResult() const
{
    if (!m_complete || IsWorkerRunning())
        return false;
    CFrameSet* result = nullptr;
    int first = 0, last = 0;
    GetResult(&result, &first, &last);
    // Both bounds are inclusive, so last must be a valid index: a result from 0 to 49 needs at
    // least 50 frames in the set. A set emptied since the run fails here.
    return result != nullptr && last >= first && result->GetFrameCount() > last;
}

// ---- Page 6: the effect -------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CTextEffectPage, CTextWizardPage)

BEGIN_MESSAGE_MAP(CTextEffectPage, CTextWizardPage)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CTextEffectPage::CTextEffectPage() : CTextWizardPage(IDD_TEXT_EFFECT) {}

CTextEffectPage::~CTextEffectPage()
{
    DestroyChooser();
}

// May be called repeatedly: activation, window destruction and the page's destructor all come
// through here, and without a chooser it does nothing.
void CTextEffectPage::DestroyChooser()
{
    if (m_chooser) {
        m_chooser->StopWorker();
        m_chooser.reset();
    }
}

// The chooser is a child of this page's window, so it goes before the base class finishes the
// destruction.
void CTextEffectPage::OnDestroy()
{
    DestroyChooser();
    CTextWizardPage::OnDestroy();
}

// Builds the chooser in a fixed order: effect list and folder, source frames, window, then the
// settings of the earlier pages. Rebuilding it each time lets changes made after going Back take
// effect. FALSE refuses the activation, as when there are no frames to work on.
BOOL CTextEffectPage::OnSetActive()
{
    PostButtons(kTextWizardBackNoFinish);
    DestroyChooser();
    CTextEffectWizard* wizard = GetWizard();
    CFrameSet* frames = GetFrameSet();
    if (wizard == nullptr || frames == nullptr || frames->GetFrameCount() == 0)
        return FALSE;
    IEffectHost& host = GetEffectHost();
    m_chooser = std::make_unique<CWizardEffectChooser>(this);
    // A list given to the page takes precedence over the host's.
    m_chooser->SetEffectList(m_effectList != nullptr ? m_effectList : host.GetEffectList());
    m_chooser->SetEffectFolder(host.GetProgramFolder());
    m_selection.Init(frames->GetFrameCount());
    m_selection.SetCurrent(0);
    m_selection.Select(0, 1);
    // Nonzero means failure; no window has been created yet, so dropping the object is enough.
    if (m_chooser->PrepareSourceDocuments(frames, &m_selection) != 0) {
        m_chooser.reset();
        return FALSE;
    }
    RECT client{};
    GetClientRect(&client);
    if (!m_chooser->CreateAt(client, this, 3) || !::IsWindow(m_chooser->GetSafeHwnd())) {
        DestroyChooser();
        return FALSE;
    }
    m_chooser->ShowWindow(SW_SHOW);
    const CTextTimingPage& timing = wizard->m_timing;
    const CTextFontPage& font = wizard->m_font;
    const CTextEndImagePage& end = wizard->m_end;
    // The settings follow the creation of the window so that its controls can show them.
    m_chooser->SetDuration(timing.GetDuration());
    m_chooser->SetFramesPerSecond(timing.GetFramesPerSecond());
    m_chooser->SetTextFont(font.GetLogFont());
    m_chooser->SetRenderingOption(font.GetRenderingOption());
    m_chooser->SetAlignment(font.GetAlignment());
    m_chooser->SetEffectText(font.GetText());
    m_chooser->SetFirstSource(kSourceAnimationFrame);
    // Choice 2 ends the animation on a plain colour; every other choice takes the second source
    // from the animation's frames.
    if (end.GetChoice() == 2) {
        m_chooser->SetEndColour(end.GetColour());
        m_chooser->SetSecondSource(kSourceColour);
    } else {
        m_chooser->SetEndColour(0);
        m_chooser->SetSecondSource(kSourceAnimationFrame);
    }
    return CTextWizardPage::OnSetActive();
}

// Without a selection nothing is written, so the index stored earlier stays.
void CTextEffectPage::StoreEffectIndex()
{
    if (m_chooser && m_chooser->GetSafeHwnd() != nullptr) {
        const int index = m_chooser->GetEffectSelection();
        if (index >= 0)
            GetEffectHost().WriteProfileInt(kEffectProfileSection, LastEffectEntry(3), index);
    }
}

// Leaving the page stores the index even when the wizard is cancelled later, which is why
// RunTextEffectWizard may have to put the old one back.
BOOL CTextEffectPage::OnKillActive()
{
    StoreEffectIndex();
    return CTextWizardPage::OnKillActive();
}

// Ends the run before the page is left; the chooser itself stays until the next activation or the
// page's destruction.
LRESULT CTextEffectPage::OnWizardBack()
{
    PostButtons(kTextWizardBackNoFinish);
    if (m_chooser)
        m_chooser->StopWorker();
    return CTextWizardPage::OnWizardBack();
}

void CTextEffectPage::OnReset()
{
    if (m_chooser && m_chooser->GetSafeHwnd() != nullptr)
        m_chooser->Cancel();
    CTextWizardPage::OnReset();
}

// Moves the rendered frames into the caller's set and removes the frames that only served as
// sources. Each FALSE keeps the wizard open, and a failed insertion is also reported through the
// host.
BOOL CTextEffectPage::OnWizardFinish()
{
    CTextEffectWizard* wizard = GetWizard();
    CFrameSet* frames = GetFrameSet();
    // Never from a run still going or emptied by a change since.
    if (wizard == nullptr || frames == nullptr || !m_chooser || !m_chooser->HasCompleteResult())
        return FALSE;
    StoreEffectIndex();
    m_chooser->Finish();
    CFrameSet* result = nullptr;
    int first = 0, last = 0;
    m_chooser->GetResult(&result, &first, &last);
    if (result == nullptr || last < first)
        return FALSE;
    // Counted before the insertion to tell whether an end frame existed. The deletions below rely
    // on the new frames lying between start and end: 2 frames plus 50 rendered make 52, and with
    // end choice 0, dropping indexes 51 and 0 leaves the 50.
    const int before = frames->GetFrameCount();
    VeloqErrorCode code = frames->InsertFramesFrom(TRUE, 0, result, first, last);
    if (code != VE_SUCCESS) {
        GetEffectHost().ShowErrorCode(code);
        return FALSE;
    }
    // The start frame always goes, the end image when there is one.
    if (wizard->m_end.GetChoice() == 0 && before > 1)
        frames->DeleteFrame(frames->GetFrameCount() - 1);
    frames->DeleteFrame(0);
    // Reached only once the frames are in place, so an attempt that failed above leaves these
    // settings as they were.
    wizard->StoreSettings();
    return CTextWizardPage::OnWizardFinish();
}

// ---- The sheet ----------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CTextEffectWizard, CPropertySheet)

CTextEffectWizard::CTextEffectWizard(CFrameSet* frames, CWnd* pParent)
    : CPropertySheet(IDS_TEXT_WIZARD_CAPTION, pParent), m_pFrames(frames)
{
    // Read before any page can store another index, so RunTextEffectWizard has the original to
    // restore.
    m_nEffectIndex = GetEffectHost().GetProfileInt(kEffectProfileSection, LastEffectEntry(3), 0);
    AddPage(&m_background);
    AddPage(&m_size);
    AddPage(&m_timing);
    AddPage(&m_font);
    AddPage(&m_end);
    AddPage(&m_effect);
    SetWizardMode();
}

// The pages are members of this class and are destroyed before the base sheet, so they are taken
// out of its list while they still exist.
CTextEffectWizard::~CTextEffectWizard()
{
    while (GetPageCount() > 0)
        RemovePage(0);
}

void CTextEffectWizard::StoreSettings()
{
    IEffectHost& host = GetEffectHost();
    const char* wizard = kTextWizardSection;
    const int start = m_background.GetChoice();
    host.WriteProfileInt(wizard, kTextWizardStartChoice, start);
    // Only the entry that matches the choice is written; the image path or colour of the other
    // kind keeps its earlier value.
    if (start == 2)
        host.WriteProfileString(wizard, kTextWizardStartImage, m_background.GetImagePath());
    else
        host.WriteProfileInt(wizard, kTextWizardStartColour,
                             int(m_pFrames->GetBackgroundColour() & 0xFFFFFF));
    host.WriteProfileInt(wizard, kTextWizardSizeChoice, m_size.GetSizeChoice());
    host.WriteProfileInt(wizard, kTextWizardWidth, int(m_pFrames->GetWidth()));
    host.WriteProfileInt(wizard, kTextWizardHeight, int(m_pFrames->GetHeight()));
    host.WriteProfileInt(wizard, kTextWizardPreset, m_size.GetPresetIndex());
    host.WriteProfileInt(wizard, kTextWizardRate, m_timing.GetFramesPerSecond());
    host.WriteProfileInt(wizard, kTextWizardDuration, m_timing.GetDuration());
    // Repeat choice 1 is stored as -1 in place of a count.
    host.WriteProfileInt(wizard, kTextWizardRepeat,
                         m_timing.GetRepeatChoice() == 1 ? -1 : m_timing.GetRepeatCount());
    host.WriteProfileString(wizard, kTextWizardEndImage, m_end.GetImagePath());
    // The text comes from the chooser, where it can still be edited after the font page. Without a
    // chooser the stored text stays.
    if (CWizardEffectChooser* chooser = m_effect.GetChooser())
        host.WriteProfileString(kEffectProfileSection, kProfileText, chooser->GetText());
    host.WriteProfileInt(kEffectProfileSection, kProfileTextAlignment, m_font.GetAlignment());
    host.WriteProfileInt(kEffectProfileSection, kProfileTextOption, m_font.GetRenderingOption());
    WriteProfileFont(m_font.GetLogFont());
    // The mask keeps the three colour bytes and drops the high byte of the COLORREF, so the stored
    // number is never negative.
    host.WriteProfileInt(wizard, kTextWizardEndColour, int(m_end.GetColour() & 0xFFFFFF));
}

INT_PTR RunTextEffectWizard(CFrameSet* frames, CWnd* parent)
{
    CTextEffectWizard wizard(frames, parent);
    const INT_PTR answer = wizard.DoModal();
    // Undoes the index that OnKillActive or a refused Finish may have stored.
    if (answer != ID_WIZFINISH)
        GetEffectHost().WriteProfileInt(kEffectProfileSection, LastEffectEntry(3),
                                        wizard.GetEffectIndex());
    return answer;
}
