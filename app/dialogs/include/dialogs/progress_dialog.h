#pragma once
// The two progress dialogs: CProgressDlg (template 147) runs the optimisation job for an export
// with the remembered settings, one bar per phase; CPercentProgressDlg (template 636) is a
// modeless bar with a percentage that keeps its owner disabled while it is up.

#include <dialogs/export_job.h>

#include <afxcmn.h>
#include <afxwin.h>

#include <memory>

class CFrameSet;
class CFrameSelection;

class CProgressDlg : public CDialog
{
  public:
    // The animation is the set being exported (a working copy), not owned.
    CProgressDlg(const char* targetName, CFrameSet* animation, CWnd* parent = nullptr);
    ~CProgressDlg() override;

    // The strip selection of the document the animation belongs to, kept consistent with the
    // frames the job removes; null for none.
    void SetSelection(CFrameSelection* selection) { m_selection = selection; }
    // Settings to run with instead of the remembered ones (tests, the wizard's copy).
    void SetSettings(const OptimizeSettings& settings);
    CExportJob* GetJob() const { return m_job.get(); }
    bool WasCancelled() const { return m_nCancel != 0; }

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;
    afx_msg LRESULT OnRunJob(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

  private:
    void RunJob();

    CProgressCtrl m_bars[5]; // 1228, 1252, 1225, 1230, 1223
    CFrameSet* m_animation;
    std::unique_ptr<CExportJob> m_job;
    CString m_strTarget;
    int m_nCancel = 0;
    int m_nRunning = 0;
    CFrameSelection* m_selection = nullptr;
    bool m_hasSettings = false;
    OptimizeSettings m_settings;
};

// The message of a failed job: error 102 or 203 through the application, 5430 or 5431 in a box.
void ShowExportJobFailure(int code, HWND owner);

// The percentage shown for a position: (p - min) x 100 / (max - min), reduced modulo 100 unless
// it is exactly 100; 0 for an empty range.
int ProgressPercent(int position, int minimum, int maximum);

// What SetItemCount makes of an item count: the bar step and the items per step.
struct ItemCountSteps
{
    int step;
    int itemsPerStep;
};
ItemCountSteps StepsForItemCount(unsigned count);

class CPercentProgressDlg : public CDialog
{
  public:
    // The caption string; 0 selects 149.
    explicit CPercentProgressDlg(UINT captionId = 0);
    ~CPercentProgressDlg() override;

    // Disables the owner (the explicit one when set, else the argument's top-level window)
    // while the dialog is up; 1 when the window exists, else 0 with the owner enabled again.
    BOOL Create(CWnd* owner);
    void Close();
    // Pumps pending messages, moves the bar and the percentage; answers the previous position.
    int SetPos(int position);
    void SetStep(int step);
    void SetItemCount(unsigned count);
    void SetCaptionPrefix(const char* text);
    int SetProgressText();
    int SetSecondProgressText();
    void SetExplicitOwner(CWnd* owner) { m_pExplicitOwner = owner; }
    int GetStep() const { return m_nStep; }
    int GetItemsPerStep() const { return m_nItemsPerStep; }
    // How often the percentage text was written (for tests of the redraw rule).
    int GetTextWrites() const { return m_nTextWrites; }

  protected:
    BOOL OnInitDialog() override;
    void OnCancel() override {}
    void OnOK() override {}

  private:
    void ShowPercent(int position);
    void PumpMessages();

    CProgressCtrl m_bar;
    UINT m_nCaptionId;
    int m_nMinimum = 0;
    int m_nMaximum = 100;
    int m_nStep = 1;
    int m_bOwnerDisabled = 0;
    unsigned m_nItemCount = 0;
    unsigned m_nSecondCounter = 0;
    int m_nItemsPerStep = 0;
    CWnd* m_pExplicitOwner = nullptr;
    HWND m_hOwner = nullptr;
    CString m_strWork;
    CString m_strCaption;
    int m_nTextWrites = 0;
};
