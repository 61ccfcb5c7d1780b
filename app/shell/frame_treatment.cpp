/*
 * Recolours or masks the pixels of animation frames in one of three ways: paint the uncovered
 * pixels, make pixels near a key colour transparent, or replace that colour. The strip view's
 * command loads the stored settings, lets the dialog edit them, builds the list of frame indices
 * and runs the pixel loop inside the document's progress and undo wrappers. The settings travel by
 * value between these steps and go back to the profile only after the run succeeds. The two
 * switches fill and transparent together encode the mode, and fill wins when both are set.
 */
#include <shell/frame_treatment.h>

#include <shell/animation_doc.h>
#include <shell/frame_strip_view.h>
#include <shell/shell_utilities.h>

#include "resources/strip_commands_ids.h"

#include <model/frame.h>
#include <model/frame_set.h>
#include <vdibcore/dib_view.h>

#include <nuvel.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

constexpr const char kUnit[] = "frame_treatment.cpp";
constexpr const char kSection[] = "Frame Treatment";
// Load and Save address these by position, so the order here, in Load and in Save's values array
// must stay the same.
constexpr const char* kKeys[6] = {"Fill",      "FillColour", "Transparent",
                                  "KeyColour", "Tolerance",  "Second"};

} // namespace

// Without an application object the fields keep the values they already had. A missing entry takes
// the default given here, so a first run starts in fill mode with grey 0xC0C0C0.
void FrameTreatmentSettings::Load()
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    fill = app->GetProfileInt(kSection, kKeys[0], 1);
    // A COLORREF carries its channels in the low 24 bits; the mask drops whatever a stored value
    // has above them.
    fillColour = static_cast<COLORREF>(app->GetProfileInt(kSection, kKeys[1], 0xC0C0C0)) & 0xFFFFFF;
    transparent = app->GetProfileInt(kSection, kKeys[2], 1);
    keyColour = static_cast<COLORREF>(app->GetProfileInt(kSection, kKeys[3], 0xC0C0C0)) & 0xFFFFFF;
    // The profile can hold any integer, so the value is brought into the 0 to 255 range that the
    // dialog also enforces: 300 becomes 255 and -5 becomes 0.
    tolerance = std::clamp(static_cast<int>(app->GetProfileInt(kSection, kKeys[4], 20)), 0, 255);
    second = std::clamp(static_cast<int>(app->GetProfileInt(kSection, kKeys[5], 0)), 0, 255);
}

void FrameTreatmentSettings::Save() const
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    int values[6] = {fill,        static_cast<int>(fillColour),
                     transparent, static_cast<int>(keyColour),
                     tolerance,   second};
    for (int i = 0; i < 6; ++i)
        app->WriteProfileInt(kSection, kKeys[i], values[i]);
}

// Compares channel by channel with the limit included, not by a combined distance. With a key
// channel of 192 and a tolerance of 20, values 172 to 212 match and 171 does not; one channel out
// of range rejects the pixel. Tolerance 0 demands the exact colour.
bool TreatmentColourMatches(COLORREF key, BYTE red, BYTE green, BYTE blue, int tolerance, int)
{
    return std::abs(static_cast<int>(GetRValue(key)) - red) <= tolerance &&
           std::abs(static_cast<int>(GetGValue(key)) - green) <= tolerance &&
           std::abs(static_cast<int>(GetBValue(key)) - blue) <= tolerance;
}

