/*
 * Draws colour swatches as radio buttons, arranges them in grids and lets a colour be dragged from
 * one swatch to another. A cell paints its colour into a bitmap that the button shows, and a timer
 * polls the pointer to show or hide its tip. A right-button drag posts the colour to a cell that
 * says it accepts drops. A click on a cell reaches its grid as a command, which the grid turns
 * into a posted WM_COLOR_PICKED for its own parent. Colour receivers form a separate stack, linked
 * through the objects themselves.
 */
#include <common_ui/colour_cells.h>
#include <common_ui/common_ui_ids.h>

#include <vdibcore/colour_model.h>

#include "colour_format.h"

namespace {

// Head of the receiver stack. The list owns nothing, so a receiver must be unlinked before its
// memory goes; the destructor sees to that.
CColorReceiver* g_topReceiver = nullptr;
// Slots run RGB decimal, RGB hex, HSL decimal, HSL hex. kRadioTipFallbacks must keep the same
// order, since one index serves both.
UINT g_radioTips[4] = {IDS_RADIO_TIP_RGB, IDS_RADIO_TIP_RGB_HEX, IDS_RADIO_TIP_HSL,
                       IDS_RADIO_TIP_HSL_HEX};
const char* const kRadioTipFallbacks[4] = {"R: %d\nG: %d\nB: %d", "R: %X\nG: %X\nB: %X",
                                           "H: %d\nS: %d\nL: %d", "H: %X\nS: %X\nL: %X"};

constexpr UINT_PTR kHoverTimer = 1;
// Cells take consecutive ids from here, so OnCommand can turn an id back into an index: 515 is
// cell 3.
constexpr int kFirstCellId = 512;
constexpr DWORD kGridStyle = 0x50030000; // child, visible, group, tab stop
constexpr DWORD kCellStyle = 0x50001089; // child, visible, push-like, bitmap, auto radio

int ProfileInt(const char* section, const char* entry, int fallback)
{
    CWinApp* app = AfxGetApp();
    return app != nullptr ? static_cast<int>(app->GetProfileInt(section, entry, fallback))
                          : fallback;
}

} // namespace

// ---- CColorReceiver ---------------------------------------------------------------------------

CColorReceiver::~CColorReceiver()
{
    // link addresses the pointer that leads to a receiver, so unlinking the head and unlinking
    // from the middle are the same assignment.
    for (CColorReceiver** link = &g_topReceiver; *link != nullptr; link = &(*link)->m_next) {
        if (*link == this) {
            *link = m_next;
            break;
        }
    }
    m_next = nullptr;
}

bool CColorReceiver::IsRegistered() const
{
    // The bottom receiver has a null m_next just like an unregistered one, so it takes a walk of
    // the list to tell them apart.
    for (const CColorReceiver* r = g_topReceiver; r != nullptr; r = r->m_next) {
        if (r == this)
            return true;
    }
    return false;
}

// Pushes or pops strictly last in, first out. With A pushed and then B, popping A returns false
// and changes nothing until B has been popped.
bool CColorReceiver::Register(bool push)
{
    if (push) {
        // A second push would link the receiver into a ring.
        if (IsRegistered())
            return false;
        m_next = g_topReceiver;
        g_topReceiver = this;
        return true;
    }
    if (g_topReceiver != this)
        return false;
    g_topReceiver = m_next;
    m_next = nullptr;
    return true;
}

CColorReceiver* CColorReceiver::GetTop()
{
    return g_topReceiver;
}

// ---- Tip strings ------------------------------------------------------------------------------

void SetColorRadioTipStrings(const UINT ids[4])
{
    for (int i = 0; i < 4; ++i)
        g_radioTips[i] = ids[i];
}

const UINT* GetColorRadioTipStrings()
{
    return g_radioTips;
}

