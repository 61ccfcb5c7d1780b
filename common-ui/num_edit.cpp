/*
 * A numeric field built as one window that takes the place of a dialog's placeholder control and
 * holds an edit, a spin and, with a slider, an arrow button and a strip to drag in. The edit's
 * text is the leading state: GetValue reads and clamps it into m_value, and SetValue stores a
 * value and rewrites the text. Each text change comes back through the edit's OnChange, which
 * moves the spin, tells the parent and starts the delayed EN_UPDATE. Attach or AttachDouble must
 * succeed before SetValue has any effect.
 */
#include "common_ui/num_edit.h"

#include <cmath>
#include <string>

#include "common_ui/num_edit_model.h"
#include "common_ui/num_edit_slider.h"
#include "common_ui/track_painter.h"

using namespace common_ui;

namespace {

constexpr UINT kEditId = 1029;
constexpr UINT kSpinId = 1030;
constexpr UINT kArrowId = 1031;
constexpr DWORD kEditStyle = WS_CHILD | WS_VISIBLE;                                   // 0x50000000
// There is no UDS_SETBUDDYINT, so the spin does not write a number itself; its clicks reach the
// composite's OnVScroll, which does the stepping.
constexpr DWORD kSpinStyle = WS_CHILD | WS_VISIBLE | UDS_ARROWKEYS | UDS_NOTHOUSANDS; // 0x500000A0
constexpr DWORD kArrowStyle = WS_CHILD | WS_VISIBLE | BS_BITMAP | BS_CENTER | BS_VCENTER;
constexpr DWORD kCompositeStyle = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_TABSTOP;
// The timer's id, not its interval; the interval is the update delay.
constexpr UINT_PTR kUpdateTimer = 25;
static_assert(kSpinStyle == 0x500000A0 && kArrowStyle == 0x50000F80 &&
              kCompositeStyle == 0x52010000);

bool CtrlHeld()
{
    return GetKeyState(VK_CONTROL) < 0;
}

// The part objects exist before their windows are created and after they are destroyed, so a
// handle is checked before use.
bool Owns(HWND window)
{
    return window != nullptr && IsWindow(window);
}

} // namespace

// ---- The edit part ----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CNumEditBox, CEdit)
ON_CONTROL_REFLECT(EN_CHANGE, OnChange)
ON_WM_CHAR()
ON_WM_KEYDOWN()
ON_WM_MOUSEWHEEL()
ON_WM_TIMER()
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

void CNumEditBox::OnChange()
{
    if (m_skipNextChange) {
        m_skipNextChange = false;
        // A suppression asked for covers one change only, this skipped one included.
        m_notifyChange = true;
        return;
    }
    // Restarts the delay at each change, so that EN_UPDATE comes once after a burst of typing
    // rather than for every character.
    KillTimer(kUpdateTimer);
    // The spin stands at the value the text now shows, so that the next click's direction is
    // told against the same value (the stored one may lag behind what was typed).
    m_owner->GetValue();
    // SpinPosition works from m_value, which the GetValue call has just refreshed from the text.
    if (CNumEditSpin* spin = m_owner->GetSpinPart(); spin && Owns(spin->GetSafeHwnd()))
        spin->SetPos(m_owner->SpinPosition() & 0xFFFF);
    // The flag covers one change: SetValue clears it to write without telling the parent, and it
    // is set again here.
    if (m_notifyChange)
        m_owner->Notify(EN_CHANGE);
    else
        m_notifyChange = true;
    // With a delay of 0 or less no timer starts and the parent gets no EN_UPDATE.
    if (m_owner->GetUpdateDelay() > 0)
        SetTimer(kUpdateTimer, static_cast<UINT>(m_owner->GetUpdateDelay()));
    m_owner->InvalidateRect(nullptr, FALSE);
    m_skipNextChange = false;
}

