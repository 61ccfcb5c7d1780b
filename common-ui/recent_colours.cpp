#include <common_ui/common_ui_ids.h>
#include <common_ui/recent_colours.h>

#include <vdibcore/colour_model.h>

#include <commctrl.h>

#include "colour_format.h"

#include <cstring>

namespace {

CRecentColorsPopup* g_hookOwner = nullptr;

// The controls in the order of m_buttons: standard 0-9, recent 0-9, foreground, background.
UINT ButtonId(int slot)
{
    if (slot < 10)
        return IDC_RECENT_STANDARD_FIRST + slot;
    if (slot < 20)
        return IDC_RECENT_HISTORY_FIRST + (slot - 10);
    return slot == 20 ? IDC_RECENT_FOREGROUND : IDC_RECENT_BACKGROUND;
}

} // namespace

COLORREF ContrastColor(COLORREF colour)
{
    auto flip = [](int channel) { return channel < 150 ? 255 : 0; };
    return RGB(flip(GetRValue(colour)), flip(GetGValue(colour)), flip(GetBValue(colour)));
}

RECT PlacePopupRect(const RECT& window, POINT pointer, const RECT& monitor)
{
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    int left = pointer.x - width / 2;
    int top = pointer.y - height / 2;
    if (left < monitor.left)
        left = monitor.left;
    else if (left + width > monitor.right)
        left = monitor.right - width;
    if (top < monitor.top)
        top = monitor.top;
    else if (top + height > monitor.bottom)
        top = monitor.bottom - height;
    return RECT{left, top, left + width, top + height};
}

RECT MonitorRectAt(POINT point)
{
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoA(MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST), &info))
        return info.rcMonitor;
    return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

// ---- CRecentColorButton -----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CRecentColorButton, CButton)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SETCURSOR()
ON_WM_NCHITTEST()
ON_WM_SETFOCUS()
END_MESSAGE_MAP()

CRecentColorButton::CRecentColorButton() : m_cursor(LoadModuleCursor(IDC_COMMON_UI_EYEDROPPER)) {}

void CRecentColorButton::SetColor(COLORREF colour, bool available)
{
    m_color = colour;
    m_available = available ? 1 : 0;
    if (m_hWnd != nullptr)
        Invalidate(FALSE);
}

CString CRecentColorButton::GetTipText(int colorMode, int displayMode) const
{
    const bool hex = displayMode != 0;
    const int r = GetRValue(m_color), g = GetGValue(m_color), b = GetBValue(m_color);
    if (colorMode == 0) {
        const char* fallback = hex ? "R %X\r\nG %X\r\nB %X" : "R %i\r\nG %i\r\nB %i";
        const CString format =
            LoadResourceString(hex ? IDS_RECENT_TIP_RGB_HEX : IDS_RECENT_TIP_RGB, fallback);
        return FormatThreeInts(format, fallback, r, g, b);
    }
    if (colorMode == 1) {
        BYTE h = 0, s = 0, l = 0;
        RgbToHsl(r, g, b, &h, &s, &l);
        const char* fallback = hex ? "H %X\r\nS %X\r\nL %X" : "H %i\r\nS %i\r\nL %i";
        const CString format =
            LoadResourceString(hex ? IDS_RECENT_TIP_HSL_HEX : IDS_RECENT_TIP_HSL, fallback);
        return FormatThreeInts(format, fallback, h, s, l);
    }
    return CString();
}

BOOL CRecentColorButton::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

void CRecentColorButton::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CBrush fill(m_color);
    dc.FillRect(&client, &fill);
    dc.Draw3dRect(&client, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    if (!m_available) {
        CRect inner = client;
        inner.DeflateRect(1, 1);
        const int side = std::min(inner.Width(), inner.Height());
        CRect square(inner.left + (inner.Width() - side) / 2,
                     inner.top + (inner.Height() - side) / 2, 0, 0);
        square.right = square.left + side;
        square.bottom = square.top + side;
        CPen pen(PS_SOLID, 1, ContrastColor(m_color));
        CPen* oldPen = dc.SelectObject(&pen);
        CBrush* oldBrush = dc.SelectObject(&fill);
        dc.Ellipse(&square);
        CRgn clip;
        if (clip.CreateEllipticRgnIndirect(&square)) {
            dc.SelectClipRgn(&clip);
            dc.MoveTo(square.left, square.top);
            dc.LineTo(square.right, square.bottom);
            dc.SelectClipRgn(nullptr);
        }
        dc.SelectObject(oldBrush);
        dc.SelectObject(oldPen);
    }
    if (CWnd::GetFocus() == this) {
        CRect focus = client;
        focus.DeflateRect(2, 2);
        dc.DrawFocusRect(&focus);
    }
}

