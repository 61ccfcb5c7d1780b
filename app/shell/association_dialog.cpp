// The file-type association dialog over the emulated classes root, and its desktop meaning.
#include "shell/association_dialog.h"

#include "resources/shell_services_ids.h"

#include <formats/catalogue_services.h>
#include <formats/filter_table.h>

#include <kinemo_desktop.h>
#include <shlobj.h>
#include <winreg.h>

#include <strings.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

IMPLEMENT_DYNAMIC(CAssocCheckList, CCheckListBox)

namespace {

// Characters that cannot stand in a key name (and would not make a file extension).
constexpr char kForbiddenKeyCharacters[] = "\\/:*?\"<>| ";
// Associating deletes this sub-key of each extension key but the program's own.
constexpr char kNewFileSubKey[] = "%s\\ShellNew";
// This key is treated apart twice: OnOK keeps its ShellNew sub-key, and DesktopAssociation adds
// the MIME type below when the extension is in the list.
constexpr char kOwnExtensionKey[] = ".kinemo";
constexpr char kOwnMimeType[] = "application/x-kinemo-animation";
constexpr char kOwnMimeComment[] = "Kinemo animation";
constexpr char kOwnMimePattern[] = "*.kinemo";

// While it is null the filter list button stays disabled and OnFilterList returns at once.
FilterListOpener g_filterListOpener = nullptr;

// Takes the extension without its dot: "gif" gives ".gif". An empty extension gives ".", which
// KeyIsAllowed rejects by its length.
CString ExtensionKey(const char* extension)
{
    CString key;
    key.Format(".%s", extension);
    return key;
}

bool KeyIsAllowed(const CString& key)
{
    for (int i = 0; i < key.GetLength(); ++i) {
        // The unsigned cast keeps characters above 0x7F from turning negative and failing the
        // control character test, so accented letters are allowed.
        unsigned char c = (unsigned char)key[i];
        if (c < 0x20 || c == 0x7F || std::strchr(kForbiddenKeyCharacters, c))
            return false;
    }
    return key.GetLength() > 1;
}

bool SameClass(const char* a, const char* b)
{
    return strcasecmp(a, b) == 0;
}

// The desktop accepts only plain names as extensions.
bool IsDesktopExtension(const CString& extension)
{
    // Stricter than KeyIsAllowed: "c++" may become a registry key but is not passed to the
    // desktop, while "7z" suits both.
    if (extension.IsEmpty())
        return false;
    for (int i = 0; i < extension.GetLength(); ++i)
        if (!std::isalnum((unsigned char)extension[i]))
            return false;
    return true;
}

// The list holds extensions without dots, so one is put in front for the comparison with
// ".kinemo". Case is ignored: "KINEMO" also brings in the program's own MIME type.
kinemo::shell::Association DesktopAssociation(const CString& desktopId, const CString& program,
                                              const std::vector<std::string>& extensions)
{
    kinemo::shell::Association association;
    association.desktopId = (LPCSTR)desktopId;
    association.name = "Kinemo";
    association.program = (LPCSTR)program;
    association.extensions = extensions;
    for (const std::string& extension : extensions)
        if (strcasecmp(("." + extension).c_str(), kOwnExtensionKey) == 0)
            association.ownTypes.push_back({kOwnMimeType, kOwnMimeComment, kOwnMimePattern});
    return association;
}

} // namespace

// Returns the former opener so that a caller can put it back.
FilterListOpener SetFilterListOpener(FilterListOpener opener)
{
    FilterListOpener previous = g_filterListOpener;
    g_filterListOpener = opener;
    return previous;
}

