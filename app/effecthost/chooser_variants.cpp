// The choosers of one-image effects, of effects over the selected frames, of text effects and of
// text effects over the selected frames.

#include "effecthost/choosers.h"

#include "chooser_texts.h"
#include "effecthost/chooser_ids.h"
#include "effecthost/effect_host.h"

#include <effects/catalogue_reader.h>

#include <model/frame.h>
#include <model/frame_set.h>
#include <vdib/resize.h>

#include <afxcomdlg.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Text enters the dialog from the profile, the edit control and the text entry runner, and it
// passes through here on each way in, so m_text keeps to kMaxTextLength characters. Longer text is
// cut at the end without a message.
CString BoundedText(const CString& text)
{
    return text.GetLength() > kMaxTextLength ? text.Left(kMaxTextLength) : text;
}

// The runner lives in a function-local static, so it is constructed on first use and can be set
// before any chooser exists. While it is empty, OnFontButton falls back to RunFontDialog.
TextEntryRunner& Runner()
{
    static TextEntryRunner runner;
    return runner;
}

// The common font dialog until the text entry dialog takes the seam: the font only.
bool RunFontDialog(CWnd* parent, TextEntryRequest* request)
{
    // CF_INITTOLOGFONTSTRUCT makes the dialog open on the font already in the request, and
    // CF_LIMITSIZE is what puts the size limits set below into force.
    CFontDialog dialog(&request->font,
                       CF_SCREENFONTS | CF_EFFECTS | CF_LIMITSIZE | CF_INITTOLOGFONTSTRUCT, nullptr,
                       parent);
    dialog.m_cf.nSizeMin = 1;
    dialog.m_cf.nSizeMax = 500;
    if (dialog.DoModal() != IDOK)
        return false;
    // The request is written after OK alone, so a cancelled dialog leaves the caller's font as it
    // was. Text, alignment and option in the request keep the values they came with.
    dialog.GetCurrentFont(&request->font);
    return true;
}

// One numeric LOGFONT member and its profile entry. Exactly one of the two member pointers is set
// in a row; the readers test longField first and use byteField when it is null, so a row with
// neither would dereference a null member pointer.
struct FontField
{
    const char* entry;
    LONG LOGFONTA::*longField;
    BYTE LOGFONTA::*byteField;
};

// Both WriteProfileFont and ReadProfileFont walk this table, so a row added here is stored and
// restored alike. The entry names are the profile keys: renaming one makes a stored value
// unreachable, and the default is used in its place.
const FontField kFontFields[] = {
    {"FontHeight", &LOGFONTA::lfHeight, nullptr},
    {"FontWidth", &LOGFONTA::lfWidth, nullptr},
    {"FontEscapement", &LOGFONTA::lfEscapement, nullptr},
    {"FontOrientation", &LOGFONTA::lfOrientation, nullptr},
    {"FontWeight", &LOGFONTA::lfWeight, nullptr},
    {"FontItalic", nullptr, &LOGFONTA::lfItalic},
    {"FontUnderline", nullptr, &LOGFONTA::lfUnderline},
    {"FontStrikeOut", nullptr, &LOGFONTA::lfStrikeOut},
    {"FontCharSet", nullptr, &LOGFONTA::lfCharSet},
    {"FontOutPrecision", nullptr, &LOGFONTA::lfOutPrecision},
    {"FontClipPrecision", nullptr, &LOGFONTA::lfClipPrecision},
    {"FontQuality", nullptr, &LOGFONTA::lfQuality},
    {"FontPitchAndFamily", nullptr, &LOGFONTA::lfPitchAndFamily},
};
constexpr const char* kFontFace = "FontFace";

} // namespace

// Hands back the runner that was installed before, so a caller can put it back later. Passing an
// empty runner returns the choosers to the common font dialog.
TextEntryRunner SetTextEntryRunner(TextEntryRunner runner)
{
    TextEntryRunner previous = Runner();
    Runner() = std::move(runner);
    return previous;
}

// The counterpart of ReadProfileFont: the numbers go out through the field table, and the face
// name, being a string, is written separately.
void WriteProfileFont(const LOGFONTA& font)
{
    IEffectHost& host = GetEffectHost();
    for (const FontField& field : kFontFields)
        host.WriteProfileInt(kEffectProfileSection, field.entry,
                             field.longField != nullptr ? int(font.*field.longField)
                                                        : int(font.*field.byteField));
    char face[LF_FACESIZE] = {};
    // At most LF_FACESIZE - 1 characters are taken into a zeroed buffer, so the string written is
    // terminated even if lfFaceName fills its whole array.
    std::memcpy(face, font.lfFaceName, strnlen(font.lfFaceName, LF_FACESIZE - 1));
    host.WriteProfileString(kEffectProfileSection, kFontFace, face);
}

