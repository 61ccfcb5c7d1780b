// The optimisation wizard's nine pages and its options sheet. Every page reads the record when
// it becomes active and writes it back when it is left; the record belongs to the sheet (or, in
// the options sheet, to a copy that is taken over only on OK).
#include <dialogs/optimize_wizard.h>

#include <dialogs/export_job.h>
#include <dialogs/progress_dialog.h>

#include "page_items.h"
#include "resources/wizards_ids.h"

#include <common_ui/colour_swatch.h>
#include <model/frame.h>
#include <model/frame_set.h>
#include <palisk_guards.h>
#include <shell/app_services.h>
#include <vdibcore/dib_layout.h>

#include <afxcmn.h>

#include <algorithm>
#include <filesystem>

namespace {

// Handed to the block guards in DrawFrame as their unit name.
constexpr const char* kUnit = "dialogs/optimize_wizard";

// What a page works on: the record, the source and, inside the wizard, the wizard.
struct PageContext
{
    // Points into the wizard's own record or into the options sheet's copy, so a page writes to
    // whichever of the two its context names.
    OptimizeSettings* settings = nullptr;
    CFrameSet* source = nullptr;
    // Stays null in the options sheet. Pages shared with that sheet must test it, or go through
    // SetButtons, before they use the wizard.
    COptimizeWizard* wizard = nullptr;
};

class COptimizePage : public CPropertyPage
{
  public:
    // Stores the address of the context, not a copy, so the context has to outlive the page. Both
    // owners declare it ahead of their pages for that reason.
    COptimizePage(UINT id, PageContext* context) : CPropertyPage(id), m_context(context) {}

  protected:
    OptimizeSettings& Settings() { return *m_context->settings; }
    CFrameSet* Source() { return m_context->source; }
    COptimizeWizard* Wizard() { return m_context->wizard; }
    // Does nothing without a wizard, so the same OnSetActive code serves the pages when they sit
    // in the options sheet.
    void SetButtons(DWORD buttons)
    {
        if (Wizard() != nullptr)
            Wizard()->SetWizardButtons(buttons);
    }
    void Enable(int id, bool enable)
    {
        if (CWnd* item = GetDlgItem(id))
            item->EnableWindow(enable ? TRUE : FALSE);
    }
    // Returns the position in the array, not the control id, or -1 when no button is checked.
    // Callers treat -1 as "keep the old value" or replace it with a default.
    int CheckedRadio(const int* ids, int count)
    {
        for (int i = 0; i < count; ++i)
            if (IsDlgButtonChecked(ids[i]) == BST_CHECKED)
                return i;
        return -1;
    }
    // Sets every button of the group explicitly, so it does not depend on the ids being
    // consecutive. An index outside the array clears the whole group.
    void CheckRadio(const int* ids, int count, int index)
    {
        for (int i = 0; i < count; ++i)
            CheckDlgButton(ids[i], i == index ? BST_CHECKED : BST_UNCHECKED);
    }

    PageContext* m_context;
};

// The position in each of these arrays is the number kept in the record: index 2 here is
// outputType 2. Reordering the entries changes what saved settings mean.
constexpr int kTypeRadios[5] = {IDC_TYPE_GIF, IDC_TYPE_OTHER, IDC_TYPE_FLI, IDC_TYPE_FLC,
                                IDC_TYPE_AVI};
constexpr int kKindRadios[5] = {IDC_KIND_ADAPTIVE, IDC_KIND_LOCAL, IDC_KIND_CUBE, IDC_KIND_APP,
                                IDC_KIND_FILE};
constexpr int kMethodRadios[3] = {IDC_METHOD_ORDERED, IDC_METHOD_NEAREST, IDC_METHOD_DIFFUSION};

// ---- 132: output type -----------------------------------------------------------------------

class COptimizeTypePage : public COptimizePage
{
  public:
    explicit COptimizeTypePage(PageContext* context) : COptimizePage(IDD_OPTIMIZE_TYPE, context) {}

    BOOL OnSetActive() override
    {
        SetButtons(PSWIZB_NEXT);
        // The record may hold a value outside the five radios, so it is forced into 0..4 before it
        // is used as an index.
        int type = std::clamp(Settings().outputType, 0, 4);
        const bool fli =
            Source() != nullptr && Source()->GetWidth() == 320 && Source()->GetHeight() == 200;
        Enable(IDC_TYPE_FLI, fli);
        // Moves to type 3 when the source is not exactly 320 by 200, since the button for type 2
        // has just been disabled. Only the local value changes here; the record follows in
        // OnKillActive.
        if (type == 2 && !fli)
            type = 3;
        CheckRadio(kTypeRadios, 5, type);
        return CPropertyPage::OnSetActive();
    }
    BOOL OnKillActive() override
    {
        const int type = CheckedRadio(kTypeRadios, 5);
        if (type >= 0)
            Settings().outputType = type;
        return CPropertyPage::OnKillActive();
    }
};

// ---- 128: depth and palette -----------------------------------------------------------------

class COptimizeDepthPage : public COptimizePage
{
  public:
    explicit COptimizeDepthPage(PageContext* context) : COptimizePage(IDD_OPTIMIZE_DEPTH, context)
    {
    }

