#pragma once
// The framework's wrappers of the common dialogs (included by afxdlgs.h). Each holds the
// dialog's record (m_ofn, m_cc, m_cf, m_pd, m_psd); DoModal runs the platform's dialog. When the
// caller sets no hook of its own, the framework's hook attaches the object to the dialog (for
// the file dialogs: to the child template's window) so that its message map and virtuals see
// the dialog's messages first; a hook the caller sets is called as the platform calls it.

#include "afxwin.h"
#include "commdlg.h"

class KINEMO_AFX_EXPORT CCommonDialog : public CDialog
{
    DECLARE_DYNAMIC(CCommonDialog)
  public:
    explicit CCommonDialog(CWnd* pParentWnd);
    // Exchange the data, then let the common dialog do its own OK or Cancel.
    void OnOK() override;
    void OnCancel() override;

  protected:
    // The framework's hook: attaches the pending object at WM_INITDIALOG.
    static UINT_PTR CALLBACK HookProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    // Installs the framework's hook in a record when the caller set none; answers whether it
    // did, and marks this object as the one to attach.
    BOOL PrepareHook(DWORD* pFlags, DWORD dwHookFlag, LPOFNHOOKPROC* ppfnHook);
    HWND OwnerWindow() const;
};

class KINEMO_AFX_EXPORT CFileDialog : public CCommonDialog
{
    DECLARE_DYNAMIC(CFileDialog)
  public:
    // lpszFilter uses '|' between labels and patterns ("Pictures (*.gif)|*.gif|All|*.*||").
    explicit CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt = nullptr,
                         LPCSTR lpszFileName = nullptr,
                         DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                         LPCSTR lpszFilter = nullptr, CWnd* pParentWnd = nullptr);
    INT_PTR DoModal() override;

    // While the dialog runs these ask it (the typed name and current folder); afterwards they
    // read the result.
    CString GetPathName() const;
    CString GetFileName() const;
    CString GetFileExt() const;
    CString GetFileTitle() const;
    CString GetFolderPath() const;
    void SetDefExt(LPCSTR lpsz);
    BOOL GetReadOnlyPref() const { return (m_ofn.Flags & OFN_READONLY) != 0; }
    // The chosen names one by one, full paths, also with multiple selection.
    POSITION GetStartPosition() const;
    CString GetNextPathName(POSITION& pos) const;

    OPENFILENAMEA m_ofn;

  protected:
    // Nonzero keeps the dialog open.
    virtual BOOL OnFileNameOK();
    virtual void OnInitDone();
    virtual void OnFileNameChange();
    virtual void OnFolderChange();
    virtual void OnTypeChange();
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    BOOL m_bOpenFileDialog;
    CString m_strFilter;
    CString m_strDefExt;
    char m_szFileName[MAX_PATH] = "";
    char m_szFileTitle[64] = "";

  private:
    CString AskParent(UINT message) const;
};

class KINEMO_AFX_EXPORT CColorDialog : public CCommonDialog
{
    DECLARE_DYNAMIC(CColorDialog)
  public:
    explicit CColorDialog(COLORREF clrInit = 0, DWORD dwFlags = 0, CWnd* pParentWnd = nullptr);
    INT_PTR DoModal() override;
    COLORREF GetColor() const { return m_cc.rgbResult; }
    // The process's 16 custom colours, white until changed; every colour dialog shows and keeps
    // them.
    static COLORREF* PASCAL GetSavedCustomColors();

    CHOOSECOLORA m_cc;
};

class KINEMO_AFX_EXPORT CFontDialog : public CCommonDialog
{
    DECLARE_DYNAMIC(CFontDialog)
  public:
    explicit CFontDialog(LPLOGFONTA lplfInitial = nullptr,
                         DWORD dwFlags = CF_EFFECTS | CF_SCREENFONTS, CDC* pdcPrinter = nullptr,
                         CWnd* pParentWnd = nullptr);
    INT_PTR DoModal() override;
    // The choice so far while the dialog runs, else the chosen font.
    void GetCurrentFont(LPLOGFONTA lplf);
    CString GetFaceName() const { return CString(m_lf.lfFaceName); }
    int GetSize() const { return m_cf.iPointSize; }
    COLORREF GetColor() const { return m_cf.rgbColors; }
    int GetWeight() const { return m_lf.lfWeight; }
    BOOL IsBold() const { return m_lf.lfWeight >= FW_SEMIBOLD; }
    BOOL IsItalic() const { return m_lf.lfItalic != 0; }
    BOOL IsUnderline() const { return m_lf.lfUnderline != 0; }
    BOOL IsStrikeOut() const { return m_lf.lfStrikeOut != 0; }
    // Fills m_lf from the dialog, then the common dialog's OK.
    void OnOK() override;

    CHOOSEFONTA m_cf;
    LOGFONTA m_lf{};

  private:
    char m_szStyleName[64] = "";
};

class KINEMO_AFX_EXPORT CPrintDialog : public CCommonDialog
{
    DECLARE_DYNAMIC(CPrintDialog)
  public:
    explicit CPrintDialog(BOOL bPrintSetupOnly,
                          DWORD dwFlags = PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS |
                                          PD_HIDEPRINTTOFILE | PD_NOSELECTION,
                          CWnd* pParentWnd = nullptr);
    INT_PTR DoModal() override;
    // The default printer's blocks without asking.
    BOOL GetDefaults();
    HDC GetPrinterDC() const { return m_pd.hDC; }
    HDC CreatePrinterDC();
    // Locked; the caller unlocks m_pd.hDevMode when done.
    LPDEVMODEA GetDevMode() const;
    CString GetDriverName() const;
    CString GetDeviceName() const;
    CString GetPortName() const;
    int GetCopies() const;
    BOOL PrintCollate() const;
    BOOL PrintSelection() const { return (m_pd.Flags & PD_SELECTION) != 0; }
    BOOL PrintAll() const { return !PrintRange() && !PrintSelection(); }
    BOOL PrintRange() const { return (m_pd.Flags & PD_PAGENUMS) != 0; }
    BOOL PrintToFile() const { return (m_pd.Flags & PD_PRINTTOFILE) != 0; }
    int GetFromPage() const { return PrintRange() ? m_pd.nFromPage : -1; }
    int GetToPage() const { return PrintRange() ? m_pd.nToPage : -1; }

    PRINTDLGA m_pd;
};

class KINEMO_AFX_EXPORT CPageSetupDialog : public CCommonDialog
{
    DECLARE_DYNAMIC(CPageSetupDialog)
  public:
    explicit CPageSetupDialog(DWORD dwFlags = PSD_MARGINS | PSD_INWININIINTLMEASURE,
                              CWnd* pParentWnd = nullptr);
    INT_PTR DoModal() override;
    CSize GetPaperSize() const { return CSize(m_psd.ptPaperSize.x, m_psd.ptPaperSize.y); }
    void GetMargins(LPRECT lpRectMargins, LPRECT lpRectMinMargins) const;
    LPDEVMODEA GetDevMode() const;
    CString GetDriverName() const;
    CString GetDeviceName() const;
    CString GetPortName() const;
    HDC CreatePrinterDC();

    PAGESETUPDLGA m_psd;
};