// Each entry falls back to the matching member of the defaults, so a profile with no font gives
// the defaults back, and a partly filled one gives a mix. The result goes through BoundStoredFont
// because profile values can be any integers.
LOGFONTA ReadProfileFont(const LOGFONTA& defaults)
{
    IEffectHost& host = GetEffectHost();
    LOGFONTA font = defaults;
    for (const FontField& field : kFontFields) {
        if (field.longField != nullptr)
            font.*field.longField = LONG(host.GetProfileInt(kEffectProfileSection, field.entry,
                                                            int(defaults.*field.longField)));
        else
            font.*field.byteField = BYTE(host.GetProfileInt(kEffectProfileSection, field.entry,
                                                            int(defaults.*field.byteField)));
    }
    CString face = host.GetProfileString(kEffectProfileSection, kFontFace, defaults.lfFaceName);
    const size_t length = std::min<size_t>(size_t(face.GetLength()), LF_FACESIZE - 1);
    // The face array still holds the default name at this point. Clearing all of it first keeps
    // the tail of a longer default from following a shorter stored name, and leaves the terminator
    // in place after a copy of at most LF_FACESIZE - 1 characters.
    std::memset(font.lfFaceName, 0, sizeof(font.lfFaceName));
    std::memcpy(font.lfFaceName, static_cast<const char*>(face), length);
    return BoundStoredFont(font);
}

// ---- One image ------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(COneImageEffectChooser, CPreviewDialog)
ON_BN_CLICKED(IDC_ONE_IMAGE_CHECK, OnCheck)
END_MESSAGE_MAP()

COneImageEffectChooser::COneImageEffectChooser(CWnd* pParentWnd)
    : CPreviewDialog(IDD_ONE_IMAGE_CHOOSER, pParentWnd, 1)
{
}

BOOL COneImageEffectChooser::OnInitDialog()
{
    if (!CPreviewDialog::OnInitDialog())
        return FALSE;
    // Previews are held off and the base class's pending start timer is dropped while the stored
    // check state is put into the dialog. The single SchedulePreview at the end then starts from
    // the finished settings.
    m_previewEnabled = 0;
    KillTimer(kPreviewStartTimer);
    m_check = GetEffectHost().GetProfileInt(kEffectProfileSection, kProfileOneImageCheck, 0) != 0;
    CheckDlgButton(IDC_ONE_IMAGE_CHECK, m_check ? BST_CHECKED : BST_UNCHECKED);
    m_previewEnabled = 1;
    SchedulePreview(250);
    return TRUE;
}

void COneImageEffectChooser::OnCheck()
{
    // Only the member follows the click. The profile is written in OnOK, so cancelling keeps the
    // stored setting.
    m_check = IsDlgButtonChecked(IDC_ONE_IMAGE_CHECK) == BST_CHECKED;
}

void COneImageEffectChooser::OnOK()
{
    CPreviewDialog::OnOK();
    GetEffectHost().WriteProfileInt(kEffectProfileSection, kProfileOneImageCheck, m_check);
}

// ---- The range part -------------------------------------------------------------------------

bool ReducedCopySize(int width, int height, int areaWidth, int areaHeight, SIZE* size)
{
    // Empty images and empty areas are refused before the divisions below. False means that no
    // reduced copy is needed or possible, and *size is then left untouched.
    if (width <= 0 || height <= 0 || areaWidth <= 0 || areaHeight <= 0)
        return false;
    // An image that fits is never enlarged.
    if (width <= areaWidth && height <= areaHeight)
        return false;
    // The tighter of the two directions sets one ratio for both, which keeps the proportions. For
    // 640 x 480 in 96 x 96 the ratios are 0.15 and 0.2; 0.15 is used and the copy becomes 96 x 72.
    const double ratio = std::min(double(areaWidth) / width, double(areaHeight) / height);
    // Rounding can reach zero on very flat images: 1000 x 2 in 96 x 96 has the ratio 0.096, and 2
    // * 0.096 rounds to 0. The lower limit of 1 keeps such a side valid.
    size->cx = std::max<LONG>(1, LONG(std::lround(width * ratio)));
    size->cy = std::max<LONG>(1, LONG(std::lround(height * ratio)));
    return true;
}

