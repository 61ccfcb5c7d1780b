#pragma once
// The colour button of the settings dialogs: it takes over a dialog item, shows its colour and
// picks another through one of four pickers (the recent-colours popup, the palette dialog,
// the system colour dialog or the library's own), remembering recent colours and greys.

#include <common_ui/color_picker_settings.h>
#include <common_ui/colour_memory.h>

#include <afxwin.h>

class CColorSwatch;

// What the popup is offered.
struct RecentColorsOffer
{
    int standardCount = 0;
    const COLORREF* standard = nullptr;
    const BYTE* standardMarks = nullptr;
    int historyCount = 0;
    const COLORREF* history = nullptr;
    const BYTE* historyMarks = nullptr;
    COLORREF current = 0;
};

// The four pickers of a swatch. Each answers true when the user confirmed. The system and own
// colour dialogs read and write the sixteen custom colours in CColorDialog's saved array, which
// the swatch fills before and stores after.
class ColorPickers
{
  public:
    virtual ~ColorPickers() = default;
    // resultCode: the popup's code (-1 for "&Other...").
    virtual bool RunPopup(CColorSwatch* swatch, const RecentColorsOffer& offer,
                          ColorPickerSettings* settings, int* resultCode);
    // index: the preselected entry in, the chosen one out.
    virtual bool RunPaletteDialog(CColorSwatch* swatch, ColorPickerSettings* settings, int* index,
                                  COLORREF* chosen);
    virtual bool RunSystemDialog(CColorSwatch* swatch, COLORREF current, UINT flags,
                                 COLORREF* chosen);
    virtual bool RunColorDialog(CColorSwatch* swatch, COLORREF current, UINT flags, int displayMode,
                                COLORREF* chosen);
};

// The pickers the swatches of this module use (the library's own by default); null restores
// the default. The editor replaces the palette branch.
void SetColorPickers(ColorPickers* pickers);
ColorPickers* GetColorPickers();
// The cursor resource a swatch shows (10009 by default), loaded from the module's resources.
void SetSwatchCursorId(UINT id);
UINT GetSwatchCursorId();

// The ten standard colours: red, green, blue, two greys, cyan, magenta, yellow, black, white;
// in grey mode the first nine are the greys 0, 32 .. 224, 255. Answers how many are offered.
int StandardSwatchColors(bool greyMode, COLORREF colours[10]);

class CColorSwatch : public CWnd
{
  public:
    // controlId: the owner's identifier; notify: a click takes the focus, a pick repaints and
    // tells the parent; ignorePalette: a free colour, never snapped to a palette.
    explicit CColorSwatch(int controlId = 0, bool notify = true, bool ignorePalette = false);
    ~CColorSwatch() override;

    void SetImageFormat(ColorPickerSettings* settings) { m_settings = settings; }
    void SetRegistryKey(const char* key) { m_registryKey = key != nullptr ? key : ""; }
    // Snaps to the record's palette at 8 bits or fewer; never repaints or notifies.
    void SetColor(COLORREF colour, bool quiet);
    bool WasCancelled() const { return m_cancelled != 0; }
    bool IsChecked() const { return WasCancelled(); }
    COLORREF GetColor() const { return m_color; }
    int GetPaletteIndex() const { return m_paletteIndex; }
    bool IsGreyMode() const;

    // 1 when a colour was chosen into *chosen (and for the popup and the palette dialog its
    // index into *chosenIndex), else 0.
    int ColorChooser(COLORREF current, COLORREF* chosen, int currentIndex, int* chosenIndex,
                     UINT dialogFlags, bool popup);
    // The common end of a choice: the flags, and the history of the mode unless the colour is
    // a standard one; the history is stored.
    void RememberChoice(COLORREF current, COLORREF chosen);
    // The history of the current mode, as last loaded.
    ColorHistoryList& CurrentHistory();

    // For the editor's palette bar (colour_swatch_bar.cpp): a colour put at the head of its
    // recent list (greys for grey images) and stored; the recent-colours popup on the current
    // colour, which sends nothing to the parent; a repaint of the whole control.
    void AddRecentColor(COLORREF colour);
    bool ChooseColorForBar();
    void Invalidate(BOOL erase = TRUE);

    // Fields in the order the callers know.
    BYTE m_enabled = 1;
    COLORREF m_color = 0;
    BYTE m_ignorePalette = 0;
    BYTE m_changed = 0;
    BYTE m_cancelled = 0;
    BYTE m_notify = 0;
    int m_controlId = 0;
    int m_paletteIndex = -1;
    ColorPickerSettings* m_settings = nullptr;
    ColorHistoryList m_colors;
    ColorHistoryList m_greys;
    CString m_registryKey;

  protected:
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg void OnKillFocus(CWnd* pNewWnd);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

  private:
    // A pick from a handler: stores colour and index and, when asked, repaints and notifies.
    bool Pick(UINT flags, bool popup, bool notify);
    const ColorPickerSettings& Settings() const;
    int ExactPaletteIndex(COLORREF colour) const;
};