void CNumEditBox::OnChar(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    CString text;
    GetWindowText(text);
    int start = 0, end = 0;
    GetSel(start, end);
    if (!AcceptsChar(nChar, std::string(static_cast<LPCSTR>(text)), start, end,
                     m_owner->GetPrecision()))
        return; // swallowed, clipboard shortcuts among them
    // The edit inserts the character during this call and reports EN_CHANGE, so GetValue below
    // already reads the new text.
    Default();
    m_owner->GetValue();
    if (CNumEditSpin* spin = m_owner->GetSpinPart(); spin && Owns(spin->GetSafeHwnd()))
        spin->SetPos(m_owner->SpinPosition() & 0xFFFF);
}

void CNumEditBox::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (nChar != VK_UP && nChar != VK_DOWN) {
        Default();
        return;
    }
    // A held key can arrive as one message with a repeat count: Down with a count of 3 gives -3.
    // The arrows are not passed on, as the edit would move its caret with them.
    const int n = static_cast<int>(nRepCnt == 0 ? 1 : nRepCnt) * (nChar == VK_UP ? 1 : -1);
    // Ctrl with an arrow adds whole units and keeps the decimals, 2.5 to 3.5, while Ctrl with the
    // wheel goes through StepInteger, which rounds down, 2.5 to 3.
    if (CtrlHeld())
        m_owner->SetValue(m_owner->GetValue() + n, true, true);
    else
        m_owner->StepSmall(n);
}

BOOL CNumEditBox::OnMouseWheel(UINT nFlags, short zDelta, CPoint)
{
    // A delta below one notch is dropped, not saved up: 100 gives 0, -240 gives -2.
    const int n = WheelNotches(zDelta);
    if (n == 0)
        return TRUE;
    if (nFlags & MK_CONTROL)
        m_owner->StepInteger(n);
    else
        m_owner->StepSmall(n);
    return TRUE;
}

void CNumEditBox::OnTimer(UINT_PTR nIDEvent)
{
    // Makes the timer fire once; the branches below start it again while a popup is showing or one
    // of the field's own windows has the capture.
    KillTimer(nIDEvent);
    if (nIDEvent == kUpdateTimer) {
        CNumEditArrowButton* arrow = m_owner->GetArrowButton();
        CWnd* capture = CWnd::GetCapture();
        if (arrow && arrow->m_pPopup && Owns(arrow->m_pPopup->GetSafeHwnd()) &&
            arrow->m_pPopup->IsWindowVisible()) {
            SetTimer(kUpdateTimer, static_cast<UINT>(m_owner->GetUpdateDelay()));
        } else if (capture && !m_owner->IsForeignWindow(capture)) {
            // A slider drag is running: EN_UPDATE waits for its end.
            SetTimer(kUpdateTimer, static_cast<UINT>(m_owner->GetUpdateDelay()));
        } else {
            m_owner->Notify(EN_UPDATE);
        }
    }
    Default();
}

void CNumEditBox::OnSetFocus(CWnd* pOldWnd)
{
    Default();
    m_owner->NotifyFocus(EN_SETFOCUS, pOldWnd);
}

void CNumEditBox::OnKillFocus(CWnd* pNewWnd)
{
    Default();
    m_owner->NotifyFocus(EN_KILLFOCUS, pNewWnd);
    // Read before SetValue can rewrite the text. With a range of 0 .. 100 and "250" typed, raw is
    // 250 and GetValue gives 100; the block below then corrects the text if SetValue left it
    // because the edit still counted as focused.
    const double raw = m_owner->ParseText();
    m_owner->SetValue(m_owner->ClampValue(m_owner->GetValue()), false, true);
    if (m_owner->GetValue() != raw && Owns(m_hWnd)) {
        // The typed number was outside the range: the field shows the value it holds.
        CString shown;
        GetWindowText(shown);
        CString wanted = m_owner->FormatValue(m_owner->GetValue());
        if (shown != wanted)
            SetWindowText(wanted);
    }
}