// Creates the key, or opens it if it exists, and writes one text value. A null valueName sets the
// key's default value, which for an extension key names the class that owns it.
BOOL RegisterClassesRootValue(const char* keyPath, const char* value, const char* valueName)
{
    if (!keyPath || !value)
        return FALSE;
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, keyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return FALSE;
    // The size of a REG_SZ value includes its terminator, so an empty text is written as one byte.
    LSTATUS status = RegSetValueExA(key, valueName, 0, REG_SZ, (const BYTE*)value,
                                    (DWORD)std::strlen(value) + 1);
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

// Returns FALSE for a null path or a failed delete. OnOK ignores the result, so a missing ShellNew
// key does not stop it.
BOOL UnregisterClassesRootKey(const char* keyPath)
{
    return keyPath && RegDeleteKeyA(HKEY_CLASSES_ROOT, keyPath) == ERROR_SUCCESS;
}

// Reads the default value of the extension key and compares it with className, ignoring case. A
// missing key, a value that is not text and an empty value all count as no owner;
// OnRemoveAssociations relies on the last of these to release an extension.
int QueryExtensionOwner(const char* className, const char* extensionKey)
{
    if (!className || !extensionKey)
        return kOwnerNone;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, extensionKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return kOwnerNone;
    char value[256] = {};
    // One byte less than the buffer, so the text stays terminated even if it was stored without a
    // terminator. A longer value makes the query fail and counts as no owner.
    DWORD size = 255;
    DWORD type = 0;
    LSTATUS status = RegQueryValueExA(key, nullptr, nullptr, &type, (LPBYTE)value, &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ || value[0] == '\0')
        return kOwnerNone;
    return SameClass(value, className) ? kOwnerUs : kOwnerOther;
}

BOOL IsExtensionOurs(const char* className, const char* extensionKey)
{
    return QueryExtensionOwner(className, extensionKey) == kOwnerUs;
}

BEGIN_MESSAGE_MAP(CFileAssocDlg, CDialog)
ON_LBN_SELCHANGE(IDC_ASSOC_LIST, OnSelectionChange)
ON_BN_CLICKED(IDC_ASSOC_FILTER_LIST, OnFilterList)
ON_BN_CLICKED(IDC_ASSOC_SELECT_ALL, OnSelectAll)
ON_BN_CLICKED(IDC_ASSOC_SELECT_UNREGISTERED, OnSelectUnregistered)
ON_BN_CLICKED(IDC_ASSOC_CLEAR, OnClear)
ON_BN_CLICKED(IDC_ASSOC_REMOVE, OnRemoveAssociations)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CFileAssocDlg::CFileAssocDlg(CFilterTable* firstTable, CFilterTable* secondTable, CWnd* parent)
    : CDialog(IDD_FILE_ASSOC, parent), m_pFirstTable(firstTable), m_pSecondTable(secondTable)
{
}

CFileAssocDlg::~CFileAssocDlg()
{
    // Does nothing after CloseList or OnDestroy, since both reset the pointer to null.
    delete m_pCheckList;
}

// The first table that knows the format wins, and a table that cannot be locked is passed over.
// The lock is released before the return, so a caller that reads the table must lock it again, as
// ExtensionsOfFormat does.
CFilterTable* CFileAssocDlg::TableOfFormat(int formatId) const
{
    for (CFilterTable* table : {m_pFirstTable, m_pSecondTable}) {
        int index = 0;
        if (table && LockFilterTable(table)) {
            bool known = table->IndexOfType(formatId, &index) == VE_SUCCESS;
            UnlockFilterTable(table);
            if (known)
                return table;
        }
    }
    return nullptr;
}

// Fills the caller's array and returns its address, never null. The array is emptied first, so an
// unknown format or a failed lock leaves it empty.
CStringArray* CFileAssocDlg::ExtensionsOfFormat(int formatId, CStringArray& extensions) const
{
    extensions.RemoveAll();
    CFilterTable* table = TableOfFormat(formatId);
    if (!table || !LockFilterTable(table))
        return &extensions;
    int first = 0, count = 0;
    if (FormatExtensionRange(table, formatId, &first, &count) == VE_SUCCESS) {
        // The range is a start and a length: first 4 and count 3 read entries 4, 5 and 6.
        for (int i = first; i < first + count; ++i) {
            CString extension;
            if (FormatExtensionAt(table, i, extension) == VE_SUCCESS && !extension.IsEmpty())
                extensions.Add(extension);
        }
    }
    UnlockFilterTable(table);
    return &extensions;
}

// Merges the owners of the format's extensions in both tables into one state. Ours beats another
// program's, which beats none: with .jpg held by another program and .jpeg by us, the result is
// kOwnerUs. AddFormatItems calls this while it holds a table's lock, so the code relies on nested
// locking of the same table.
int CFileAssocDlg::GetFormatAssocState(int formatId)
{
    int state = kOwnerNone;
    for (CFilterTable* table : {m_pFirstTable, m_pSecondTable}) {
        if (!table || !LockFilterTable(table))
            continue;
        int first = 0, count = 0;
        if (FormatExtensionRange(table, formatId, &first, &count) == VE_SUCCESS) {
            for (int i = first; i < first + count; ++i) {
                CString extension;
                if (FormatExtensionAt(table, i, extension) != VE_SUCCESS)
                    continue;
                int owner = QueryExtensionOwner(m_strClassName, ExtensionKey(extension));
                if (owner == kOwnerUs)
                    state = kOwnerUs;
                else if (owner == kOwnerOther && state == kOwnerNone)
                    state = kOwnerOther;
            }
        }
        UnlockFilterTable(table);
    }
    return state;
}

void CFileAssocDlg::AddFormatItems(CFilterTable* table)
{
    if (!table || !m_pCheckList || !LockFilterTable(table))
        return;
    // Table indexes run from 1 up to and including EntryCount().
    for (int index = 1; index <= table->EntryCount(); ++index) {
        int formatId = 0;
        if (FormatIdAtIndex(table, index, &formatId) != VE_SUCCESS)
            continue;
        if (m_bOnlyWritable) {
            bool canWrite = false;
            if (CanWriteFormat(table, formatId, &canWrite) != VE_SUCCESS || !canWrite)
                continue;
        }
        CString name;
        if (FormatDisplayName(table, formatId, name) != VE_SUCCESS)
            continue;
        // The label alone: the extensions have a line of their own.
        char label[kLabelWorkBytes] = {};
        ExtractTypeName(table->LabelMode(), name, label, sizeof label);
        CString text;
        // Falls back to the full display name when no label could be extracted.
        text.Format("%s", label[0] ? label : (LPCSTR)name);
        // The list holds each text once. The first table is added first, so its format keeps the
        // row when both tables use the same label.
        if (m_pCheckList->FindStringExact(-1, text) != LB_ERR)
            continue;
        int item = m_pCheckList->AddString(text);
        if (item < 0)
            continue;
        // The list is sorted, so the row is the one AddString returned, not the last. The format
        // id stored here is how the other methods get from a row back to its format.
        m_pCheckList->SetItemData(item, (DWORD_PTR)formatId);
        int state = GetFormatAssocState(formatId);
        // An unowned format starts at 1 or 0 as m_nCheckUnregistered says, so the caller must set
        // that before the dialog opens. Formats held by another program start at kAssocLeaveAlone
        // and are not taken over unless the user marks them.
        int check = state == kOwnerNone    ? (m_nCheckUnregistered ? 1 : 0)
                    : state == kOwnerUs    ? kAssocAlreadyOurs
                    : state == kOwnerOther ? kAssocLeaveAlone
                                           : kAssocAssociateNow;
        m_pCheckList->SetCheck(item, check);
    }
    UnlockFilterTable(table);
}

BOOL CFileAssocDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Used as it stands if the template has no placeholder control.
    CRect place(0, 0, 100, 100);
    if (CWnd* placeholder = GetDlgItem(IDC_ASSOC_PLACEHOLDER)) {
        placeholder->GetWindowRect(&place);
        // GetWindowRect gives screen coordinates, but Create below expects them relative to the
        // dialog.
        ScreenToClient(&place);
        placeholder->ShowWindow(SW_HIDE);
    }
    m_pCheckList = new CAssocCheckList;
    // Three states are needed to tell "leave alone", "associate now" and "already ours" apart.
    m_pCheckList->SetCheckStyle(BS_AUTO3STATE);
    m_pCheckList->Create(LBS_SORT | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY | WS_VSCROLL |
                             WS_BORDER | WS_TABSTOP | WS_CHILD | WS_VISIBLE,
                         place, this, IDC_ASSOC_LIST);
    // A control created in code does not take over the dialog's font, so it is passed on here.
    m_pCheckList->SendMessage(WM_SETFONT, (WPARAM)SendMessage(WM_GETFONT), FALSE);
    AddFormatItems(m_pFirstTable);
    AddFormatItems(m_pSecondTable);
    SetDlgItemText(IDC_ASSOC_EXTENSIONS, "");
    GetDlgItem(IDC_ASSOC_FILTER_LIST)->EnableWindow(FALSE);
    return TRUE;
}

