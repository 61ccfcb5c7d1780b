#include "common_ui/num_edit_slider.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <kinemo_testing_ui.h>

#include "common_ui/num_edit.h"
#include "common_ui/num_edit_model.h"
#include "common_ui/track_painter.h"

using namespace common_ui;

namespace {

bool Alive(HWND window)
{
    return window != nullptr && IsWindow(window);
}

bool Headless()
{
    const char* display = std::getenv("KINEMO_DISPLAY");
    return display != nullptr && std::strcmp(display, "headless") == 0;
}

void Line(CDC* dc, int x0, int y0, int x1, int y1, COLORREF colour)
{
    // Inclusive of both ends, drawn as filled rectangles.
    CRect r(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + 1, std::max(y0, y1) + 1);
    dc->FillSolidRect(&r, colour);
}

} // namespace

namespace common_ui {

bool NextDragMessage(MSG* msg)
{
    for (;;) {
        if (PeekMessageA(msg, nullptr, 0, 0, PM_REMOVE))
            return true;
        // Without a screen nothing will come when no timer is left: the drag ends as on a
        // lost capture instead of waiting for ever.
        if (Headless() && !kinemo::testing::NextTimerDue(nullptr))
            return false;
        WaitMessage();
    }
}

} // namespace common_ui

// ---- The arrow button ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CNumEditArrowButton, CButton)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
ON_WM_SYSCOLORCHANGE()
END_MESSAGE_MAP()

CNumEditArrowButton::~CNumEditArrowButton()
{
    delete m_pPopup;
    m_pPopup = nullptr;
}

void CNumEditArrowButton::BuildBitmap()
{
    if (!Alive(m_hWnd))
        return;
    HDC buttonDC = ::GetDC(m_hWnd);
    HBITMAP image = CreateCompatibleBitmap(buttonDC, 5, 5);
    HDC memory = CreateCompatibleDC(buttonDC);
    ::ReleaseDC(m_hWnd, buttonDC);
    if (image == nullptr || memory == nullptr) {
        if (image)
            DeleteObject(image);
        if (memory)
            DeleteDC(memory);
        return;
    }
    HGDIOBJ previousBitmap = SelectObject(memory, image);
    RECT all{0, 0, 5, 5};
    HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    FillRect(memory, &all, face);
    DeleteObject(face);
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNTEXT));
    HGDIOBJ previousPen = SelectObject(memory, pen);
    const bool vertical = m_pPainter != nullptr && !m_pPainter->IsHorizontal();
    // A triangle of 5, 3 and 1 pixels and a bar beyond it.
    auto stroke = [&](int along0, int across, int along1) {
        if (vertical) {
            MoveToEx(memory, across, along0, nullptr);
            LineTo(memory, across, along1);
        } else {
            MoveToEx(memory, along0, across, nullptr);
            LineTo(memory, along1, across);
        }
    };
    stroke(0, 0, 5);
    stroke(1, 1, 4);
    stroke(2, 2, 3);
    stroke(0, 4, 5);
    SelectObject(memory, previousPen);
    DeleteObject(pen);
    SelectObject(memory, previousBitmap);
    DeleteDC(memory);
    HBITMAP previous = SetBitmap(image);
    if (previous != nullptr && previous != image)
        DeleteObject(previous);
}

void CNumEditArrowButton::OnLButtonDown(UINT, CPoint point)
{
    OpenPopup(point);
}

void CNumEditArrowButton::OnLButtonDblClk(UINT, CPoint point)
{
    OpenPopup(point);
}