// ---- The spin part ----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CNumEditSpin, CSpinButtonCtrl)
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
ON_WM_SETTINGCHANGE()
END_MESSAGE_MAP()

void CNumEditSpin::OnSetFocus(CWnd* pOldWnd)
{
    Default();
    m_owner->NotifyFocus(EN_SETFOCUS, pOldWnd);
}

void CNumEditSpin::OnKillFocus(CWnd* pNewWnd)
{
    Default();
    m_owner->NotifyFocus(EN_KILLFOCUS, pNewWnd);
}

// Stops the message here, without the default handling; the composite lays the spin out again in
// its own handler.
void CNumEditSpin::OnSettingChange(UINT, LPCSTR) {}

// ---- The composite ----------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CVNumEdit, CWnd)

BEGIN_MESSAGE_MAP(CVNumEdit, CWnd)
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
ON_WM_VSCROLL()
ON_WM_ENABLE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_SETTINGCHANGE()
ON_WM_LBUTTONDOWN()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CVNumEdit::CVNumEdit()
    : m_edit(new CNumEditBox(this)), m_spin(new CNumEditSpin(this)),
      m_arrow(new CNumEditArrowButton(this))
{
    SetPrecision(3);
}

CVNumEdit::~CVNumEdit()
{
    // The window goes while the part objects still exist: OnDestroy reaches through m_arrow to
    // free its image, and the child windows are still tied to those objects.
    if (Owns(m_hWnd))
        DestroyWindow();
    delete m_edit;
    delete m_spin;
    delete m_arrow;
    m_edit = nullptr;
    m_spin = nullptr;
    m_arrow = nullptr;
}