// Replaces the contents of the source document with copies of the selected frames, in animation
// order. With frames 1, 3 and 4 selected, *first is 1 and *selected is 3; the source gets three
// frames, or four with appendLast, the fourth being another copy of frame 4. On an error the
// source may be left empty or partly filled.
VeloqErrorCode CRangeChooserPart::RefillSource(CFrameSet* source, CRITICAL_SECTION* lock,
                                               const CFrameSet* animation,
                                               const CFrameSelection& selection, bool appendLast,
                                               int* first, int* selected)
{
    // The part keeps its own copy of the selection, which CRangeTextEffectChooser::SetFrameSource
    // later searches for the last selected frame.
    m_selection.CopyFrom(selection);
    *first = -1;
    *selected = 0;
    if (source == nullptr || animation == nullptr)
        return VE_INVALID_PARAMETER;
    // The lock covers the emptying and the refilling together, so other holders of it do not meet
    // a half-filled source.
    CPreviewLockGuard guard(lock);
    while (source->GetFrameCount() > 0)
        source->DeleteFrame(source->GetFrameCount() - 1);
    // The selection may cover more entries than the animation has frames; the smaller count keeps
    // GetFrame within range.
    const int count = std::min(m_selection.GetCount(), int(animation->GetFrameCount()));
    int last = -1;
    for (int i = 0; i < count; ++i) {
        if (!m_selection.IsSelected(i))
            continue;
        if (*first < 0)
            *first = i;
        last = i;
        VeloqErrorCode code = source->AppendCopyOfFrame(animation->GetFrame(i));
        if (code != VE_SUCCESS)
            return code;
        ++*selected;
    }
    if (*selected == 0)
        return VE_INVALID_PARAMETER;
    // The extra frame is not counted in *selected, so the step count made from it covers the
    // selected frames alone.
    if (appendLast)
        return source->AppendCopyOfFrame(animation->GetFrame(last));
    return VE_SUCCESS;
}

// Returns 1 for the "from frames" radio and 0 for "from first", the same coding OnRangeRadioChosen
// and StoreRange use. With nothing stored it is 1.
int CRangeChooserPart::ReadRangeOption(CWnd* dialog)
{
    // Stored as the radios stood when OK was last pressed; the option follows the radio.
    m_radioState =
        GetEffectHost().GetProfileInt(kEffectProfileSection, kProfileRangeRadios, 1) != 0;
    dialog->CheckRadioButton(IDC_RANGE_FROM_FRAMES, IDC_RANGE_FROM_FIRST,
                             m_radioState ? IDC_RANGE_FROM_FRAMES : IDC_RANGE_FROM_FIRST);
    return m_radioState ? 1 : 0;
}

void CRangeChooserPart::StoreRange(int rangeOption)
{
    m_radioState = rangeOption == 1;
    GetEffectHost().WriteProfileInt(kEffectProfileSection, kProfileRangeRadios, m_radioState);
}

// Makes the frame set that the thumbnail plays from. If the source already fits the area,
// m_reduced simply points at the source and m_ownsReduced is false; otherwise a new 24-bit set is
// built, with each frame flattened, scaled and given its original delay.
VeloqErrorCode CRangeChooserPart::BuildReducedCopy(CFrameSet* source, CRITICAL_SECTION* lock,
                                                   SIZE area, bool mmx)
{
    // Releasing first also leaves m_reduced null on each error path below, and that null is what
    // ShowReducedFrame and ShowRangeFrame test for.
    ReleaseReducedCopy();
    if (source == nullptr)
        return VE_INVALID_PARAMETER;
    CPreviewLockGuard guard(lock);
    SIZE size{};
    if (!ReducedCopySize(source->GetWidth(), source->GetHeight(), area.cx, area.cy, &size)) {
        m_reduced = source;
        m_ownsReduced = false;
        return VE_SUCCESS;
    }
    auto* reduced = new CFrameSet;
    reduced->SetSize(size.cx, size.cy);
    reduced->SetBitDepth(24);
    reduced->SetBackgroundColour(source->GetBackgroundColour());
    reduced->SetTransparentFlag(source->GetTransparentFlag());
    VeloqErrorCode code = VE_SUCCESS;
    for (int i = 0; i < source->GetFrameCount() && code == VE_SUCCESS; ++i) {
        MemoryHandle image = nullptr, scaled = nullptr;
        code = source->GetFrame(i)->Flatten(&image, nullptr, nullptr);
        if (code == VE_SUCCESS)
            code = ResizeDib(nullptr, image, &scaled, WORD(size.cx), WORD(size.cy), TRUE, mmx);
        // The flattened image belongs to this loop and is released whether or not the scaling
        // worked.
        if (image != nullptr)
            PLK_GlobalFree(image, __FILE__, __LINE__);
        CAnimFrame* frame = code == VE_SUCCESS ? reduced->InsertFrames() : nullptr;
        if (code == VE_SUCCESS && frame == nullptr)
            code = VE_OUT_OF_MEMORY;
        if (code == VE_SUCCESS) {
            frame->SetDelay(source->GetFrame(i)->GetDelay());
            // Once the frame has accepted the handle, the frame owns it. Clearing scaled then
            // keeps the release below from freeing the image under the frame; if the call fails,
            // scaled is still set and is released here.
            code = frame->SetLayerImageHandle(scaled);
            if (code == VE_SUCCESS)
                scaled = nullptr;
        }
        if (scaled != nullptr)
            PLK_GlobalFree(scaled, __FILE__, __LINE__);
    }
    // One failed frame discards the whole set, so a copy with missing frames is never shown.
    if (code != VE_SUCCESS) {
        reduced->DeleteAllFrames();
        delete reduced;
        return code;
    }
    m_reduced = reduced;
    m_ownsReduced = true;
    return VE_SUCCESS;
}