// Shows the selected format's extensions as one line, such as "*.jpg, *.jpeg". With no selection
// the line is emptied and the button disabled.
void CFileAssocDlg::OnSelectionChange()
{
    int item = m_pCheckList ? m_pCheckList->GetCurSel() : LB_ERR;
    m_strExtensions.Empty();
    if (item != LB_ERR) {
        CStringArray extensions;
        ExtensionsOfFormat((int)m_pCheckList->GetItemData(item), extensions);
        for (int i = 0; i < extensions.GetSize(); ++i) {
            if (i > 0)
                m_strExtensions += ", ";
            m_strExtensions += "*." + extensions[i];
        }
    }
    SetDlgItemText(IDC_ASSOC_EXTENSIONS, m_strExtensions);
    GetDlgItem(IDC_ASSOC_FILTER_LIST)->EnableWindow(item != LB_ERR && g_filterListOpener);
}

void CFileAssocDlg::OnFilterList()
{
    int item = m_pCheckList ? m_pCheckList->GetCurSel() : LB_ERR;
    if (item == LB_ERR || !g_filterListOpener)
        return;
    int formatId = (int)m_pCheckList->GetItemData(item);
    CFilterTable* table = TableOfFormat(formatId);
    int kind = 0;
    // If no table knows the format, or the lookup fails, kind stays 0. The opener is called even
    // with a null table.
    if (table)
        FormatKind(table, formatId, &kind);
    g_filterListOpener(this, table, formatId, kind);
}

void CFileAssocDlg::ResetStates(int from, int to)
{
    for (int i = 0; i < m_pCheckList->GetCount(); ++i)
        if (m_pCheckList->GetCheck(i) == from)
            m_pCheckList->SetCheck(i, to);
}