// Creates the composite over the placeholder with the same id, then the parts inside it. The first
// two checks fail with nothing changed; a later failure returns after the placeholder is gone.
bool CVNumEdit::AttachCommon(int id, CWnd* parent, CTrackPainter* painter, int stripHeight,
                             int updateDelay, int scale, int precision, bool hasSlider)
{
    if (parent == nullptr || !Owns(parent->GetSafeHwnd()))
        return false;
    CWnd* placeholder = parent->GetDlgItem(id);
    if (placeholder == nullptr)
        return false;
    m_hasSlider = hasSlider;
    m_updateDelay = updateDelay;
    m_scale = scale;
    SetPrecision(precision);

    CRect rect;
    placeholder->GetClientRect(&rect);
    placeholder->MapWindowPoints(parent, &rect);
    m_controlId = id;
    // Taken before the placeholder is destroyed: the new window is put behind this one and so
    // keeps the control's place in the tab order.
    HWND previous = ::GetWindow(placeholder->GetSafeHwnd(), GW_HWNDPREV);
    placeholder->DestroyWindow();

    m_stripHeightPlusOne = stripHeight + 1;
    if (!Create(nullptr, "", kCompositeStyle, rect, parent, static_cast<UINT>(id)))
        return false;
    ::SetWindowPos(m_hWnd, previous ? previous : HWND_TOP, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    CRect client;
    GetClientRect(&client);
    // Example for a client area of 100 x 24, a strip height of 4 and a slider: l 2, t 2, r 98, b
    // 23 and s 5. The edit spans 3 .. 74, the spin 74 .. 86 and the arrow 87 .. 98, the parts
    // ending at 18 above the strip. LayOut repeats this arithmetic, so change both together.
    const int l = client.left + 2, t = client.top + 2, r = client.right - 2, b = client.bottom - 1;
    const int s = m_stripHeightPlusOne;
    const CRect editRect =
        hasSlider ? CRect(l + 1, t + 1, r - 24, b - s) : CRect(l + 1, t + 1, r - 12, b);
    const CRect spinRect = hasSlider ? CRect(r - 24, t, r - 12, b - s) : CRect(r - 12, t, r, b);
    if (!m_edit->Create(kEditStyle, editRect, this, kEditId))
        return false;
    m_edit->SendMessage(WM_SETFONT, static_cast<WPARAM>(parent->SendMessage(WM_GETFONT)), FALSE);
    if (!m_spin->Create(kSpinStyle, spinRect, this, kSpinId))
        return false;
    // SpinPosition gives 1 .. 1999, so there is room for a click in either direction at every
    // value.
    m_spin->SetRange(0, 2000);
    m_spin->SetWindowPos(nullptr, spinRect.left, spinRect.top, spinRect.Width(), spinRect.Height(),
                         SWP_NOZORDER | SWP_NOACTIVATE);
    if (hasSlider) {
        const CRect arrowRect(r - 11, t, r, b - s);
        if (!m_arrow->Create("", kArrowStyle, arrowRect, this, kArrowId))
            return false;
        // Set before BuildBitmap, because the arrow's direction depends on the painter.
        m_arrow->m_pPainter = painter;
        m_arrow->BuildBitmap();
    }
    return true;
}

bool CVNumEdit::Attach(int id, CWnd* parent, int minimum, int maximum, int value,
                       CTrackPainter* painter, int popupLength, int stripHeight, int updateDelay,
                       int scale, int precision, bool hasSlider, bool notify)
{
    if (!AttachCommon(id, parent, painter, stripHeight, updateDelay, scale, precision, hasSlider))
        return false;
    // The range goes first, since SetValue clamps to it.
    SetIntRange(minimum, maximum);
    SetIntValue(value, true, notify);
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    if (hasSlider) {
        m_popupLength = popupLength;
        if (popupLength == -1) {
            CRect parentClient;
            parent->GetClientRect(&parentClient);
            m_popupLength = PopupLengthForRange(minimum, maximum, parentClient.Width());
        }
    }
    EnableToolTips(TRUE);
    return true;
}

bool CVNumEdit::AttachDouble(int id, CWnd* parent, double minimum, double maximum, double value,
                             CTrackPainter* painter, int popupLength, int stripHeight,
                             int updateDelay, int scale, int precision, bool hasSlider, bool notify)
{
    if (!AttachCommon(id, parent, painter, stripHeight, updateDelay, scale, precision, hasSlider))
        return false;
    SetRange(minimum, maximum);
    SetValue(value, true, notify);
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    if (hasSlider)
        m_popupLength =
            popupLength == -1 ? PopupLengthForDoubleRange(minimum, maximum) : popupLength;
    EnableToolTips(TRUE);
    return true;
}

// Stores the clamped value, then shows it. Without force the text is left alone while the edit has
// the focus, so typing is not disturbed, and the next GetValue reads that text back over m_value.
void CVNumEdit::SetValue(double value, bool force, bool notify)
{
    if (m_edit == nullptr || !Owns(m_edit->GetSafeHwnd()))
        return;
    m_value = ClampValue(value);
    if (CWnd::GetFocus() == m_edit && !force)
        return;
    const CString wanted = FormatValue(m_value);
    CString shown;
    m_edit->GetWindowText(shown);
    if (wanted != shown || force) {
        // Must precede SetWindowText, whose EN_CHANGE runs OnChange at once and uses the flag up.
        // OnChange also reads the text back, so m_value ends as displayed: with one decimal, 2.26
        // becomes 2.3.
        m_edit->m_notifyChange = notify;
        int start = 0, end = 0;
        m_edit->GetSel(start, end);
        m_edit->SetWindowText(wanted);
        // Rewriting the same text keeps the caret and selection; a different text puts the caret
        // at its end.
        if (wanted == shown)
            m_edit->SetSel(start, end);
        else
            m_edit->SetSel(wanted.GetLength(), wanted.GetLength());
    }
    if (m_spin && Owns(m_spin->GetSafeHwnd()))
        m_spin->SetPos(SpinPosition() & 0xFFFF);
}

void CVNumEdit::SetIntValue(int value, bool force, bool notify)
{
    SetValue(static_cast<double>(value), force, notify);
}

double CVNumEdit::ClampValue(double x)
{
    return ClampNumber(x, m_minimum, m_maximum);
}

// Refreshes m_value from the text as a side effect but does not correct the text: in a range of 0
// .. 100, "250" returns 100 and still shows 250. Without an edit window the stored value is
// returned.
double CVNumEdit::GetValue()
{
    if (m_edit == nullptr || !Owns(m_edit->GetSafeHwnd()))
        return m_value;
    m_value = ClampValue(ParseText());
    return m_value;
}

int CVNumEdit::GetIntValue()
{
    return TruncateToInt(GetValue());
}

void CVNumEdit::SetRange(double minimum, double maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
    if (m_spin && Owns(m_spin->GetSafeHwnd())) {
        // The unclamped number is needed here: GetValue would already fit the new bounds and hide
        // that the text lies outside them.
        const double x = ParseText();
        if (x < minimum)
            SetValue(minimum, true, true);
        if (x > maximum)
            SetValue(maximum, true, true);
        Invalidate(TRUE);
    }
}

void CVNumEdit::SetIntRange(int minimum, int maximum)
{
    SetRange(static_cast<double>(minimum), static_cast<double>(maximum));
}

void CVNumEdit::GetRange(double* minimum, double* maximum) const
{
    if (minimum)
        *minimum = m_minimum;
    if (maximum)
        *maximum = m_maximum;
}

// An unknown code is remembered but leaves the format, step and scale factor as they were. The
// text shown keeps its old format until it is next written.
void CVNumEdit::SetPrecision(int code)
{
    m_precision = code;
    NumPrecision settings{};
    if (PrecisionSettings(code, &settings)) {
        m_format = settings.format;
        m_step = settings.step;
        m_scaleFactor = settings.scaleFactor;
    }
}

void CVNumEdit::SetFormat(const char* format)
{
    m_format = format ? format : "";
}

void CVNumEdit::SetTrackPainter(CTrackPainter* painter)
{
    if (m_arrow)
        m_arrow->m_pPainter = painter;
}

double CVNumEdit::ParseText()
{
    if (m_edit == nullptr || !Owns(m_edit->GetSafeHwnd()))
        return 0;
    CString text;
    m_edit->GetWindowText(text);
    return ParseNumber(text, m_precision == kHexPrecision);
}

CString CVNumEdit::FormatValue(double v) const
{
    return CString(FormatNumber(v, m_format, m_precision == kHexPrecision).c_str());
}

// With no decimals 1234 gives 1234, 5 gives 1005 and -5 gives 995. Only the last three digits
// count, so a position tells a click's direction, not the value.
int CVNumEdit::SpinPosition() const
{
    return common_ui::SpinPosition(m_value, m_format, m_precision == kHexPrecision);
}

// Starts from the number as typed, even outside the range; SetValue clamps the result.
void CVNumEdit::StepSmall(int n)
{
    SetValue(ParseText() + n * m_step, true, true);
}

void CVNumEdit::StepInteger(int n)
{
    SetValue(common_ui::StepInteger(GetValue(), n, m_minimum, m_maximum), true, true);
}

// True for a null window too, which is what a focus message carries when the other window belongs
// to another application. The popup's raw handle is compared as well, since it is kept after the
// popup object is gone.
bool CVNumEdit::IsForeignWindow(CWnd* window) const
{
    if (window == nullptr)
        return true;
    const HWND h = window->GetSafeHwnd();
    if (h == nullptr)
        return true;
    if (m_arrow) {
        if (m_arrow->m_pPopup && h == m_arrow->m_pPopup->GetSafeHwnd())
            return false;
        if (m_arrow->m_hPopup && h == m_arrow->m_hPopup)
            return false;
        if (h == m_arrow->GetSafeHwnd())
            return false;
    }
    if (m_edit && h == m_edit->GetSafeHwnd())
        return false;
    if (h == m_hWnd)
        return false;
    if (m_spin && h == m_spin->GetSafeHwnd())
        return false;
    return true;
}

// Imitates a standard edit control towards the parent: the composite's id, the code and its
// window. The message is sent, not posted, so the parent's handler has run when this returns.
void CVNumEdit::Notify(UINT code)
{
    HWND parent = ::GetParent(m_hWnd);
    if (parent == nullptr)
        return;
    ::SendMessageA(parent, WM_COMMAND, MAKEWPARAM(m_controlId, code),
                   reinterpret_cast<LPARAM>(m_hWnd));
}

void CVNumEdit::NotifyFocus(UINT code, CWnd* other)
{
    if (IsForeignWindow(other))
        Notify(code);
}

void CVNumEdit::FocusEditPart()
{
    if (m_edit == nullptr || !Owns(m_edit->GetSafeHwnd()))
        return;
    m_edit->SetFocus();
    m_edit->SetSel(0, -1);
    m_edit->SendMessage(EM_SCROLLCARET);
}

LRESULT CVNumEdit::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Lets the parent read and set the text through the composite's id as for a plain edit. Until
    // the edit exists the messages take the default way.
    if ((message == WM_SETTEXT || message == WM_GETTEXT || message == WM_GETTEXTLENGTH) && m_edit &&
        Owns(m_edit->GetSafeHwnd()))
        return m_edit->SendMessage(message, wParam, lParam);
    return CWnd::DefWindowProc(message, wParam, lParam);
}