// Puts one frame of the reduced copy into the thumbnail, which owns its image handle. Without a
// reduced copy it does nothing, so it may be called before OpenRange has built one.
void CRangeChooserPart::ShowReducedFrame(ChooserThumbnail* thumbnail, int position, int stepCount,
                                         RECT control) const
{
    if (m_reduced == nullptr || m_reduced->GetFrameCount() <= 0)
        return;
    // A position outside the steps shows the first frame. The stepCount test matters for the text
    // choosers, whose source has one frame more than there are steps: with 3 steps and 4 frames,
    // position 3 goes back to 0.
    if (position < 0 || position >= stepCount || position >= m_reduced->GetFrameCount())
        position = 0;
    MemoryHandle image = nullptr;
    if (m_reduced->GetFrame(position)->Flatten(&image, nullptr, nullptr) != VE_SUCCESS)
        return;
    // The old image is released after the new one has been flattened, so a failure above leaves
    // the previous picture standing.
    if (thumbnail->image != nullptr)
        PLK_GlobalFree(thumbnail->image, __FILE__, __LINE__);
    thumbnail->image = image;
    thumbnail->rect =
        FitThumbnail(m_reduced->GetWidth(), m_reduced->GetHeight(), control.right, control.bottom);
    // The reduced copy is fitted to the area already; a smaller one is shown at its size.
    if (thumbnail->rect.right - thumbnail->rect.left != m_reduced->GetWidth() ||
        thumbnail->rect.bottom - thumbnail->rect.top != m_reduced->GetHeight()) {
        // If the scaling fails, the thumbnail keeps the unscaled image it was given above, so it
        // still holds a valid handle.
        MemoryHandle scaled = nullptr;
        if (ResizeDib(nullptr, image, &scaled, WORD(thumbnail->rect.right - thumbnail->rect.left),
                      WORD(thumbnail->rect.bottom - thumbnail->rect.top), TRUE,
                      FALSE) == VE_SUCCESS) {
            PLK_GlobalFree(image, __FILE__, __LINE__);
            thumbnail->image = scaled;
        }
    }
}

// Deletes the set only when BuildReducedCopy allocated it; when m_reduced is the source document
// itself, just the pointer is dropped. Both members are reset, so a second call is harmless.
void CRangeChooserPart::ReleaseReducedCopy()
{
    if (m_ownsReduced && m_reduced != nullptr) {
        m_reduced->DeleteAllFrames();
        delete m_reduced;
    }
    m_reduced = nullptr;
    m_ownsReduced = false;
}

namespace {

// A dialog without the thumbnail control gives an empty rectangle. ReducedCopySize then reports
// false, and the source itself is used as the reduced copy.
RECT ThumbnailArea(CWnd* dialog)
{
    RECT rect = {0, 0, 0, 0};
    if (CWnd* control = dialog->GetDlgItem(IDC_THUMBNAIL_A))
        control->GetClientRect(&rect);
    return rect;
}

// Takes 4 off each side length, so a 100 x 80 control gives a 96 x 76 area; small controls stop at
// 0 and do not go negative.
SIZE ShrunkArea(const RECT& rect)
{
    return SIZE{std::max<LONG>(0, rect.right - rect.left - 4),
                std::max<LONG>(0, rect.bottom - rect.top - 4)};
}

} // namespace

// ---- What the range choosers share ----------------------------------------------------------

int CPreviewDialog::PrepareRangeSources(CRangeChooserPart* range, CFrameSet* animation,
                                        CFrameSelection* selection, bool appendLast)
{
    // The class name in this call is essential: PrepareSourceDocuments is overridden by the range
    // choosers, and their overrides call this method, so a virtual call would recurse without end.
    int code = CPreviewDialog::PrepareSourceDocuments(animation, selection);
    if (code != 0)
        return code;
    int first = -1, selected = 0;
    VeloqErrorCode refill = selection == nullptr
                                ? VE_INVALID_PARAMETER
                                : range->RefillSource(GetSourceDocument(), GetLock(), animation,
                                                      *selection, appendLast, &first, &selected);
    if (refill != VE_SUCCESS) {
        AfxMessageBox(LoadChooserText(IDS_SOURCE_FAILED, "The frames cannot be prepared."), MB_OK,
                      IDS_SOURCE_FAILED);
        return int(refill);
    }
    // The preview starts at the first selected frame and has one step for each selected frame; the
    // frame added for appendLast is left out of both numbers.
    m_currentIndex = first;
    m_stepCount = selected;
    m_duration = selected;
    return 0;
}