    BOOL OnSetActive() override
    {
        SetButtons(PSWIZB_BACK | PSWIZB_NEXT);
        OptimizeSettings& s = Settings();
        // Output type 2 stops at 6 bits, the others at 8. The same limit bounds the combo entries
        // below, so a clamped depth always has an entry.
        const int top = s.outputType == 2 ? 6 : 8;
        // The record keeps the depth as a base plus an adjustment: bitDepth 8 with depthAdjustment
        // -3 shows 5. OnKillActive subtracts the base again to get the adjustment.
        m_depth = s.bitDepth + s.depthAdjustment;
        // 24 is a special value that skips the clamp. It has no entry in the combo and is carried
        // through the page unchanged unless the user picks a depth.
        if (m_depth != 24)
            m_depth = std::clamp(m_depth, 2, top);
        CComboItem comboItem(GetDlgItem(IDC_DEPTH_COMBO));
        CComboItem* combo = comboItem ? &comboItem : nullptr;
        if (combo != nullptr) {
            combo->ResetContent();
            CString pattern;
            pattern.LoadString(IDS_DEPTH_ENTRY);
            for (int d = 2; d <= top; ++d) {
                CString entry;
                // The pattern receives the depth and one less than the power of two, so depth 8 is
                // listed with 255 and depth 2 with 3.
                entry.Format(pattern, d, (1 << d) - 1);
                combo->AddString(entry);
            }
            // Entry 0 is depth 2, hence the offset of 2 here and in Read. Depth 24 leaves the
            // combo without a selection, which Read takes as no change.
            combo->SetCurSel(m_depth == 24 ? -1 : m_depth - 2);
        }
        m_kind = std::clamp(s.paletteKind, 0, 4);
        m_method = std::clamp(s.paletteMethod, 0, 2);
        CString path = s.palettePath;
        // With one kind of separator a single search finds the last one. "C:\pal\a.pal" becomes
        // folder "C:/pal" and name "a.pal"; a path without a separator goes wholly into the name
        // field.
        path.Replace('\\', '/');
        const int slash = path.ReverseFind('/');
        SetDlgItemText(IDC_PALETTE_FOLDER, slash >= 0 ? path.Left(slash) : CString());
        SetDlgItemText(IDC_PALETTE_NAME, slash >= 0 ? path.Mid(slash + 1) : path);
        // Must follow the two path fields, because Apply reads them back through PalettePath to
        // decide whether Next is available.
        Apply();
        return CPropertyPage::OnSetActive();
    }

    BOOL OnKillActive() override
    {
        // Takes the controls' final state into the members first; everything written to the record
        // below comes from those members or from the path fields.
        Read();
        OptimizeSettings& s = Settings();
        s.depthAdjustment = m_depth - s.bitDepth;
        s.paletteKind = m_kind;
        s.paletteMethod = m_method;
        s.palettePath = PalettePath();
        return CPropertyPage::OnKillActive();
    }

  protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        // A click on any button but Browse, or a new depth, can change which choices are allowed.
        // Read has to run before Apply, since Apply overwrites the radios from the members.
        // Setting the radios from code sends no click, so this does not call itself again.
        if ((code == BN_CLICKED && id != IDC_KIND_BROWSE) ||
            (id == IDC_DEPTH_COMBO && code == CBN_SELCHANGE)) {
            Read();
            Apply();
        }
        if (id == IDC_KIND_BROWSE && code == BN_CLICKED)
            Browse();
        return CPropertyPage::OnCommand(wParam, lParam);
    }

  private:
    // Joins the two fields with the forward slash that the splitting code uses. An empty folder
    // yields the bare name, without a leading slash.
    CString PalettePath()
    {
        CString folder, name;
        GetDlgItemText(IDC_PALETTE_FOLDER, folder);
        GetDlgItemText(IDC_PALETTE_NAME, name);
        if (folder.IsEmpty())
            return name;
        return folder + "/" + name;
    }
    // Copies the controls into the members and leaves a member alone when its control has no
    // selection. That is how a depth of 24 survives a pass through here.
    void Read()
    {
        CComboItem comboItem(GetDlgItem(IDC_DEPTH_COMBO));
        CComboItem* combo = comboItem ? &comboItem : nullptr;
        if (combo != nullptr && combo->GetCurSel() >= 0)
            m_depth = combo->GetCurSel() + 2;
        const int kind = CheckedRadio(kKindRadios, 5);
        if (kind >= 0)
            m_kind = kind;
        const int method = CheckedRadio(kMethodRadios, 3);
        if (method >= 0)
            m_method = method;
    }
    // Passes the three choices through DepthPageRules, which may replace the kind and the method,
    // then makes the controls match the answer. The members are updated first so that a later
    // OnKillActive stores the corrected choices and not the ones clicked.
    void Apply()
    {
        const DepthPageState state = DepthPageRules(m_depth, m_kind, m_method);
        m_kind = state.kind;
        m_method = state.method;
        CheckRadio(kKindRadios, 5, m_kind);
        CheckRadio(kMethodRadios, 3, m_method);
        Enable(IDC_KIND_ADAPTIVE, state.kind0);
        Enable(IDC_KIND_LOCAL, state.kind1);
        Enable(IDC_KIND_CUBE, state.kind2);
        Enable(IDC_KIND_APP, state.kind3);
        Enable(IDC_KIND_FILE, state.kind4);
        Enable(IDC_KIND_BROWSE, state.browse);
        Enable(IDC_METHOD_ORDERED, state.method0);
        Enable(IDC_METHOD_NEAREST, state.methods);
        Enable(IDC_METHOD_DIFFUSION, state.methods);
        bool next = true;
        // Palette kind 4 needs an existing file, so Next is withheld until the path names one. At
        // depth 24 the file is not checked.
        if (m_depth != 24 && m_kind == 4) {
            std::error_code error;
            // The form with an error code answers false for a missing or unreachable path instead
            // of throwing out of a message handler.
            next = std::filesystem::is_regular_file(std::string(PalettePath()), error);
        }
        if (Wizard() != nullptr)
            SetButtons(PSWIZB_BACK | (next ? PSWIZB_NEXT : 0));
    }
    void Browse()
    {
        CFileDialog dialog(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST, nullptr, this);
        if (dialog.DoModal() != IDOK)
            return;
        CString path = dialog.GetPathName();
        path.Replace('\\', '/');
        const int slash = path.ReverseFind('/');
        SetDlgItemText(IDC_PALETTE_FOLDER, slash >= 0 ? path.Left(slash) : CString());
        SetDlgItemText(IDC_PALETTE_NAME, slash >= 0 ? path.Mid(slash + 1) : path);
        // Runs the file check again with the new path, which can bring Next back.
        Apply();
    }