BOOL CRecentColorButton::OnSetCursor(CWnd*, UINT, UINT)
{
    ::SetCursor(m_cursor);
    return TRUE;
}

LRESULT CRecentColorButton::OnNcHitTest(CPoint point)
{
    CRect client;
    GetClientRect(&client);
    client.DeflateRect(1, 1);
    ClientToScreen(&client);
    if (client.PtInRect(point))
        return HTCLIENT;
    return CButton::OnNcHitTest(point);
}

void CRecentColorButton::OnSetFocus(CWnd* pOldWnd)
{
    CButton::OnSetFocus(pOldWnd);
    Invalidate(FALSE);
}

// ---- CRecentColorsPopup -----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CRecentColorsPopup, CDialog)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CRecentColorsPopup::CRecentColorsPopup(int standardCount, const COLORREF* standard,
                                       const BYTE* standardMarks, int historyCount,
                                       const COLORREF* history, const BYTE* historyMarks,
                                       COLORREF current, CWnd* parent)
    : CDialog(IDD_COMMON_UI_RECENT, parent), m_standard(standard), m_standardMarks(standardMarks),
      m_standardCount(standard != nullptr ? std::clamp(standardCount, 0, 10) : 0),
      m_history(history), m_historyMarks(historyMarks),
      m_historyCount(history != nullptr ? std::clamp(historyCount, 0, 10) : 0), m_current(current)
{
}

CRecentColorsPopup::~CRecentColorsPopup()
{
    if (m_hook != nullptr) {
        ::UnhookWindowsHookEx(m_hook);
        m_hook = nullptr;
    }
    if (g_hookOwner == this)
        g_hookOwner = nullptr;
}

CRecentColorsPopup* CRecentColorsPopup::GetHookOwner()
{
    return g_hookOwner;
}

CRecentColorButton* CRecentColorsPopup::ButtonOf(UINT id)
{
    for (int slot = 0; slot < 22; ++slot) {
        if (ButtonId(slot) == id)
            return &m_buttons[slot];
    }
    return nullptr;
}

int CRecentColorsPopup::ResultCodeOf(UINT id)
{
    if (id >= IDC_RECENT_STANDARD_FIRST && id < IDC_RECENT_STANDARD_FIRST + 10)
        return static_cast<int>(id - IDC_RECENT_STANDARD_FIRST);
    if (id >= IDC_RECENT_HISTORY_FIRST && id < IDC_RECENT_HISTORY_FIRST + 10)
        return 1000 + static_cast<int>(id - IDC_RECENT_HISTORY_FIRST);
    switch (id) {
    case IDC_RECENT_FOREGROUND:
        return 2000;
    case IDC_RECENT_BACKGROUND:
        return 3000;
    case IDC_RECENT_OTHER:
        return 4000;
    default:
        return -1;
    }
}

bool CRecentColorsPopup::Choose(int code)
{
    if (code < 0)
        return false;
    const int group = code / 1000;
    const int entry = code % 1000;
    switch (group) {
    case 0:
        if (entry >= m_standardCount || m_standardMarks == nullptr || !m_standardMarks[entry])
            return false;
        break;
    case 1:
        if (entry >= m_historyCount || m_historyMarks == nullptr || !m_historyMarks[entry])
            return false;
        break;
    case 2:
    case 3:
        break;
    case 4:
        if (code != 4000)
            return false;
        EndDialog(IDOK);
        return true;
    default:
        return false;
    }
    m_result = code;
    EndDialog(IDOK);
    return true;
}

void CRecentColorsPopup::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    for (int slot = 0; slot < 22; ++slot)
        DDX_Control(pDX, static_cast<int>(ButtonId(slot)), m_buttons[slot]);
}

void CRecentColorsPopup::Offer(UINT id, COLORREF colour, bool available)
{
    CRecentColorButton* button = ButtonOf(id);
    if (button == nullptr)
        return;
    button->SetColor(colour, available);
    const int colorMode = m_settings != nullptr ? m_settings->colorMode : 0;
    const int displayMode = m_settings != nullptr ? m_settings->displayMode : 0;
    m_tip.AddTool(id, button->GetTipText(colorMode, displayMode), true);
}