// The last stage of opening a range chooser, run after the base OnInitDialog. It needs the source
// filled by PrepareRangeSources, since both the step count and the reduced copy come from there.
BOOL CPreviewDialog::OpenRange(CRangeChooserPart* range)
{
    m_duration = m_stepCount;
    KillTimer(kPreviewStartTimer);
    m_rangeOption = range->ReadRangeOption(this);
    VeloqErrorCode code =
        range->BuildReducedCopy(GetSourceDocument(), GetLock(), ShrunkArea(ThumbnailArea(this)),
                                GetEffectHost().GetMmxFlag());
    if (code != VE_SUCCESS) {
        // Nothing would be rendered for OK to hand out.
        GetEffectHost().ShowErrorCode(code);
        EndDialog(IDCANCEL);
        return FALSE;
    }
    range->ShowReducedFrame(&m_thumbnails[0], 0, m_stepCount, ThumbnailArea(this));
    RepaintControl(IDC_THUMBNAIL_A, true);
    UpdateLabels();
    SchedulePreview(250);
    return TRUE;
}

// Called from the frame timers to move the thumbnail along with the playing preview. Before
// OpenRange has built the copy it returns without repainting.
void CPreviewDialog::ShowRangeFrame(CRangeChooserPart* range, int position)
{
    if (range->GetReducedCopy() == nullptr)
        return;
    range->ShowReducedFrame(&m_thumbnails[0], position, m_stepCount, ThumbnailArea(this));
    RepaintControl(IDC_THUMBNAIL_A, false);
}

void CPreviewDialog::OnRangeRadioChosen(UINT id)
{
    m_rangeOption = id == IDC_RANGE_FROM_FRAMES ? 1 : 0;
    SchedulePreview(250);
}

// ---- Effects over the selected frames -------------------------------------------------------

BEGIN_MESSAGE_MAP(CRangeEffectChooser, CPreviewDialog)
ON_COMMAND_RANGE(IDC_RANGE_FROM_FRAMES, IDC_RANGE_FROM_FIRST, OnRangeRadio)
END_MESSAGE_MAP()

CRangeEffectChooser::CRangeEffectChooser(CWnd* pParentWnd)
    : CPreviewDialog(IDD_RANGE_CHOOSER, pParentWnd, 2)
{
}

// The copy is released here while the base classes are still alive, which matters because
// m_reduced may point at the source document.
CRangeEffectChooser::~CRangeEffectChooser()
{
    ReleaseReducedCopy();
}

int CRangeEffectChooser::PrepareSourceDocuments(CFrameSet* animation, CFrameSelection* selection)
{
    // An effect over the frames has no second input, so no extra frame is appended.
    return PrepareRangeSources(this, animation, selection, false);
}

BOOL CRangeEffectChooser::OnInitDialog()
{
    if (!CPreviewDialog::OnInitDialog())
        return FALSE;
    return OpenRange(this);
}

// Even values of which mean input A. The base class updates its state first, then the thumbnail is
// replaced by the first frame of the reduced copy. Input B has no source to choose here, so an odd
// value only repaints.
void CRangeEffectChooser::SetFrameSource(int which, int option)
{
    if ((which & 1) == 0) {
        CPreviewDialog::SetFrameSource(0, option);
        ShowReducedFrame(&m_thumbnails[0], 0, m_stepCount, ThumbnailArea(this));
    }
    RepaintControl(IDC_THUMBNAIL_A, true);
}

void CRangeEffectChooser::OnFrameTimer()
{
    ShowRangeFrame(this, GetPlayPosition());
    CPreviewDialog::OnFrameTimer();
}

void CRangeEffectChooser::OnRangeRadio(UINT id)
{
    OnRangeRadioChosen(id);
}

void CRangeEffectChooser::OnOK()
{
    // The choice is stored on OK alone, so a cancelled dialog does not change what ReadRangeOption
    // finds next time.
    StoreRange(m_rangeOption);
    CPreviewDialog::OnOK();
}

// ---- Text effects ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CTextEffectChooser, CPreviewDialog)
ON_EN_CHANGE(IDC_EFFECT_TEXT, OnTextChange)
ON_EN_KILLFOCUS(IDC_EFFECT_TEXT, OnTextKillFocus)
ON_BN_CLICKED(IDC_TEXT_FONT, OnFontButton)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CTextEffectChooser::CTextEffectChooser(CWnd* pParentWnd, UINT nIDTemplate, uint32_t category)
    : CPreviewDialog(nIDTemplate, pParentWnd, category)
{
}