BOOL CVNumEdit::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header && header->code == TTN_NEEDTEXTA) {
        // One tip for the whole field: the parent answers for the composite's window.
        header->idFrom = reinterpret_cast<UINT_PTR>(m_hWnd);
        HWND parent = ::GetParent(m_hWnd);
        LRESULT answer = parent ? ::SendMessageA(parent, WM_NOTIFY, wParam, lParam) : 0;
        if (pResult)
            *pResult = answer;
        return TRUE;
    }
    return CWnd::OnNotify(wParam, lParam, pResult);
}

void CVNumEdit::OnSetFocus(CWnd* pOldWnd)
{
    Default();
    // Moving the focus on to the edit raises focus messages between the field's own parts, which
    // NotifyFocus keeps silent, so the parent gets a single EN_SETFOCUS, from the call below.
    FocusEditPart();
    InvalidateRect(nullptr, FALSE);
    NotifyFocus(EN_SETFOCUS, pOldWnd);
}

void CVNumEdit::OnKillFocus(CWnd* pNewWnd)
{
    Default();
    InvalidateRect(nullptr, FALSE);
    NotifyFocus(EN_KILLFOCUS, pNewWnd);
}

void CVNumEdit::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    if (nSBCode != SB_ENDSCROLL && pScrollBar && m_spin &&
        reinterpret_cast<CWnd*>(pScrollBar)->GetSafeHwnd() == m_spin->GetSafeHwnd()) {
        m_edit->SetFocus();
        // Read before the next line moves m_value, since the spin stood at this position when it
        // was clicked.
        const int old = SpinPosition();
        SetValue(ParseText(), true, true);
        const int now = static_cast<int>(nPos & 0xFFFF);
        // Only the direction is used, not the distance. At 999 without decimals the spin stands at
        // 1999; a click up reports 2000, the value becomes 1000 and the spin returns to 1000.
        const int direction = now > old ? 1 : now < old ? -1 : 0;
        if (direction != 0) {
            if (CtrlHeld())
                StepInteger(direction);
            else
                StepSmall(direction);
        }
        // Written again even when no step was made, so the text and the spin's position agree with
        // the value on leaving.
        SetValue(m_value, true, true);
    }
    Default();
}

