#pragma once
// A window that holds the four cursors of a target under a dragged item: the system's no-entry
// cursor, the program's cursors 229 and 224, the system arrow. It shows the one chosen while the
// pointer is over it and keeps the item under the pointer and the item a drop would go before
// (-1: none).

#include <afxwin.h>

#include <cstdint>

inline constexpr UINT kHeldCursorFirst = 229;
inline constexpr UINT kHeldCursorSecond = 224;

class CCursorHoldingWnd : public CWnd
{
  public:
    enum ECursor : int
    {
        kRefused = 0,
        kFirst = 1,
        kSecond = 2,
        kArrow = 3,
    };

    // The two values are the window's own; the cursors are loaded now.
    CCursorHoldingWnd(int32_t firstValue, int32_t secondValue);
    ~CCursorHoldingWnd() override;

    // The cursor of a kind (null outside them or when it could not be loaded).
    HCURSOR GetHeldCursor(int kind) const;
    // The kind shown over the window; outside the kinds, the arrow.
    void ChooseCursor(int kind) { m_nChosen = kind >= kRefused && kind <= kArrow ? kind : kArrow; }
    int GetChosenCursor() const { return m_nChosen; }

    int32_t GetFirstValue() const { return m_nFirstValue; }
    int32_t GetSecondValue() const { return m_nSecondValue; }
    int32_t m_nHotItem = -1;
    int32_t m_nInsertItem = -1;

  protected:
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    DECLARE_MESSAGE_MAP()

  private:
    int32_t m_nFirstValue;
    int32_t m_nSecondValue;
    HCURSOR m_cursors[4] = {};
    int m_nChosen = kArrow;
};