CTextEffectChooser::~CTextEffectChooser() = default;

void CTextEffectChooser::DoDataExchange(CDataExchange* pDX)
{
    CPreviewDialog::DoDataExchange(pDX);
    if (pDX->m_bSaveAndValidate && GetDlgItem(IDC_EFFECT_TEXT) != nullptr) {
        GetDlgItemText(IDC_EFFECT_TEXT, m_text);
        m_text = BoundedText(m_text);
    }
}

// Restores text, font, colour, alignment and option from the profile. Previews stay disabled until
// all of them are in place, because filling the edit control can itself raise a change
// notification.
BOOL CTextEffectChooser::OnInitDialog()
{
    if (!CPreviewDialog::OnInitDialog())
        return FALSE;
    m_previewEnabled = 0;
    KillTimer(kPreviewStartTimer);
    IEffectHost& host = GetEffectHost();
    SendDlgItemMessage(IDC_EFFECT_TEXT, EM_LIMITTEXT, kMaxTextLength, 0);
    m_text = BoundedText(host.GetProfileString(kEffectProfileSection, kProfileText,
                                               LoadChooserText(IDS_DEFAULT_EFFECT_TEXT, "Text")));
    LOGFONTA defaults{};
    GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof(defaults), &defaults);
    m_logFont = ReadProfileFont(defaults);
    // The mask keeps the three colour bytes of a COLORREF and drops whatever the stored integer
    // has in its top byte.
    m_textColour = host.GetProfileInt(kEffectProfileSection, kProfileTextColour, 0) & 0xFFFFFF;
    const int alignment = host.GetProfileInt(kEffectProfileSection, kProfileTextAlignment, 0);
    // Alignments other than 1 and 2 become 0, so a stored 7 is read as 0. OnFontButton applies the
    // same rule to the runner's answer.
    m_alignment = BYTE(alignment == 1 || alignment == 2 ? alignment : 0);
    m_renderingOption = host.GetProfileInt(kEffectProfileSection, kProfileTextOption, 1);
    // Colour B is the text colour.
    m_colourB = COLORREF(m_textColour);
    m_endColour = m_colourB;
    if (m_swatchB.GetSafeHwnd() != nullptr) {
        m_swatchB.SetColor(m_colourB, true);
        m_swatchB.Invalidate(TRUE);
    }
    // Colour B has just changed, so a second input made from it is set up again. Naming the base
    // class bypasses the override in CRangeTextEffectChooser.
    if (m_second == kSourceColour)
        CPreviewDialog::SetFrameSource(1, kSourceColour);
    ApplyFont();
    SetDlgItemText(IDC_EFFECT_TEXT, m_text);
    m_textChanged = 0;
    m_previewEnabled = 1;
    SchedulePreview(250);
    return TRUE;
}

// The edit control uses the font without owning it, so the CFont is a member and has to live as
// long as the control shows it. The old object is deleted first because a CFont must be empty
// before another font is created in it.
void CTextEffectChooser::ApplyFont()
{
    m_font.DeleteObject();
    if (m_font.CreateFontIndirect(&m_logFont))
        if (CWnd* edit = GetDlgItem(IDC_EFFECT_TEXT))
            edit->SendMessage(WM_SETFONT, WPARAM(m_font.GetSafeHandle()), TRUE);
}

// Typing sets a long delay, renewed with each change, and marks the text as changed; leaving the
// field shortens the wait to 250. Empty text cancels the pending preview, as there is nothing to
// compose.
void CTextEffectChooser::OnTextChange()
{
    GetDlgItemText(IDC_EFFECT_TEXT, m_text);
    m_text = BoundedText(m_text);
    if (m_text.IsEmpty()) {
        m_textChanged = 0;
        KillTimer(kPreviewStartTimer);
        return;
    }
    if (m_previewEnabled) {
        SchedulePreview(5000);
        m_textChanged = 1;
    }
}

void CTextEffectChooser::OnTextKillFocus()
{
    if (m_textChanged) {
        m_textChanged = 0;
        SchedulePreview(250);
    }
}

