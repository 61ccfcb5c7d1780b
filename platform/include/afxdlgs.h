#pragma once
// Property sheets and their pages, in tab and wizard mode. The sheet is a dialog window of the
// framework's own (so a modal sheet runs the window room's modal loop and scripted answers
// reach it); its pages are child dialogs made from their templates when first shown.

#include "afxcmn.h"
#include "afxwin.h"

#include <vector>

// ---- Messages and notifications
// ------------------------------------------------------------------

#ifndef PSM_SETCURSEL
#define PSM_SETCURSEL (WM_USER + 101)
#define PSM_REMOVEPAGE (WM_USER + 102)
#define PSM_ADDPAGE (WM_USER + 103)
#define PSM_CHANGED (WM_USER + 104)
#define PSM_CANCELTOCLOSE (WM_USER + 107)
#define PSM_QUERYSIBLINGS (WM_USER + 108)
#define PSM_UNCHANGED (WM_USER + 109)
#define PSM_APPLY (WM_USER + 110)
#define PSM_SETTITLEA (WM_USER + 111)
#define PSM_SETWIZBUTTONS (WM_USER + 112)
#define PSM_PRESSBUTTON (WM_USER + 113)
#define PSM_SETCURSELID (WM_USER + 114)
#define PSM_SETFINISHTEXTA (WM_USER + 115)
#define PSM_GETTABCONTROL (WM_USER + 116)
#define PSM_GETCURRENTPAGEHWND (WM_USER + 118)
#define PSM_SETTITLE PSM_SETTITLEA
#define PSM_SETFINISHTEXT PSM_SETFINISHTEXTA
#endif

#ifndef PSN_FIRST
#define PSN_FIRST (0U - 200U)
#define PSN_SETACTIVE (PSN_FIRST - 0)
#define PSN_KILLACTIVE (PSN_FIRST - 1)
#define PSN_APPLY (PSN_FIRST - 2)
#define PSN_RESET (PSN_FIRST - 3)
#define PSN_HELP (PSN_FIRST - 5)
#define PSN_WIZBACK (PSN_FIRST - 6)
#define PSN_WIZNEXT (PSN_FIRST - 7)
#define PSN_WIZFINISH (PSN_FIRST - 8)
#define PSN_QUERYCANCEL (PSN_FIRST - 9)
#endif

#ifndef PSWIZB_BACK
#define PSWIZB_BACK 0x00000001
#define PSWIZB_NEXT 0x00000002
#define PSWIZB_FINISH 0x00000004
#define PSWIZB_DISABLEDFINISH 0x00000008
#endif

#ifndef PSBTN_BACK
#define PSBTN_BACK 0
#define PSBTN_NEXT 1
#define PSBTN_FINISH 2
#define PSBTN_OK 3
#define PSBTN_APPLYNOW 4
#define PSBTN_CANCEL 5
#define PSBTN_HELP 6
#endif

#ifndef PSH_PROPTITLE
#define PSH_DEFAULT 0x00000000
#define PSH_PROPTITLE 0x00000001
#define PSH_USEHICON 0x00000002
#define PSH_PROPSHEETPAGE 0x00000008
#define PSH_WIZARDHASFINISH 0x00000010
#define PSH_WIZARD 0x00000020
#define PSH_USEPSTARTPAGE 0x00000040
#define PSH_NOAPPLYNOW 0x00000080
#define PSH_USECALLBACK 0x00000100
#define PSH_HASHELP 0x00000200
#define PSH_MODELESS 0x00000400
#endif

// The sheet's header: the fields the framework's sheets read. dwFlags may be changed before
// DoModal or Create (PSH_WIZARD for a wizard, PSH_NOAPPLYNOW for no Apply button).
typedef struct _PROPSHEETHEADERA
{
    DWORD dwSize;
    DWORD dwFlags;
    HWND hwndParent;
    HINSTANCE hInstance;
    LPCSTR pszCaption;
    UINT nPages;
    UINT nStartPage;
} PROPSHEETHEADERA, *LPPROPSHEETHEADERA;
typedef PROPSHEETHEADERA PROPSHEETHEADER;

