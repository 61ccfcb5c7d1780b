#pragma once
// The file-type association: the dialog that lists the formats of the catalogue's two filter
// tables with a three-state check each, and writes or removes the extensions' entries in the
// classes root of the registry. On the desktop, OK also makes the program's .desktop entry the
// default of the chosen types (xdg-mime) and Remove takes them out of the entry again.

#include <afxwin.h>

class CFilterTable;

// The program's file class: an extension is ours when its key's default value names it.
inline constexpr char kKinemoFileClass[] = "Kinemo.Animation";
// The program's desktop entry.
inline constexpr char kKinemoDesktopId[] = "kinemo.desktop";

// Check states of the list.
enum AssocCheckState : int
{
    kAssocLeaveAlone = 0,
    kAssocAssociateNow = 1,
    kAssocAlreadyOurs = 2, // shown as the third state
};

// Owners of an extension's key.
enum ExtensionOwner : int
{
    kOwnerNone = 0,
    kOwnerUs = 1,
    kOwnerOther = 2,
};

// Sets the key's default value (valueName null) or a named REG_SZ value, creating the key.
BOOL RegisterClassesRootValue(const char* keyPath, const char* value, const char* valueName);
BOOL UnregisterClassesRootKey(const char* keyPath);
// ExtensionOwner of an extension key (".gif"); names compare without regard to case.
int QueryExtensionOwner(const char* className, const char* extensionKey);
BOOL IsExtensionOurs(const char* className, const char* extensionKey);

// Opens the filter list of a format (button 1407); the button stays disabled until an opener
// is installed. Answers the opener it replaces.
using FilterListOpener = void (*)(CWnd* parent, CFilterTable* table, int formatId, int kind);
FilterListOpener SetFilterListOpener(FilterListOpener opener);

class CAssocCheckList : public CCheckListBox
{
    DECLARE_DYNAMIC(CAssocCheckList)
};

class CFileAssocDlg : public CDialog
{
  public:
    CFileAssocDlg(CFilterTable* firstTable, CFilterTable* secondTable, CWnd* parent = nullptr);
    ~CFileAssocDlg() override;

    // 0 leave alone, 1 at least one extension is ours, 2 none is but another program owns one.
    int GetFormatAssocState(int formatId);
    void AddFormatItems(CFilterTable* table);
    CAssocCheckList* GetCheckList() const { return m_pCheckList; }

    int m_nCheckUnregistered = 1;
    int m_bOnlyWritable = 0;
    CFilterTable* m_pFirstTable = nullptr;
    CFilterTable* m_pSecondTable = nullptr;
    CString m_strClassName = kKinemoFileClass;
    CAssocCheckList* m_pCheckList = nullptr;
    CString m_strExtensions;
    // The desktop entry: its id and the program it starts (this executable when empty).
    CString m_strDesktopId = kKinemoDesktopId;
    CString m_strProgramPath;

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnSelectionChange();
    afx_msg void OnFilterList();
    afx_msg void OnSelectAll();
    afx_msg void OnSelectUnregistered();
    afx_msg void OnClear();
    afx_msg void OnRemoveAssociations();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

  private:
    // The first table that knows the format, null when none does.
    CFilterTable* TableOfFormat(int formatId) const;
    // The format's extensions in that table (without the dot).
    CStringArray* ExtensionsOfFormat(int formatId, CStringArray& extensions) const;
    void ResetStates(int from, int to);
    void CloseList();
    CString ProgramPath() const;
};