void CNumEditArrowButton::OpenPopup(CPoint point)
{
    Default();
    if (!Alive(m_hWnd) || m_pPopup != nullptr)
        return;
    POINT pointer{};
    GetCursorPos(&pointer);
    // The work area of the monitor nearest the pointer, else of the primary one.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    RECT work{};
    if (GetMonitorInfoA(MonitorFromPoint(pointer, MONITOR_DEFAULTTONEAREST), &monitor) ||
        GetMonitorInfoA(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor))
        work = monitor.rcWork;
    else
        work = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    const double value = m_owner->GetValue();
    double minimum = 0, maximum = 0;
    m_owner->GetRange(&minimum, &maximum);
    CRect button;
    GetWindowRect(&button);
    const SliderScale scale =
        m_owner->GetScale() == 1 ? SliderScale::Logarithmic : SliderScale::Linear;
    const double placed = LinearEquivalent(scale, value, minimum, maximum);
    const bool horizontal = m_pPainter == nullptr || m_pPainter->IsHorizontal();
    const PopupPlacement placement =
        PlacePopup(button, point, placed, minimum, maximum, m_owner->GetPopupTrackLength(),
                   m_owner->GetStripHeightPlusOne(), horizontal, work);
    // The pointer moves with the popup, so that it stays over the thumb.
    if (placement.offset.x != 0 || placement.offset.y != 0)
        SetCursorPos(pointer.x + placement.offset.x, pointer.y + placement.offset.y);

    m_pPopup =
        new CNumEditPopupSlider(m_owner, minimum, maximum, value, m_owner->GetScale(), m_pPainter);
    CNumEditBox* edit = m_owner->GetEditPart();
    const RECT& r = placement.rect;
    if (!m_pPopup->CreateEx(0, "STATIC", "", WS_POPUP, r.left, r.top, r.right - r.left,
                            r.bottom - r.top, edit ? edit->GetSafeHwnd() : nullptr, nullptr)) {
        delete m_pPopup;
        m_pPopup = nullptr;
        return;
    }
    const HWND popup = m_pPopup->GetSafeHwnd();
    if (::GetCapture() != nullptr)
        ReleaseCapture();
    m_pPopup->ShowWindow(SW_SHOW);
    // Showing activates the popup and gives it the focus, which runs the drag; where the
    // window system does not, the focus is given here.
    if (Alive(popup) && ::GetFocus() != popup && m_pPopup->m_bDragged == false)
        m_pPopup->SetFocus();

    if (Alive(popup) && ::GetFocus() == popup)
        m_owner->FocusEditPart(); // the popup goes with its focus
    if (Alive(popup))
        ::DestroyWindow(popup);
    delete m_pPopup;
    m_pPopup = nullptr;
    if (Alive(m_hWnd)) {
        SendMessage(BM_SETSTYLE, GetButtonStyle() & ~static_cast<UINT>(BS_DEFPUSHBUTTON), TRUE);
        const HWND focus = ::GetFocus();
        if (focus == m_hWnd || focus == nullptr)
            m_owner->FocusEditPart();
        InvalidateRect(nullptr, FALSE);
    }
}

void CNumEditArrowButton::OnSetFocus(CWnd* pOldWnd)
{
    Default();
    m_owner->NotifyFocus(EN_SETFOCUS, pOldWnd);
    m_hPopup = nullptr;
}

void CNumEditArrowButton::OnKillFocus(CWnd* pNewWnd)
{
    Default();
    m_owner->NotifyFocus(EN_KILLFOCUS, pNewWnd);
}

void CNumEditArrowButton::OnSysColorChange()
{
    Default();
    BuildBitmap();
}

// ---- The popup slider ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CNumEditPopupSlider, CWnd)
ON_WM_CREATE()
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
ON_WM_PAINT()
END_MESSAGE_MAP()

CNumEditPopupSlider::CNumEditPopupSlider(CVNumEdit* owner, double minimum, double maximum,
                                         double value, int scale, CTrackPainter* painter)
    : m_minimum(minimum), m_maximum(maximum), m_value(value), m_scale(scale), m_pPainter(painter),
      m_owner(owner)
{
}

int CNumEditPopupSlider::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    return CWnd::OnCreate(lpCreateStruct) == -1 ? -1 : 0;
}

void CNumEditPopupSlider::OnSetFocus(CWnd* pOldWnd)
{
    Default();
    m_bDragged = true;
    const HWND self = m_hWnd;
    if (CNumEditArrowButton* arrow = m_owner->GetArrowButton())
        arrow->m_hPopup = self;
    m_owner->NotifyFocus(EN_SETFOCUS, pOldWnd);
    double last = m_value;
    CRect track;
    GetClientRect(&track);
    track.DeflateRect(3, 3);
    const bool horizontal = m_pPainter == nullptr || m_pPainter->IsHorizontal();
    const SliderScale scale = m_scale == 1 ? SliderScale::Logarithmic : SliderScale::Linear;
    SetCapture();
    MSG msg;
    while (Alive(self) && ::GetFocus() == self && NextDragMessage(&msg)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        const bool mine = msg.hwnd == self;
        if (mine && (msg.message == WM_MOUSEMOVE || msg.message == WM_LBUTTONDOWN)) {
            const CPoint p(GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam));
            const int position = horizontal ? p.x - track.left : track.bottom - p.y - 1;
            const int length = horizontal ? track.Width() : track.Height();
            double v = SliderValue(scale, position, length, m_minimum, m_maximum);
            if (GetKeyState(VK_CONTROL) < 0)
                v = WholeValue(v, m_minimum);
            m_value = v;
            if (v != last) {
                m_owner->SetValue(v, true, true);
                InvalidateRect(nullptr, FALSE);
                UpdateWindow();
                if (CNumEditBox* edit = m_owner->GetEditPart();
                    edit && Alive(edit->GetSafeHwnd())) {
                    edit->InvalidateRect(nullptr, FALSE);
                    edit->UpdateWindow();
                }
            }
            last = v;
            continue;
        }
        if (mine &&
            (msg.message == WM_KILLFOCUS || msg.message == WM_CLOSE || msg.message == WM_LBUTTONUP))
            break;
        if (msg.message == WM_SETFOCUS || msg.message == WM_CAPTURECHANGED) {
            if (mine)
                continue;
            DispatchMessageA(&msg);
            break;
        }
        DispatchMessageA(&msg);
    }
    if (Alive(self) && ::GetCapture() == self)
        ReleaseCapture();
}