// Works in two passes, validation and then change. Both out parameters may be null and are cleared
// first, so they are defined on the error returns too. A cancelled run also answers VE_SUCCESS;
// only the cancelled flag tells it apart, and the frames finished by then stay treated.
VeloqErrorCode TreatFramePixels(CFrameSet& frames, const std::vector<int>& list,
                                const FrameTreatmentSettings& settings, ProgressRecord* progress,
                                bool* changed, bool* cancelled)
{
    if (changed)
        *changed = false;
    if (cancelled)
        *cancelled = false;
    bool fill = settings.fill != 0;
    bool transparent = settings.transparent != 0;
    // Every frame is checked before the first is touched: a palette picture read as BGR triples
    // would run past its rows.
    for (int index : list) {
        CAnimFrame* frame = frames.GetFrame(index);
        if (!frame)
            return VE_INVALID_PARAMETER;
        vdibcore::DibView image(frame->GetLayerImageHandle(), kUnit);
        if (!image || image.bits() != 24)
            return VE_INVALID_PARAMETER;
        // A frame without a mask is acceptable. An existing mask must have 8 bits per pixel and
        // the image's exact size, because the loop below indexes both with the same x and y.
        MemoryHandle maskHandle = frame->GetLayerMaskHandle();
        if (maskHandle) {
            vdibcore::DibView mask(maskHandle, kUnit);
            if (!mask || mask.bits() != 8 || mask.width() != image.width() ||
                mask.height() != image.height())
                return VE_INVALID_PARAMETER;
        }
    }
    if (progress) {
        progress->SetSteps(static_cast<int32_t>(list.size()));
        progress->SetStep(0);
    }
    int done = 0;
    for (int index : list) {
        CAnimFrame* frame = frames.GetFrame(index);
        // Making pixels transparent needs a mask; filling without one has nothing to fill.
        if (!frame->GetLayerMaskHandle() && transparent && !fill) {
            // Done before the views are opened, so that the handle fetched below is the new
            // mask's.
            VeloqErrorCode code = frame->EnsureLayerMask();
            if (code != VE_SUCCESS)
                return code;
        }
        vdibcore::DibView image(frame->GetLayerImageHandle(), kUnit);
        MemoryHandle maskHandle = frame->GetLayerMaskHandle();
        vdibcore::DibView mask(maskHandle, kUnit);
        // The mask view is also constructed for a null handle; its state counts only when there is
        // a mask.
        if (!image || (maskHandle && !mask))
            return VE_INVALID_PARAMETER;
        BYTE fr = GetRValue(settings.fillColour);
        BYTE fg = GetGValue(settings.fillColour);
        BYTE fb = GetBValue(settings.fillColour);
        bool any = false;
        for (int64_t y = 0; y < image.height(); ++y) {
            // Rows are taken from the top in both bitmaps, which keeps image and mask aligned.
            // Pixels are three bytes in the order blue, green, red, hence the reversed indices
            // below.
            BYTE* pixel = image.RowFromTop(y);
            BYTE* coverage = maskHandle ? mask.RowFromTop(y) : nullptr;
            for (int64_t x = 0; x < image.width(); ++x, pixel += 3) {
                if (fill) {
                    // Only coverage of exactly 0 is filled; partly covered pixels, 1 to 254, keep
                    // their colour and coverage. Without a mask the frame stays as it is.
                    if (coverage && coverage[x] == 0) {
                        pixel[0] = fb, pixel[1] = fg, pixel[2] = fr;
                        // The painted pixel becomes fully covered, so it shows, and a second fill
                        // finds nothing left to do.
                        coverage[x] = 255;
                        any = true;
                    }
                    continue;
                }
                if (!TreatmentColourMatches(settings.keyColour, pixel[2], pixel[1], pixel[0],
                                            settings.tolerance, settings.second))
                    continue;
                if (transparent) {
                    if (coverage && coverage[x] != 0) {
                        // Only the mask changes; the pixel keeps its colour under it.
                        coverage[x] = 0;
                        any = true;
                    }
                } else if (pixel[0] != fb || pixel[1] != fg || pixel[2] != fr) {
                    // Reached only when the colour really differs, so replacing a colour by itself
                    // does not count as a change. The mask is left alone in this mode.
                    pixel[0] = fb, pixel[1] = fg, pixel[2] = fr;
                    any = true;
                }
            }
        }
        // Set by the first altered frame and not cleared by later ones.
        if (any && changed)
            *changed = true;
        ++done;
        if (progress) {
            progress->SetStep(done);
            // Cancellation is looked at between frames only, so no frame is left half treated.
            if (progress->Update() == 1) {
                if (cancelled)
                    *cancelled = true;
                return VE_SUCCESS;
            }
        }
    }
    return VE_SUCCESS;
}

// ---- The dialog -----------------------------------------------------------------------------

CString ColourToHexText(COLORREF colour)
{
    CString text;
    // Written red first, although a COLORREF keeps red in its lowest byte: 0x0080FF gives
    // "FF8000".
    text.Format("%02X%02X%02X", GetRValue(colour), GetGValue(colour), GetBValue(colour));
    return text;
}

