/*
 * Lets the user pick one effect of a given category, choose what its two inputs show, and watch
 * the result play before accepting it. Changes of effect, source, colour, rate or duration go
 * through SchedulePreview, which stops the worker, empties the result document and sets a short
 * timer. When that timer fires, the engine base class renders a new run, and each paint of the
 * preview area draws one frame and sets the timer for the next. The source and result documents
 * are shared with the engine, so frames are read or deleted here under its lock.
 * PrepareSourceDocuments has to succeed before the window is created, because OnInitDialog relies
 * on both documents.
 */
#include "effecthost/choosers.h"

#include "chooser_texts.h"
#include "effecthost/chooser_ids.h"
#include "effecthost/effect_host.h"
#include "effecthost/effect_list.h"

#include <effects/catalogue_reader.h>

#include <model/frame.h>
#include <model/frame_set.h>
#include <vdib/resize.h>

#include <afxcmn.h>
#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <string>

// The string resource wins and the fallback is used when it cannot be loaded. Some callers use the
// result as a format string, so a resource text and its fallback must take the same arguments.
CString LoadChooserText(UINT id, const char* fallback)
{
    CString text;
    if (!text.LoadString(id))
        text = fallback;
    return text;
}

namespace {

// The image of a frame with its mask applied, as a new 24-bit block.
MemoryHandle FlattenedImage(CAnimFrame* frame)
{
    // The caller owns the returned block and frees it with PLK_GlobalFree. A null frame or a
    // failed flatten gives null, which callers test before they read the size.
    MemoryHandle image = nullptr;
    if (frame == nullptr || frame->Flatten(&image, nullptr, nullptr) != VE_SUCCESS)
        return nullptr;
    return image;
}

// Reads the size from the bitmap header. A negative height marks rows stored top down, so the sign
// is dropped: -480 is reported as 480. On failure the two outputs are left untouched.
bool DibSize(MemoryHandle image, int* width, int* height)
{
    auto* bytes = static_cast<const BYTE*>(PLK_GlobalLock(image, __FILE__, __LINE__));
    if (bytes == nullptr)
        return false;
    BITMAPINFOHEADER header;
    std::memcpy(&header, bytes, sizeof(header));
    PLK_GlobalUnlock(image, __FILE__, __LINE__);
    *width = header.biWidth;
    *height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    return true;
}

// A control that the template lacks gives an all-zero rectangle instead of an error.
RECT ClientRectOf(CWnd* dialog, int id)
{
    RECT rect = {0, 0, 0, 0};
    if (CWnd* item = dialog->GetDlgItem(id))
        item->GetClientRect(&rect);
    return rect;
}

} // namespace

// ---- Tips ---------------------------------------------------------------------------------

CString WrapTipText(HDC dc, const char* text, int width)
{
    // Builds the text greedily, word by word. With a width of 100, if "aa bb" measures 85 and "aa
    // bb cc" 130, the line "aa bb" is flushed and "cc" starts the next one. Line breaks in the
    // input are kept, and runs of spaces shrink to one.
    CString wrapped;
    if (text == nullptr)
        return wrapped;
    std::string line;
    auto measure = [dc](const std::string& s) {
        SIZE size{};
        if (!s.empty())
            GetTextExtentPoint32A(dc, s.c_str(), int(s.size()), &size);
        return int(size.cx);
    };
    auto flush = [&] {
        // The separator goes before each line but the first, so the finished text has no trailing
        // line break.
        if (!wrapped.IsEmpty())
            wrapped += "\r\n";
        wrapped += line.c_str();
        line.clear();
    };
    const char* p = text;
    while (*p != 0) {
        if (*p == '\r' || *p == '\n') {
            flush();
            // A CR LF pair counts as one break; without this step it would produce an extra blank
            // line.
            if (p[0] == '\r' && p[1] == '\n')
                ++p;
            ++p;
            continue;
        }
        const char* end = p;
        while (*end != 0 && *end != ' ' && *end != '\r' && *end != '\n')
            ++end;
        std::string word(p, end);
        std::string candidate = line.empty() ? word : line + " " + word;
        // The test for an empty line lets a word wider than the limit stand on a line of its own.
        // It is not split, and no empty line is flushed ahead of it.
        if (!line.empty() && measure(candidate) > width) {
            flush();
            line = word;
        } else {
            line = candidate;
        }
        p = end;
        // Skipping the spaces also moves the loop on when the text or a line begins with a space,
        // where the word just read is empty.
        while (*p == ' ')
            ++p;
    }
    if (!line.empty())
        flush();
    return wrapped;
}

// ---- Picture controls ---------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CChooserPicture, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_MOUSEMOVE()
ON_WM_RBUTTONUP()
END_MESSAGE_MAP()

void CChooserPicture::OnPaint()
{
    // The paint DC is created even without an owner, because it validates the update region;
    // otherwise Windows would keep sending WM_PAINT.
    CPaintDC dc(this);
    if (m_owner != nullptr)
        m_owner->PaintPicture(m_id, &dc);
}

// Reports the background as erased without touching it. PaintPicture fills the area itself when it
// draws, and when playback has no frame to draw the old picture has to stay visible, without
// flicker.
BOOL CChooserPicture::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

void CChooserPicture::OnMouseMove(UINT nFlags, CPoint point)
{
    if (m_owner != nullptr)
        m_owner->OnPictureHover(m_id);
    CWnd::OnMouseMove(nFlags, point);
}

// A right click on a thumbnail opens its menu at once, the thumbnail as the menu's target.
void CChooserPicture::OnRButtonUp(UINT nFlags, CPoint point)
{
    // The preview area has no menu of its own, so its click takes the default route, which turns
    // it into WM_CONTEXTMENU. For a thumbnail the base handler is not called, as that would ask
    // for a menu a second time.
    if (m_owner == nullptr || m_id == IDC_PREVIEW_AREA) {
        CWnd::OnRButtonUp(nFlags, point);
        return;
    }
    POINT screen = point;
    ClientToScreen(&screen);
    m_owner->OpenThumbnailMenu(m_id == IDC_THUMBNAIL_A ? 0 : 1, screen);
}

