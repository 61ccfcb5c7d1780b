#pragma once
// The crop dialog (template 236): the crop rectangle as four numbers with live size and aspect
// texts, and two buttons that take it from the frames' content or from where they change.

#include <afxcmn.h>
#include <afxwin.h>

#include <memory>

class CFrameSet;
class CTrackPainter;
class CVNumEdit;

inline constexpr char kCropSection[] = "Crop";

class CCropDialog : public CDialog
{
  public:
    // From the rectangle (right and bottom exclusive), else from the stored settings; a left or
    // top outside the picture takes the whole picture, right and bottom are held inside it.
    CCropDialog(int width, int height, const RECT* rect, CWnd* parent = nullptr);
    ~CCropDialog() override;

    // The frames the two content buttons look at (the active animation's).
    void SetFrames(CFrameSet* frames) { m_pFrames = frames; }

    // 0 <= left < right <= width and 0 <= top < bottom <= height.
    bool IsValid() const;
    // The texts from the values; with fromFields the values are read from the fields first,
    // else written into them.
    void Update(bool fromFields);
    RECT GetRect() const { return RECT{m_nLeft, m_nTop, m_nRight, m_nBottom}; }
    void SetRect(const RECT& rect);
    // The explanation an invalid rectangle gets.
    CString InvalidText() const;

    BOOL OnInitDialog() override;
    // A valid rectangle is stored and handed to the active frame strip; an invalid one is
    // explained and the dialog stays.
    void OnOK() override;

  protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnTakeContent();
    afx_msg void OnTakeChanges();
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

  private:
    // Shows the bar while a content scan runs; hides it half a second after.
    void RunScan(int button);

    std::unique_ptr<CVNumEdit> m_left;
    std::unique_ptr<CVNumEdit> m_top;
    std::unique_ptr<CVNumEdit> m_right;
    std::unique_ptr<CVNumEdit> m_bottom;
    std::unique_ptr<CTrackPainter> m_painter;
    CProgressCtrl m_progress;
    // COLOR_HIGHLIGHT and COLOR_BTNFACE as system colour references.
    COLORREF m_crHighlight = 0x8000000D;
    COLORREF m_crFace = 0x8000000F;
    BYTE m_bUpdating = 0;
    int m_nHeight;
    int m_nWidth;
    int m_nLeft = 0;
    int m_nRight = 0;
    int m_nTop = 0;
    int m_nBottom = 0;
    CFrameSet* m_pFrames = nullptr;
};
