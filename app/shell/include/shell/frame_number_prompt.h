#pragma once
// The prompt for one frame number from 1 to a count: go to a frame, paste at a frame. A number
// outside shows message 21447 and the prompt stays open.

#include <afxwin.h>

enum class EFrameNumberPrompt
{
    GoTo,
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