// The inverse of ColourToHexText. The target is written only on success, so a rejected text leaves
// the caller's colour as it was.
bool HexTextToColour(const char* text, COLORREF* colour)
{
    if (text == nullptr || std::strlen(text) != 6)
        return false;
    // strtoul alone would accept leading blanks, a sign or a 0x prefix: "0x00FF" has six
    // characters and would read as 255. Testing each character first rejects it.
    for (const char* c = text; *c; ++c)
        if (!std::isxdigit(static_cast<unsigned char>(*c)))
            return false;
    // "FF8000" reads as 0xFF8000, which splits into red 255, green 128 and blue 0.
    unsigned long value = std::strtoul(text, nullptr, 16);
    *colour = RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
    return true;
}

BEGIN_MESSAGE_MAP(CFrameTreatmentDlg, CDialog)
ON_BN_CLICKED(IDC_TREAT_FILL, OnModeChanged)
ON_BN_CLICKED(IDC_TREAT_TRANSPARENT, OnModeChanged)
ON_BN_CLICKED(IDC_TREAT_REPLACE, OnModeChanged)
END_MESSAGE_MAP()

CFrameTreatmentDlg::CFrameTreatmentDlg(const FrameTreatmentSettings& settings, int frameCount,
                                       int selectedCount, CWnd* parent)
    : CDialog(IDD_FRAME_TREATMENT, parent), m_settings(settings), m_nFrames(frameCount),
      m_nSelected(selectedCount)
{
}

BOOL CFrameTreatmentDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Three ways of one treatment: the two stored switches pick one.
    int mode = m_settings.fill
                   ? IDC_TREAT_FILL
                   : (m_settings.transparent ? IDC_TREAT_TRANSPARENT : IDC_TREAT_REPLACE);
    CheckRadioButton(IDC_TREAT_FILL, IDC_TREAT_REPLACE, mode);
    SetDlgItemText(IDC_TREAT_FILL_COLOUR, ColourToHexText(m_settings.fillColour));
    SetDlgItemText(IDC_TREAT_KEY_COLOUR, ColourToHexText(m_settings.keyColour));
    SetDlgItemInt(IDC_TREAT_TOLERANCE, static_cast<UINT>(m_settings.tolerance), FALSE);
    SetDlgItemInt(IDC_TREAT_SECOND, static_cast<UINT>(m_settings.second), FALSE);
    CString all;
    all.Format("&All frames (%d)", m_nFrames);
    SetDlgItemText(IDC_TREAT_ALL, all);
    CString selected;
    selected.Format("&Selected frames (%d)", m_nSelected);
    SetDlgItemText(IDC_TREAT_SELECTED, selected);
    // With nothing selected the choice falls to all frames, and the other button is disabled below
    // so that an empty selection cannot be picked.
    m_bAll = m_nSelected == 0;
    CheckRadioButton(IDC_TREAT_ALL, IDC_TREAT_SELECTED,
                     m_bAll ? IDC_TREAT_ALL : IDC_TREAT_SELECTED);
    if (CWnd* radio = GetDlgItem(IDC_TREAT_SELECTED))
        radio->EnableWindow(m_nSelected > 0);
    // Must follow CheckRadioButton, since it reads the mode from the buttons and not from
    // m_settings.
    EnableControls();
    return TRUE;
}

// Filling goes by coverage alone, so the key controls are off in that mode; making pixels
// transparent paints nothing, so the fill colour is off there.
void CFrameTreatmentDlg::EnableControls()
{
    bool fill = IsDlgButtonChecked(IDC_TREAT_FILL) != 0;
    for (int id : {IDC_TREAT_KEY_COLOUR, IDC_TREAT_TOLERANCE, IDC_TREAT_SECOND})
        if (CWnd* item = GetDlgItem(id))
            item->EnableWindow(!fill);
    if (CWnd* item = GetDlgItem(IDC_TREAT_FILL_COLOUR))
        item->EnableWindow(IsDlgButtonChecked(IDC_TREAT_TRANSPARENT) == 0);
}

void CFrameTreatmentDlg::OnModeChanged()
{
    EnableControls();
}

