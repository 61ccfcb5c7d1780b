#pragma once
// The prompt for one number from 1 to a limit: the frame to paste at, the number of blank
// frames. A number outside shows message 21447 and the prompt stays open. (Go to frame has the
// dialogs' room's CGoToFrameDlg.)

#include <afxwin.h>

enum class EFrameNumberPrompt
{
    PasteAt,
    // How many blank frames to insert.
    BlankCount,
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
