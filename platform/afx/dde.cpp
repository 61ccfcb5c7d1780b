// Dialog data exchange and validation. Numbers are read and written in the C locale whatever
// the locale of the process; a value that does not parse or validate shows the framework's
// message, leaves the focus on the control and stops the exchange.
#include <afxwin.h>

#include <charconv>
#include <cstdint>
#include <limits>
#include <type_traits>

#ifndef TBM_GETPOS
// Trackbar messages, defined here if no header has done so. They lie in the WM_USER range, where
// other control classes give the same numbers other meanings, so they may be sent to trackbars
// only.
#define TBM_GETPOS (WM_USER)
#define TBM_SETPOS (WM_USER + 5)
#endif

// TRUE copies from the controls to the variables, FALSE from the variables to the controls. One
// exchange object goes through a whole series of DDX and DDV calls and remembers the control
// handled last.
CDataExchange::CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd)
{
}

HWND CDataExchange::PrepareCtrl(int nIDC)
{
    HWND control = ::GetDlgItem(m_pDlgWnd->m_hWnd, nIDC);
    if (!control)
        AfxThrowNotSupportedException(); // the template has no such control
    // The control is remembered for the DDV call that follows and for Fail, so a validation must
    // come straight after the exchange of its own control.
    m_hWndLastControl = control;
    m_bEditLastControl = FALSE;
    return control;
}

HWND CDataExchange::PrepareEditCtrl(int nIDC)
{
    HWND control = PrepareCtrl(nIDC);
    // Set after PrepareCtrl, which clears the flag.
    m_bEditLastControl = TRUE;
    return control;
}

void CDataExchange::Fail()
{
    // Focus moves only when saving. In an edit control the range 0 to -1 selects the whole text,
    // so that typing replaces the rejected entry. The exception is thrown in either direction, so
    // this never returns to the caller.
    if (m_bSaveAndValidate && m_hWndLastControl) {
        ::SetFocus(m_hWndLastControl);
        if (m_bEditLastControl)
            ::SendMessageA(m_hWndLastControl, EM_SETSEL, 0, -1);
    }
    AfxThrowUserException();
}

namespace {

CString TextOf(HWND control)
{
    CString text;
    CWnd::FromHandle(control)->GetWindowText(text);
    return text;
}

// Sets the text only when it differs, so that an unchanged control is not notified again.
void SetText(HWND control, LPCSTR text)
{
    if (TextOf(control) != text)
        ::SetWindowTextA(control, text);
}

// Lets numbers be typed with blanks around them. Plain strings do not pass through here and keep
// their blanks.
CString Trimmed(HWND control)
{
    CString text = TextOf(control);
    text.TrimLeft();
    text.TrimRight();
    return text;
}

template <class Number> bool ParseInteger(const CString& text, Number& value)
{
    const char* begin = text;
    const char* end = begin + text.GetLength();
    // from_chars does not accept a leading plus sign, so it is stepped over.
    if (*begin == '+')
        ++begin;
    if (std::is_unsigned_v<Number> && *begin == '-')
        return false;
    auto [stop, error] = std::from_chars(begin, end, value, 10);
    // The whole text has to be used up and the value has to fit the type. "12x" stops at the x and
    // fails, "300" is out of range for a BYTE, and an empty text fails because begin equals end.
    return begin != end && error == std::errc() && stop == end;
}

template <class Number> bool ParseReal(const CString& text, Number& value)
{
    const char* begin = text;
    const char* end = begin + text.GetLength();
    if (*begin == '+')
        ++begin;
    // The general format takes both "1.5" and "2e3". The decimal sign is a point in every locale,
    // so "1,5" stops at the comma and is refused.
    auto [stop, error] = std::from_chars(begin, end, value, std::chars_format::general);
    return begin != end && error == std::errc() && stop == end;
}

[[noreturn]] void FailWith(CDataExchange* pDX, LPCSTR message)
{
    // The message comes first because its box takes the focus; Fail can then put it back on the
    // control.
    AfxMessageBox(message, MB_ICONEXCLAMATION);
    pDX->Fail();
}

template <class Number>
void ExchangeInteger(CDataExchange* pDX, int nIDC, Number& value, LPCSTR message)
{
    HWND control = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        // Parsing into a local keeps the caller's variable as it was when the text is refused.
        Number parsed{};
        if (!ParseInteger(Trimmed(control), parsed))
            FailWith(pDX, message);
        value = parsed;
    } else {
        CString text;
        // Widening to 64 bits lets one format serve each integer type, and a BYTE of 65 is shown
        // as "65", not as a letter.
        if constexpr (std::is_unsigned_v<Number>)
            text.Format("%llu", (unsigned long long)value);
        else
            text.Format("%lld", (long long)value);
        SetText(control, text);
    }
}