CString ColorRadioTipText(COLORREF colour)
{
    const bool rgb = ProfileInt("General", "DisplayRGB", 1) != 0;
    const bool hex = ProfileInt("General", "DisplayHEX", 0) != 0;
    // RGB off and hex on gives 2 + 1 = 3, the HSL hex slot; the defaults give 0.
    const int which = (rgb ? 0 : 2) + (hex ? 1 : 0);
    const CString format = LoadResourceString(g_radioTips[which], kRadioTipFallbacks[which]);
    const int r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
    if (rgb)
        return FormatThreeInts(format, kRadioTipFallbacks[which], r, g, b);
    BYTE h = 0, s = 0, l = 0;
    RgbToHsl(r, g, b, &h, &s, &l);
    return FormatThreeInts(format, kRadioTipFallbacks[which], h, s, l);
}

// ---- CColorRadio ------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CColorRadio, CButton)

BEGIN_MESSAGE_MAP(CColorRadio, CButton)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_MOUSEMOVE()
ON_WM_TIMER()
ON_WM_KILLFOCUS()
ON_WM_RBUTTONDOWN()
ON_WM_SETCURSOR()
ON_MESSAGE(WM_COLOR_ACCEPTS_DROP, OnAcceptsDrop)
ON_MESSAGE(WM_COLOR_DROPPED, OnDropped)
END_MESSAGE_MAP()

CColorRadio::~CColorRadio()
{
    // The window must go while the object is still a CColorRadio. In the base destructor the
    // message map is already the base's, so OnDestroy would not run and the bitmap would leak.
    if (m_hWnd != nullptr)
        DestroyWindow();
}

// A window made through Create gets here twice, from PreSubclassWindow and from OnCreate; the
// handle check turns the second call into a plain success.
bool CColorRadio::CreateTip()
{
    if (m_tip.GetSafeHwnd() != nullptr)
        return true;
    return m_tip.Create(this) && EnableToolTips(TRUE);
}

int CColorRadio::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CButton::OnCreate(lpCreateStruct) == -1)
        return -1;
    return CreateTip() ? 0 : -1;
}

void CColorRadio::PreSubclassWindow()
{
    // A button window exists before the object sees its messages.
    CButton::PreSubclassWindow();
    CreateTip();
}

void CColorRadio::TakeImageBack()
{
    // The button does not free a bitmap it was given, so the handle it returns has to be deleted
    // here.
    if (HBITMAP old = SetBitmap(nullptr))
        ::DeleteObject(old);
}

void CColorRadio::OnDestroy()
{
    TakeImageBack();
    if (m_hoverTimer != 0) {
        KillTimer(kHoverTimer);
        m_hoverTimer = 0;
    }
    if (m_tip.GetSafeHwnd() != nullptr)
        m_tip.DestroyWindow();
    CButton::OnDestroy();
}

