#pragma once
// The text-animation wizard (caption 5004): a start background, the size, the timing, the text
// and its font, an end background, and a text effect chosen and previewed on the last page by
// an embedded text chooser. It works on the caller's frame set: after Finish that set holds the
// rendered frames alone.

#include <dialogs/wizard_bitmap.h>

#include <common_ui/color_picker_settings.h>
#include <common_ui/colour_cells.h>
#include <common_ui/colour_swatch.h>
#include <effecthost/choosers.h>

#include <afxdlgs.h>
#include <veloq_error.h>

#include <memory>

class CFrameSet;
class CTextEffectWizard;
class CTrackPainter;
class CVNumEdit;

// Reads an image or animation file into the (empty) frame set with the application's load
// option; VE_SUCCESS when it holds frames. The shell installs the catalogue's reader; without
// one every read fails. Answers the previous reader.
using WizardFileReader = VeloqErrorCode (*)(const char* path, CFrameSet* target);
WizardFileReader SetWizardFileReader(WizardFileReader reader);
VeloqErrorCode ReadFileIntoFrameSet(const char* path, CFrameSet* target);

// The wizard's own profile section; the text entries are the text chooser's (section
// "Effects", effecthost/choosers.h).
inline constexpr char kTextWizardSection[] = "Text Wizard";
inline constexpr char kTextWizardStartChoice[] = "StartChoice";
inline constexpr char kTextWizardStartImage[] = "StartImage";
inline constexpr char kTextWizardStartColour[] = "StartColour";
inline constexpr char kTextWizardSizeChoice[] = "SizeChoice";
inline constexpr char kTextWizardWidth[] = "Width";
inline constexpr char kTextWizardHeight[] = "Height";
inline constexpr char kTextWizardPreset[] = "Preset";
inline constexpr char kTextWizardRate[] = "FramesPerSecond";
inline constexpr char kTextWizardDuration[] = "Duration";
inline constexpr char kTextWizardRepeat[] = "RepeatCount";
inline constexpr char kTextWizardEndImage[] = "EndImage";
// The end colour is the wizard's own, never the chooser's text colour.
inline constexpr char kTextWizardEndColour[] = "EndColour";

// The wizard's buttons as posted to the sheet.
inline constexpr DWORD kTextWizardNone = 0;
inline constexpr DWORD kTextWizardBack = 1;
inline constexpr DWORD kTextWizardNext = 2;
inline constexpr DWORD kTextWizardBackNext = 3;
inline constexpr DWORD kTextWizardBackFinish = 5;
inline constexpr DWORD kTextWizardBackNoFinish = 9;

// The six preset sizes of page 2, in the list's order.
inline constexpr SIZE kTextWizardPresets[6] = {{468, 60},  {234, 60},  {72, 392},
                                               {120, 240}, {125, 125}, {88, 31}};

// The steps of a run: frames per second x tenths of a second / 10, truncated.
inline int TextWizardStepCount(int framesPerSecond, int duration)
{
    return framesPerSecond * duration / 10;
}

// What every page shares: the wizard's picture (bitmap 207 on item 1268) and posted buttons.
class CTextWizardPage : public CPropertyPage
{
    DECLARE_DYNAMIC(CTextWizardPage)
  public:
    explicit CTextWizardPage(UINT templateId);
    CTextEffectWizard* GetWizard() const;
    CFrameSet* GetFrameSet() const;
    // PSM_SETWIZBUTTONS posted to the sheet.
    void PostButtons(DWORD flags);

  protected:
    BOOL OnInitDialog() override;
    // The file's first frame into the frame set (emptied first); false after message 5089.
    bool ReadFirstFrame(const CString& path, CFrameSet* target);
    void ShowReadFailure(const CString& path);
    void ShowStop(UINT id, const char* fallback, int focus);

    CWizardBitmap m_bitmap;
};

// What pages 1 and 5 share: the swatch on item 1339 and the colour-receiver stack; a
// confirmed colour (picked in the swatch or elsewhere) goes to TakeSwatchColour.
class CTextColourPage : public CTextWizardPage, public CColorReceiver
{
    DECLARE_DYNAMIC(CTextColourPage)
  public:
    explicit CTextColourPage(UINT templateId);
    CColorSwatch& Swatch() { return m_swatch; }
    void ReceiveColor(COLORREF colour, DWORD second) override;

  protected:
    // The swatch made on its item with the colour; the page on the receiver stack.
    void AttachSwatch(COLORREF colour);
    virtual void TakeSwatchColour() = 0;
    // Item 1100 shows the path's file name.
    void ShowFileName(const CString& path);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