// Rows marked kAssocAlreadyOurs match neither pass and keep their mark.
void CFileAssocDlg::OnSelectAll()
{
    ResetStates(kAssocAssociateNow, kAssocLeaveAlone);
    ResetStates(kAssocLeaveAlone, kAssocAssociateNow);
}

// Drops earlier choices, then asks the registry afresh for each row. A format with even one
// extension held by another program is not selected.
void CFileAssocDlg::OnSelectUnregistered()
{
    ResetStates(kAssocAssociateNow, kAssocLeaveAlone);
    for (int i = 0; i < m_pCheckList->GetCount(); ++i)
        if (GetFormatAssocState((int)m_pCheckList->GetItemData(i)) == kOwnerNone)
            m_pCheckList->SetCheck(i, kAssocAssociateNow);
}

void CFileAssocDlg::OnClear()
{
    ResetStates(kAssocAssociateNow, kAssocLeaveAlone);
}

// A path set beforehand wins; otherwise the running program's own path is used.
CString CFileAssocDlg::ProgramPath() const
{
    if (!m_strProgramPath.IsEmpty())
        return m_strProgramPath;
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    return path;
}

// Empties the list while its window still exists, then resets the pointer so that OnDestroy and
// the destructor skip it. The notification makes the shell reread its file associations.
void CFileAssocDlg::CloseList()
{
    if (m_pCheckList) {
        m_pCheckList->ResetContent();
        m_pCheckList->DestroyWindow();
        delete m_pCheckList;
        m_pCheckList = nullptr;
    }
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

// Goes through the rows to be associated, for each extension writes the class name to its key, and
// collects the names for one desktop call at the end. For "gif" this sets ".gif", deletes
// ".gif\ShellNew" and adds "gif" to the list.
void CFileAssocDlg::OnOK()
{
    std::vector<std::string> chosen;
    for (int i = 0; m_pCheckList && i < m_pCheckList->GetCount(); ++i) {
        int check = m_pCheckList->GetCheck(i);
        // Rows already ours are written again, so their remaining extensions are claimed too and
        // the desktop receives the whole set.
        if (check != kAssocAssociateNow && check != kAssocAlreadyOurs)
            continue;
        CStringArray extensions;
        ExtensionsOfFormat((int)m_pCheckList->GetItemData(i), extensions);
        for (int e = 0; e < extensions.GetSize(); ++e) {
            CString key = ExtensionKey(extensions[e]);
            if (!KeyIsAllowed(key))
                continue;
            // The order matters: the ShellNew sub-key is deleted only after the class name was
            // written.
            if (RegisterClassesRootValue(key, m_strClassName, nullptr) &&
                key.CompareNoCase(kOwnExtensionKey) != 0) {
                CString subKey;
                subKey.Format(kNewFileSubKey, (LPCSTR)key);
                UnregisterClassesRootKey(subKey);
            }
            if (IsDesktopExtension(extensions[e]))
                chosen.push_back((LPCSTR)extensions[e]);
        }
    }
    if (!chosen.empty())
        kinemo::shell::Associate(DesktopAssociation(m_strDesktopId, ProgramPath(), chosen));
    CloseList();
    EndDialog(IDOK);
}

// Works on every row whatever its check mark, once the user has agreed. Extensions that belong to
// other programs are skipped.
void CFileAssocDlg::OnRemoveAssociations()
{
    if (AfxMessageBox(IDS_ASSOC_REMOVE_QUESTION, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    std::vector<std::string> removed;
    for (int i = 0; m_pCheckList && i < m_pCheckList->GetCount(); ++i) {
        CStringArray extensions;
        ExtensionsOfFormat((int)m_pCheckList->GetItemData(i), extensions);
        for (int e = 0; e < extensions.GetSize(); ++e) {
            CString key = ExtensionKey(extensions[e]);
            if (!IsExtensionOurs(m_strClassName, key))
                continue;
            // Writes an empty owner instead of deleting the key, so whatever else is stored under
            // the extension remains.
            RegisterClassesRootValue(key, "", nullptr);
            if (IsDesktopExtension(extensions[e]))
                removed.push_back((LPCSTR)extensions[e]);
        }
    }
    if (!removed.empty())
        kinemo::shell::RemoveAssociatedTypes(
            DesktopAssociation(m_strDesktopId, ProgramPath(), removed));
    CloseList();
    EndDialog(IDOK);
}

// Covers closing without OnOK or OnRemoveAssociations, for example by Cancel. Those two have
// already released the list through CloseList, so the pointer is null by then.
void CFileAssocDlg::OnDestroy()
{
    if (m_pCheckList) {
        m_pCheckList->ResetContent();
        delete m_pCheckList;
        m_pCheckList = nullptr;
    }
    CDialog::OnDestroy();
}