// Without a window only the value is kept. Creating the window later does not paint it, so a cell
// needs another call afterwards to show its colour.
void CColorRadio::SetColor(COLORREF colour)
{
    m_color = colour;
    if (m_hWnd == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    CDC* dc = GetDC();
    if (dc == nullptr)
        return;
    CDC memory;
    CBitmap face;
    if (memory.CreateCompatibleDC(dc) &&
        face.CreateCompatibleBitmap(dc, std::max(client.Width(), 1),
                                    std::max(client.Height(), 1))) {
        CBitmap* old = memory.SelectObject(&face);
        CBrush brush(colour);
        memory.FillRect(&client, &brush);
        // The bitmap has to leave the memory DC before its handle goes to the button, as a bitmap
        // can be selected into just one DC at a time.
        memory.SelectObject(old);
        // Detach passes ownership on, so the destructor of face does not delete the bitmap now on
        // show.
        if (HBITMAP previous = SetBitmap(static_cast<HBITMAP>(face.Detach())))
            ::DeleteObject(previous);
    }
    ReleaseDC(dc);
    Invalidate(FALSE);
}

CColorRadio* CColorRadio::AcceptingRadioAt(POINT screen)
{
    CWnd* under = CWnd::WindowFromPoint(screen);
    if (under == nullptr)
        return nullptr;
    // WindowFromPoint can return a temporary wrapper. The permanent map holds the real C++ objects
    // of this thread, so the type test and the cast below can rely on the object's class.
    CWnd* object = CWnd::FromHandlePermanent(under->GetSafeHwnd());
    if (object == nullptr || !object->IsKindOf(RUNTIME_CLASS(CColorRadio)))
        return nullptr;
    if (object->SendMessage(WM_COLOR_ACCEPTS_DROP) == 0)
        return nullptr;
    return static_cast<CColorRadio*>(object);
}

void CColorRadio::ShowDropCursor(POINT screen)
{
    if (AcceptingRadioAt(screen) != nullptr)
        ::SetCursor(LoadModuleCursor(IDC_COMMON_UI_DROP_COLOR));
    else
        ::SetCursor(::LoadCursorA(nullptr, IDC_NO));
}

void CColorRadio::OnMouseMove(UINT nFlags, CPoint point)
{
    // Setting the timer again under the same id would restart the 500 ms wait, and steady movement
    // would keep putting the tip off.
    if (m_hoverTimer == 0)
        m_hoverTimer = SetTimer(kHoverTimer, 500, nullptr);
    CButton::OnMouseMove(nFlags, point);
}

// Each tick shows a hidden tip if the pointer is inside, or hides a visible one if it has left. A
// pointer found outside also stops the timer, and the next mouse move starts it again.
void CColorRadio::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kHoverTimer) {
        CButton::OnTimer(nIDEvent);
        return;
    }
    POINT pointer{};
    ::GetCursorPos(&pointer);
    const bool shown = m_tip.GetSafeHwnd() != nullptr && m_tip.IsWindowVisible();
    if (shown) {
        CRect client;
        GetClientRect(&client);
        ClientToScreen(&client);
        if (!client.PtInRect(pointer)) {
            m_tip.Hide();
            KillTimer(kHoverTimer);
            m_hoverTimer = 0;
        }
    } else {
        CRect window;
        GetWindowRect(&window);
        if (window.PtInRect(pointer)) {
            m_tipFormat = ColorRadioTipText(m_color);
            m_tip.Prepare(pointer.x, pointer.y, m_tipFormat);
            m_tip.Show();
        } else {
            KillTimer(kHoverTimer);
            m_hoverTimer = 0;
        }
    }
    UpdateWindow();
}

void CColorRadio::OnKillFocus(CWnd* pNewWnd)
{
    if (m_tip.GetSafeHwnd() != nullptr && m_tip.IsWindowVisible())
        m_tip.Hide();
    if (m_hoverTimer != 0) {
        KillTimer(kHoverTimer);
        m_hoverTimer = 0;
    }
    CButton::OnKillFocus(pNewWnd);
}

