/*
 * Two kinds of text tip, both borderless of activation: one keeps a text per control id and shows
 * it at the pointer, the other shows a single text at a point its caller gives. The first measures
 * and places itself in ShowTool, then polls the pointer with a timer and hides once it leaves the
 * control's rectangle. The second works in steps, Prepare to measure and place, Show, then Hide,
 * which forgets the text. Both share the helpers for the screen size, font, background and window
 * rectangle.
 */
#include <common_ui/multi_line_tip.h>

#include <afxcmn.h>

namespace {

constexpr UINT kClassStyle = CS_SAVEBITS | CS_GLOBALCLASS;
constexpr UINT_PTR kHideTimer = 1;
constexpr int kDefaultWidth = 50;
constexpr UINT kTipFormat = DT_VCENTER | DT_NOCLIP | DT_NOPREFIX;

SIZE Borders()
{
    return SIZE{GetSystemMetrics(SM_CXBORDER), GetSystemMetrics(SM_CYBORDER)};
}

BOOL CreateTipWindow(CWnd* tip, CWnd* owner, const char* title, DWORD style)
{
    // The class is registered without a background brush, so Windows fills nothing by itself: each
    // tip's OnEraseBkgnd has to paint the background.
    LPCSTR className = AfxRegisterWndClass(kClassStyle, nullptr, nullptr, nullptr);
    return tip->CreateEx(WS_EX_TOOLWINDOW, className, title, style, 0, 0, 0, 0,
                         owner != nullptr ? owner->GetSafeHwnd() : nullptr, nullptr);
}

void FillInfoBackground(CDC* dc)
{
    CRect clip;
    dc->GetClipBox(&clip);
    CBrush brush(GetSysColor(COLOR_INFOBK));
    dc->FillRect(&clip, &brush);
}

// The tip's window goes behind the window it belongs to and loses the topmost style.
void SinkBehind(CWnd* tip, CWnd* behind)
{
    // Undoes the topmost style that ShowTool sets, so that a hidden tip does not stay in the
    // topmost group; the call below hides the window and moves it in one go.
    tip->ModifyStyleEx(WS_EX_TOPMOST, 0);
    HWND after =
        behind != nullptr && behind->GetSafeHwnd() != nullptr ? behind->GetSafeHwnd() : HWND_BOTTOM;
    ::SetWindowPos(tip->GetSafeHwnd(), after, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_HIDEWINDOW);
}

} // namespace

// Lets the tip wrap the text itself: a single line break becomes a space, a run of two or more
// becomes one blank line, and carriage returns alone vanish. "a\r\nb" gives "a b", and "a\n\n\nb"
// gives "a\r\n\r\nb". Null gives an empty text.
CString PrepareFlowingTipText(const char* text)
{
    CString out;
    if (text == nullptr)
        return out;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\r')
            continue;
        if (*p == '\n') {
            if (p[1] == '\n' || p[1] == '\r') {
                out += "\r\n\r\n";
                // Eats the rest of the run, so that the outer loop does not add a second blank
                // line or a space for it.
                while (p[1] == '\n' || p[1] == '\r')
                    ++p;
            } else {
                out += ' ';
            }
            continue;
        }
        out += *p;
    }
    return out;
}

// The window starts 8 pixels right of and below the point and adds the border plus a 2 pixel
// margin on each side. With x 100, width 50 and bx 1 it spans 108 to 164; on a screen 150 wide it
// shifts left by 14, to 94 .. 150, keeping its size.
RECT TipWindowRect(int x, int y, int width, int height, int bx, int by, int screenWidth,
                   int screenHeight)
{
    RECT r;
    r.left = x + 8;
    r.top = y + 8;
    r.right = r.left + width + 2 * bx + 4;
    r.bottom = r.top + height + 2 * by + 4;
    if (r.right > screenWidth) {
        const int shift = r.right - screenWidth;
        r.left -= shift;
        r.right -= shift;
    }
    if (r.bottom > screenHeight) {
        const int shift = r.bottom - screenHeight;
        r.top -= shift;
        r.bottom -= shift;
    }
    return r;
}

