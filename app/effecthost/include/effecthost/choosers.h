#pragma once
// The effect choosers: the transition chooser on template 125 and its variants for one-image
// effects (220), effects over the selected frames (221), text effects (135) and text effects over
// the selected frames (222). Each lists the effects of its category, shows where its input frames
// come from, runs the chosen effect in the background and plays the result; on OK the opening
// command takes the rendered frames through GetResult.

#include <effecthost/effect_choice.h>
#include <effecthost/placed_dialog.h>
#include <effecthost/preview_engine.h>
#include <effecthost/text_composition.h>

#include <common_ui/color_picker_settings.h>
#include <common_ui/colour_cells.h>
#include <common_ui/colour_swatch.h>
#include <common_ui/multi_line_tip.h>

#include <model/frame_selection.h>

#include <afxwin.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CEffectList;
class CFrameSet;
class CPreviewDialog;
class CRangeChooserPart;
struct EffectCatalogueEntry;

inline constexpr UINT_PTR kPreviewStartTimer = 321;
inline constexpr UINT_PTR kPreviewFrameTimer = 322;
inline constexpr int kTooltipWidth = 350;

// A picture control of a chooser (the preview area and the two thumbnails): the dialog paints it.
class CChooserPicture : public CWnd
{
  public:
    void Attach(CPreviewDialog* owner, int id) { m_owner = owner, m_id = id; }

  protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()

  private:
    CPreviewDialog* m_owner = nullptr;
    int m_id = 0;
};

// A small picture of an input frame: its flattened image scaled into its control.
struct ChooserThumbnail
{
    MemoryHandle image = nullptr; // 24-bit, the thumbnail's own size
    RECT rect = {0, 0, 0, 0};     // inside the control
};

// A description broken into lines no wider than width pixels in the font (words longer than a
// line stay whole), for a tip that measures its widest line.
CString WrapTipText(HDC dc, const char* text, int width);

class CPreviewDialog : public CPlacedDialog, public CColorReceiver, public CEffectPreviewEngine
{
  public:
    CPreviewDialog(UINT nIDTemplate, CWnd* pParentWnd, uint32_t category = 0);
    ~CPreviewDialog() override;

    void SetEffectList(CEffectList* list) { m_effectList = list; }
    void SetEffectFolder(const char* folder) { m_effectFolder = folder != nullptr ? folder : ""; }
    // The source and result documents from the animation and the view's selection; 0, or the
    // code after message 5435.
    virtual int PrepareSourceDocuments(CFrameSet* animation, CFrameSelection* selection);

    // Customize of a list entry through the effect list, with this dialog's resource modules.
    virtual int CallCustomize(int listIndex, HostEffectRecord* record);
    int PrepareJob() override;
    virtual void SetFrameSource(int which, int option);
    // A confirmed colour B (swatch, pick or menu).
    virtual void OnColourBChanged();
    // From the colour-picker window: the first colour when the flag is 0, else the second.
    void ReceiveColor(COLORREF colour, DWORD second) override;
    // Restarts the preview after the delay (nothing while the preview is not enabled).
    void SchedulePreview(UINT delay);

    // What tests and the commands read.
    uint32_t GetCategory() const { return m_category; }
    int GetFirstSource() const { return m_first; }
    int GetSecondSource() const { return m_second; }
    int GetStepCount() const { return m_stepCount; }
    int GetListIndex() const { return m_listIndex; }
    int GetFramesPerSecond() const { return m_framesPerSecond; }
    int GetDuration() const { return m_duration; }
    COLORREF GetColourA() const { return m_colourA; }
    COLORREF GetColourB() const { return m_colourB; }
    int GetCurrentIndex() const { return m_currentIndex; }
    int GetRangeOption() const { return m_rangeOption; }
    bool IsPreviewEnabled() const { return m_previewEnabled != 0; }
    const ChooserThumbnail& GetThumbnail(int which) const { return m_thumbnails[which & 1]; }
    int GetMenuTarget() const { return m_menuTarget; }
    UINT GetHelpContext() const { return 0x20000 + m_templateId; }
    CMultiLineToolTip& GetTooltip() { return m_tooltip; }
    // The colour that option 2 fills frame B with: colour B in every chooser here; the text
    // wizard's chooser sets it apart.
    COLORREF GetEndColour() const { return m_endColour; }
    void SetEndColour(COLORREF colour) { m_endColour = colour; }

    // The thumbnail's context menu at a screen point (a right click on it opens it).
    void OpenThumbnailMenu(int which, POINT screen);
    // Paints one of the picture controls.
    void PaintPicture(int id, CDC* dc);
    void OnPictureHover(int id);

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnPreviewFinished(int stopped, int done) override;