BOOL CRecentColorsPopup::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (g_hookOwner == nullptr) {
        g_hookOwner = this;
        m_leftClickCloses = true;
        m_hook = ::SetWindowsHookExA(WH_MOUSE, MouseHook, nullptr, ::GetCurrentThreadId());
    }
    EnableToolTips(TRUE);
    m_tip.Create(this);

    const COLORREF background = m_settings != nullptr ? m_settings->background : 0xFFFFFF;
    const COLORREF foreground = m_settings != nullptr ? m_settings->foreground : 0;
    Offer(IDC_RECENT_BACKGROUND, background, true);
    Offer(IDC_RECENT_FOREGROUND, foreground, true);
    for (int i = 0; i < m_standardCount; ++i)
        Offer(IDC_RECENT_STANDARD_FIRST + i, m_standard[i],
              m_standardMarks == nullptr || m_standardMarks[i] != 0);
    if (CWnd* tenth = GetDlgItem(IDC_RECENT_STANDARD_FIRST + 9))
        tenth->ShowWindow(m_standardCount == 10 ? SW_SHOW : SW_HIDE);
    for (int i = 0; i < 10; ++i) {
        const UINT id = IDC_RECENT_HISTORY_FIRST + i;
        if (i >= m_historyCount) {
            if (CWnd* button = GetDlgItem(static_cast<int>(id)))
                button->ShowWindow(SW_HIDE);
            continue;
        }
        Offer(id, m_history[i], m_historyMarks == nullptr || m_historyMarks[i] != 0);
    }

    POINT pointer{};
    ::GetCursorPos(&pointer);
    CRect window;
    GetWindowRect(&window);
    const RECT placed = PlacePopupRect(window, pointer, MonitorRectAt(pointer));
    MoveWindow(placed.left, placed.top, placed.right - placed.left, placed.bottom - placed.top,
               FALSE);
    return TRUE;
}

BOOL CRecentColorsPopup::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const int code = ResultCodeOf(id);
    if (HIWORD(wParam) == BN_CLICKED && code >= 0) {
        Choose(code);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

BOOL CRecentColorsPopup::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header != nullptr && (header->code == TTN_NEEDTEXTA || header->code == TTN_SHOW)) {
        const auto* info = reinterpret_cast<const NMTTDISPINFOA*>(lParam);
        UINT id = static_cast<UINT>(header->idFrom);
        if (header->code == TTN_NEEDTEXTA && (info->uFlags & TTF_IDISHWND))
            id = static_cast<UINT>(::GetDlgCtrlID(reinterpret_cast<HWND>(header->idFrom)));
        else if (header->code == TTN_SHOW && ::IsWindow(reinterpret_cast<HWND>(header->idFrom)))
            id = static_cast<UINT>(::GetDlgCtrlID(reinterpret_cast<HWND>(header->idFrom)));
        if (header->code == TTN_NEEDTEXTA) {
            if (id != 0) {
                auto* text = reinterpret_cast<NMTTDISPINFOA*>(lParam);
                std::strncpy(text->szText, "SHOULD NEVER SEE!", sizeof text->szText - 1);
                text->szText[sizeof text->szText - 1] = '\0';
                text->lpszText = text->szText;
            }
        } else {
            m_tip.Hide();
            m_tip.ShowTool(id);
        }
        if (pResult != nullptr)
            *pResult = 0;
        return TRUE;
    }
    return CDialog::OnNotify(wParam, lParam, pResult);
}

void CRecentColorsPopup::OnDestroy()
{
    if (m_hook != nullptr) {
        ::UnhookWindowsHookEx(m_hook);
        m_hook = nullptr;
    }
    if (g_hookOwner == this)
        g_hookOwner = nullptr;
    CDialog::OnDestroy();
}

LRESULT CALLBACK CRecentColorsPopup::MouseHook(int code, WPARAM wParam, LPARAM lParam)
{
    CRecentColorsPopup* owner = g_hookOwner;
    HHOOK hook = owner != nullptr ? owner->m_hook : nullptr;
    if (code >= 0 && owner != nullptr && owner->m_hWnd != nullptr && lParam != 0) {
        const UINT message = static_cast<UINT>(wParam);
        const bool press = (message == WM_LBUTTONDOWN && owner->m_leftClickCloses) ||
                           message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN ||
                           message == WM_NCLBUTTONDOWN || message == WM_NCRBUTTONDOWN ||
                           message == WM_NCMBUTTONDOWN;
        if (press) {
            const auto* mouse = reinterpret_cast<const MOUSEHOOKSTRUCT*>(lParam);
            CRect window;
            owner->GetWindowRect(&window);
            if (!window.PtInRect(mouse->pt))
                owner->EndDialog(IDCANCEL);
        }
    }
    return ::CallNextHookEx(hook, code, wParam, lParam);
}
