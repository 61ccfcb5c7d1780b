#pragma once
// A combo box or scroll bar item of a page reached through its messages, for pages that keep
// no control object of their own.

#include <afxstr.h>
#include <afxwin.h>

#include <vector>

class CComboItem
{
  public:
    explicit CComboItem(CWnd* item) : m_window(item != nullptr ? item->GetSafeHwnd() : nullptr) {}
    explicit operator bool() const { return m_window != nullptr; }
    int GetCount() const { return int(SendMessageA(m_window, CB_GETCOUNT, 0, 0)); }
    int GetCurSel() const { return int(SendMessageA(m_window, CB_GETCURSEL, 0, 0)); }
    void SetCurSel(int index) const { SendMessageA(m_window, CB_SETCURSEL, WPARAM(index), 0); }
    void ResetContent() const { SendMessageA(m_window, CB_RESETCONTENT, 0, 0); }
    void AddString(const char* text) const
    {
        SendMessageA(m_window, CB_ADDSTRING, 0, LPARAM(text));
    }
    void GetLBText(int index, CString& text) const
    {
        const int length = int(SendMessageA(m_window, CB_GETLBTEXTLEN, WPARAM(index), 0));
        std::vector<char> buffer(size_t(length > 0 ? length : 0) + 1, '\0');
        SendMessageA(m_window, CB_GETLBTEXT, WPARAM(index), LPARAM(buffer.data()));
        text = buffer.data();
    }

  private:
    HWND m_window;
};
