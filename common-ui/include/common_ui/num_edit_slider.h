#pragma once
// The mouse ways into a CVNumEdit: the arrow button (child 1031) that opens a popup slider
// under the field, in which the value follows the pointer until the button is released.

#include <afxwin.h>

class CTrackPainter;
class CVNumEdit;
class CNumEditPopupSlider;

class CNumEditArrowButton : public CButton
{
  public:
    explicit CNumEditArrowButton(CVNumEdit* owner) : m_owner(owner) {}
    ~CNumEditArrowButton() override;

    // The last popup's window, kept to recognise it after its object is gone.
    HWND m_hPopup = nullptr;
    // The open popup, only while a press is being handled.
    CNumEditPopupSlider* m_pPopup = nullptr;
    // Not owned; may be null.
    CTrackPainter* m_pPainter = nullptr;

    // The 5 x 5 arrow image: a triangle and a bar, pointing down (right for a vertical
    // painter), in the button text colour on the face colour.
    void BuildBitmap();
    // Opens the popup for a press at point (client coordinates) and runs it to its end.
    void OpenPopup(CPoint point);

  protected:
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg void OnKillFocus(CWnd* pNewWnd);
    afx_msg void OnSysColorChange();
    DECLARE_MESSAGE_MAP()

  private:
    CVNumEdit* m_owner;
};

class CNumEditPopupSlider : public CWnd
{
  public:
    CNumEditPopupSlider(CVNumEdit* owner, double minimum, double maximum, double value, int scale,
                        CTrackPainter* painter);

    double m_minimum;
    double m_maximum;
    double m_value;
    int m_scale;
    CTrackPainter* m_pPainter;
    // Its drag has run (the focus reached it).
    bool m_bDragged = false;

  protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg void OnKillFocus(CWnd* pNewWnd);
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

  private:
    void DrawTrack(CDC* dc, const CRect& track);
    CVNumEdit* m_owner;
};

namespace common_ui {

// The next message of the thread for a drag loop; false when there will be none (without a
// screen, an idle queue with no timers), which ends the drag as a lost capture would.
bool NextDragMessage(MSG* msg);

} // namespace common_ui