    int m_depth = 8;
    int m_kind = 0;
    int m_method = 1;
};

// ---- 219: transparency ----------------------------------------------------------------------

class COptimizeTransparencyPage : public COptimizePage
{
  public:
    explicit COptimizeTransparencyPage(PageContext* context)
        : COptimizePage(IDD_OPTIMIZE_TRANSPARENCY, context), m_swatch(IDC_MATTE_SWATCH)
    {
    }

    BOOL OnInitDialog() override
    {
        CPropertyPage::OnInitDialog();
        m_swatch.SubclassDlgItem(IDC_MATTE_SWATCH, this);
        m_level.SubclassDlgItem(IDC_TRANSPARENCY_LEVEL, this);
        // The slider works in the record's own units, 0 to 255; the percentage is for display
        // only.
        m_level.SetRange(0, 255);
        return TRUE;
    }

    BOOL OnSetActive() override
    {
        SetButtons(PSWIZB_BACK | PSWIZB_NEXT);
        OptimizeSettings& s = Settings();
        // Corrects the record before any control is filled from it, so the mode used as a radio
        // index below is the corrected one.
        CorrectTransparency(&s);
        const bool background = Source() != nullptr && Source()->GetTransparentFlag() != 0;
        const int modes[3] = {IDC_TRANSPARENCY_LEVELS, IDC_TRANSPARENCY_DITHER,
                              IDC_TRANSPARENCY_NONE};
        // The transparency choices apply only to output type 0 with a source whose transparent
        // flag is set. In every other case mode and level are set to 0 in the record itself, so
        // values from an earlier visit do not linger behind disabled controls.
        if (background && s.outputType == 0) {
            CheckRadio(modes, 3, s.transparencyMode);
            Enable(IDC_TRANSPARENCY_DITHER, true);
            Enable(IDC_TRANSPARENCY_NONE, true);
            Enable(IDC_TRANSPARENCY_LEVEL, true);
        } else {
            s.transparencyMode = 0;
            s.transparencyLevel = 0;
            CheckRadio(modes, 3, 0);
            Enable(IDC_TRANSPARENCY_DITHER, false);
            Enable(IDC_TRANSPARENCY_NONE, false);
            Enable(IDC_TRANSPARENCY_LEVEL, false);
        }
        const int mattes[3] = {IDC_MATTE_PARTIAL, IDC_MATTE_MIDDLE, IDC_MATTE_NONE};
        // The matte colour counts once colourSet is on; until then the swatch starts from the fill
        // colour.
        COLORREF colour = s.colourSet != 0 ? s.matteColour : s.fillColour;
        if (background) {
            CheckRadio(mattes, 3, s.partialOverMatte != 0 ? 0 : 2);
            Enable(IDC_MATTE_NONE, true);
        } else {
            s.partialOverMatte = 1;
            // Without a transparent flag the matte shown is the source's background colour. The
            // mask drops the top byte, as a COLORREF keeps its red, green and blue in the low 24
            // bits.
            colour = Source() != nullptr ? Source()->GetBackgroundColour() & 0xFFFFFF : colour;
            CheckRadio(mattes, 3, 0);
            Enable(IDC_MATTE_NONE, false);
        }
        m_swatch.SetColor(colour, true);
        m_swatch.Invalidate();
        // The position must be set before ShowPercent, which reads the level from the slider and
        // not from the record.
        m_level.SetPos(s.transparencyLevel);
        ShowPercent();
        return CPropertyPage::OnSetActive();
    }

    BOOL OnKillActive() override
    {
        OptimizeSettings& s = Settings();
        const int modes[3] = {IDC_TRANSPARENCY_LEVELS, IDC_TRANSPARENCY_DITHER,
                              IDC_TRANSPARENCY_NONE};
        // With no radio checked, CheckedRadio gives -1 and the mode falls back to 0.
        s.transparencyMode = std::max(CheckedRadio(modes, 3), 0);
        s.partialOverMatte = IsDlgButtonChecked(IDC_MATTE_PARTIAL) == BST_CHECKED ? 1 : 0;
        s.transparencyLevel = m_level.GetPos();
        // Stored on every exit from the page, so the record also takes over a colour that
        // OnSetActive chose and the user never touched.
        s.matteColour = m_swatch.GetColor();
        return CPropertyPage::OnKillActive();
    }

  protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        // A picked colour selects the matte.
        if (LOWORD(wParam) == IDC_MATTE_SWATCH) {
            const int mattes[3] = {IDC_MATTE_PARTIAL, IDC_MATTE_MIDDLE, IDC_MATTE_NONE};
            CheckRadio(mattes, 3, 0);
        }
        return CPropertyPage::OnCommand(wParam, lParam);
    }
    // Moving the slider only refreshes the percentage. The message still goes to the base class,
    // and the level reaches the record when the page is left.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_HSCROLL)
            ShowPercent();
        return CPropertyPage::WindowProc(message, wParam, lParam);
    }

  private:
    void ShowPercent()
    {
        CString pattern, text;
        pattern.LoadString(IDS_LEVEL_PERCENT);
        // Integer division rounds down: level 128 gives 12800 / 255 = 50, level 127 gives 49, and
        // only 255 gives 100.
        text.Format(pattern, m_level.GetPos() * 100 / 255);
        SetDlgItemText(IDC_TRANSPARENCY_PERCENT, text);
    }

    CColorSwatch m_swatch;
    CSliderCtrl m_level;
};

// ---- 243: fill colour -----------------------------------------------------------------------

class COptimizeColorPage : public COptimizePage
{
  public:
    explicit COptimizeColorPage(PageContext* context)
        : COptimizePage(IDD_OPTIMIZE_COLOUR, context), m_swatch(IDC_FILL_SWATCH)
    {
    }
    BOOL OnInitDialog() override
    {
        CPropertyPage::OnInitDialog();
        m_swatch.SubclassDlgItem(IDC_FILL_SWATCH, this);
        return TRUE;
    }
    BOOL OnSetActive() override
    {
        SetButtons(PSWIZB_BACK | PSWIZB_NEXT);
        m_swatch.SetColor(Settings().fillColour, true);
        // The colour can be edited only while colourSet is on. The swatch is loaded either way, so
        // OnKillActive writes the same colour back when it was disabled.
        const bool set = Settings().colourSet != 0;
        Enable(IDC_FILL_SWATCH, set);
        Enable(IDC_FILL_LABEL, set);
        return CPropertyPage::OnSetActive();
    }
    BOOL OnKillActive() override
    {
        Settings().fillColour = m_swatch.GetColor();
        return CPropertyPage::OnKillActive();
    }

  private:
    CColorSwatch m_swatch;
};

// ---- 129: frame options ---------------------------------------------------------------------

class COptimizeFramePage : public COptimizePage
{
  public:
    explicit COptimizeFramePage(PageContext* context) : COptimizePage(IDD_OPTIMIZE_FRAMES, context)
    {
    }
    BOOL OnSetActive() override
    {
        SetButtons(PSWIZB_BACK | PSWIZB_NEXT);
        const OptimizeSettings& s = Settings();
        auto check = [&](int id, int value) {
            CheckDlgButton(id, value != 0 ? BST_CHECKED : BST_UNCHECKED);
        };
        check(IDC_FRAME_FITTABLE, s.fitTable);
        check(IDC_FRAME_COMMENTS, s.keepComments);
        // One box stands for four settings and is checked only when all four are on. Leaving the
        // page writes its state to all four, so a mixed record becomes uniform.
        check(IDC_FRAME_OPTIMISE,
              s.dropUnchanged && s.differenceTransparency && s.disposalPerFrame && s.cropToChange);
        check(IDC_FRAME_LOOP, s.loop);
        check(IDC_FRAME_COMPACT, s.compactTable);
        check(IDC_FRAME_GREY, s.greyscale);
        // Types 0 and 1 use these options. For the others the boxes are disabled but keep their
        // checks, so OnKillActive still stores the values they show. The table-fitting box stays
        // enabled for every type.
        const bool gifLike = s.outputType <= 1;
        for (int id : {IDC_FRAME_OPTIMISE, IDC_FRAME_COMMENTS, IDC_FRAME_LOOP, IDC_FRAME_COMPACT,
                       IDC_FRAME_GREY})
            Enable(id, gifLike);
        return CPropertyPage::OnSetActive();
    }
    BOOL OnKillActive() override
    {
        OptimizeSettings& s = Settings();
        auto value = [&](int id) { return IsDlgButtonChecked(id) == BST_CHECKED ? 1 : 0; };
        s.fitTable = value(IDC_FRAME_FITTABLE);
        s.keepComments = value(IDC_FRAME_COMMENTS);
        s.dropUnchanged = s.differenceTransparency = s.disposalPerFrame = s.cropToChange =
            value(IDC_FRAME_OPTIMISE);
        s.loop = value(IDC_FRAME_LOOP);
        s.compactTable = value(IDC_FRAME_COMPACT);
        s.greyscale = value(IDC_FRAME_GREY);
        return CPropertyPage::OnKillActive();
    }
};

// ---- 30768: preview -------------------------------------------------------------------------

