#pragma once
// Tip windows of several lines in the system's tooltip colours and the framework tooltip's
// font: CMultiLineToolTip keeps a text per control id and hides itself when the pointer
// leaves that control; CMultiLineTipWnd shows one text where its owner says.

#include <afxcoll.h>
#include <afxtempl.h>
#include <afxwin.h>

// A text registered without measuring, rebuilt for word wrapping: carriage returns dropped, a
// line feed followed by another line feed or a carriage return becomes "\r\n\r\n" (the run of
// breaks after it skipped), a single line feed a space.
CString PrepareFlowingTipText(const char* text);

// The window rectangle of a tip whose text measures width x height, for the pointer (or
// point) at (x, y): 8 pixels right and below, borders bx, by and 2 pixels each side, shifted
// left and up so that it ends inside screenWidth x screenHeight.
RECT TipWindowRect(int x, int y, int width, int height, int bx, int by, int screenWidth,
                   int screenHeight);

// The virtual screen's size, the primary screen's where there is none.
SIZE TipScreenSize();

// The font of the thread's framework tooltip (a fixed tooltip font when there is none).
HFONT TipFont();

class CMultiLineToolTip : public CWnd
{
  public:
    CMultiLineToolTip() = default;

    BOOL Create(CWnd* owner);
    void AddTool(UINT id, const char* text, bool measure);
    bool ShowTool(UINT id);
    void Hide();

    UINT GetCurrentId() const { return m_currentId; }
    const CString& GetCurrentText() const { return m_currentText; }
    const RECT& GetTipRect() const { return m_windowRect; }
    const RECT& GetHotRect() const { return m_hotRect; }
    // The registered text of id; false when none is.
    bool GetToolText(UINT id, CString* text) const;

  protected:
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

  private:
    CMap<UINT, UINT, CString, const CString&> m_texts;
    CMap<UINT, UINT, int, int> m_widths;
    CWnd* m_owner = nullptr;
    RECT m_windowRect{};
    RECT m_textRect{};
    RECT m_hotRect{};
    UINT m_currentId = 0;
    CString m_currentText;
};

class CMultiLineTipWnd : public CWnd
{
  public:
    CMultiLineTipWnd() = default;

    BOOL Create(CWnd* owner);
    // Stores the text and lays the tip out at the screen point (x, y); shows nothing.
    void Prepare(int x, int y, const char* text);
    void Show();
    void Hide();

    const RECT& GetTipRect() const { return m_windowRect; }
    const RECT& GetTextRect() const { return m_textRect; }
    const CString& GetText() const { return m_text; }

  protected:
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

  private:
    RECT m_windowRect{};
    RECT m_textRect{};
    CString m_text;
    CWnd* m_owner = nullptr;
    UINT m_format = 0;
};
