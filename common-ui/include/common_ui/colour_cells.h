#pragma once
// Colour cells: the messages the colour controls exchange, the receiver stack, the colour
// radio button with its tip and right-button drag, and the grid of colour radios.

#include <common_ui/multi_line_tip.h>

#include <afxctl.h>
#include <afxwin.h>

// Posted to the parent of a grid or picker: a colour was picked (wParam the sender's window,
// lParam the COLORREF).
#define WM_COLOR_PICKED (WM_USER + 234)
// Sent to a CColorRadio: non-zero when it takes dropped colours.
#define WM_COLOR_ACCEPTS_DROP (WM_USER + 235)
// Posted to a CColorRadio: a colour (wParam) is dropped on it.
#define WM_COLOR_DROPPED (WM_USER + 236)

// A window that can take a colour from elsewhere announces itself on a stack kept per module;
// the one on top receives.
class CColorReceiver
{
  public:
    CColorReceiver() = default;
    CColorReceiver(const CColorReceiver&) = delete;
    CColorReceiver& operator=(const CColorReceiver&) = delete;
    // Leaves the stack wherever it stands in it.
    virtual ~CColorReceiver();

    // The colour and a second value the sender passes with it.
    virtual void ReceiveColor(COLORREF colour, DWORD second) = 0;

    // Push: on top (false when already on the stack). Pop: only from the top.
    bool Register(bool push);
    bool IsRegistered() const;
    static CColorReceiver* GetTop();
    // The editor's dispatch (colour_swatch_bar.cpp): whether a receiver is on the stack, both
    // values to the one on top, and a process-wide byte saying which colour a dispatch is for.
    static bool HasActive();
    static void Dispatch(COLORREF colour, DWORD second);
    static BYTE GetFlag();
    static void SetFlag(BYTE flag);

    CColorReceiver* m_next = nullptr;
};

// The string ids of a colour radio's tip formats: RGB, RGB hexadecimal, HSL, HSL hexadecimal.
// Each module may set its own.
void SetColorRadioTipStrings(const UINT ids[4]);
const UINT* GetColorRadioTipStrings();

// The tip text of colour for the profile's "General" "DisplayRGB" and "DisplayHEX".
CString ColorRadioTipText(COLORREF colour);

// A push-like radio button whose face is its colour, with a hover tip of the colour's numbers
// and a right-button drag that drops the colour on another radio that accepts it.
class CColorRadio : public CButton
{
    DECLARE_DYNAMIC(CColorRadio)
  public:
    CColorRadio() = default;
    ~CColorRadio() override;

    void SetColor(COLORREF colour);
    COLORREF GetColor() const { return m_color; }

    // The radio under the screen point that takes drops, or null.
    static CColorRadio* AcceptingRadioAt(POINT screen);
    // The drop cursor over an accepting radio, else the not-allowed cursor.
    static void ShowDropCursor(POINT screen);

    COLORREF m_color = 0xFFFFFFFF;
    BYTE m_acceptDrop = 0;
    UINT_PTR m_hoverTimer = 0;
    CMultiLineTipWnd m_tip;
    CString m_tipFormat;

  protected:
    void PreSubclassWindow() override;
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnKillFocus(CWnd* pNewWnd);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    afx_msg LRESULT OnAcceptsDrop(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDropped(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

  private:
    bool CreateTip();
    void TakeImageBack();
};

class CColorRadioGrid : public CWnd
{
  public:
    CColorRadioGrid() = default;
    ~CColorRadioGrid() override;

    void SetDimensions(int columns, int rows);
    BOOL Create(CWnd* parent, UINT id, const RECT& rect);
    BOOL CreateFromPlaceholder(CWnd* parent, HWND placeholder);
    void SetCellColor(int index, COLORREF colour);
    void SetCellColorAt(int column, int row, COLORREF colour);
    // The checked cell takes the colour and the check moves on, after the last to the first;
    // without a checked cell the first takes it and the second is checked.
    void SetCheckedColor(COLORREF colour);
    void GetColors(COLORREF* colours, int count) const;
    CColorRadio* GetCell(int index) const;
    WORD SetStyleBits(WORD bits, bool on);

    int GetCellCount() const { return m_cells != nullptr ? m_columns * m_rows : 0; }
    // The checked cell, -1 when none is.
    int GetCheckedIndex() const;
    int GetColumns() const { return m_columns; }
    int GetRows() const { return m_rows; }
    int GetCellWidth() const { return m_cellWidth; }
    int GetCellHeight() const { return m_cellHeight; }
    WORD GetStyleBits() const { return m_style; }

  protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnDestroy();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

  private:
    int m_columns = 1;
    int m_rows = 1;
    int m_cellWidth = 0;
    int m_cellHeight = 0;
    int m_width = 0;
    int m_height = 0;
    CColorRadio* m_cells = nullptr;
    WORD m_style = 0;
};

// The placeholder item's id and rectangle in its parent's client coordinates, and the
// sibling before it; the placeholder is destroyed. Without one: id 101, an empty rectangle.
struct PlaceholderSpot
{
    UINT id = 101;
    RECT rect{};
    HWND previous = nullptr;
};
PlaceholderSpot TakePlaceholder(CWnd* parent, HWND placeholder);
// Puts window right behind previous (first when previous is null) in the window order.
void RestoreWindowOrder(HWND window, HWND previous);

// Creates a window in a placeholder's place and order with create(parent, id, rect).
template <class Window> BOOL CreateInPlaceholder(Window* window, CWnd* parent, HWND placeholder)
{
    const PlaceholderSpot spot = TakePlaceholder(parent, placeholder);
    if (!window->Create(parent, spot.id, spot.rect))
        return FALSE;
    RestoreWindowOrder(window->GetSafeHwnd(), spot.previous);
    return TRUE;
}