// Text, font, alignment and option travel to the runner in a request, and the members are changed
// only if it was confirmed. The answers are bounded again here, so the dialog does not depend on
// the runner to keep the limits.
void CTextEffectChooser::OnFontButton()
{
    TextEntryRequest request{m_logFont, m_text, m_alignment, m_renderingOption, kMaxTextLength};
    const TextEntryRunner& runner = Runner();
    const bool confirmed = runner ? runner(this, &request) : RunFontDialog(this, &request);
    if (!confirmed)
        return;
    m_logFont = BoundStoredFont(request.font);
    m_text = BoundedText(request.text);
    m_alignment = BYTE(request.alignment == 1 || request.alignment == 2 ? request.alignment : 0);
    m_renderingOption = request.option;
    ApplyFont();
    SetDlgItemText(IDC_EFFECT_TEXT, m_text);
    // Setting the edit text above can run OnTextChange, which marks the text as changed and picks
    // the long delay. Clearing the mark and scheduling 250 afterwards overrides both, so this
    // order matters.
    m_textChanged = 0;
    SchedulePreview(250);
}

// m_textColour is what OnOK stores, so it has to follow each change of colour B.
void CTextEffectChooser::OnColourBChanged()
{
    CPreviewDialog::OnColourBChanged();
    m_textColour = int(m_colourB & 0xFFFFFF);
    RepaintControl(IDC_EFFECT_TEXT, true);
}

// The edit text is drawn in the system's window text colour whatever the base class chose; the
// background brush remains the base's.
HBRUSH CTextEffectChooser::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
{
    HBRUSH brush = CPreviewDialog::OnCtlColor(pDC, pWnd, nCtlColor);
    if (pWnd != nullptr && pWnd->GetDlgCtrlID() == IDC_EFFECT_TEXT)
        pDC->SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
    return brush;
}

// Renders the current text and hands the image to the engine. False covers three cases: empty
// text, text that draws nothing, and a failure that closes the dialog.
bool CTextEffectChooser::ComposeText()
{
    GetDlgItemText(IDC_EFFECT_TEXT, m_text);
    m_text = BoundedText(m_text);
    if (m_text.IsEmpty())
        return false;
    TextComposition composition;
    VeloqErrorCode code =
        ComposeTextImage(m_logFont, m_text, m_alignment, m_renderingOption, &composition);
    // This test comes before the error code, so a text without ink leaves the dialog open for
    // another try, while other failures end it.
    if (composition.noInk) {
        // Nothing to show, nothing to cancel: the user changes the text or the font.
        ShowStatusText(LoadChooserText(IDS_TEXT_NO_INK, "The text draws nothing."));
        if (CWnd* progress = GetDlgItem(IDC_PREVIEW_PROGRESS))
            progress->ShowWindow(SW_HIDE);
        m_composition = composition;
        return false;
    }
    if (code != VE_SUCCESS) {
        GetEffectHost().ShowErrorCode(code);
        EndDialog(IDCANCEL);
        return false;
    }
    m_composition = composition;
    SetTextImage(composition.image);
    m_composition.image = nullptr; // the engine's now
    return true;
}

// The worker is stopped before the text image is replaced, so it is not rendering while
// ComposeText exchanges its input.
void CTextEffectChooser::OnStartTimer()
{
    KillTimer(kPreviewStartTimer);
    StopWorker();
    m_composed = ComposeText();
    // ComposeText may have ended the dialog, so the window is checked before the base handler goes
    // on. A false result alone does not stop the base handler.
    if (m_hWnd != nullptr && IsWindow(m_hWnd))
        CPreviewDialog::OnStartTimer();
}

// The settings carry a pointer to the dialog's LOGFONT, not a copy, so they must not outlive the
// dialog. Width and height come from the last composition, which is why ComposeText runs before a
// job is set up.
void CTextEffectChooser::FillJobSettings(PreviewJobSettings* settings)
{
    CPreviewDialog::FillJobSettings(settings);
    settings->text = m_text;
    settings->font = &m_logFont;
    settings->textWidth = m_composition.width;
    settings->textHeight = m_composition.height;
}

void CTextEffectChooser::FillCustomizeValues(CustomizeRecordValues* values)
{
    CPreviewDialog::FillCustomizeValues(values);
    values->text = m_text;
    values->font = &m_logFont;
    values->textWidth = m_composition.width;
    values->textHeight = m_composition.height;
}

void CTextEffectChooser::OnFrameTimer()
{
    CPreviewDialog::OnFrameTimer();
}

// Empty text is refused before anything is written: the message appears, the dialog stays open and
// the profile keeps its former values. The base OnOK comes last, after the settings are stored.
void CTextEffectChooser::OnOK()
{
    GetDlgItemText(IDC_EFFECT_TEXT, m_text);
    m_text = BoundedText(m_text);
    if (m_text.IsEmpty()) {
        AfxMessageBox(LoadChooserText(IDS_EMPTY_TEXT, "Please type a text."), MB_OK | MB_ICONSTOP,
                      IDS_EMPTY_TEXT);
        return;
    }
    IEffectHost& host = GetEffectHost();
    host.WriteProfileString(kEffectProfileSection, kProfileText, m_text);
    host.WriteProfileInt(kEffectProfileSection, kProfileTextColour, m_textColour);
    host.WriteProfileInt(kEffectProfileSection, kProfileTextAlignment, m_alignment);
    host.WriteProfileInt(kEffectProfileSection, kProfileTextOption, m_renderingOption);
    WriteProfileFont(m_logFont);
    CPreviewDialog::OnOK();
}