// Draws a frame's composed picture into a rectangle on the background colour.
void DrawFrame(CDC* dc, CAnimFrame* frame, RECT rect, COLORREF background)
{
    // Painted before any test can return, so a missing or unreadable frame leaves a clean
    // rectangle instead of the previous picture.
    dc->FillSolidRect(&rect, background);
    // Keeps a two pixel border of background around the picture. A very small rectangle may turn
    // inside out here, which the next test catches.
    InflateRect(&rect, -2, -2);
    if (frame == nullptr || rect.right <= rect.left || rect.bottom <= rect.top)
        return;
    palisk::OwnedBlock image(kUnit), mask(kUnit);
    // The call delivers a picture and a mask; only the picture is drawn.
    if (frame->RenderToDib(image.address(), mask.address(), nullptr) != VE_SUCCESS || !image)
        return;
    palisk::LockedBlock block(image.get(), kUnit);
    DibLayout layout;
    // The layout read here supplies the size and the pixel position for the drawing call, so
    // nothing may be drawn from the block unless this check succeeds.
    if (!block || !ReadDibLayout(block.data(), block.size(), DibCheck::Pixels, &layout))
        return;
    // Fitted into the rectangle with its proportions.
    const double scale = std::min(double(rect.right - rect.left) / double(layout.width),
                                  double(rect.bottom - rect.top) / double(layout.height));
    // The smaller ratio wins: a 200 by 100 picture in a 100 by 100 area has scale 0.5 and is drawn
    // 100 by 50 from the top left corner. The minimum of 1 keeps a very narrow picture visible.
    const int width = std::max(1, int(layout.width * scale));
    const int height = std::max(1, int(layout.height * scale));
    StretchDIBits(dc->GetSafeHdc(), rect.left, rect.top, width, height, 0, 0, int(layout.width),
                  int(layout.height), DibPixels(block.data(), layout),
                  reinterpret_cast<const BITMAPINFO*>(block.data()), DIB_RGB_COLORS, SRCCOPY);
}

class COptimizePreviewPage : public COptimizePage
{
  public:
    explicit COptimizePreviewPage(PageContext* context)
        : COptimizePage(IDD_OPTIMIZE_PREVIEW, context)
    {
    }
    BOOL OnSetActive() override
    {
        SetButtons(PSWIZB_BACK | PSWIZB_NEXT);
        const int count = Source() != nullptr ? Source()->GetFrameCount() : 0;
        // An empty or missing source gives the range 0..0 rather than a negative end.
        if (CWnd* bar = GetDlgItem(IDC_PREVIEW_SCROLL)) {
            ::SetScrollRange(bar->GetSafeHwnd(), SB_CTL, 0, std::max(count - 1, 0), FALSE);
            ::SetScrollPos(bar->GetSafeHwnd(), SB_CTL, m_frame, TRUE);
        }
        // Recomputed on each activation, because the settings may have changed on the earlier
        // pages since the last visit.
        MakePreview();
        Invalidate();
        return CPropertyPage::OnSetActive();
    }
    // Returning a dialog id makes the wizard jump to that page. It is also the next page in the
    // order the wizard adds them, so a page inserted between the two would be skipped.
    LRESULT OnWizardNext() override { return IDD_OPTIMIZE_SUMMARY; }

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_HSCROLL) {
            const int count = Source() != nullptr ? Source()->GetFrameCount() : 0;
            int frame = m_frame;
            switch (LOWORD(wParam)) {
            // The arrows and the page areas both move by ten frames; single frames are reached
            // with the thumb.
            case SB_LINELEFT:
            case SB_PAGELEFT:
                frame -= 10;
                break;
            case SB_LINERIGHT:
            case SB_PAGERIGHT:
                frame += 10;
                break;
            case SB_THUMBPOSITION:
            case SB_THUMBTRACK:
                frame = HIWORD(wParam);
                break;
            default:
                break;
            }
            frame = std::clamp(frame, 0, std::max(count - 1, 0));
            // Scroll messages that leave the frame unchanged, such as the one ending a drag, stop
            // here. Each real change runs the whole job on one frame, which is too much work to
            // repeat for nothing.
            if (frame != m_frame) {
                m_frame = frame;
                if (CWnd* bar = GetDlgItem(IDC_PREVIEW_SCROLL))
                    ::SetScrollPos(bar->GetSafeHwnd(), SB_CTL, m_frame, TRUE);
                MakePreview();
                Invalidate();
            }
            return 0;
        }
        if (message == WM_PAINT) {
            // This object has to be created even if nothing is drawn: it validates the window, and
            // without that Windows would keep sending the paint message.
            CPaintDC dc(this);
            const COLORREF background = GetAppServices() != nullptr
                                            ? GetAppServices()->GetBackgroundColor()
                                            : GetSysColor(COLOR_BTNFACE);
            DrawInto(&dc, IDC_PREVIEW_SOURCE,
                     Source() != nullptr ? Source()->GetFrame(m_frame) : nullptr, background);
            // The preview set holds one frame, so its result is at index 0 whatever source frame
            // is chosen.
            DrawInto(&dc, IDC_PREVIEW_RESULT,
                     m_preview != nullptr ? m_preview->GetFrame(0) : nullptr, background);
            return 0;
        }
        return CPropertyPage::WindowProc(message, wParam, lParam);
    }

  private:
    void DrawInto(CDC* dc, int id, CAnimFrame* frame, COLORREF background)
    {
        CWnd* item = GetDlgItem(id);
        if (item == nullptr)
            return;
        RECT rect;
        item->GetWindowRect(&rect);
        // GetWindowRect answers in screen coordinates, while the paint context belongs to the
        // page.
        ScreenToClient(&rect);
        DrawFrame(dc, frame, rect, background);
    }
    // The chosen frame through the job with the current settings.
    void MakePreview()
    {
        m_preview.reset();
        if (Source() == nullptr || Source()->GetFrame(m_frame) == nullptr)
            return;
        // Local to this call and used by the job as its source, so it is declared before the job
        // and outlives it.
        CFrameSet single;
        if (single.CopySettingsFrom(*Source()) != VE_SUCCESS ||
            single.AppendCopyOfFrame(Source()->GetFrame(m_frame)) != VE_SUCCESS)
            return;
        std::unique_ptr<CExportJob> job = MakeExportJob(Settings().outputType, &single);
        job->SetSettings(Settings());
        if (Wizard() != nullptr)
            job->SetImageFileServices(Wizard()->GetImageFileServices());
        try {
            job->Start();
            job->RunAnalysis(nullptr);
            job->RunPalette(nullptr);
            job->RunMapping(nullptr);
            job->RunFrameOptimisation(nullptr);
            job->RunResult(nullptr, "");
        } catch (int) {
            // The job reports failure by throwing an int. A preview is optional, so the code is
            // dropped here without a message.
            return;
        }
        // The job and its result go away when this function returns, so the page keeps a copy of
        // its own.
        m_preview = std::make_unique<CFrameSet>();
        if (m_preview->CopyFrom(*job->GetResult()) != VE_SUCCESS)
            m_preview.reset();
    }

    int m_frame = 0;
    std::unique_ptr<CFrameSet> m_preview;
};