// ---- The transition chooser ---------------------------------------------------------------

BEGIN_MESSAGE_MAP(CPreviewDialog, CPlacedDialog)
ON_CBN_SELCHANGE(IDC_EFFECT_COMBO, OnComboSelChange)
ON_COMMAND_RANGE(IDC_FIRST_FRAME, IDC_SECOND_COLOUR, OnSourceRadio)
ON_BN_CLICKED(IDC_CUSTOMIZE, OnCustomizeButton)
ON_BN_CLICKED(IDC_SWATCH_A, OnSwatchA)
ON_BN_CLICKED(IDC_SWATCH_B, OnSwatchB)
ON_BN_CLICKED(IDC_SHOW_PREVIEW, OnShowPreview)
ON_COMMAND_RANGE(ID_THUMBNAIL_BACKGROUND, ID_THUMBNAIL_NONE, OnThumbnailCommand)
ON_BN_CLICKED(IDHELP, OnHelpButton)
ON_WM_HSCROLL()
ON_WM_TIMER()
ON_WM_DESTROY()
ON_WM_CONTEXTMENU()
ON_MESSAGE(kPreviewProgressMessage, OnPreviewProgress)
END_MESSAGE_MAP()

CPreviewDialog::CPreviewDialog(UINT nIDTemplate, CWnd* pParentWnd, uint32_t category)
    : CPlacedDialog(nIDTemplate, pParentWnd), m_templateId(nIDTemplate), m_swatchB(IDC_SWATCH_B),
      m_swatchA(IDC_SWATCH_A), m_category(category)
{
    // The order must match pictureIds in OnInitDialog, which subclasses the controls by the same
    // index.
    m_pictures[0].Attach(this, IDC_PREVIEW_AREA);
    m_pictures[1].Attach(this, IDC_THUMBNAIL_A);
    m_pictures[2].Attach(this, IDC_THUMBNAIL_B);
}

// The window's end stopped the worker; the engine's end stops any other without a message box.
CPreviewDialog::~CPreviewDialog()
{
    FreeThumbnail(0);
    FreeThumbnail(1);
}

// Returns 0 on success, otherwise the engine's error code after a message box. Without a selection
// the current index is -1, and a null animation is reported as an invalid parameter without
// calling the engine.
int CPreviewDialog::PrepareSourceDocuments(CFrameSet* animation, CFrameSelection* selection)
{
    m_animation = animation;
    m_currentIndex = selection != nullptr ? selection->GetCurrent() : -1;
    VeloqErrorCode code =
        animation == nullptr
            ? VE_INVALID_PARAMETER
            : CEffectPreviewEngine::PrepareSourceDocuments(animation, m_currentIndex);
    if (code != VE_SUCCESS) {
        AfxMessageBox(LoadChooserText(IDS_SOURCE_FAILED, "The frames cannot be prepared."), MB_OK,
                      IDS_SOURCE_FAILED);
        return int(code);
    }
    // Rate, duration and step count are set before there is a window. OnInitDialog reads the
    // settings again, but for categories 2 and 4 it leaves the step count found here.
    ChooserSettings settings = ReadChooserSettings(m_category);
    m_framesPerSecond = settings.framesPerSecond;
    m_duration = settings.duration;
    m_stepCount = ComputeStepCount(m_framesPerSecond, m_duration);
    return 0;
}

// The check box is exchanged only if the template has it, since DDX_Check fails on a missing
// control.
void CPreviewDialog::DoDataExchange(CDataExchange* pDX)
{
    CPlacedDialog::DoDataExchange(pDX);
    if (GetDlgItem(IDC_SHOW_PREVIEW) != nullptr)
        DDX_Check(pDX, IDC_SHOW_PREVIEW, m_showPreview);
}

