#pragma once
// CVNumEdit, the number field of the settings dialogs: an edit part with a spin at its right
// and, when asked for, a slider strip along its bottom and an arrow button that opens a popup
// slider. It takes over a placeholder item of its dialog (id, place, tab order, font) and tells
// the dialog with WM_COMMAND: EN_SETFOCUS, EN_KILLFOCUS, EN_CHANGE on every text change and
// EN_UPDATE once the user pauses for the update delay.

#include <afxcmn.h>
#include <afxwin.h>

class CTrackPainter;
class CVNumEdit;
class CNumEditArrowButton;

// The edit part (child 1029): filters keys, steps on Up, Down and the wheel, and runs the
// update timer.
class CNumEditBox : public CEdit
{
  public:
    explicit CNumEditBox(CVNumEdit* owner) : m_owner(owner) {}

    // The next change notification of the window is ignored entirely.
    bool m_skipNextChange = true;
    // The next change is reported to the parent as EN_CHANGE.
    bool m_notifyChange = true;

  protected:
    afx_msg void OnChange();
    afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg void OnKillFocus(CWnd* pNewWnd);
    DECLARE_MESSAGE_MAP()

  private:
    CVNumEdit* m_owner;
};

// The spin part (child 1030); its position stays at CVNumEdit::SpinPosition so that both
// arrows always work and a click's direction shows in the new position.
class CNumEditSpin : public CSpinButtonCtrl
{
  public:
    explicit CNumEditSpin(CVNumEdit* owner) : m_owner(owner) {}

  protected:
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg void OnKillFocus(CWnd* pNewWnd);
    afx_msg void OnSettingChange(UINT uFlags, LPCSTR lpszSection);
    DECLARE_MESSAGE_MAP()

  private:
    CVNumEdit* m_owner;
};

class CVNumEdit : public CWnd
{
    DECLARE_DYNAMIC(CVNumEdit)
  public:
    CVNumEdit();
    ~CVNumEdit() override;

    // Takes over placeholder item id of parent. scale: 0 linear, 1 logarithmic; precision:
    // 0 .. 4 (three, two, one or no decimals, hexadecimal); popupLength -1 derives it from the
    // range. False for a null parent, a missing item or a window that cannot be made.
    virtual bool AttachDouble(int id, CWnd* parent, double minimum, double maximum, double value,
                              CTrackPainter* painter, int popupLength, int stripHeight,
                              int updateDelay, int scale, int precision, bool hasSlider,
                              bool notify);
    virtual bool Attach(int id, CWnd* parent, int minimum, int maximum, int value,
                        CTrackPainter* painter, int popupLength, int stripHeight, int updateDelay,
                        int scale, int precision, bool hasSlider, bool notify);
    // Clamps, stores and shows the value; while the user types (focus, force false) the text
    // stays. notify false: that one change sends no EN_CHANGE.
    virtual void SetValue(double value, bool force, bool notify);
    virtual void SetIntValue(int value, bool force, bool notify);
    // The smaller of x and the maximum, raised to the minimum.
    virtual double ClampValue(double x);

    // The text is the authority: re-parsed, clamped and stored on every call.
    double GetValue();
    int GetIntValue();
    void SetRange(double minimum, double maximum);
    void SetIntRange(int minimum, int maximum);
    void GetRange(double* minimum, double* maximum) const;
    void SetPrecision(int code);
    void SetFormat(const char* format);
    void SetTrackPainter(CTrackPainter* painter);

    double ParseText();
    CString FormatValue(double v) const;
    int SpinPosition() const;
    void StepSmall(int n);
    void StepInteger(int n);
    // False for the composite and its parts (the popup slider among them), true otherwise.
    bool IsForeignWindow(CWnd* window) const;

    // The parts, for the parts and for tests.
    CNumEditBox* GetEditPart() const { return m_edit; }
    CNumEditSpin* GetSpinPart() const { return m_spin; }
    CNumEditArrowButton* GetArrowButton() const { return m_arrow; }
    int GetPopupTrackLength() const { return m_popupLength; }
    int GetUpdateDelay() const { return m_updateDelay; }
    int GetScale() const { return m_scale; }
    int GetScaleFactor() const { return m_scaleFactor; }
    int GetPrecision() const { return m_precision; }
    int GetStripHeightPlusOne() const { return m_stripHeightPlusOne; }
    int GetControlId() const { return m_controlId; }
    bool HasSlider() const { return m_hasSlider; }
    // WM_COMMAND with the control id and code to the parent.
    void Notify(UINT code);
    // The focus notification code when the other window is foreign to the field.
    void NotifyFocus(UINT code, CWnd* other);
    // Selects the edit part's text, scrolls its caret into view and gives it the focus.
    void FocusEditPart();

  protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg void OnKillFocus(CWnd* pNewWnd);
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnEnable(BOOL bEnable);
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnSettingChange(UINT uFlags, LPCSTR lpszSection);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()

  private:
    bool AttachCommon(int id, CWnd* parent, CTrackPainter* painter, int stripHeight,
                      int updateDelay, int scale, int precision, bool hasSlider);
    void LayOut(bool resized);
    bool TrackStrip(CPoint point, bool first);
    int Scaled(double v) const;

    double m_value = 0;
    double m_minimum = 0;
    double m_maximum = 0;
    int m_popupLength = 100;
    CNumEditBox* m_edit;
    CNumEditSpin* m_spin;
    CNumEditArrowButton* m_arrow;
    int m_stripHeightPlusOne = 0;
    int m_scale = 0;
    int m_controlId = 0;
    int m_updateDelay = 0;
    CString m_format;
    double m_step = 1;
    int m_scaleFactor = 1;
    int m_precision = 3;
    bool m_hasSlider = false;
};