SIZE TipScreenSize()
{
    SIZE size{GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    if (size.cx <= 0 || size.cy <= 0)
        size = SIZE{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return size;
}

// Neither font is created here, so callers select it, put the old one back and do not delete it.
HFONT TipFont()
{
    if (CToolTipCtrl* tip = KinemoGetThreadToolTip(FALSE)) {
        if (HFONT font = tip->GetFontHandle())
            return font;
    }
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// ---- CMultiLineToolTip ------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CMultiLineToolTip, CWnd)
ON_WM_TIMER()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
END_MESSAGE_MAP()

BOOL CMultiLineToolTip::Create(CWnd* owner)
{
    m_owner = owner;
    // Visible from the start, but shown without activation: a tip never takes the focus.
    if (!CreateTipWindow(this, owner, "MultiLineToolTip", WS_POPUP | WS_BORDER))
        return FALSE;
    ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    return TRUE;
}

// Without measure the text is reflowed and later wrapped at the default width. With measure its
// own line breaks stay and the width of its longest line is kept as the wrapping width, which
// needs the window to exist already.
void CMultiLineToolTip::AddTool(UINT id, const char* text, bool measure)
{
    if (!measure) {
        m_texts.SetAt(id, PrepareFlowingTipText(text));
        return;
    }
    CString stored = text != nullptr ? text : "";
    m_texts.SetAt(id, stored);
    if (m_hWnd == nullptr)
        return;
    CDC* dc = GetDC();
    if (dc == nullptr)
        return;
    CRect r(0, 0, 0, 0);
    dc->DrawText(stored, &r, DT_CALCRECT);
    ReleaseDC(dc);
    m_widths.SetAt(id, r.Width());
}

bool CMultiLineToolTip::GetToolText(UINT id, CString* text) const
{
    CString found;
    if (!m_texts.Lookup(id, found))
        return false;
    if (text != nullptr)
        *text = found;
    return true;
}

bool CMultiLineToolTip::ShowTool(UINT id)
{
    // SWP_NOSIZE is left out on purpose of effect: the zero width and height shrink the
    // framework's tip to nothing, so that two tips do not show at once.
    if (CToolTipCtrl* framework = KinemoGetThreadToolTip(FALSE))
        framework->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CString text;
    if (!m_texts.Lookup(id, text) || m_hWnd == nullptr)
        return false;
    m_currentText = text;
    m_currentId = id;

    int limit = kDefaultWidth;
    int width = 0;
    if (m_widths.Lookup(id, width))
        limit = width;
    // The limit is the width to wrap at, not the final one: DrawText widens the rectangle when a
    // single word is longer, and the window is sized from the result.
    CRect measured(0, 0, limit, 0);
    if (CDC* dc = GetDC()) {
        HGDIOBJ old = SelectObject(dc->GetSafeHdc(), TipFont());
        dc->DrawText(m_currentText, &measured, DT_CALCRECT | DT_WORDBREAK);
        SelectObject(dc->GetSafeHdc(), old);
        ReleaseDC(dc);
    }
    const SIZE border = Borders();
    const SIZE screen = TipScreenSize();
    POINT pointer{};
    GetCursorPos(&pointer);
    m_windowRect = TipWindowRect(pointer.x, pointer.y, measured.Width(), measured.Height(),
                                 border.cx, border.cy, screen.cx, screen.cy);
    m_textRect = m_windowRect;
    // Takes off the same border and margin that TipWindowRect added, which leaves exactly the
    // measured size, still in screen coordinates.
    InflateRect(&m_textRect, -(border.cx + 2), -(border.cy + 2));

    // The id may name a sibling of the owner or a child of it; the child is looked up last and
    // wins when both exist.
    if (m_owner != nullptr && m_owner->GetSafeHwnd() != nullptr) {
        if (CWnd* parent = m_owner->GetParent()) {
            if (CWnd* item = parent->GetDlgItem(static_cast<int>(id)))
                item->GetWindowRect(&m_hotRect);
        }
        if (CWnd* item = m_owner->GetDlgItem(static_cast<int>(id)))
            item->GetWindowRect(&m_hotRect);
    }
    // Without this timer nothing would hide the tip when the pointer leaves, so it is not shown
    // when the timer cannot be set.
    if (SetTimer(kHideTimer, 100, nullptr) == 0)
        return false;
    ModifyStyleEx(0, WS_EX_TOPMOST);
    ::SetWindowPos(m_hWnd, HWND_TOP, m_windowRect.left, m_windowRect.top,
                   m_windowRect.right - m_windowRect.left, m_windowRect.bottom - m_windowRect.top,
                   SWP_NOACTIVATE | SWP_SHOWWINDOW);
    Invalidate(TRUE);
    return true;
}

void CMultiLineToolTip::Hide()
{
    if (m_hWnd == nullptr)
        return;
    KillTimer(kHideTimer);
    SinkBehind(this, GetParent());
    m_currentId = 0;
}

void CMultiLineToolTip::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == kHideTimer) {
        POINT pointer{};
        GetCursorPos(&pointer);
        if (!PtInRect(&m_hotRect, pointer))
            Hide();
    }
    CWnd::OnTimer(nIDEvent);
}

BOOL CMultiLineToolTip::OnEraseBkgnd(CDC* pDC)
{
    FillInfoBackground(pDC);
    return TRUE;
}

void CMultiLineToolTip::OnPaint()
{
    CPaintDC dc(this);
    HGDIOBJ oldFont = SelectObject(dc.GetSafeHdc(), TipFont());
    dc.SetBkMode(TRANSPARENT);
    const COLORREF oldColour = dc.SetTextColor(GetSysColor(COLOR_INFOTEXT));
    CRect r(m_textRect);
    // The stored rectangle is in screen coordinates; after the conversion the text starts at the 2
    // pixel margin inside the border.
    ScreenToClient(&r);
    dc.DrawText(m_currentText, &r, DT_WORDBREAK);
    dc.SetTextColor(oldColour);
    SelectObject(dc.GetSafeHdc(), oldFont);
}

// ---- CMultiLineTipWnd -------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CMultiLineTipWnd, CWnd)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
END_MESSAGE_MAP()

BOOL CMultiLineTipWnd::Create(CWnd* owner)
{
    m_owner = owner;
    return CreateTipWindow(this, owner, "MultiLine ToolTip Wnd", WS_POPUP | WS_BORDER);
}

// Measures with the same format flags that OnPaint draws with, so the window fits the text. No
// word wrapping takes place: lines end only where the text breaks them.
void CMultiLineTipWnd::Prepare(int x, int y, const char* text)
{
    m_text = text != nullptr ? text : "";
    const SIZE border = Borders();
    const SIZE screen = TipScreenSize();
    m_format = kTipFormat;
    CRect measured(0, 0, 0, 0);
    if (m_hWnd != nullptr) {
        if (CDC* dc = GetDC()) {
            HGDIOBJ old = SelectObject(dc->GetSafeHdc(), TipFont());
            dc->DrawText(m_text, &measured, m_format | DT_CALCRECT);
            SelectObject(dc->GetSafeHdc(), old);
            ReleaseDC(dc);
        }
    }
    m_textRect = measured;
    // Client coordinates here, unlike the other tip's, so OnPaint uses the rectangle without
    // converting it.
    OffsetRect(&m_textRect, border.cx + 2, border.cy + 2);
    m_windowRect = TipWindowRect(x, y, measured.Width(), measured.Height(), border.cx, border.cy,
                                 screen.cx, screen.cy);
}

void CMultiLineTipWnd::Show()
{
    if (m_hWnd == nullptr)
        return;
    ::SetWindowPos(m_hWnd, HWND_TOP, m_windowRect.left, m_windowRect.top,
                   m_windowRect.right - m_windowRect.left, m_windowRect.bottom - m_windowRect.top,
                   SWP_NOACTIVATE | SWP_SHOWWINDOW);
    Invalidate(TRUE);
}

// Clears the rectangles as well as the text, so Prepare must run again before the next Show;
// otherwise the window would come up with no size.
void CMultiLineTipWnd::Hide()
{
    if (m_hWnd != nullptr) {
        ShowWindow(SW_HIDE);
        SinkBehind(this, m_owner);
    }
    m_text.Empty();
    m_windowRect = RECT{};
    m_textRect = RECT{};
}

BOOL CMultiLineTipWnd::OnEraseBkgnd(CDC* pDC)
{
    FillInfoBackground(pDC);
    return TRUE;
}

void CMultiLineTipWnd::OnPaint()
{
    CPaintDC dc(this);
    HGDIOBJ oldFont = SelectObject(dc.GetSafeHdc(), TipFont());
    dc.SetBkMode(TRANSPARENT);
    const COLORREF oldColour = dc.SetTextColor(GetSysColor(COLOR_INFOTEXT));
    CRect r(m_textRect);
    dc.DrawText(m_text, &r, m_format);
    dc.SetTextColor(oldColour);
    SelectObject(dc.GetSafeHdc(), oldFont);
}
