#pragma once
// The frames of a video to import (template 193): all or a range from one frame to another,
// every frame or every n-th, and one option. Changing from or to pulls the changed value back
// inside the other; the step follows the range and is enabled with "every n-th".

#include <afxwin.h>

#include <memory>

class CVNumEdit;
class CTwoColorTrackPainter;

class CVideoRangeDlg : public CDialog
{
  public:
    explicit CVideoRangeDlg(CWnd* pParent = nullptr);
    ~CVideoRangeDlg() override;

    // Set by the caller: the frame count n (-1 at construction: treated as 1) and the path.
    int m_nFrameCount = -1;
    CString m_strPath;
    // In: the first values (1, n, 1); out after IDOK: the results and the option (check 1282).
    int m_nFirst = 1;
    int m_nLast = -1;
    int m_nStep = 1;
    int m_nOption = 1;

    CVNumEdit* GetFromEdit() const { return m_from.get(); }
    CVNumEdit* GetToEdit() const { return m_to.get(); }
    CVNumEdit* GetStepEdit() const { return m_step.get(); }

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnRangeRadio();
    afx_msg void OnStepRadio();
    afx_msg void OnFromChanged();
    afx_msg void OnToChanged();
    DECLARE_MESSAGE_MAP()

  private:
    int Count() const { return m_nFrameCount < 1 ? 1 : m_nFrameCount; }
    void LimitStep();

    std::unique_ptr<CTwoColorTrackPainter> m_painter;
    std::unique_ptr<CVNumEdit> m_from;
    std::unique_ptr<CVNumEdit> m_to;
    std::unique_ptr<CVNumEdit> m_step;
    bool m_coupling = false;
};