    // The form of record Customize gets.
    virtual ECustomizeForm GetCustomizeForm() const { return kCustomizeTwoFrame; }
    virtual void FillCustomizeValues(CustomizeRecordValues* values);
    // Timer 321: starts the run (the text choosers compose their text first).
    virtual void OnStartTimer();
    virtual void OnFrameTimer();
    // Whether a run of the job as prepared may start; the text choosers refuse a text without ink.
    virtual bool MayStartRun() { return true; }
    // The Customize button: the record of the form, the call, the stack.
    virtual void OnCustomize();
    // Whether the dialog puts itself on the colour-receiver stack (the range chooser does not).
    virtual bool UsesReceiverStack() const { return true; }

    void OnSelectionChange();
    void UpdateLabels();
    void BuildThumbnail(int which);
    void FreeThumbnail(int which);
    void RepaintControl(int id, bool erase);
    void CheckSourceRadios();
    void DrawFrameImage(CDC* dc, const RECT& area, MemoryHandle image);
    virtual void FillJobSettings(PreviewJobSettings* settings);
    void ShowStatusText(const char* text);

    // What the two range choosers share: the source of the selected frames (after the base's),
    // the rest of the opening (a code ends the dialog), thumbnail A from the reduced copy at a
    // play position, and the range radios.
    int PrepareRangeSources(CRangeChooserPart* range, CFrameSet* animation,
                            CFrameSelection* selection, bool appendLast);
    BOOL OpenRange(CRangeChooserPart* range);
    void ShowRangeFrame(CRangeChooserPart* range, int position);
    void OnRangeRadioChosen(UINT id);

    afx_msg void OnComboSelChange();
    afx_msg void OnSourceRadio(UINT id);
    afx_msg void OnCustomizeButton();
    afx_msg void OnSwatchA();
    afx_msg void OnSwatchB();
    afx_msg void OnShowPreview();
    afx_msg void OnThumbnailCommand(UINT id);
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnDestroy();
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint point);
    afx_msg void OnHelpButton();
    afx_msg LRESULT OnPreviewProgress(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

    UINT m_templateId;
    int m_showPreview = 1;
    CString m_rateText;
    CString m_framesText;
    CString m_durationText;
    HINSTANCE m_moduleA = nullptr;
    HINSTANCE m_moduleB = nullptr;
    CColorSwatch m_swatchB;
    CColorSwatch m_swatchA;
    ColorPickerSettings m_swatchSettings;
    int m_previewEnabled = 0;
    int m_rangeOption = 1;
    uint32_t m_category;
    ChooserThumbnail m_thumbnails[2];
    int m_first = 0;
    int m_second = 0;
    int m_stepCount = 1;
    int m_menuTarget = 0;
    int m_oneInput = 0;
    const EffectCatalogueEntry* m_record = nullptr;
    int m_listIndex = -1;
    CMultiLineToolTip m_tooltip;
    CString m_description;
    int m_framesPerSecond = kDefaultRate;
    int m_duration = kDefaultDuration;
    COLORREF m_colourB = RGB(255, 255, 255);
    COLORREF m_colourA = RGB(0, 0, 0);
    COLORREF m_endColour = RGB(255, 255, 255);
    CFrameSet* m_animation = nullptr;
    int m_currentIndex = -1;
    CString m_effectFolder;
    CEffectList* m_effectList = nullptr;
    CChooserPicture m_pictures[3];
};

// Effects of one image (category 1) on the current frame.
class COneImageEffectChooser : public CPreviewDialog
{
  public:
    explicit COneImageEffectChooser(CWnd* pParentWnd);
    // Check box 1429 as the dialog closed.
    BYTE GetCheckState() const { return m_check; }

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    ECustomizeForm GetCustomizeForm() const override { return kCustomizeOneFrame; }
    afx_msg void OnCheck();
    DECLARE_MESSAGE_MAP()

  private:
    BYTE m_check = 0;
};

// What the two range choosers add: the selection, the range radios and the reduced copy that
// thumbnail A plays.
class CRangeChooserPart
{
  public:
    CFrameSelection& GetSelection() { return m_selection; }
    const CFrameSet* GetReducedCopy() const { return m_reduced; }
    bool OwnsReducedCopy() const { return m_ownsReduced; }

    // Copies the selection and refills the source under the lock with copies of the selected
    // frames (and, with appendLast, one more of the last); the first selected index and the
    // number of selected frames come back.
    VeloqErrorCode RefillSource(CFrameSet* source, CRITICAL_SECTION* lock,
                                const CFrameSet* animation, const CFrameSelection& selection,
                                bool appendLast, int* first, int* selected);
    // The range option from the stored radio state, its radio checked.
    int ReadRangeOption(CWnd* dialog);
    void StoreRange(int rangeOption);
    // The reduced copy of the source for an area of that size, or the source itself.
    VeloqErrorCode BuildReducedCopy(CFrameSet* source, CRITICAL_SECTION* lock, SIZE area, bool mmx);
    // Thumbnail A from the reduced copy's frame at the position (0 outside 0..stepCount - 1).
    void ShowReducedFrame(ChooserThumbnail* thumbnail, int position, int stepCount,
                          RECT control) const;
    void ReleaseReducedCopy();