template <class Number> void ExchangeReal(CDataExchange* pDX, int nIDC, Number& value, int digits)
{
    HWND control = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        Number parsed{};
        if (!ParseReal(Trimmed(control), parsed))
            FailWith(pDX, AFX_IDP_PARSE_REAL);
        value = parsed;
    } else {
        CString text;
        // The callers pass digits10, which is 6 for float and 15 for double. A float of 0.1
        // therefore shows as "0.1" and not as "0.100000001".
        text.Format("%.*g", digits, (double)value);
        SetText(control, text);
    }
}

} // namespace

void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, int& value)
{
    ExchangeInteger(pDX, nIDC, value, AFX_IDP_PARSE_INT);
}

void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, UINT& value)
{
    ExchangeInteger(pDX, nIDC, value, AFX_IDP_PARSE_UINT);
}

void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, long& value)
{
    ExchangeInteger(pDX, nIDC, value, AFX_IDP_PARSE_INT);
}

void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, BYTE& value)
{
    ExchangeInteger(pDX, nIDC, value, AFX_IDP_PARSE_BYTE);
}

void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, short& value)
{
    ExchangeInteger(pDX, nIDC, value, AFX_IDP_PARSE_INT);
}

void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, float& value)
{
    ExchangeReal(pDX, nIDC, value, std::numeric_limits<float>::digits10);
}

void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, double& value)
{
    ExchangeReal(pDX, nIDC, value, std::numeric_limits<double>::digits10);
}

void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, CString& value)
{
    HWND control = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        value = TextOf(control);
    else
        SetText(control, value);
}

void AFXAPI DDX_Check(CDataExchange* pDX, int nIDC, int& value)
{
    HWND control = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        // The values are 0 for unchecked, 1 for checked and 2 for the third state. When loading,
        // any other number counts as unchecked.
        value = (int)::SendMessageA(control, BM_GETCHECK, 0, 0);
    } else {
        ::SendMessageA(control, BM_SETCHECK, (WPARAM)(value >= 0 && value <= 2 ? value : 0), 0);
    }
}