    CColorSwatch m_swatch;
    ColorPickerSettings m_settings;
};

// Page 1 (201): transparent (1330), a colour (1331, swatch 1339) or a picture (1332).
class CTextBackgroundPage : public CTextColourPage
{
    DECLARE_DYNCREATE(CTextBackgroundPage)
  public:
    CTextBackgroundPage();
    int GetChoice() const { return m_nChoice; }
    COLORREF GetColour() const { return m_colour; }
    BYTE GetTransparentFlag() const { return m_bTransparent; }
    const CString& GetImagePath() const { return m_strPath; }

  protected:
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    LRESULT OnWizardNext() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void TakeSwatchColour() override;

  private:
    void SetChoice(int choice);
    void UpdateControls();
    void OnBrowse();

    int m_nChoice = 1;
    BYTE m_bTransparent = 0;
    COLORREF m_colour = 0xFFFFFF;
    CString m_strPath;
};

// Page 2 (104): a preset (1064, list 1058), the picture's size (1065, 1071) or width 1321 and
// height 1322 (1066).
class CTextSizePage : public CTextWizardPage
{
    DECLARE_DYNCREATE(CTextSizePage)
  public:
    CTextSizePage();
    ~CTextSizePage() override;
    int GetSizeChoice() const { return m_nSizeChoice; }
    int GetPresetIndex() const { return m_nPreset; }
    CVNumEdit* GetWidthEdit() const { return m_width.get(); }
    CVNumEdit* GetHeightEdit() const { return m_height.get(); }

  protected:
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    LRESULT OnWizardNext() override;
    afx_msg void OnChoice(UINT id);
    afx_msg void OnPresetChange();
    DECLARE_MESSAGE_MAP()

  private:
    void UpdateControls();
    // The first frame resized to the size; false when either block could not be.
    bool ResizeStartFrame(int width, int height);

    int m_nSizeChoice = 0;
    int m_nPreset = 0;
    std::unique_ptr<CTrackPainter> m_painter;
    std::unique_ptr<CVNumEdit> m_width;
    std::unique_ptr<CVNumEdit> m_height;
};

// Page 3 (138): frames a second 1107, duration 1086, no count (1334) or a count 1337 (1335).
class CTextTimingPage : public CTextWizardPage
{
    DECLARE_DYNCREATE(CTextTimingPage)
  public:
    CTextTimingPage();
    ~CTextTimingPage() override;
    int GetFramesPerSecond() const { return m_nRate; }
    int GetDuration() const { return m_nDuration; }
    // 1: no count.
    int GetRepeatChoice() const { return m_nRepeatChoice; }
    int GetRepeatCount() const { return m_nRepeatCount; }
    CVNumEdit* GetRateEdit() const { return m_rate.get(); }
    CVNumEdit* GetDurationEdit() const { return m_duration.get(); }
    CVNumEdit* GetRepeatEdit() const { return m_repeat.get(); }

  protected:
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    LRESULT OnWizardNext() override;
    afx_msg void OnChoice(UINT id);
    DECLARE_MESSAGE_MAP()

  private:
    int m_nRate = 10;
    int m_nDuration = 10;
    int m_nRepeatChoice = 1;
    int m_nRepeatCount = 0;
    std::unique_ptr<CTrackPainter> m_painter;
    std::unique_ptr<CVNumEdit> m_rate;
    std::unique_ptr<CVNumEdit> m_duration;
    std::unique_ptr<CVNumEdit> m_repeat;
};

// Page 4 (136): the text in edit 1079, drawn in the chosen font; Font (1080) opens the text
// entry dialog.
class CTextFontPage : public CTextWizardPage
{
    DECLARE_DYNCREATE(CTextFontPage)
  public:
    CTextFontPage();
    const CString& GetText() const { return m_strText; }
    const LOGFONTA& GetLogFont() const { return m_logFont; }
    int GetRenderingOption() const { return m_nRenderingOption; }
    BYTE GetAlignment() const { return m_bAlignment; }

  protected:
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    LRESULT OnWizardNext() override;
    afx_msg void OnTextChange();
    afx_msg void OnFontButton();
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    DECLARE_MESSAGE_MAP()

  private:
    void ApplyFont();
    void UpdateButtons();

    CString m_strText;
    LOGFONTA m_logFont{};
    BYTE m_bAlignment = 0;
    int m_nRenderingOption = 1;
    CFont m_font;
};