  protected:
    CFrameSelection m_selection;
    BYTE m_radioState = 0;
    CFrameSet* m_reduced = nullptr;
    bool m_ownsReduced = false;
};

// The size of the reduced copy for a thumbnail area; false when the animation fits as it is.
bool ReducedCopySize(int width, int height, int areaWidth, int areaHeight, SIZE* size);

// Effects over the selected frames (category 2).
class CRangeEffectChooser : public CPreviewDialog, public CRangeChooserPart
{
  public:
    explicit CRangeEffectChooser(CWnd* pParentWnd);
    ~CRangeEffectChooser() override;
    int PrepareSourceDocuments(CFrameSet* animation, CFrameSelection* selection) override;
    void SetFrameSource(int which, int option) override;

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnFrameTimer() override;
    bool UsesReceiverStack() const override { return false; }
    afx_msg void OnRangeRadio(UINT id);
    DECLARE_MESSAGE_MAP()
};

// What the font button runs: the text entry dialog over the font, text, alignment and option;
// true when confirmed. Null restores the common font dialog.
struct TextEntryRequest
{
    LOGFONTA font;
    CString text;
    int alignment;
    int option;
    int maxLength;
};
using TextEntryRunner = std::function<bool(CWnd* parent, TextEntryRequest* request)>;
TextEntryRunner SetTextEntryRunner(TextEntryRunner runner);

// Profile entries of the text choosers (section "Effects"), shared with the text wizard.
inline constexpr const char* kProfileText = "Text";
inline constexpr const char* kProfileTextColour = "TextColour";
inline constexpr const char* kProfileTextAlignment = "TextAlignment";
inline constexpr const char* kProfileTextOption = "TextOption";
inline constexpr const char* kProfileOneImageCheck = "ReplaceFrame";
inline constexpr const char* kProfileRangeRadios = "RangeRadios";

// The LOGFONT in the profile: thirteen integers and the face name; read bounded.
void WriteProfileFont(const LOGFONTA& font);
LOGFONTA ReadProfileFont(const LOGFONTA& defaults);

// Text effects (category 3) over the current frame and the one after it.
class CTextEffectChooser : public CPreviewDialog
{
  public:
    explicit CTextEffectChooser(CWnd* pParentWnd, UINT nIDTemplate = 135, uint32_t category = 3);
    ~CTextEffectChooser() override;

    const CString& GetText() const { return m_text; }
    const LOGFONTA& GetFont() const { return m_logFont; }
    int GetAlignment() const { return m_alignment; }
    int GetRenderingOption() const { return m_renderingOption; }
    COLORREF GetTextColour() const { return COLORREF(m_textColour); }
    bool IsTextChanged() const { return m_textChanged != 0; }
    const TextComposition& GetComposition() const { return m_composition; }
    void OnColourBChanged() override;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    ECustomizeForm GetCustomizeForm() const override { return kCustomizeText; }
    void FillCustomizeValues(CustomizeRecordValues* values) override;
    void FillJobSettings(PreviewJobSettings* settings) override;
    void OnStartTimer() override;
    void OnFrameTimer() override;
    bool MayStartRun() override { return m_composed; }
    void ApplyFont();
    // Composes the text image into the job; false when nothing may run.
    bool ComposeText();

    afx_msg void OnTextChange();
    afx_msg void OnTextKillFocus();
    afx_msg void OnFontButton();
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    DECLARE_MESSAGE_MAP()

    CString m_text;
    CFont m_font;
    LOGFONTA m_logFont{};
    BYTE m_alignment = 0;
    int m_renderingOption = 1;
    int m_textColour = 0;
    int m_textChanged = 0;
    TextComposition m_composition;
    bool m_composed = false;
};

// Text effects (category 4) over the selected frames.
class CRangeTextEffectChooser : public CTextEffectChooser, public CRangeChooserPart
{
  public:
    explicit CRangeTextEffectChooser(CWnd* pParentWnd);
    ~CRangeTextEffectChooser() override;
    int PrepareSourceDocuments(CFrameSet* animation, CFrameSelection* selection) override;
    void SetFrameSource(int which, int option) override;
    int PrepareJob() override;

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnFrameTimer() override;
    afx_msg void OnRangeRadio(UINT id);
    DECLARE_MESSAGE_MAP()
};