// The value is the position of the checked button in its group, counting radio buttons only. With
// three buttons and the second checked it is 1; with none checked it is -1, and loading -1 clears
// them all.
void AFXAPI DDX_Radio(CDataExchange* pDX, int nIDC, int& value)
{
    HWND first = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        value = -1;
    // The group runs from its first button to the next control that starts a group.
    int index = 0;
    for (HWND control = first; control; control = ::GetWindow(control, GW_HWNDNEXT)) {
        // The first button normally carries WS_GROUP itself, so it is left out of the test;
        // otherwise the loop would end at once.
        if (control != first && (::GetWindowLongA(control, GWL_STYLE) & WS_GROUP))
            break;
        // Other controls inside the group, such as a label, are passed over without using up an
        // index.
        if (!(::SendMessageA(control, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON))
            continue;
        if (pDX->m_bSaveAndValidate) {
            // The test for a negative value keeps the first checked button if several are checked.
            if (::SendMessageA(control, BM_GETCHECK, 0, 0) == BST_CHECKED && value < 0)
                value = index;
        } else {
            ::SendMessageA(control, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
        }
        ++index;
    }
}

// An index of -1 means no selection in both directions: CB_GETCURSEL returns it, and CB_SETCURSEL
// clears the selection for it.
void AFXAPI DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index)
{
    HWND control = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        index = (int)::SendMessageA(control, CB_GETCURSEL, 0, 0);
    else
        ::SendMessageA(control, CB_SETCURSEL, (WPARAM)index, 0);
}

namespace {

void ExchangeComboString(CDataExchange* pDX, int nIDC, CString& value, UINT findMessage)
{
    HWND control = pDX->PrepareCtrl(nIDC);
    // The two low style bits hold the combo box's kind, and CBS_DROPDOWNLIST has both set. That
    // kind has no edit field, so its value has to come from the list.
    bool list = (::GetWindowLongA(control, GWL_STYLE) & 0x3) == CBS_DROPDOWNLIST;
    if (pDX->m_bSaveAndValidate) {
        // With an edit field the typed text is the value, whether or not it is in the list.
        if (!list) {
            value = TextOf(control);
            return;
        }
        int selected = (int)::SendMessageA(control, CB_GETCURSEL, 0, 0);
        value.Empty();
        if (selected >= 0) {
            int length = (int)::SendMessageA(control, CB_GETLBTEXTLEN, (WPARAM)selected, 0);
            LPSTR buffer = value.GetBuffer(length + 1);
            ::SendMessageA(control, CB_GETLBTEXT, (WPARAM)selected, (LPARAM)buffer);
            value.ReleaseBuffer(length);
        }
        return;
    }
    // Starting at -1 searches from the top. CB_SELECTSTRING also selects what it finds, while
    // CB_FINDSTRINGEXACT only reports the index, hence the extra step below.
    auto found = (int)::SendMessageA(control, findMessage, (WPARAM)-1, (LPARAM)(LPCSTR)value);
    if (findMessage == CB_FINDSTRINGEXACT && found >= 0)
        ::SendMessageA(control, CB_SETCURSEL, (WPARAM)found, 0);
    // A text that is not in the list goes into the edit field if there is one; a pure list is left
    // with no selection, so that no old choice remains.
    if (found < 0) {
        if (list)
            ::SendMessageA(control, CB_SETCURSEL, (WPARAM)-1, 0);
        else
            SetText(control, value);
    }
}

} // namespace

void AFXAPI DDX_CBString(CDataExchange* pDX, int nIDC, CString& value)
{
    // Matches by prefix, so "Re" selects "Red" if that is the first item beginning so.
    ExchangeComboString(pDX, nIDC, value, CB_SELECTSTRING);
}

void AFXAPI DDX_CBStringExact(CDataExchange* pDX, int nIDC, CString& value)
{
    // Matches the whole item, though without regard to case.
    ExchangeComboString(pDX, nIDC, value, CB_FINDSTRINGEXACT);
}

void AFXAPI DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index)
{
    HWND control = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        index = (int)::SendMessageA(control, LB_GETCURSEL, 0, 0);
    else
        ::SendMessageA(control, LB_SETCURSEL, (WPARAM)index, 0);
}

// Saving with nothing selected gives an empty string. Loading selects the first item that begins
// with the value, or clears the selection if there is none.
void AFXAPI DDX_LBString(CDataExchange* pDX, int nIDC, CString& value)
{
    HWND control = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        int selected = (int)::SendMessageA(control, LB_GETCURSEL, 0, 0);
        value.Empty();
        if (selected >= 0) {
            int length = (int)::SendMessageA(control, LB_GETTEXTLEN, (WPARAM)selected, 0);
            LPSTR buffer = value.GetBuffer(length + 1);
            ::SendMessageA(control, LB_GETTEXT, (WPARAM)selected, (LPARAM)buffer);
            value.ReleaseBuffer(length);
        }
    } else if (::SendMessageA(control, LB_SELECTSTRING, (WPARAM)-1, (LPARAM)(LPCSTR)value) < 0) {
        ::SendMessageA(control, LB_SETCURSEL, (WPARAM)-1, 0);
    }
}