void CNumEditPopupSlider::OnKillFocus(CWnd* pNewWnd)
{
    Default();
    m_owner->NotifyFocus(EN_KILLFOCUS, pNewWnd);
    DestroyWindow();
}

void CNumEditPopupSlider::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CRect track = client;
    track.DeflateRect(3, 3);
    const SliderScale scale = m_scale == 1 ? SliderScale::Logarithmic : SliderScale::Linear;
    if (m_pPainter) {
        const int factor = m_owner->GetScaleFactor();
        const double v = LinearEquivalent(scale, m_value, m_minimum, m_maximum);
        m_pPainter->DrawPopupTrack(&dc, &track, TruncateToInt(v * factor),
                                   TruncateToInt(m_maximum * factor),
                                   TruncateToInt(m_minimum * factor));
    } else {
        DrawTrack(&dc, track);
    }
    CRect frame = track;
    frame.InflateRect(1, 1);
    dc.Draw3dRect(&frame, GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNFACE));
    frame.InflateRect(1, 1);
    dc.Draw3dRect(&frame, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
    dc.Draw3dRect(&client, GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_3DDKSHADOW));
}

void CNumEditPopupSlider::DrawTrack(CDC* dc, const CRect& t)
{
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
    const COLORREF dark = GetSysColor(COLOR_3DDKSHADOW);
    dc->FillSolidRect(&t, face);
    const int width = t.Width();
    if (width <= 0 || t.Height() <= 0)
        return;
    const double range = m_maximum - m_minimum;
    // The thumb's column.
    long long x = t.right;
    if (range != 0) {
        double at;
        if (m_scale == 1 && m_minimum > 0 && m_maximum > 0 && m_value > 0)
            at = (std::log(m_value) - std::log(m_minimum)) /
                 (std::log(m_maximum) - std::log(m_minimum)) * width;
        else
            at = (m_value - m_minimum) * width / range;
        x = t.left + TruncateToInt(at);
    }
    x = std::clamp<long long>(x, t.left, t.right);
    // Ticks along the top: one per unit when they stand far enough apart, else eleven.
    if (range > 0 && 3 * range < width) {
        const int units = TruncateToInt(range);
        for (int k = 0; k <= units; ++k) {
            const int tick = t.left + TruncateToInt((width - 1) * static_cast<double>(k) / range);
            Line(dc, tick, t.top, tick, t.top + 4, dark);
        }
    } else {
        for (int k = 0; k <= 10; ++k) {
            const int tick = t.left + (width - 1) * k / 10;
            Line(dc, tick, t.top, tick, t.top + (k == 0 || k == 10 ? 5 : 3), dark);
        }
    }
    // The sunken groove across the track.
    const int mid = (t.top + t.bottom) / 2;
    Line(dc, t.left, mid, t.right - 1, mid, shadow);
    Line(dc, t.left, mid, t.left, mid + 3, shadow);
    Line(dc, t.left, mid + 3, t.right - 1, mid + 3, light);
    Line(dc, t.right - 1, mid, t.right - 1, mid + 3, light);
    Line(dc, t.left + 1, mid + 1, t.right - 2, mid + 1, dark);
    Line(dc, t.left + 1, mid + 2, t.right - 2, mid + 2, face);
    // The thumb: a pointer seven pixels wide, its tip at the value.
    const int cx = static_cast<int>(x);
    const int bottom = t.bottom - 1;
    for (int y = t.top; y <= bottom; ++y) {
        const int half = std::min(3, y - t.top);
        Line(dc, cx - half, y, cx + half, y, face);
        Line(dc, cx - half, y, cx - half, y, light);
        Line(dc, cx + half, y, cx + half, y, dark);
        if (half > 0)
            Line(dc, cx + half - 1, y, cx + half - 1, y, shadow);
    }
    Line(dc, cx - 3, bottom, cx + 3, bottom, dark);
    Line(dc, cx - 2, bottom - 1, cx + 2, bottom - 1, shadow);
}