// ---- 5334: the options sheet ----------------------------------------------------------------

class COptimizeOptionsSheet : public CPropertySheet
{
  public:
    // Edits a copy of the record with the same page classes the wizard uses, but with no wizard in
    // the context. Pages store their controls when left, and pressing OK also leaves the active
    // page, so GetCopy is complete once DoModal returns IDOK.
    COptimizeOptionsSheet(const OptimizeSettings& settings, CFrameSet* source, CWnd* parent)
        : CPropertySheet(IDS_OPTIMIZE_OPTIONS_CAPTION, parent),
          m_copy(settings), m_context{&m_copy, source, nullptr}, m_depth(&m_context),
          m_transparency(&m_context), m_colour(&m_context), m_frames(&m_context)
    {
        AddPage(&m_depth);
        AddPage(&m_transparency);
        AddPage(&m_colour);
        AddPage(&m_frames);
    }
    ~COptimizeOptionsSheet() override
    {
        // The pages are members and are destroyed before the base class, so the sheet must drop
        // its pointers to them first.
        while (GetPageCount() > 0)
            RemovePage(0);
    }
    const OptimizeSettings& GetCopy() const { return m_copy; }

  private:
    OptimizeSettings m_copy;
    PageContext m_context;
    COptimizeDepthPage m_depth;
    COptimizeTransparencyPage m_transparency;
    COptimizeColorPage m_colour;
    COptimizeFramePage m_frames;
};

// ---- 133: summary ---------------------------------------------------------------------------

class COptimizeSummaryPage : public COptimizePage
{
  public:
    explicit COptimizeSummaryPage(PageContext* context)
        : COptimizePage(IDD_OPTIMIZE_SUMMARY, context)
    {
    }
    BOOL OnInitDialog() override
    {
        CPropertyPage::OnInitDialog();
        m_slider.SubclassDlgItem(IDC_SUMMARY_SLIDER, this);
        m_slider.SetRange(1, 4);
        return TRUE;
    }
    BOOL OnSetActive() override
    {
        SetButtons(PSWIZB_BACK | PSWIZB_NEXT);
        // The slider runs opposite to the preset: preset 1 sits at position 4 and preset 4 at
        // position 1. The scroll handler uses the same 5 - x to go back.
        m_slider.SetPos(5 - std::clamp(Settings().preset, 1, 4));
        CheckDlgButton(IDC_SUMMARY_SKIP, Settings().skipWizard != 0 ? BST_CHECKED : BST_UNCHECKED);
        ShowSummary();
        return CPropertyPage::OnSetActive();
    }
    BOOL OnKillActive() override
    {
        Settings().skipWizard = IsDlgButtonChecked(IDC_SUMMARY_SKIP) == BST_CHECKED ? 1 : 0;
        return CPropertyPage::OnKillActive();
    }

  protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        if (LOWORD(wParam) == IDC_SUMMARY_OPTIONS && HIWORD(wParam) == BN_CLICKED) {
            COptimizeOptionsSheet sheet(Settings(), Source(), this);
            if (sheet.DoModal() == IDOK) {
                // Takes over the whole record at once; on Cancel the copy is discarded and the
                // wizard's record is untouched.
                Settings() = sheet.GetCopy();
                // Marks the settings as edited by hand, so that the next slider message applies a
                // preset even if its number equals the stored one.
                Settings().presetFlag = 1;
                // The slider follows the new depth: presets 1..4 give -3..0 for GIF.
                const int depth = Settings().depthAdjustment;
                // Depth adjustment -2 gives position 2, and 0 or more gives 4. Setting the
                // position from code sends no scroll message, so no preset overwrites the options
                // just accepted.
                m_slider.SetPos(std::clamp(4 + std::min(depth, 0), 1, 4));
                ShowSummary();
            }
            return TRUE;
        }
        return CPropertyPage::OnCommand(wParam, lParam);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_HSCROLL) {
            const int preset = 5 - std::clamp(m_slider.GetPos(), 1, 4);
            // Repeated messages for the same position are ignored unless the options sheet has
            // changed the record since the last preset.
            if (preset != Settings().preset || Settings().presetFlag != 0) {
                Settings().presetFlag = 0;
                ApplyOptimizePreset(&Settings(), preset);
                ShowSummary();
            }
            return 0;
        }
        return CPropertyPage::WindowProc(message, wParam, lParam);
    }

  private:
    void ShowSummary() { SetDlgItemText(IDC_SUMMARY_TEXT, BuildSummaryText(Settings())); }

    CSliderCtrl m_slider;
};