// ---- Text effects over the selected frames --------------------------------------------------

BEGIN_MESSAGE_MAP(CRangeTextEffectChooser, CTextEffectChooser)
ON_COMMAND_RANGE(IDC_RANGE_FROM_FRAMES, IDC_RANGE_FROM_FIRST, OnRangeRadio)
END_MESSAGE_MAP()

CRangeTextEffectChooser::CRangeTextEffectChooser(CWnd* pParentWnd)
    : CTextEffectChooser(pParentWnd, IDD_RANGE_TEXT_CHOOSER, 4)
{
}

CRangeTextEffectChooser::~CRangeTextEffectChooser()
{
    ReleaseReducedCopy();
}

int CRangeTextEffectChooser::PrepareSourceDocuments(CFrameSet* animation,
                                                    CFrameSelection* selection)
{
    // The extra copy of the last selected frame gives the effect a second input that can be
    // replaced without touching the frames being played.
    return PrepareRangeSources(this, animation, selection, true);
}

BOOL CRangeTextEffectChooser::OnInitDialog()
{
    if (!CTextEffectChooser::OnInitDialog())
        return FALSE;
    // Picked colours are for the text (swatch B) only.
    m_swatchA.m_enabled = 0;
    return OpenRange(this);
}

// Input A is handled as in CRangeEffectChooser. For input B, colour and the other sources go to
// the base class; only the animation frame is handled here, because it is tied to the selection.
void CRangeTextEffectChooser::SetFrameSource(int which, int option)
{
    if ((which & 1) == 0) {
        CPreviewDialog::SetFrameSource(0, option);
        ShowReducedFrame(&m_thumbnails[0], 0, m_stepCount, ThumbnailArea(this));
        RepaintControl(IDC_THUMBNAIL_A, true);
        return;
    }
    if (option != kSourceAnimationFrame) {
        CPreviewDialog::SetFrameSource(1, option);
        return;
    }
    // The second frame from the animation is the last selected frame.
    CEffectHostWaitCursor wait;
    StopWorker();
    KillTimer(kPreviewStartTimer);
    m_second = kSourceAnimationFrame;
    if (m_oneInput)
        m_first = kSourceNone;
    int last = -1;
    for (int i = 0; i < m_selection.GetCount(); ++i)
        if (m_selection.IsSelected(i))
            last = i;
    {
        // Overwrites the frame that RefillSource appended, so the frame count and the selected
        // frames before it stay as they are. The lock is held for the assignment alone and is
        // released before the thumbnail is built.
        CPreviewLockGuard guard(GetLock());
        CFrameSet* source = GetSourceDocument();
        if (source != nullptr && m_animation != nullptr && last >= 0 &&
            last < m_animation->GetFrameCount() && source->GetFrameCount() > 0)
            *source->GetFrame(source->GetFrameCount() - 1) = *m_animation->GetFrame(last);
    }
    CheckSourceRadios();
    BuildThumbnail(1);
    SchedulePreview(250);
    RepaintControl(IDC_THUMBNAIL_B, true);
}

// Replaces the usual timing with one derived from the frames. With 3 selected frames the source
// holds 4, so the duration is 40 at 1 frame per second, while the step count is 3; the step count
// is kept at 1 or more even with no frames.
int CRangeTextEffectChooser::PrepareJob()
{
    PreviewJobSettings settings;
    FillJobSettings(&settings);
    settings.framesPerSecond = 1;
    CFrameSet* source = GetSourceDocument();
    settings.duration = (source != nullptr ? source->GetFrameCount() : 0) * 10;
    settings.stepCount = std::max(m_stepCount, 1);
    SetJobSettings(settings);
    return CEffectPreviewEngine::PrepareJob();
}

void CRangeTextEffectChooser::OnFrameTimer()
{
    CTextEffectChooser::OnFrameTimer();
    ShowRangeFrame(this, GetPlayPosition());
}

void CRangeTextEffectChooser::OnRangeRadio(UINT id)
{
    OnRangeRadioChosen(id);
}

void CRangeTextEffectChooser::OnOK()
{
    CString text;
    GetDlgItemText(IDC_EFFECT_TEXT, text);
    // The base OnOK refuses empty text and keeps the dialog open. Testing the text here first
    // keeps the range choice from being stored on such a refused OK.
    if (!text.IsEmpty())
        StoreRange(m_rangeOption);
    CTextEffectChooser::OnOK();
}