// The range is not set here, so it has to be in place before a position is loaded.
void AFXAPI DDX_Scroll(CDataExchange* pDX, int nIDC, int& value)
{
    HWND control = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        value = ::GetScrollPos(control, SB_CTL);
    else
        ::SetScrollPos(control, SB_CTL, value, TRUE);
}

void AFXAPI DDX_Slider(CDataExchange* pDX, int nIDC, int& value)
{
    HWND control = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        value = (int)::SendMessageA(control, TBM_GETPOS, 0, 0);
    else
        ::SendMessageA(control, TBM_SETPOS, TRUE, (LPARAM)value);
}

void AFXAPI DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl)
{
    // The control is attached once, in whichever direction the first exchange runs; later
    // exchanges leave it alone and do not change the remembered control.
    if (rControl.m_hWnd)
        return;
    HWND control = pDX->PrepareCtrl(nIDC);
    if (!rControl.SubclassWindow(control))
        AfxThrowNotSupportedException(); // another object has the control already
}

void AFXAPI DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal)
{
    // Both bounds are allowed: 1 to 10 accepts 10 and refuses 11. The DDX call before this one has
    // already stored the value, so the variable holds the refused number when the exception is
    // thrown.
    if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal))
        return;
    CString low;
    CString high;
    // The bounds are turned into strings first, so that one message text can serve the int,
    // unsigned and long checks.
    low.Format("%d", minVal);
    high.Format("%d", maxVal);
    CString text;
    text.Format(AFX_IDP_PARSE_INT_RANGE, static_cast<LPCSTR>(low), static_cast<LPCSTR>(high));
    FailWith(pDX, text);
}

void AFXAPI DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal)
{
    if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal))
        return;
    CString low;
    CString high;
    low.Format("%u", minVal);
    high.Format("%u", maxVal);
    CString text;
    text.Format(AFX_IDP_PARSE_INT_RANGE, static_cast<LPCSTR>(low), static_cast<LPCSTR>(high));
    FailWith(pDX, text);
}

void AFXAPI DDV_MinMaxLong(CDataExchange* pDX, long value, long minVal, long maxVal)
{
    if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal))
        return;
    CString low;
    CString high;
    low.Format("%ld", minVal);
    high.Format("%ld", maxVal);
    CString text;
    text.Format(AFX_IDP_PARSE_INT_RANGE, static_cast<LPCSTR>(low), static_cast<LPCSTR>(high));
    FailWith(pDX, text);
}

void AFXAPI DDV_MinMaxDouble(CDataExchange* pDX, const double& value, double minVal, double maxVal)
{
    // A NaN fails both comparisons and is therefore refused.
    if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal))
        return;
    CString low;
    CString high;
    low.Format("%.*g", std::numeric_limits<double>::digits10, minVal);
    high.Format("%.*g", std::numeric_limits<double>::digits10, maxVal);
    CString text;
    text.Format(AFX_IDP_PARSE_REAL_RANGE, static_cast<LPCSTR>(low), static_cast<LPCSTR>(high));
    FailWith(pDX, text);
}

// Loading needs a DDX_Text call just before it, which marks the last control as an edit control.
// The limit set then applies to typing and not to text the program puts in, so the length is
// checked again when saving.
void AFXAPI DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars)
{
    if (!pDX->m_bSaveAndValidate) {
        // Loading limits what can be typed in the edit control.
        if (pDX->m_bEditLastControl && pDX->m_hWndLastControl)
            ::SendMessageA(pDX->m_hWndLastControl, EM_LIMITTEXT, (WPARAM)nChars, 0);
        return;
    }
    if (value.GetLength() <= nChars)
        return;
    CString count;
    count.Format("%d", nChars);
    CString text;
    text.Format(AFX_IDP_PARSE_STRING_SIZE, static_cast<LPCSTR>(count));
    FailWith(pDX, text);
}
