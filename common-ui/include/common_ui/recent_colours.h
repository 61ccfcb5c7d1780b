#pragma once
// The recent-colours popup a swatch opens on a right click or Ctrl+Space: the standard colours,
// the recent ones, the host's foreground and background and "&Other...". It closes on any
// press outside it; colours the palette cannot hold are crossed out and refuse clicks.

#include <common_ui/color_picker_settings.h>
#include <common_ui/multi_line_tip.h>

#include <afxctl.h>
#include <afxwin.h>

// Red 255 when the colour's red is below 150, else 0; the same for green and blue.
COLORREF ContrastColor(COLORREF colour);

// The window rectangle centred on the pointer (halves truncated), then moved inside monitor.
RECT PlacePopupRect(const RECT& window, POINT pointer, const RECT& monitor);

// The full rectangle of the monitor nearest the point (the primary screen's).
RECT MonitorRectAt(POINT point);

class CRecentColorButton : public CButton
{
  public:
    CRecentColorButton();

    void SetColor(COLORREF colour, bool available);
    // colorMode 0 RGB, 1 HSL (another mode: empty); displayMode non-zero: hexadecimal.
    CString GetTipText(int colorMode, int displayMode) const;

    BYTE m_available = 0;
    COLORREF m_color = 0xFFFFFF;
    HCURSOR m_cursor = nullptr;

  protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    DECLARE_MESSAGE_MAP()
};

class CRecentColorsPopup : public CDialog
{
  public:
    CRecentColorsPopup(int standardCount, const COLORREF* standard, const BYTE* standardMarks,
                       int historyCount, const COLORREF* history, const BYTE* historyMarks,
                       COLORREF current, CWnd* parent);
    ~CRecentColorsPopup() override;

    void SetSettings(ColorPickerSettings* settings) { m_settings = settings; }
    int GetResult() const { return m_result; }

    // The result code of a control: 0-9 standard, 1000-1009 recent, 2000 foreground, 3000
    // background, 4000 "&Other..."; -1 for other ids.
    static int ResultCodeOf(UINT id);
    // Applies a code as a click would: true when it ended the popup with IDOK.
    bool Choose(int code);
    // The popup that owns this module's mouse hook, null when none is open.
    static CRecentColorsPopup* GetHookOwner();

    CRecentColorButton* ButtonOf(UINT id);
    CMultiLineToolTip& Tip() { return m_tip; }

  protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

  private:
    static LRESULT CALLBACK MouseHook(int code, WPARAM wParam, LPARAM lParam);
    void Offer(UINT id, COLORREF colour, bool available);

    CRecentColorButton m_buttons[22];
    CMultiLineToolTip m_tip;
    const COLORREF* m_standard;
    const BYTE* m_standardMarks;
    int m_standardCount;
    const COLORREF* m_history;
    const BYTE* m_historyMarks;
    int m_historyCount;
    COLORREF m_current;
    ColorPickerSettings* m_settings = nullptr;
    int m_result = -1;
    HHOOK m_hook = nullptr;
    bool m_leftClickCloses = false;
};