// ---- 130: the run ---------------------------------------------------------------------------

class COptimizeRunPage : public COptimizePage
{
  public:
    explicit COptimizeRunPage(PageContext* context) : COptimizePage(IDD_OPTIMIZE_RUN, context) {}

    void DoDataExchange(CDataExchange* pDX) override
    {
        CPropertyPage::DoDataExchange(pDX);
        const int ids[5] = {IDC_PHASE_ANALYSIS, IDC_PHASE_PALETTE, IDC_PHASE_MAPPING,
                            IDC_PHASE_FRAMES, IDC_PHASE_RESULT_RUN};
        // The base class runs this exchange before the page first becomes active, so the bars are
        // attached by the time OnSetActive uses them.
        for (int i = 0; i < 5; ++i)
            DDX_Control(pDX, ids[i], m_bars[i]);
    }
    // Prepares a fresh run on every activation: bars at zero, requests cleared and any earlier
    // result dropped, so a run that stops midway cannot leave an old result to be finished with.
    // Next is withheld until the run succeeds.
    BOOL OnSetActive() override
    {
        SetButtons(PSWIZB_BACK);
        if (CWnd* done = GetDlgItem(IDC_RUN_DONE))
            done->ShowWindow(SW_HIDE);
        for (CProgressCtrl& bar : m_bars) {
            bar.SendMessage(PBM_SETRANGE, 0, MAKELPARAM(0, 100));
            bar.SetPos(0);
        }
        m_backRequested = m_cancelRequested = false;
        if (Wizard() != nullptr)
            Wizard()->ClearResult();
        // Posted rather than called, so that this activation can return before the long job
        // begins.
        PostMessage(WM_RUN_JOB);
        return CPropertyPage::OnSetActive();
    }
    // While the job runs, Back only asks it to stop and -1 keeps the page in place. The stop then
    // surfaces as a thrown code in Run, which presses Back again once the job has ended.
    LRESULT OnWizardBack() override
    {
        if (m_running) {
            m_job->RequestStop();
            m_backRequested = true;
            return -1;
        }
        return CPropertyPage::OnWizardBack();
    }
    // Follows the same pattern as Back: a running job is asked to stop, the closing is refused,
    // and Run presses Cancel later. With no run in progress an existing job is finished here,
    // possibly for a second time, since Run also calls Finish on both of its ways out.
    BOOL OnQueryCancel() override
    {
        if (m_running) {
            m_job->RequestStop();
            m_cancelRequested = true;
            return FALSE;
        }
        if (m_job)
            m_job->Finish();
        return TRUE;
    }
    bool IsRunning() const { return m_running; }

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_RUN_JOB) {
            Run();
            return 0;
        }
        return CPropertyPage::WindowProc(message, wParam, lParam);
    }

  private:
    // Takes the job through its phases in a fixed order, filling one bar for each, and hands the
    // result to the wizard. Failures and stops arrive as thrown ints and end in the handler below,
    // which leaves the page by Back or Cancel.
    void Run()
    {
        if (Wizard() == nullptr || Source() == nullptr)
            return;
        HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
        // Replaces the job of an earlier run. It stays a member so that the Back and Cancel
        // handlers can reach it while this function is still working.
        m_job = MakeExportJob(Settings().outputType, Source());
        m_job->SetSettings(Settings());
        m_job->SetImageFileServices(Wizard()->GetImageFileServices());
        m_job->SetSourceSize(Wizard()->GetSourceSize());
        // Set before the job starts, so that Back and Cancel become stop requests from the first
        // phase on.
        m_running = true;
        try {
            m_job->Start();
            m_job->RunAnalysis(&m_bars[0]);
            m_bars[0].SetPos(100);
            m_job->RunPalette(&m_bars[1]);
            m_bars[1].SetPos(100);
            m_job->RunMapping(&m_bars[2]);
            m_bars[2].SetPos(100);
            m_job->RunFrameOptimisation(&m_bars[3]);
            m_bars[3].SetPos(100);
            m_job->RunResult(&m_bars[4], "");
            m_bars[4].SetPos(100);
            auto result = std::make_unique<CFrameSet>();
            // The wizard needs a set it can own and hand out, so the job's result is copied. A
            // failed copy is thrown as a code and takes the same way out as a failed phase.
            if (result->CopyFrom(*m_job->GetResult()) != VE_SUCCESS)
                throw int(kJobOutOfMemory);
            // The removed indices are passed on one by one after the copy, before ownership moves
            // to the wizard.
            for (int32_t index : m_job->GetResult()->GetRemovedIndices())
                result->AddRemovedIndex(index);
            Wizard()->StoreResult(std::move(result), m_job->GetResultPaletteMode(),
                                  m_job->GetResultSize());
            // The report page compares this size with the result's, so the job's figure replaces
            // the one the wizard held.
            Wizard()->SetSourceSize(m_job->GetSourceSize());
            // Cleared before Next is offered; otherwise Back would still be treated as a stop
            // request.
            m_running = false;
            m_job->Finish();
            SetCursor(previous);
            if (CWnd* done = GetDlgItem(IDC_RUN_DONE))
                done->ShowWindow(SW_SHOW);
            SetButtons(PSWIZB_BACK | PSWIZB_NEXT);
        } catch (int code) {
            // Has to be false before PressButton below, because that call comes back through
            // OnWizardBack or OnQueryCancel, and both refuse to leave while a run is marked as
            // active.
            m_running = false;
            SetCursor(previous);
            // A stop the user asked for needs no message of its own when it was a Back.
            if (!(code == kJobStopped && (m_backRequested || m_cancelRequested)))
                ShowExportJobFailure(code, GetSafeHwnd());
            m_job->Finish();
            // Goes back if the user asked for it or if the job reported kJobImpossible, so that
            // other settings can be tried. Any other failure, and a requested cancel, closes the
            // wizard.
            Wizard()->PressButton(m_backRequested || code == kJobImpossible ? PSBTN_BACK
                                                                            : PSBTN_CANCEL);
        }
    }

    // One bar for each job phase, in the order Run calls them.
    CProgressCtrl m_bars[5];
    std::unique_ptr<CExportJob> m_job;
    bool m_running = false;
    bool m_backRequested = false;
    bool m_cancelRequested = false;
};