void CVNumEdit::OnEnable(BOOL bEnable)
{
    Default();
    for (CWnd* part :
         {static_cast<CWnd*>(m_edit), static_cast<CWnd*>(m_spin), static_cast<CWnd*>(m_arrow)})
        if (part && Owns(part->GetSafeHwnd()))
            part->EnableWindow(bEnable);
    InvalidateRect(nullptr, FALSE);
}

void CVNumEdit::OnDestroy()
{
    Default();
    // A parent gets WM_DESTROY before its children, so the button still exists. The image is
    // detached before it is deleted, and the button never holds a dead handle.
    if (m_arrow && Owns(m_arrow->GetSafeHwnd())) {
        if (HBITMAP image = m_arrow->GetBitmap()) {
            m_arrow->SetBitmap(nullptr);
            DeleteObject(image);
        }
    }
}

void CVNumEdit::LayOut(bool resized)
{
    CRect client;
    GetClientRect(&client);
    const int l = client.left + 2, t = client.top + 2, r = client.right - 2, b = client.bottom - 1;
    const int s = m_stripHeightPlusOne;
    // Parts without a window are passed over: WM_SIZE already arrives while the composite is being
    // created, before its parts.
    auto place = [](CWnd* part, const CRect& rect) {
        if (part && Owns(part->GetSafeHwnd()))
            part->SetWindowPos(nullptr, rect.left, rect.top, rect.Width(), rect.Height(),
                               SWP_NOZORDER | SWP_NOACTIVATE);
    };
    if (m_hasSlider) {
        place(m_edit, CRect(l + 1, t + 1, r - (resized ? 25 : 24), b - s));
        place(m_spin, CRect(r - 24, t, r - 12, b - s));
        place(m_arrow, CRect(r - 11, t, r, b - s));
        if (m_arrow && Owns(m_arrow->GetSafeHwnd()))
            m_arrow->BuildBitmap();
    } else {
        place(m_edit, CRect(l + 1, t + 1, r - 12, b));
        place(m_spin, CRect(r - 12, t, r, b));
    }
}