// Page 5 (157): a colour (1331, swatch 1339) or a picture (1332, browse 1084) to end on.
class CTextEndImagePage : public CTextColourPage
{
    DECLARE_DYNCREATE(CTextEndImagePage)
  public:
    CTextEndImagePage();
    // 0 a picture, 2 a colour.
    int GetChoice() const { return m_nChoice; }
    COLORREF GetColour() const { return m_colour; }
    const CString& GetImagePath() const { return m_strPath; }

  protected:
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    LRESULT OnWizardNext() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void TakeSwatchColour() override;

  private:
    void UpdateControls();
    void OnBrowse();
    // The picture as the second frame; false after message 5089 (the path cleared).
    bool AppendEndImage();

    int m_nChoice = 2;
    COLORREF m_colour = 0;
    CString m_strPath;
};

class CTextEffectPage;

// The text chooser on template 250, a child of the effect page, that drives the wizard's
// Finish: disabled while nothing complete is rendered.
class CWizardEffectChooser : public CTextEffectChooser
{
  public:
    explicit CWizardEffectChooser(CTextEffectPage* page);
    ~CWizardEffectChooser() override;

    void SetTextFont(const LOGFONTA& font);
    void SetRenderingOption(int option) { m_renderingOption = option; }
    void SetAlignment(BYTE alignment) { m_alignment = alignment; }
    // The second frame's fill colour (and its copy); the text colour stays.
    void SetEndColour(COLORREF colour);
    void SetFramesPerSecond(int rate);
    void SetDuration(int duration);
    void SetFirstSource(int mode) { SetFrameSource(0, mode); }
    void SetSecondSource(int mode) { SetFrameSource(1, mode); }
    // Shows the text in item 1245 without starting the typing wait.
    void SetEffectText(const CString& text);
    COLORREF GetEndColourCopy() const { return m_endColourCopy; }
    // The last run ended unstopped and its frames are still the result.
    bool HasCompleteResult() const;
    // The effect list's current selection (the combo's index), -1 without one.
    int GetEffectSelection() const;
    // What the effect page sends it: IDOK (its settings stored) or IDCANCEL.
    void Finish() { OnOK(); }
    void Cancel() { OnCancel(); }

  protected:
    void OnStartTimer() override;
    void OnCustomize() override;
    void OnPreviewFinished(int stopped, int done) override;
    afx_msg void OnEffectChange();
    DECLARE_MESSAGE_MAP()

  private:
    CTextEffectPage* m_page;
    COLORREF m_endColourCopy = 0;
    bool m_complete = false;
};

// Page 6 (139): the chooser, made anew at each activation at the page's client rectangle.
class CTextEffectPage : public CTextWizardPage
{
    DECLARE_DYNCREATE(CTextEffectPage)
  public:
    CTextEffectPage();
    ~CTextEffectPage() override;
    CWizardEffectChooser* GetChooser() const { return m_chooser.get(); }
    void SetEffectList(CEffectList* list) { m_effectList = list; }

  protected:
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    LRESULT OnWizardBack() override;
    BOOL OnWizardFinish() override;
    void OnReset() override;
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

  private:
    void DestroyChooser();
    void StoreEffectIndex();

    std::unique_ptr<CWizardEffectChooser> m_chooser;
    CFrameSelection m_selection;
    CEffectList* m_effectList = nullptr;
};

class CTextEffectWizard : public CPropertySheet
{
    DECLARE_DYNAMIC(CTextEffectWizard)
  public:
    // The frame set stays the caller's.
    explicit CTextEffectWizard(CFrameSet* frames, CWnd* pParent = nullptr);
    ~CTextEffectWizard() override;

    CFrameSet* GetFrameSet() const { return m_pFrames; }
    // The stored effect index as the wizard found it.
    int GetEffectIndex() const { return m_nEffectIndex; }
    // Writes every setting of the pages (Finish).
    void StoreSettings();

    CTextBackgroundPage m_background;
    CTextSizePage m_size;
    CTextTimingPage m_timing;
    CTextFontPage m_font;
    CTextEndImagePage m_end;
    CTextEffectPage m_effect;

  private:
    CFrameSet* m_pFrames;
    int m_nEffectIndex = 0;
};

// The command's run: the wizard on the fresh frame set; anything but Finish writes the effect
// index back as the wizard found it. Answers what DoModal answered.
INT_PTR RunTextEffectWizard(CFrameSet* frames, CWnd* parent);