// ---- 314: report ----------------------------------------------------------------------------

class COptimizeReportPage : public COptimizePage
{
  public:
    explicit COptimizeReportPage(PageContext* context) : COptimizePage(IDD_OPTIMIZE_REPORT, context)
    {
    }
    BOOL OnSetActive() override
    {
        SetButtons(PSWIZB_BACK | PSWIZB_FINISH);
        if (Wizard() != nullptr) {
            // Both sizes were stored by the run page, which has to succeed before Next leads here.
            const uint64_t source = Wizard()->GetSourceSize();
            const uint64_t result = Wizard()->GetResultSize();
            SetDlgItemText(IDC_REPORT_SOURCE_SIZE, FormatByteSize(source).text);
            SetDlgItemText(IDC_REPORT_SOURCE_TIME, FormatTransferTime(kReportSpeed, source).text);
            SetDlgItemText(IDC_REPORT_RESULT_SIZE, FormatByteSize(result).text);
            SetDlgItemText(IDC_REPORT_RESULT_TIME, FormatTransferTime(kReportSpeed, result).text);
            SetDlgItemText(IDC_REPORT_COMPARISON, CompareSizes(source, result).text);
        }
        return CPropertyPage::OnSetActive();
    }
};

} // namespace

// Keeps the page classes out of the header: the wizard holds just a pointer to this struct. The
// context comes first because every page is given its address.
struct COptimizeWizard::Pages
{
    explicit Pages(COptimizeWizard* wizard)
        : context{&wizard->m_settings, wizard->m_source, wizard}, type(&context), depth(&context),
          transparency(&context), colour(&context), frames(&context), preview(&context),
          summary(&context), run(&context), report(&context)
    {
    }
    PageContext context;
    COptimizeTypePage type;
    COptimizeDepthPage depth;
    COptimizeTransparencyPage transparency;
    COptimizeColorPage colour;
    COptimizeFramePage frames;
    COptimizePreviewPage preview;
    COptimizeSummaryPage summary;
    COptimizeRunPage run;
    COptimizeReportPage report;
};

COptimizeWizard::COptimizeWizard(CFrameSet* working, CWnd* parent, int outputType)
    : CPropertySheet(IDS_OPTIMIZE_CAPTION, parent), m_source(working),
      m_settings(LoadOptimizeSettings())
{
    // A negative type means the caller has no preference and the saved one stays.
    if (outputType >= 0)
        m_settings.outputType = outputType;
    // The base depth comes from the source's colour count and is capped at 8. The depth page adds
    // its adjustment to this number.
    if (working != nullptr)
        m_settings.bitDepth = std::min(DepthForColourCount(working->GetColorCount(0)), 8);
    m_pages = std::make_unique<Pages>(this);
    // The order of this list is the order in which Back and Next walk through the pages.
    for (CPropertyPage* page : std::initializer_list<CPropertyPage*>{
             &m_pages->type, &m_pages->depth, &m_pages->transparency, &m_pages->colour,
             &m_pages->frames, &m_pages->preview, &m_pages->summary, &m_pages->run,
             &m_pages->report})
        AddPage(page);
    SetWizardMode();
}

COptimizeWizard::~COptimizeWizard()
{
    // The sheet lets go of its pages before they go.
    while (GetPageCount() > 0)
        RemovePage(0);
}

// Reports Finish only when a result exists. The settings are saved in that case alone; any other
// ending drops the result, and a Finish without one is returned as IDCANCEL.
INT_PTR COptimizeWizard::DoModal()
{
    const INT_PTR answer = CPropertySheet::DoModal();
    if (answer == ID_WIZFINISH && m_result != nullptr) {
        SaveOptimizeSettings(m_settings);
        return answer;
    }
    ClearResult();
    return answer == ID_WIZFINISH ? IDCANCEL : answer;
}

// Moves ownership to the caller, so a second call returns null. The palette mode and the result
// size stay readable.
std::unique_ptr<CFrameSet> COptimizeWizard::TakeResult()
{
    return std::move(m_result);
}

void COptimizeWizard::StoreResult(std::unique_ptr<CFrameSet> result, int paletteMode,
                                  uint64_t resultSize)
{
    m_result = std::move(result);
    m_nPaletteMode = paletteMode;
    m_resultSize = resultSize;
}

// Called at the start of each run and when the dialog ends without success. The palette mode is
// left as it was and means something only together with a stored result.
void COptimizeWizard::ClearResult()
{
    m_result.reset();
    m_resultSize = 0;
}