void CVNumEdit::OnSize(UINT nType, int cx, int cy)
{
    Default();
    LayOut(true);
}

void CVNumEdit::OnSettingChange(UINT, LPCSTR)
{
    Default();
    LayOut(true);
}

int CVNumEdit::Scaled(double v) const
{
    // Painters take integers, so decimals survive only through the factor: with a factor of 100,
    // 2.5 becomes 250.
    return TruncateToInt(v * m_scaleFactor);
}

// Sets the value for a pointer position. The track lies one pixel inside each side: in a client
// area 102 wide it runs from 1 to 101, so x 26 is position 25 of 100, or 50 on a linear range of 0
// .. 200. Ctrl gives whole values while dragging but not for the first press.
bool CVNumEdit::TrackStrip(CPoint point, bool first)
{
    CRect client;
    GetClientRect(&client);
    CRect hit = client;
    hit.top = hit.bottom - m_stripHeightPlusOne;
    const int left = hit.left + 1, right = hit.right - 1;
    double value = 0;
    if (first && point.x <= left) {
        value = m_minimum;
    } else if (first && point.x >= right) {
        value = m_maximum;
    } else if (m_scale == 0 || m_scale == 1) {
        value = SliderValue(static_cast<SliderScale>(m_scale), point.x - left, right - left,
                            m_minimum, m_maximum);
        if (!first && CtrlHeld())
            value = WholeValue(value, m_minimum);
    }
    SetValue(value, true, true);
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    return true;
}