BOOL CPreviewDialog::OnInitDialog()
{
    if (GetSourceDocument() == nullptr || GetResultDocument() == nullptr)
        return FALSE;
    CPlacedDialog::OnInitDialog();
    SetWindow(m_hWnd);
    IEffectHost& host = GetEffectHost();
    m_moduleA = LoadResourceModule(host.GetLanguageEntry(7));
    m_moduleB = LoadResourceModule(host.GetLanguageEntry(8));

    // A list that was set beforehand is kept; otherwise the host's shared one is used.
    if (m_effectList == nullptr)
        m_effectList = host.GetEffectList();
    // The combo is a plain item of the template: messages, not a control object.
    CWnd* combo = GetDlgItem(IDC_EFFECT_COMBO);
    if (m_effectList != nullptr && combo != nullptr) {
        // The option is the inverse of the setting: a setting of 0 switches it on.
        m_effectList->SetHostOption(host.GetHostOptionSetting() == 0);
        m_effectList->Load(m_effectFolder.IsEmpty() ? CString(host.GetProgramFolder())
                                                    : m_effectFolder);
        // Only records of this category enter the combo, so combo positions and list indexes
        // differ. With categories 0, 2, 0 and a chooser for 0, records 0 and 2 are added. Each
        // item therefore carries its list index as item data, which OnSelectionChange reads back.
        for (int i = 0; i < m_effectList->GetCount(); ++i) {
            const EffectCatalogueEntry* record = m_effectList->GetRecord(i);
            if (record == nullptr || record->category != m_category)
                continue;
            LRESULT item = combo->SendMessage(CB_ADDSTRING, 0, LPARAM(record->name));
            // The position returned by CB_ADDSTRING is used because a sorted combo may not put the
            // item last; a negative value means that the add failed.
            if (item >= 0)
                combo->SendMessage(CB_SETITEMDATA, WPARAM(item), LPARAM(i));
        }
        combo->EnableWindow(TRUE);
    }
    const int items = combo != nullptr ? int(combo->SendMessage(CB_GETCOUNT, 0, 0)) : 0;
    // An empty or missing combo ends the dialog here, so the code below can use the combo without
    // testing it again.
    if (items <= 0) {
        AfxMessageBox(LoadChooserText(IDS_NO_EFFECTS, "No effect of this kind is installed."),
                      MB_OK, IDS_NO_EFFECTS);
        EndDialog(IDCANCEL);
        return FALSE;
    }

    ChooserSettings settings = ReadChooserSettings(m_category);
    m_first = settings.first;
    m_second = settings.second;
    m_colourA = settings.colourA;
    m_colourB = settings.colourB;
    // Frame 1 takes its colour from m_endColour, not from m_colourB, so the two must be brought
    // level before its source is set.
    m_endColour = m_colourB;
    CheckSourceRadios();

    host.FillSettingsRecord(&m_swatchSettings);
    // Swatches and pictures are optional in the template. Those missing are not subclassed, and
    // later code tests their window handle before using them.
    if (GetDlgItem(IDC_SWATCH_A) != nullptr && m_swatchA.SubclassDlgItem(IDC_SWATCH_A, this)) {
        m_swatchA.SetImageFormat(&m_swatchSettings);
        m_swatchA.SetColor(m_colourA, true);
    }
    if (GetDlgItem(IDC_SWATCH_B) != nullptr && m_swatchB.SubclassDlgItem(IDC_SWATCH_B, this)) {
        m_swatchB.SetImageFormat(&m_swatchSettings);
        m_swatchB.SetColor(m_colourB, true);
    }
    const int pictureIds[3] = {IDC_PREVIEW_AREA, IDC_THUMBNAIL_A, IDC_THUMBNAIL_B};
    for (int i = 0; i < 3; ++i)
        if (GetDlgItem(pictureIds[i]) != nullptr)
            m_pictures[i].SubclassDlgItem(pictureIds[i], this);

    m_showPreview = settings.showPreview;
    m_framesPerSecond = settings.framesPerSecond;
    m_duration = settings.duration;
    // For categories 2 and 4 the step count does not follow from rate and duration here, so the
    // existing value is kept.
    if (m_category != 2 && m_category != 4)
        m_stepCount = ComputeStepCount(m_framesPerSecond, m_duration);
    SendDlgItemMessage(IDC_RATE_SLIDER, TBM_SETRANGE, TRUE, MAKELPARAM(0, 50));
    SendDlgItemMessage(IDC_RATE_SLIDER, TBM_SETPOS, TRUE, m_framesPerSecond);
    SendDlgItemMessage(IDC_RATE_SLIDER, TBM_SETTICFREQ, 5, 0);
    SendDlgItemMessage(IDC_RATE_SLIDER, TBM_SETLINESIZE, 0, 1);
    SendDlgItemMessage(IDC_RATE_SLIDER, TBM_SETPAGESIZE, 0, 5);
    // The duration is held in tenths of a second: the slider's end, 100, means 10.0 s.
    SendDlgItemMessage(IDC_DURATION_SLIDER, TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
    SendDlgItemMessage(IDC_DURATION_SLIDER, TBM_SETPOS, TRUE, m_duration);
    SendDlgItemMessage(IDC_DURATION_SLIDER, TBM_SETTICFREQ, 10, 0);
    SendDlgItemMessage(IDC_DURATION_SLIDER, TBM_SETLINESIZE, 0, 1);
    SendDlgItemMessage(IDC_DURATION_SLIDER, TBM_SETPAGESIZE, 0, 10);
    UpdateLabels();
    UpdateData(FALSE);
    // Created before the first selection is handled, so that OnSelectionChange can attach the
    // effect's description to it.
    m_tooltip.Create(this);

    // The stored position may lie past the end if fewer effects are installed now, so it is
    // clamped to the present item count.
    combo->SendMessage(CB_SETCURSEL, WPARAM(ClampIndex(settings.lastEffect, items)), 0);
    // No list index equals -1, so the call below gets past the check for an unchanged selection.
    m_listIndex = -1;
    OnSelectionChange();
    SetFrameSource(0, m_first);
    SetFrameSource(1, m_second);

    if (UsesReceiverStack())
        Register(true);
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->EnableWindow(FALSE);
    // Raised only once the controls and sources are in place. While it is zero, SchedulePreview
    // does nothing and OnSelectionChange does not reload the sources.
    m_previewEnabled = 1;
    SchedulePreview(250);
    return TRUE;
}

// Brings the radio buttons in line with m_first and m_second, where 0, 1 and 2 stand for the three
// buttons of a group in id order. A value of 3 is valid too, but checks no button.
void CPreviewDialog::CheckSourceRadios()
{
    for (int i = 0; i < 3; ++i) {
        CheckDlgButton(IDC_FIRST_FRAME + i, m_first == i ? BST_CHECKED : BST_UNCHECKED);
        if (CWnd* radio = GetDlgItem(IDC_FIRST_FRAME + i))
            radio->EnableWindow(m_first >= 0 && m_first <= 3);
    }
    CFrameSet* source = GetSourceDocument();
    // With a single frame in the source document there is no second one to offer, so option 0 is
    // shown on the background button. Only the display differs: m_second is not changed here.
    int checked = m_second == 0
                      ? (source != nullptr && source->GetFrameCount() > 1 ? IDC_SECOND_FRAME
                                                                          : IDC_SECOND_BACKGROUND)
                  : m_second == 1 ? IDC_SECOND_BACKGROUND
                  : m_second == 2 ? IDC_SECOND_COLOUR
                                  : 0;
    const bool secondValid = m_second >= 0 && m_second <= 3;
    for (int i = 0; i < 3; ++i) {
        CheckDlgButton(IDC_SECOND_FRAME + i,
                       checked == IDC_SECOND_FRAME + i ? BST_CHECKED : BST_UNCHECKED);
        // The first button of the second group also needs a frame B to exist.
        if (CWnd* radio = GetDlgItem(IDC_SECOND_FRAME + i))
            radio->EnableWindow(secondValid && (i != 0 || FrameBExists()));
    }
}

// Tenths become seconds for the label, so a duration of 25 reads as 2.5. The count is shown as at
// least 1, even when the step count is lower.
void CPreviewDialog::UpdateLabels()
{
    m_rateText.Format(LoadChooserText(IDS_RATE_LABEL, "%d frames/s"), m_framesPerSecond);
    m_durationText.Format(LoadChooserText(IDS_DURATION_LABEL, "%.1f s"), m_duration * 0.1);
    m_framesText.Format(LoadChooserText(m_category == 0 ? IDS_FRAMES_COUNT : IDS_STEPS_COUNT, "%d"),
                        std::max(m_stepCount, 1));
    SetDlgItemText(IDC_RATE_TEXT, m_rateText);
    SetDlgItemText(IDC_DURATION_TEXT, m_durationText);
    SetDlgItemText(IDC_FRAMES_TEXT, m_framesText);
}

void CPreviewDialog::OnComboSelChange()
{
    OnSelectionChange();
}

// Takes over the effect chosen in the combo: it loads the record, rewraps the tip, corrects the
// two sources to what the effect allows, and asks for a new preview. It returns early, leaving the
// state alone, when there is no selection or no record.
void CPreviewDialog::OnSelectionChange()
{
    CWnd* combo = GetDlgItem(IDC_EFFECT_COMBO);
    if (combo == nullptr || m_effectList == nullptr)
        return;
    LRESULT item = combo->SendMessage(CB_GETCURSEL, 0, 0);
    if (item < 0)
        return;
    int index = int(combo->SendMessage(CB_GETITEMDATA, WPARAM(item), 0));
    // Choosing the same effect again must not throw away the rendered run.
    if (index == m_listIndex)
        return;
    const EffectCatalogueEntry* record = m_effectList->GetRecord(index);
    if (record == nullptr)
        return;
    m_listIndex = index;
    // The record is borrowed from the effect list, so the pointer is good only as long as the list
    // keeps it.
    m_record = record;

    if (CDC* dc = GetDC()) {
        // Widths depend on the font, so the tip's own font has to be selected while the text is
        // measured, and the old one put back before the DC is released.
        HGDIOBJ old = SelectObject(dc->GetSafeHdc(), TipFont());
        m_description = WrapTipText(dc->GetSafeHdc(), record->description, kTooltipWidth);
        SelectObject(dc->GetSafeHdc(), old);
        ReleaseDC(dc);
    }
    if (m_tooltip.GetSafeHwnd() != nullptr) {
        m_tooltip.AddTool(IDC_EFFECT_COMBO, m_description, true);
        m_tooltip.AddTool(IDC_PREVIEW_AREA, m_description, true);
        // If the pointer already rests on one of the two controls, the tip with the new text is
        // shown at once. A hidden dialog shows none.
        if (IsWindowVisible()) {
            POINT pointer{};
            GetCursorPos(&pointer);
            for (int id : {IDC_EFFECT_COMBO, IDC_PREVIEW_AREA}) {
                // Stays empty for a missing control, and an empty rectangle contains no point, so
                // no tip is shown for it.
                RECT rect{};
                if (CWnd* control = GetDlgItem(id))
                    control->GetWindowRect(&rect);
                if (PtInRect(&rect, pointer))
                    m_tooltip.ShowTool(UINT(id));
            }
        }
    }

    // Must be set before SetFrameSource is called, because that applies the one-input rule
    // according to this flag.
    m_oneInput = record->inputFrames == 1;
    OptionWalkInput input{record->kindA,   record->kindB, FrameAExists(), FrameBExists(),
                          m_oneInput != 0, m_first,       m_second};
    // Works out from the effect's two masks, the existing frames and the present choice which
    // options can stand; the choice may come back changed.
    OptionWalkResult walk = WalkAllowedOptions(input);
    m_first = walk.first;
    m_second = walk.second;
    for (int i = 0; i < 3; ++i) {
        CheckDlgButton(IDC_FIRST_FRAME + i,
                       walk.checkedFirst == IDC_FIRST_FRAME + i ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(IDC_SECOND_FRAME + i,
                       walk.checkedSecond == IDC_SECOND_FRAME + i ? BST_CHECKED : BST_UNCHECKED);
        if (CWnd* radio = GetDlgItem(IDC_FIRST_FRAME + i))
            radio->EnableWindow(TRUE);
    }
    if (CWnd* radio = GetDlgItem(IDC_SECOND_FRAME))
        radio->EnableWindow(walk.secondFrameRadioEnabled);
    for (int id : {IDC_SECOND_BACKGROUND, IDC_SECOND_COLOUR})
        if (CWnd* radio = GetDlgItem(id))
            radio->EnableWindow(walk.secondOtherRadiosEnabled);
    if (CWnd* customize = GetDlgItem(IDC_CUSTOMIZE))
        customize->EnableWindow(record->customizeName[0] != 0);
    // The sources are loaded again only if the choice was moved. During OnInitDialog the flag may
    // still be down, and the dialog then loads both itself.
    if (walk.changed && m_previewEnabled) {
        SetFrameSource(0, m_first);
        SetFrameSource(1, m_second);
        Invalidate(FALSE);
    }
    SchedulePreview(250);
}

// The option is the distance from the first id of its group, so the ids of a group must be
// consecutive and in the order of the source options. For example, IDC_FIRST_FRAME + 2 selects
// option 2 for frame 0.
void CPreviewDialog::OnSourceRadio(UINT id)
{
    if (id >= IDC_FIRST_FRAME && id <= IDC_FIRST_COLOUR)
        SetFrameSource(0, int(id - IDC_FIRST_FRAME));
    else if (id >= IDC_SECOND_FRAME && id <= IDC_SECOND_COLOUR)
        SetFrameSource(1, int(id - IDC_SECOND_FRAME));
}

// Clearing the whole entry after the free means that a second call finds no image and frees
// nothing.
void CPreviewDialog::FreeThumbnail(int which)
{
    ChooserThumbnail& thumbnail = m_thumbnails[which & 1];
    if (thumbnail.image != nullptr)
        PLK_GlobalFree(thumbnail.image, __FILE__, __LINE__);
    thumbnail = ChooserThumbnail{};
}

// Thumbnail 0 shows the first frame of the source document and thumbnail 1 the last: with five
// frames, 0 and 4; with one, both show frame 0. The old image goes first, so on any failure the
// thumbnail is left empty.
void CPreviewDialog::BuildThumbnail(int which)
{
    FreeThumbnail(which);
    CFrameSet* source = GetSourceDocument();
    if (source == nullptr || source->GetFrameCount() <= 0)
        return;
    MemoryHandle image = nullptr;
    {
        // The lock covers only the access to the document. Scaling then works on a block owned by
        // this call and does not hold up the worker.
        CPreviewLockGuard guard(GetLock());
        image = FlattenedImage(source->GetFrame(which == 0 ? 0 : source->GetFrameCount() - 1));
    }
    int width = 0, height = 0;
    if (image == nullptr || !DibSize(image, &width, &height)) {
        if (image != nullptr)
            PLK_GlobalFree(image, __FILE__, __LINE__);
        return;
    }
    RECT control = ClientRectOf(this, which == 0 ? IDC_THUMBNAIL_A : IDC_THUMBNAIL_B);
    RECT fit = FitThumbnail(width, height, control.right, control.bottom);
    const int fitWidth = int(fit.right - fit.left), fitHeight = int(fit.bottom - fit.top);
    if (fitWidth <= 0 || fitHeight <= 0) {
        PLK_GlobalFree(image, __FILE__, __LINE__);
        return;
    }
    if (fitWidth != width || fitHeight != height) {
        MemoryHandle scaled = nullptr;
        VeloqErrorCode code = ResizeDib(nullptr, image, &scaled, WORD(fitWidth), WORD(fitHeight),
                                        TRUE, GetEffectHost().GetMmxFlag());
        // The full-size image is freed whether or not the scaling worked, since either way it is
        // not needed any more.
        PLK_GlobalFree(image, __FILE__, __LINE__);
        if (code != VE_SUCCESS)
            return;
        image = scaled;
    }
    m_thumbnails[which].image = image;
    m_thumbnails[which].rect = fit;
}

// Every change of a source ends here: the radios, the engine's source, the thumbnail and the
// preview are brought up to date together. Callers that change a colour must store it first, as it
// is read from the members.
void CPreviewDialog::SetFrameSource(int which, int option)
{
    which &= 1;
    // Kept to find out whether the one-input rule moved the other frame. If setting frame 0
    // changes m_second, it no longer equals before[1], and frame 1 is loaded again as well.
    int before[2] = {m_first, m_second};
    if (m_oneInput)
        ExcludeOneInput(which, option, &m_first, &m_second);
    else
        (which == 0 ? m_first : m_second) = option;
    CheckSourceRadios();
    // The one-input rule may have moved the other frame too.
    for (int frame : {which, 1 - which}) {
        int current = frame == 0 ? m_first : m_second;
        // The frame asked for is reloaded even if its option is the same, because its colour may
        // have changed.
        if (frame != which && current == before[frame])
            continue;
        FreeThumbnail(frame);
        if (current < kSourceAnimationFrame || current >= kSourceNone)
            continue;
        COLORREF colour = frame == 0 ? m_colourA : m_endColour;
        VeloqErrorCode code = CEffectPreviewEngine::SetFrameSource(m_animation, m_currentIndex,
                                                                   frame, current, colour);
        if (code == VE_SUCCESS)
            BuildThumbnail(frame);
        RepaintControl(frame == 0 ? IDC_THUMBNAIL_A : IDC_THUMBNAIL_B, true);
    }
    SchedulePreview(250);
}

void CPreviewDialog::RepaintControl(int id, bool erase)
{
    if (CWnd* control = GetDlgItem(id))
        control->InvalidateRect(nullptr, erase);
}

// Restarts the delay on each call, so a burst of changes gives one run. If a slider moves every 50
// ms, the timer is reset each time and the run starts once, the given delay after the last move.
void CPreviewDialog::SchedulePreview(UINT delay)
{
    if (!m_previewEnabled || m_hWnd == nullptr)
        return;
    KillTimer(kPreviewStartTimer);
    SetTimer(kPreviewStartTimer, delay, nullptr);
    // The worker has to be stopped before the result is emptied below, or it could go on adding
    // frames of the old run.
    StopWorker();
    // With its frames about to be deleted there is no result to accept, so OK is barred.
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->EnableWindow(FALSE);
    {
        // Nothing of the last run plays until the next one renders.
        CPreviewLockGuard guard(GetLock());
        if (CFrameSet* result = GetResultDocument())
            while (result->GetFrameCount() > 0)
                result->DeleteFrame(result->GetFrameCount() - 1);
    }
    RepaintControl(IDC_PREVIEW_AREA, true);
}

// Copies the dialog's present values into the job. Without a selected effect the effect part keeps
// its defaults, and the step count is passed on only for categories 2 and 4.
void CPreviewDialog::FillJobSettings(PreviewJobSettings* settings)
{
    if (m_effectList != nullptr && m_listIndex >= 0)
        SelectListEffect(*m_effectList, m_listIndex, settings);
    settings->framesPerSecond = m_framesPerSecond;
    settings->duration = m_duration;
    settings->firstSource = m_first;
    settings->secondSource = m_second;
    // The range option is the range choosers' own.
    const bool range = m_category == 2 || m_category == 4;
    settings->rangeMode = range ? m_rangeOption : 0;
    if (range)
        settings->stepCount = m_stepCount;
}

// The settings must reach the engine before its own PrepareJob runs, so that the job is built from
// the values the dialog holds at that moment.
int CPreviewDialog::PrepareJob()
{
    PreviewJobSettings settings;
    FillJobSettings(&settings);
    SetJobSettings(settings);
    return CEffectPreviewEngine::PrepareJob();
}

void CPreviewDialog::ShowStatusText(const char* text)
{
    SetDlgItemText(IDC_PREVIEW_STATUS, text);
    if (CWnd* status = GetDlgItem(IDC_PREVIEW_STATUS))
        status->ShowWindow(SW_SHOW);
}

void CPreviewDialog::OnStartTimer()
{
    // A window timer repeats until it is killed; this makes it fire once for each request.
    KillTimer(kPreviewStartTimer);
    StopWorker();
    // Brings m_showPreview up to date from the check box before the run.
    UpdateData(TRUE);
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->EnableWindow(FALSE);
    // If the engine refuses a run, OK stays disabled and the progress controls are left as they
    // are.
    if (!MayStartRun())
        return;
    SendDlgItemMessage(IDC_PREVIEW_PROGRESS, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    SendDlgItemMessage(IDC_PREVIEW_PROGRESS, PBM_SETPOS, 0, 0);
    SendDlgItemMessage(IDC_PREVIEW_PROGRESS, PBM_SETSTEP, 1, 0);
    CString status;
    status.Format(LoadChooserText(IDS_PREVIEW_STATUS, "%d"), m_stepCount);
    ShowStatusText(status);
    if (CWnd* progress = GetDlgItem(IDC_PREVIEW_PROGRESS))
        progress->ShowWindow(SW_SHOW);
    StartPreview();
}

// One half of the playback loop: the repaint leads to PaintPicture, which draws the next frame and
// sets this timer again with that frame's delay.
void CPreviewDialog::OnFrameTimer()
{
    KillTimer(kPreviewFrameTimer);
    RepaintControl(IDC_PREVIEW_AREA, false);
}

void CPreviewDialog::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == kPreviewStartTimer)
        OnStartTimer();
    else if (nIDEvent == kPreviewFrameTimer)
        OnFrameTimer();
    else
        CPlacedDialog::OnTimer(nIDEvent);
}

LRESULT CPreviewDialog::OnPreviewProgress(WPARAM wParam, LPARAM lParam)
{
    OnProgressMessage(wParam, lParam);
    return 0;
}

void CPreviewDialog::OnPreviewFinished(int, int) {}

// Stretches the bitmap over the area. The pixels are found by skipping the header and the colour
// table, so the block must hold them in that packed order.
void CPreviewDialog::DrawFrameImage(CDC* dc, const RECT& area, MemoryHandle image)
{
    auto* bytes = static_cast<const BYTE*>(PLK_GlobalLock(image, __FILE__, __LINE__));
    if (bytes == nullptr)
        return;
    const auto* info = reinterpret_cast<const BITMAPINFO*>(bytes);
    BITMAPINFOHEADER header;
    std::memcpy(&header, bytes, sizeof(header));
    // A count of 0 means a full table for up to 8 bits and none above. With a 40-byte header, 8
    // bits give 256 entries of 4 bytes and pixels at 1064; 24 bits give pixels at 40.
    size_t colours = header.biClrUsed != 0    ? header.biClrUsed
                     : header.biBitCount <= 8 ? (size_t(1) << header.biBitCount)
                                              : 0;
    const BYTE* bits = bytes + header.biSize + colours * 4;
    // The call gets the height without its sign, while the header passed along keeps it and still
    // tells the row order.
    const int height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    HPALETTE palette = nullptr;
    HPALETTE oldPalette = nullptr;
    // Screens of 8 bits or fewer show the picture through a realised palette.
    if (dc->GetDeviceCaps(BITSPIXEL) <= 8) {
        palette = CreateHalftonePalette(dc->GetSafeHdc());
        if (palette != nullptr) {
            oldPalette = SelectPalette(dc->GetSafeHdc(), palette, FALSE);
            RealizePalette(dc->GetSafeHdc());
        }
    }
    SetStretchBltMode(dc->GetSafeHdc(), COLORONCOLOR);
    StretchDIBits(dc->GetSafeHdc(), area.left, area.top, area.right - area.left,
                  area.bottom - area.top, 0, 0, header.biWidth, height, bits, info, DIB_RGB_COLORS,
                  SRCCOPY);
    // A palette cannot be deleted properly while it is selected into a DC, so the old one is put
    // back first.
    if (palette != nullptr) {
        SelectPalette(dc->GetSafeHdc(), oldPalette, FALSE);
        DeleteObject(palette);
    }
    PLK_GlobalUnlock(image, __FILE__, __LINE__);
}

// Paints any of the three pictures. A thumbnail is drawn from its stored image, while the preview
// area moves playback on and draws a frame of the result.
void CPreviewDialog::PaintPicture(int id, CDC* dc)
{
    RECT client{};
    if (CWnd* control = GetDlgItem(id))
        control->GetClientRect(&client);
    CBrush face(GetSysColor(COLOR_BTNFACE));
    if (id != IDC_PREVIEW_AREA) {
        dc->FillRect(&client, &face);
        const ChooserThumbnail& thumbnail = m_thumbnails[id == IDC_THUMBNAIL_A ? 0 : 1];
        if (thumbnail.image != nullptr)
            DrawFrameImage(dc, thumbnail.rect, thumbnail.image);
        dc->DrawEdge(&client, EDGE_SUNKEN, BF_RECT);
        return;
    }
    EffectPreviewState state = GetState();
    // With the preview switched off or no frame ready, a blank area is drawn and no frame timer is
    // set, so playback rests until the next repaint.
    if (!m_showPreview || state.framesReady <= 0) {
        dc->FillRect(&client, &face);
        dc->DrawEdge(&client, EDGE_SUNKEN, BF_RECT);
        return;
    }
    // If the step is not a draw, nothing is painted and the picture already on the screen remains.
    PlaybackStep step = AdvancePlayback();
    if (step.action != PlaybackStep::kDraw)
        return;
    MemoryHandle image = nullptr;
    int delay = 10;
    {
        // The image and delay are taken together under the lock. Drawing follows without it, from
        // a copy that the worker cannot change.
        CPreviewLockGuard guard(GetLock());
        CFrameSet* result = GetResultDocument();
        CAnimFrame* frame = result != nullptr && step.frame < result->GetFrameCount()
                                ? result->GetFrame(step.frame)
                                : nullptr;
        if (frame != nullptr) {
            image = FlattenedImage(frame);
            delay = frame->GetDelay();
        }
    }
    int width = 0, height = 0;
    // A frame index past the end also arrives here, as a null image. Closing the dialog keeps the
    // error from coming back with each repaint; OnDestroy still stops the worker, although
    // OnCancel is bypassed.
    if (image == nullptr || !DibSize(image, &width, &height)) {
        if (image != nullptr)
            PLK_GlobalFree(image, __FILE__, __LINE__);
        GetEffectHost().ShowErrorCode(VE_OUT_OF_MEMORY);
        EndDialog(IDCANCEL);
        return;
    }
    dc->FillRect(&client, &face);
    DrawFrameImage(dc, FitThumbnail(width, height, client.right, client.bottom), image);
    dc->DrawEdge(&client, EDGE_SUNKEN, BF_RECT);
    PLK_GlobalFree(image, __FILE__, __LINE__);
    // Frame delays are in hundredths of a second and the timer takes milliseconds: 10 becomes 100
    // ms, and 0 is raised to 1, giving 10 ms.
    SetTimer(kPreviewFrameTimer, UINT(std::max(delay, 1)) * 10, nullptr);
}

// Mouse moves arrive in a stream, so the tip is shown only if it is not already the current one.
void CPreviewDialog::OnPictureHover(int id)
{
    if (id == IDC_PREVIEW_AREA && m_tooltip.GetSafeHwnd() != nullptr &&
        m_tooltip.GetCurrentId() != UINT(id))
        m_tooltip.ShowTool(UINT(id));
}

// Handles requests that did not come through a thumbnail's own right click. A thumbnail is matched
// by its window or by the point lying within it, which also covers messages that arrive from
// another window.
void CPreviewDialog::OnContextMenu(CWnd* pWnd, CPoint point)
{
    for (int which = 0; which < 2; ++which) {
        CWnd* control = GetDlgItem(which == 0 ? IDC_THUMBNAIL_A : IDC_THUMBNAIL_B);
        if (control == nullptr)
            continue;
        RECT rect{};
        control->GetWindowRect(&rect);
        if (pWnd == control || PtInRect(&rect, point)) {
            OpenThumbnailMenu(which, point);
            return;
        }
    }
    CPlacedDialog::OnContextMenu(pWnd, point);
}

void CPreviewDialog::OpenThumbnailMenu(int which, POINT screen)
{
    CMenu menu;
    if (!menu.LoadMenu(IDR_THUMBNAIL_MENU))
        return;
    CMenu* popup = menu.GetSubMenu(0);
    if (popup == nullptr)
        return;
    // The menu command carries only its id, so the thumbnail it belongs to must be stored before
    // the menu opens; OnThumbnailCommand reads it.
    m_menuTarget = which & 1;
    // Without a record all bits are set, so no item is greyed for the effect's sake. The frame
    // item still needs the frame to exist.
    const uint32_t kind =
        m_record == nullptr ? 0xFFFFFFFF : (m_menuTarget == 0 ? m_record->kindA : m_record->kindB);
    const bool frameExists = m_menuTarget == 0 ? FrameAExists() : FrameBExists();
    auto grey = [&](UINT command, bool allowed) {
        popup->EnableMenuItem(command, MF_BYCOMMAND | (allowed ? MF_ENABLED : MF_GRAYED));
    };
    grey(ID_THUMBNAIL_FRAME, (kind & kAllowsAnimationFrame) != 0 && frameExists);
    grey(ID_THUMBNAIL_BACKGROUND, (kind & kAllowsBackground) != 0);
    grey(ID_THUMBNAIL_COLOUR, (kind & kAllowsColour) != 0);
    grey(ID_THUMBNAIL_NONE, (kind & kAllowsNone) != 0);
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

void CPreviewDialog::OnThumbnailCommand(UINT id)
{
    const int which = m_menuTarget;
    switch (id) {
    case ID_THUMBNAIL_BACKGROUND:
        SetFrameSource(which, kSourceBackground);
        break;
    case ID_THUMBNAIL_FRAME:
        SetFrameSource(which, kSourceAnimationFrame);
        break;
    case ID_THUMBNAIL_COLOUR:
        if (which == 0) {
            // Without a swatch in the template the colour stored earlier is used.
            if (m_swatchA.GetSafeHwnd() != nullptr)
                m_colourA = m_swatchA.GetColor();
            SetFrameSource(0, kSourceColour);
        } else {
            if (m_swatchB.GetSafeHwnd() != nullptr)
                m_colourB = m_swatchB.GetColor();
            OnColourBChanged();
        }
        break;
    case ID_THUMBNAIL_NONE:
        SetFrameSource(which, kSourceNone);
        break;
    default:
        break;
    }
}

// Nothing is taken while the swatch is checked; the colour is read on the click that leaves it
// unchecked.
void CPreviewDialog::OnSwatchA()
{
    if (m_swatchA.IsChecked())
        return;
    m_colourA = m_swatchA.GetColor();
    SetFrameSource(0, kSourceColour);
}

void CPreviewDialog::OnSwatchB()
{
    if (m_swatchB.IsChecked())
        return;
    m_colourB = m_swatchB.GetColor();
    OnColourBChanged();
}

// The end colour must be stored first, because SetFrameSource reads it for frame 1.
void CPreviewDialog::OnColourBChanged()
{
    m_endColour = m_colourB;
    SetFrameSource(1, kSourceColour);
}

// Flag 0 sends the colour to the first input, any other value to the second. It is ignored if that
// input has no source, its swatch is missing or disabled, or the colour is already set, which
// spares a needless run.
void CPreviewDialog::ReceiveColor(COLORREF colour, DWORD)
{
    if (m_hWnd == nullptr)
        return;
    if (CColorReceiver::GetFlag() == 0) {
        if (m_first == kSourceNone || m_swatchA.GetSafeHwnd() == nullptr || !m_swatchA.m_enabled ||
            m_swatchA.GetColor() == colour)
            return;
        m_swatchA.SetColor(colour, true);
        m_swatchA.Invalidate(TRUE);
        m_colourA = m_swatchA.GetColor();
        SetFrameSource(0, kSourceColour);
    } else {
        if (m_second == kSourceNone || m_swatchB.GetSafeHwnd() == nullptr || !m_swatchB.m_enabled ||
            m_swatchB.GetColor() == colour)
            return;
        m_swatchB.SetColor(colour, true);
        m_swatchB.Invalidate(TRUE);
        m_colourB = m_swatchB.GetColor();
        OnColourBChanged();
    }
}

void CPreviewDialog::FillCustomizeValues(CustomizeRecordValues* values)
{
    values->form = GetCustomizeForm();
    values->stepCount = m_stepCount;
    values->entry = m_record;
    values->window = m_hWnd;
    values->mmx = GetEffectHost().GetMmxFlag();
}

void CPreviewDialog::OnCustomizeButton()
{
    OnCustomize();
}

void CPreviewDialog::OnCustomize()
{
    if (m_listIndex < 0 || m_effectList == nullptr)
        return;
    // The dialog leaves the colour receiver stack while the effect's own settings are open, so
    // that it is not the one to receive colours meanwhile.
    const bool stacked = UsesReceiverStack();
    if (stacked)
        Register(false);
    CustomizeRecordValues values;
    FillCustomizeValues(&values);
    // The callback uses the effect that was selected at the click, even if m_listIndex changes
    // before it runs.
    const int listIndex = m_listIndex;
    int result = CustomizeEffect(values, [this, listIndex](HostEffectRecord* record) {
        return CallCustomize(listIndex, record);
    });
    if (result == 0)
        SchedulePreview(250);
    // The window may have been destroyed in the meantime, and a dialog without one must not go
    // back on the stack.
    if (stacked && m_hWnd != nullptr)
        Register(true);
}

int CPreviewDialog::CallCustomize(int listIndex, HostEffectRecord* record)
{
    if (m_effectList == nullptr)
        return 1;
    // The leading :: is needed: the member of the same name would otherwise hide the free
    // function.
    return ::CallCustomize(*m_effectList, listIndex, record, m_moduleA, m_moduleB);
}

void CPreviewDialog::OnHScroll(UINT, UINT, CScrollBar* pScrollBar)
{
    if (pScrollBar == nullptr)
        return;
    const int id = pScrollBar->GetDlgCtrlID();
    if (id != IDC_RATE_SLIDER && id != IDC_DURATION_SLIDER)
        return;
    // The position is read from the slider because the one in the message is valid only for thumb
    // movements.
    int position = int(SendDlgItemMessage(id, TBM_GETPOS, 0, 0));
    // The sliders' range starts at 0, but neither rate nor duration may be 0, so the thumb is
    // pushed back to 1.
    if (position <= 0) {
        position = 1;
        SendDlgItemMessage(id, TBM_SETPOS, TRUE, position);
    }
    if (id == IDC_RATE_SLIDER)
        m_framesPerSecond = position;
    else
        m_duration = position;
    m_stepCount = ComputeStepCount(m_framesPerSecond, m_duration);
    UpdateLabels();
    SchedulePreview(250);
}

// Only the display is switched; a running worker goes on. Switching on repaints the area, and that
// repaint sets playback going again if frames are ready.
void CPreviewDialog::OnShowPreview()
{
    m_showPreview = IsDlgButtonChecked(IDC_SHOW_PREVIEW) == BST_CHECKED;
    RepaintControl(IDC_PREVIEW_AREA, !m_showPreview);
}

void CPreviewDialog::OnHelpButton()
{
    if (CWinApp* app = AfxGetApp())
        app->WinHelp(GetHelpContext(), HELP_CONTEXT);
    else
        ::WinHelpA(m_hWnd, nullptr, HELP_CONTEXT, GetHelpContext());
}

// Stores the choices for the next time the chooser opens. The check box is read first, because its
// value is saved too.
void CPreviewDialog::OnOK()
{
    UpdateData(TRUE);
    {
        CEffectHostWaitCursor wait;
        IEffectHost& host = GetEffectHost();
        const char* section = kEffectProfileSection;
        host.WriteProfileInt(section, kProfileFirstSource, m_first);
        host.WriteProfileInt(section, kProfileSecondSource, m_second);
        host.WriteProfileInt(section, kProfileColourA, int(m_colourA));
        host.WriteProfileInt(section, kProfileColourB, int(m_colourB));
        EffectPreviewJob job = GetJob();
        // Rate and duration are left unsaved for categories 2 and 4, and also when the job has no
        // record.
        if (job.record != nullptr && job.record->category != 2 && job.record->category != 4) {
            host.WriteProfileInt(section, kProfileRate, m_framesPerSecond);
            host.WriteProfileInt(section, kProfileDuration, m_duration);
        }
        host.WriteProfileInt(section, kProfileShowPreview, m_showPreview);
        // The combo position is saved, not the list index, because OnInitDialog restores it with
        // CB_SETCURSEL. The entry name depends on the category, which is passed along with it.
        if (CWnd* combo = GetDlgItem(IDC_EFFECT_COMBO))
            host.WriteProfileInt(section, LastEffectEntry(m_category),
                                 int(combo->SendMessage(CB_GETCURSEL, 0, 0)));
    }
    CPlacedDialog::OnOK();
}

void CPreviewDialog::OnCancel()
{
    {
        // Stopping the worker may take a moment, so the wait cursor is shown. The inner block ends
        // it before the dialog closes.
        CEffectHostWaitCursor wait;
        StopWorker();
    }
    CPlacedDialog::OnCancel();
}

// Runs however the dialog was closed. The timers and the worker are stopped while the window still
// exists, and only then is the engine told that it has no window.
void CPreviewDialog::OnDestroy()
{
    KillTimer(kPreviewStartTimer);
    KillTimer(kPreviewFrameTimer);
    StopWorker();
    // Off the stack from the top now; from anywhere else when the object goes.
    if (IsRegistered() && CColorReceiver::GetTop() == this)
        Register(false);
    SetWindow(nullptr);
    CPlacedDialog::OnDestroy();
}