#ifndef PSNRET_NOERROR
#define PSNRET_NOERROR 0
#define PSNRET_INVALID 1
#define PSNRET_INVALID_NOCHANGEPAGE 2
#endif

// The sheet's buttons.
#define ID_APPLY_NOW 0x3021
#define ID_WIZBACK 0x3023
#define ID_WIZNEXT 0x3024
#define ID_WIZFINISH 0x3025

// The notification a sheet sends its pages: hdr.hwndFrom is the sheet, lParam is TRUE for
// PSN_APPLY from OK (the sheet closes after) and for PSN_RESET from Cancel.
typedef struct
{
    NMHDR hdr;
    LPARAM lParam;
} PSHNOTIFY, *LPPSHNOTIFY;

class CPropertySheet;

// ---- Pages
// ----------------------------------------------------------------------------------------

class KINEMO_AFX_EXPORT CPropertyPage : public CDialog
{
    DECLARE_DYNAMIC(CPropertyPage)
  public:
    CPropertyPage();
    // nIDCaption: a string resource for the tab text instead of the template's caption.
    explicit CPropertyPage(UINT nIDTemplate, UINT nIDCaption = 0);
    explicit CPropertyPage(LPCSTR lpszTemplateName, UINT nIDCaption = 0);
    void Construct(UINT nIDTemplate, UINT nIDCaption = 0);
    void Construct(LPCSTR lpszTemplateName, UINT nIDCaption = 0);

    // The page is about to be shown: FALSE refuses and the sheet keeps (or skips to) another.
    virtual BOOL OnSetActive();
    // The page is about to be left (another page, OK, Apply, Finish): exchanges and validates
    // the data; FALSE keeps the page.
    virtual BOOL OnKillActive();
    // OK or Apply, for every page that was shown: FALSE keeps the sheet open on this page.
    // Calls OnOK and marks the page unmodified.
    virtual BOOL OnApply();
    // Cancel, for every page that was shown; calls OnCancel.
    virtual void OnReset();
    // Cancel asked: FALSE keeps the sheet open.
    virtual BOOL OnQueryCancel();
    // 0 goes to the neighbouring page, -1 stays, a template id goes to that page.
    virtual LRESULT OnWizardBack();
    virtual LRESULT OnWizardNext();
    // FALSE keeps the wizard open.
    virtual BOOL OnWizardFinish();
    // A page's OnOK and OnCancel end nothing; the sheet closes.
    void OnOK() override;
    void OnCancel() override;

    // Marks the page changed (enables Apply) or unchanged (disables it once no page is).
    void SetModified(BOOL bChanged = TRUE);
    BOOL IsModified() const { return m_bModified; }
    void CancelToClose();
    LRESULT QuerySiblings(WPARAM wParam, LPARAM lParam);
    // The sheet that holds the page; null before it is added.
    CPropertySheet* GetSheet() const { return m_pSheet; }

    CString m_strCaption;

  protected:
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

  private:
    friend class CPropertySheet;
    UINT m_nIDCaption = 0;
    BOOL m_bModified = FALSE;
    BOOL m_bShownBefore = FALSE;
    CPropertySheet* m_pSheet = nullptr;
    std::vector<unsigned char> m_childTemplate;
};

// ---- Sheets
// ---------------------------------------------------------------------------------------