// Edits a copy and stores it only after each field has passed. The first bad field gets a message
// and the focus, and the dialog stays open with m_settings unchanged.
void CFrameTreatmentDlg::OnOK()
{
    FrameTreatmentSettings values = m_settings;
    values.fill = IsDlgButtonChecked(IDC_TREAT_FILL) ? 1 : 0;
    // The condition groups as (fill or transparent button) ? 1 : 0. Fill is therefore stored as 1
    // and 1, transparent as 0 and 1, replace as 0 and 0, which OnInitDialog decodes again.
    values.transparent = values.fill || IsDlgButtonChecked(IDC_TREAT_TRANSPARENT) ? 1 : 0;
    CString text;
    for (auto [id, colour] : {std::pair{IDC_TREAT_FILL_COLOUR, &values.fillColour},
                              std::pair{IDC_TREAT_KEY_COLOUR, &values.keyColour}}) {
        GetDlgItemText(id, text);
        text.TrimLeft();
        text.TrimRight();
        if (!HexTextToColour(text, colour)) {
            MessageBox("Enter a colour as six hexadecimal digits (RRGGBB).", nullptr,
                       MB_OK | MB_ICONEXCLAMATION);
            GetDlgItem(id)->SetFocus();
            return;
        }
    }
    for (auto [id, value] : {std::pair{IDC_TREAT_TOLERANCE, &values.tolerance},
                             std::pair{IDC_TREAT_SECOND, &values.second}}) {
        BOOL ok = FALSE;
        // Read as unsigned, so an empty field, a minus sign or other text clears ok, and only the
        // upper limit needs its own test.
        UINT number = GetDlgItemInt(id, &ok, FALSE);
        if (!ok || number > 255) {
            MessageBox("Enter a number from 0 to 255.", nullptr, MB_OK | MB_ICONEXCLAMATION);
            GetDlgItem(id)->SetFocus();
            return;
        }
        *value = static_cast<int>(number);
    }
    m_settings = values;
    m_bAll = IsDlgButtonChecked(IDC_TREAT_SELECTED) == 0;
    EndDialog(IDOK);
}

// ---- The command ----------------------------------------------------------------------------

void CFrameStripView::OnTreatFrames()
{
    CAnimationDoc* document = GetAnimationDoc();
    if (!document || document->IsDocumentBusy() || GetFrameCount() == 0)
        return;
    FrameTreatmentSettings settings;
    settings.Load();
    CFrameTreatmentDlg dialog(settings, GetFrameCount(), m_selection.CountSelected(), this);
    if (dialog.DoModal() != IDOK)
        return;
    settings = dialog.GetSettings();
    // Indices are collected in ascending order after the dialog closes, from the whole strip or
    // from the selection.
    std::vector<int> list;
    for (int i = 0; i < GetFrameCount(); ++i)
        if (dialog.TreatsAllFrames() || m_selection.IsSelected(i))
            list.push_back(i);
    FrameCommandInfo info;
    info.undoName = IDS_TREAT_UNDO;
    info.undoDescription = IDS_TREAT_UNDO_DESCRIPTION;
    // The undo scope has to cover the same frames as the list, or undo could not restore all that
    // was changed.
    info.undoScope = dialog.TreatsAllFrames() ? kUndoAllFrames : kUndoSelectedFrames;
    UINT textId = settings.fill ? IDS_TREAT_PROGRESS_FILL : IDS_TREAT_PROGRESS_KEY;
    VeloqErrorCode code = document->RunWithCallbacks(
        textId, static_cast<int>(list.size()), [&](ProgressRecord* progress) {
            // RunWithCallbacks already holds the document busy here, so RunFrameCommand would
            // refuse with VE_FUNCTION_BUSY; RecordFrameChange skips that test. It captures the
            // undo state before calling the inner function. As a cancelled run answers success,
            // its undo step is kept and the frames already treated can be undone.
            return document->RecordFrameChange(info, &m_selection, [&]() {
                bool changed = false;
                bool cancelled = false;
                return TreatFramePixels(document->FrameSet(), list, settings, progress, &changed,
                                        &cancelled);
            });
        });
    if (code != VE_SUCCESS) {
        char reason[1024] = {};
        VeloqLibErrorMessageReturned(code, reason, static_cast<short>(sizeof reason));
        // The text is used as a format with one string argument, so the resource must hold a
        // single %s, as the fallback does.
        CString format;
        if (!format.LoadString(IDS_TREAT_FAILED))
            format = "The frames could not be treated. %s";
        CString message;
        message.Format(format, reason);
        AfxMessageBox(message, MB_OK | MB_ICONSTOP);
        return;
    }
    // Reached only after a successful run, so leaving the dialog or a failure keeps the previously
    // stored settings.
    settings.Save();
    Invalidate();
}
