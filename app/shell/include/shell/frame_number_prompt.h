#pragma once
// The prompt for one number from 1 to a limit: the frame to paste at. A number outside shows
// message 21447 and the prompt stays open. (Go to frame and blank frames have the dialogs' room's
// CGoToFrameDlg and CNumericOptionsDlg.)

#include <afxwin.h>

enum class EFrameNumberPrompt
{
    PasteAt,
};

class CFrameNumberPrompt : public CDialog
{
  public:
    CFrameNumberPrompt(EFrameNumberPrompt kind, int upper, int number, CWnd* parent = nullptr);
    int GetNumber() const { return m_nNumber; }

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

  private:
    EFrameNumberPrompt m_kind;
    int m_nUpper;
    int m_nNumber;
};

// Runs the prompt; true on OK with the number (1..upper) in *number.
bool RunFrameNumberPrompt(CWnd* parent, EFrameNumberPrompt kind, int upper, int* number);