void CVNumEdit::OnLButtonDown(UINT nFlags, CPoint point)
{
    if (!m_hasSlider)
        return;
    if (!IsWindowEnabled()) {
        Default();
        return;
    }
    FocusEditPart();
    CRect client;
    GetClientRect(&client);
    CRect hit = client;
    hit.top = hit.bottom - m_stripHeightPlusOne;
    // A press above the strip only moves the focus to the edit.
    if (!hit.PtInRect(point))
        return;
    TrackStrip(point, true);
    SetCapture();
    MSG msg;
    // The drag runs its own message loop inside this handler. The window and the capture are
    // checked on each round, as a dispatched message may destroy the one or take the other.
    while (Owns(m_hWnd) && CWnd::GetCapture() == this && NextDragMessage(&msg)) {
        // Other windows stay alive during the drag, the edit's update timer included: its handler
        // sees the capture here and puts EN_UPDATE off.
        if (msg.hwnd != m_hWnd) {
            DispatchMessageA(&msg);
            continue;
        }
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (msg.message == WM_SETFOCUS || msg.message == WM_KILLFOCUS || msg.message == WM_CLOSE ||
            msg.message == WM_LBUTTONUP || msg.message == WM_CAPTURECHANGED)
            break;
        if (msg.message == WM_MOUSEMOVE) {
            // The button is no longer down though no release was seen, so the drag ends instead of
            // following a free pointer.
            if (!(msg.wParam & MK_LBUTTON)) {
                DispatchMessageA(&msg);
                break;
            }
            TrackStrip(CPoint(GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)), false);
            continue;
        }
        DispatchMessageA(&msg);
    }
    // Released only if still held here; otherwise the capture now belongs to another window.
    if (Owns(m_hWnd) && CWnd::GetCapture() == this)
        ReleaseCapture();
    FocusEditPart();
    InvalidateRect(nullptr, FALSE);
    Default();
}

BOOL CVNumEdit::OnEraseBkgnd(CDC* pDC)
{
    CRect client;
    GetClientRect(&client);
    pDC->FillSolidRect(&client, GetSysColor(IsWindowEnabled() ? COLOR_WINDOW : COLOR_BTNFACE));
    return TRUE;
}

void CVNumEdit::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    // The parts first, where the update reaches them.
    for (CWnd* part :
         {static_cast<CWnd*>(m_edit), static_cast<CWnd*>(m_spin), static_cast<CWnd*>(m_arrow)}) {
        if (!part || !Owns(part->GetSafeHwnd()))
            continue;
        CRect area;
        part->GetWindowRect(&area);
        ScreenToClient(&area);
        CRect overlap;
        if (overlap.IntersectRect(&area, &dc.m_ps.rcPaint))
            part->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    }
    if (m_hasSlider) {
        // For a client area of 100 x 24 and m_stripHeightPlusOne 5 this is 1,19 .. 99,22, just
        // below the parts.
        const CRect strip(client.left + 1, client.bottom - m_stripHeightPlusOne, client.right - 1,
                          client.bottom - 2);
        double v = GetValue();
        // On a logarithmic scale the bar ends where the slider's pointer stood, not in proportion
        // to the value. A scale other than 1 is drawn as linear.
        v = LinearEquivalent(static_cast<SliderScale>(m_scale == 1 ? 1 : 0), v, m_minimum,
                             m_maximum);
        v = ClampNumber(v, m_minimum, m_maximum);
        if (m_arrow && m_arrow->m_pPainter) {
            m_arrow->m_pPainter->DrawStripTrack(&dc, &strip, Scaled(v), Scaled(m_maximum),
                                                Scaled(m_minimum));
        } else {
            const StripColours colours = ChooseStripColours(
                v, m_minimum, m_maximum, GetSysColor(COLOR_HIGHLIGHT),
                GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_HIGHLIGHTTEXT));
            if (colours.inRange) {
                // With a strip from 1 to 99, a range of 0 .. 100 and a value of 50 the split is 1
                // + 98 * 50 / 100 = 50.
                const int split = StripSplit(strip.left, strip.right, v, m_minimum, m_maximum);
                dc.FillSolidRect(CRect(strip.left, strip.top, split, strip.bottom), colours.fill);
                dc.FillSolidRect(CRect(split, strip.top, strip.right, strip.bottom), colours.rest);
            } else {
                dc.FillSolidRect(&strip, colours.fill);
            }
        }
    }
    // Drawn last, because the inner frame's side lines lie on the strip's first and last columns,
    // 1 and 98 in a width of 100.
    dc.Draw3dRect(&client, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    CRect inner = client;
    inner.DeflateRect(1, 1);
    dc.Draw3dRect(&inner, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_BTNFACE));
}