class KINEMO_AFX_EXPORT CPropertySheet : public CWnd
{
    DECLARE_DYNAMIC(CPropertySheet)
  public:
    CPropertySheet();
    explicit CPropertySheet(UINT nIDCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
    explicit CPropertySheet(LPCSTR pszCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
    ~CPropertySheet() override;
    void Construct(UINT nIDCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
    void Construct(LPCSTR pszCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);

    // Before DoModal or Create: Back, Next, Finish and Cancel instead of tabs and OK, Cancel,
    // Apply.
    void SetWizardMode();
    BOOL IsWizard() const { return (m_psh.dwFlags & PSH_WIZARD) != 0; }

    // The pages stay the caller's; a page added to a running sheet is shown on request.
    void AddPage(CPropertyPage* pPage);
    void RemovePage(CPropertyPage* pPage);
    void RemovePage(int nPage);
    int GetPageCount() const { return (int)m_pages.size(); }
    CPropertyPage* GetPage(int nPage) const;
    int GetPageIndex(CPropertyPage* pPage) const;
    CPropertyPage* GetActivePage() const;
    int GetActiveIndex() const;
    // Leaves the active page (if it allows) and shows this one (if it accepts).
    BOOL SetActivePage(int nPage);
    BOOL SetActivePage(CPropertyPage* pPage);

    // IDOK or IDCANCEL in tab mode, ID_WIZFINISH or IDCANCEL in wizard mode; -1 on failure.
    virtual INT_PTR DoModal();
    // Modeless, as a popup of pParentWnd; DestroyWindow ends it.
    BOOL Create(CWnd* pParentWnd = nullptr, DWORD dwStyle = (DWORD)-1, DWORD dwExStyle = 0);
    virtual BOOL OnInitDialog();
    void EndDialog(int nEndID);

    void SetTitle(LPCSTR lpszText, UINT nStyle = 0);
    void SetWizardButtons(DWORD dwFlags);
    void SetFinishText(LPCSTR lpszText);
    BOOL PressButton(int nButton);
    // The tab control of a tab-mode sheet, as an object of the sheet's; null in wizard mode or
    // while the window does not exist.
    CTabCtrl* GetTabControl() const;

    CString m_strCaption;
    CWnd* m_pParentWnd = nullptr;
    // nStartPage is the page shown first; nPages and pszCaption follow the pages and caption.
    PROPSHEETHEADERA m_psh{sizeof(PROPSHEETHEADERA), PSH_DEFAULT, nullptr, nullptr, nullptr, 0, 0};

  protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void PostNcDestroy() override;
    afx_msg LRESULT OnSetCurSel(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSetCurSelId(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnChanged(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnUnchanged(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSetWizButtons(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPressButton(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnCancelToClose(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnQuerySiblings(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnApplyMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSetTitleMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSetFinishTextMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGetTabControl(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGetCurrentPageHwnd(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

  private:
    friend INT_PTR CALLBACK AfxPropertySheetProc(HWND, UINT, WPARAM, LPARAM);
    const void* BuildTemplate();
    BOOL CreatePageWindow(CPropertyPage* pPage);
    BOOL ShowPage(int nPage, int nDirection);
    BOOL ApplyPages(BOOL bClosing);
    void UpdateApplyButton();
    void LayOut();
    LRESULT NotifyPage(CPropertyPage* pPage, UINT nCode, LPARAM lParam = 0);
    void OnWizardButton(int nDirection);
    void OnFinish();
    void OnSheetOK();
    void OnSheetCancel();

    std::vector<CPropertyPage*> m_pages;
    std::vector<unsigned char> m_template;
    BOOL m_bModal = FALSE;
    BOOL m_bCancelToClose = FALSE;
    BOOL m_bChanging = FALSE; // between the notifications of a page change
    int m_nActive = -1;
    DWORD m_dwWizButtons = PSWIZB_BACK | PSWIZB_NEXT;
    CString m_strFinishText;
    HWND m_hTab = nullptr;
    mutable CTabCtrl m_tabCtrl;
    RECT m_rcPage{};
};

KINEMO_AFX_EXPORT INT_PTR CALLBACK AfxPropertySheetProc(HWND hWnd, UINT message, WPARAM wParam,
                                                        LPARAM lParam);

// The common dialogs' wrappers.
#include "afxcomdlg.h"