// Runs the whole drag in a nested message loop that lasts while this window holds the capture.
// Other messages are still dispatched, so painting and timers carry on.
void CColorRadio::OnRButtonDown(UINT nFlags, CPoint point)
{
    SetCapture();
    MSG msg;
    while (::GetCapture() == m_hWnd) {
        // This loop has consumed WM_QUIT, so it is posted again for the outer loop to see.
        if (!::GetMessageA(&msg, nullptr, 0, 0)) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (msg.hwnd == m_hWnd && msg.message == WM_MOUSEMOVE) {
            POINT screen = msg.pt;
            ShowDropCursor(screen);
            continue;
        }
        if (msg.hwnd == m_hWnd && msg.message == WM_RBUTTONUP) {
            // These are client coordinates, negative when the pointer is left of or above the
            // cell; the macros keep the sign. msg.pt above is already in screen coordinates.
            POINT screen{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
            ClientToScreen(&screen);
            if (CColorRadio* target = AcceptingRadioAt(screen)) {
                target->PostMessage(WM_COLOR_DROPPED, m_color, 0);
                ::ReleaseCapture();
                break;
            }
            // Released elsewhere: the drag ends without a drop.
            ::SetCursor(::LoadCursorA(nullptr, IDC_NO));
            ::ReleaseCapture();
            break;
        }
        if (msg.message == WM_KILLFOCUS && msg.hwnd == m_hWnd) {
            ::ReleaseCapture();
            break;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    DefWindowProc(WM_RBUTTONDOWN, nFlags, MAKELPARAM(point.x, point.y));
}

BOOL CColorRadio::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    HWND capture = ::GetCapture();
    if ((nHitTest == HTCLIENT && capture == nullptr) || capture == m_hWnd) {
        ::SetCursor(LoadModuleCursor(IDC_COMMON_UI_EYEDROPPER));
        return TRUE;
    }
    return CButton::OnSetCursor(pWnd, nHitTest, message);
}

LRESULT CColorRadio::OnAcceptsDrop(WPARAM, LPARAM)
{
    return m_acceptDrop;
}

LRESULT CColorRadio::OnDropped(WPARAM wParam, LPARAM)
{
    // The flag is read again because the message was queued and the flag may have changed since
    // the query. The parent is not told, so an owner has to read the new colour back.
    if (m_acceptDrop)
        SetColor(static_cast<COLORREF>(wParam));
    return 0;
}

// ---- Placeholders -----------------------------------------------------------------------------

PlaceholderSpot TakePlaceholder(CWnd* parent, HWND placeholder)
{
    // Notes the id, rectangle and neighbour of a placeholder control, then destroys it. A null or
    // dead handle yields a default spot.
    PlaceholderSpot spot;
    if (placeholder == nullptr || !::IsWindow(placeholder))
        return spot;
    spot.id = static_cast<UINT>(::GetDlgCtrlID(placeholder));
    ::GetWindowRect(placeholder, &spot.rect);
    if (parent != nullptr && parent->GetSafeHwnd() != nullptr)
        parent->ScreenToClient(&spot.rect);
    // Has to be read before the placeholder is destroyed, when its sibling order is lost.
    spot.previous = ::GetWindow(placeholder, GW_HWNDPREV);
    ::DestroyWindow(placeholder);
    return spot;
}

// Dialog tab order follows sibling order, so the window goes right behind the old predecessor. No
// predecessor means it was first, hence HWND_TOP.
void RestoreWindowOrder(HWND window, HWND previous)
{
    if (window == nullptr)
        return;
    ::SetWindowPos(window, previous != nullptr ? previous : HWND_TOP, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// ---- CColorRadioGrid --------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CColorRadioGrid, CWnd)
ON_WM_DESTROY()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
END_MESSAGE_MAP()

CColorRadioGrid::~CColorRadioGrid()
{
    // The window goes before the array, because OnDestroy still walks the cells.
    if (m_hWnd != nullptr)
        DestroyWindow();
    delete[] m_cells;
}

// Call this before Create, which sizes the cell array from these counts; GetCell uses their
// product as its bound. Values of zero or less are ignored, which keeps the divisions valid.
void CColorRadioGrid::SetDimensions(int columns, int rows)
{
    if (columns <= 0 || rows <= 0)
        return;
    m_columns = columns;
    m_rows = rows;
    m_cellWidth = m_width / m_columns;
    m_cellHeight = m_height / m_rows;
}

BOOL CColorRadioGrid::Create(CWnd* parent, UINT id, const RECT& rect)
{
    m_width = rect.right - rect.left;
    m_height = rect.bottom - rect.top;
    // Integer division drops the remainder: 8 columns in 100 pixels are 12 wide each and leave 4
    // pixels unused.
    m_cellWidth = m_width / m_columns;
    m_cellHeight = m_height / m_rows;
    if (!CreateEx(WS_EX_CONTROLPARENT, nullptr, "", kGridStyle, rect, parent, id))
        return FALSE;
    delete[] m_cells;
    const int count = m_columns * m_rows;
    m_cells = new CColorRadio[static_cast<size_t>(count)];
    for (int i = 0; i < count; ++i) {
        // Cells run row by row: with 8 columns, index 10 is column 2 of row 1.
        const int column = i % m_columns;
        const int row = i / m_columns;
        CRect cell(m_cellWidth * column, m_cellHeight * row, m_cellWidth * (column + 1),
                   m_cellHeight * (row + 1));
        const DWORD style = kCellStyle | (i == 0 ? WS_GROUP | WS_TABSTOP : 0);
        m_cells[i].Create("", style, cell, this, static_cast<UINT>(kFirstCellId + i));
    }
    if (count > 0 && m_cells[0].GetSafeHwnd() != nullptr)
        m_cells[0].SetCheck(BST_CHECKED);
    return TRUE;
}

BOOL CColorRadioGrid::CreateFromPlaceholder(CWnd* parent, HWND placeholder)
{
    return CreateInPlaceholder(this, parent, placeholder);
}

CColorRadio* CColorRadioGrid::GetCell(int index) const
{
    if (m_cells == nullptr || index < 0 || index >= m_columns * m_rows)
        return nullptr;
    return &m_cells[index];
}

void CColorRadioGrid::SetCellColor(int index, COLORREF colour)
{
    CColorRadio* cell = GetCell(index);
    if (cell == nullptr)
        return;
    cell->SetColor(colour);
    if (m_hWnd != nullptr)
        Invalidate(FALSE);
}

void CColorRadioGrid::SetCellColorAt(int column, int row, COLORREF colour)
{
    // Each coordinate is checked by itself; column 8 of row 0 in an 8-column grid would otherwise
    // land on the first cell of row 1.
    if (column < 0 || row < 0 || column >= m_columns || row >= m_rows)
        return;
    SetCellColor(column + row * m_columns, colour);
}

int CColorRadioGrid::GetCheckedIndex() const
{
    const int count = GetCellCount();
    for (int i = 0; i < count; ++i) {
        if (m_cells[i].GetSafeHwnd() != nullptr && m_cells[i].GetCheck() == BST_CHECKED)
            return i;
    }
    return -1;
}

// Fills the checked cell, or cell 0 if none is checked, then moves the check on. With 16 cells, 15
// is followed by 0.
void CColorRadioGrid::SetCheckedColor(COLORREF colour)
{
    const int count = GetCellCount();
    if (count == 0)
        return;
    int checked = GetCheckedIndex();
    if (checked < 0)
        checked = 0;
    SetCellColor(checked, colour);
    const int next = (checked + 1) % count;
    // Unchecking comes first: in a one-cell grid both indexes are the same cell, which must end up
    // checked.
    if (m_cells[checked].GetSafeHwnd() != nullptr)
        m_cells[checked].SetCheck(BST_UNCHECKED);
    if (m_cells[next].GetSafeHwnd() != nullptr)
        m_cells[next].SetCheck(BST_CHECKED);
}

void CColorRadioGrid::GetColors(COLORREF* colours, int count) const
{
    if (colours == nullptr)
        return;
    const int n = std::min(count, GetCellCount());
    for (int i = 0; i < n; ++i)
        colours[i] = m_cells[i].GetColor();
}

WORD CColorRadioGrid::SetStyleBits(WORD bits, bool on)
{
    if (on)
        m_style = static_cast<WORD>(m_style | bits);
    else
        m_style = static_cast<WORD>(m_style & ~bits);
    return bits;
}

BOOL CColorRadioGrid::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int count = GetCellCount();
    // The high word of wParam holds the notification code. BN_CLICKED is 0, so comparing the whole
    // value lets clicks through and keeps other codes out.
    if (wParam >= static_cast<WPARAM>(kFirstCellId) &&
        wParam < static_cast<WPARAM>(kFirstCellId + count)) {
        if (CWnd* parent = GetParent())
            parent->PostMessage(WM_COLOR_PICKED, reinterpret_cast<WPARAM>(m_hWnd),
                                m_cells[wParam - kFirstCellId].GetColor());
    }
    return CWnd::OnCommand(wParam, lParam);
}

void CColorRadioGrid::OnDestroy()
{
    const int count = GetCellCount();
    for (int i = 0; i < count; ++i) {
        if (m_cells[i].GetSafeHwnd() != nullptr)
            m_cells[i].DestroyWindow();
    }
    CWnd::OnDestroy();
}

BOOL CColorRadioGrid::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

void CColorRadioGrid::OnPaint()
{
    // Constructing CPaintDC validates the update region; without it WM_PAINT would keep coming.
    CPaintDC dc(this);
}
