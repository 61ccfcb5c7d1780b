// The application's document manager: File New with the new-type dialog, File Open, opening a
// path through the template that matches it, recent files in the File menu, and closing.
#include <afxwin.h>

#include "afx/doc_private.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// Carries the application's document commands from menu to template. File New and File Open settle
// on a template or a path, and OpenDocumentFile asks the registered templates how well they match,
// shows a document that is already open or lets the best template load it. Saving and closing walk
// the same template list. The recent file list feeds paths back into OpenDocumentFile and rebuilds
// its own menu entries each time the menu is updated.
BEGIN_MESSAGE_MAP(CWinApp, CWinThread)
ON_COMMAND_EX_RANGE(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16, OnOpenRecentFile)
ON_UPDATE_COMMAND_UI(ID_FILE_MRU_FILE1, OnUpdateRecentFileMenu)
END_MESSAGE_MAP()

namespace {

// The new-type dialog's template, used when the resource module has none of its own: a list of
// the document types with OK and Cancel.
class DialogTemplateWriter
{
  public:
    // The buffer is made of 16-bit words because a dialog template is laid out in them; sizes and
    // alignment below are therefore counted in words, not bytes.
    void Word(WORD w) { m_bytes.push_back(w); }
    void Dword(DWORD d)
    {
        // Low word first, the order in which a 32-bit value lies in memory.
        Word(LOWORD(d));
        Word(HIWORD(d));
    }
    void Text(const char* text)
    {
        // Each byte is widened to one 16-bit character, which gives the right text only for plain
        // ASCII or Latin-1. The cast to unsigned char keeps bytes from 0x80 up from being
        // sign-extended.
        for (; *text; ++text)
            Word(static_cast<WORD>(static_cast<unsigned char>(*text)));
        Word(0);
    }
    void Align()
    {
        // Each item must start on a 32-bit boundary, that is, at an even word count. Here the
        // header takes 30 words and needs no padding; the list box takes 13, so the OK button
        // would start at 43 and is moved to 44.
        if (m_bytes.size() % 2)
            Word(0);
    }
    void Item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD atom,
              const char* text)
    {
        Align();
        Dword(style | WS_CHILD | WS_VISIBLE);
        Dword(0);
        Word(static_cast<WORD>(x));
        Word(static_cast<WORD>(y));
        Word(static_cast<WORD>(cx));
        Word(static_cast<WORD>(cy));
        Word(id);
        // 0xFFFF announces that the class follows as a one-word atom instead of as text.
        Word(0xFFFF);
        Word(atom);
        Text(text);
        // The length of the creation data, of which there is none; the word must be present all
        // the same.
        Word(0);
    }
    const std::vector<WORD>& Bytes() const { return m_bytes; }

  private:
    std::vector<WORD> m_bytes;
};

const std::vector<WORD>& NewTypeTemplate()
{
    // Built on first use and kept for the life of the program, since InitModalIndirect stores just
    // a pointer to these words.
    static const std::vector<WORD> words = [] {
        DialogTemplateWriter w;
        w.Dword(DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU);
        w.Dword(0);
        // The number of controls, which must agree with the Item calls below.
        w.Word(3);
        w.Word(0);
        w.Word(0);
        w.Word(160);
        w.Word(90);
        w.Word(0); // no menu
        w.Word(0); // the dialog class
        w.Text("New");
        // Point size and face name are present because the style has DS_SETFONT; without that flag
        // they would be read as the first item.
        w.Word(8);
        w.Text("MS Sans Serif");
        w.Item(LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 7, 7, 98, 76, AFX_IDC_LISTBOX,
               0x0083, "");
        w.Item(BS_DEFPUSHBUTTON | WS_TABSTOP, 110, 7, 44, 14, IDOK, 0x0080, "OK");
        w.Item(BS_PUSHBUTTON | WS_TABSTOP, 110, 24, 44, 14, IDCANCEL, 0x0080, "Cancel");
        return w.Bytes();
    }();
    return words;
}

class CNewTypeDlg : public CDialog
{
  public:
    explicit CNewTypeDlg(CPtrList* pTemplates) : m_pTemplates(pTemplates)
    {
        // The resource wins, so a language module can bring its own dialog. That branch sets no
        // parent, and PreModal then falls back to the main window.
        HINSTANCE instance = AfxGetResourceHandle();
        if (::FindResourceA(instance, MAKEINTRESOURCEA(AFX_IDD_NEWTYPEDLG), RT_DIALOG))
            m_lpszTemplateName = MAKEINTRESOURCEA(AFX_IDD_NEWTYPEDLG);
        else
            InitModalIndirect(reinterpret_cast<LPCDLGTEMPLATE>(NewTypeTemplate().data()),
                              AfxGetMainWnd());
    }
    CDocTemplate* m_pSelectedTemplate = nullptr;

  protected:
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        HWND list = ::GetDlgItem(m_hWnd, AFX_IDC_LISTBOX);
        for (POSITION pos = m_pTemplates->GetHeadPosition(); pos;) {
            auto* docTemplate = static_cast<CDocTemplate*>(m_pTemplates->GetNext(pos));
            CString name;
            docTemplate->GetDocString(name, CDocTemplate::fileNewName);
            // The list box reports where the name went, which in a sorted list need not be the
            // end. The template is stored with that row, so OnOK needs no matching order between
            // list and templates.
            int index = (int)::SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)(LPCSTR)name);
            ::SendMessageA(list, LB_SETITEMDATA, (WPARAM)index, (LPARAM)docTemplate);
        }
        ::SendMessageA(list, LB_SETCURSEL, 0, 0);
        return TRUE;
    }
    void OnOK() override
    {
        // The choice is read before the base class closes the dialog. With no row selected
        // LB_GETCURSEL gives -1, the selection stays null and OnFileNew treats it like Cancel.
        HWND list = ::GetDlgItem(m_hWnd, AFX_IDC_LISTBOX);
        LRESULT index = ::SendMessageA(list, LB_GETCURSEL, 0, 0);
        m_pSelectedTemplate = index < 0 ? nullptr
                                        : reinterpret_cast<CDocTemplate*>(::SendMessageA(
                                              list, LB_GETITEMDATA, (WPARAM)index, 0));
        CDialog::OnOK();
    }

  private:
    CPtrList* m_pTemplates;
};

} // namespace

void CWinApp::OnFileNew()
{
    // Templates without a file-new name are opened only by name, never offered here.
    CPtrList offered;
    for (POSITION pos = GetFirstDocTemplatePosition(); pos;) {
        CDocTemplate* docTemplate = GetNextDocTemplate(pos);
        CString name;
        if (docTemplate->GetDocString(name, CDocTemplate::fileNewName) && !name.IsEmpty())
            offered.AddTail(docTemplate);
    }
    if (offered.IsEmpty())
        return;
    // A single candidate is used without asking; the dialog appears from two upwards.
    CDocTemplate* chosen = static_cast<CDocTemplate*>(offered.GetHead());
    if (offered.GetCount() > 1) {
        CNewTypeDlg dialog(&offered);
        if (dialog.DoModal() != IDOK || !dialog.m_pSelectedTemplate)
            return;
        chosen = dialog.m_pSelectedTemplate;
    }
    chosen->OpenDocumentFile(nullptr);
}

namespace {

// One filter entry of a template: its name and its patterns ("*.ani;*.flc").
void AppendFilter(std::string& filter, CDocTemplate* docTemplate, CString* defaultExtension)
{
    CString name;
    CStringArray all;
    if (!docTemplate->GetDocString(name, CDocTemplate::filterName))
        return;
    kinemo::afx::FilterPatterns(docTemplate, all);
    std::string patterns;
    for (int i = 0; i < all.GetSize(); ++i) {
        // The first usable pattern supplies the default extension: "*.ani" gives "ani". Once set
        // it stays, so among several templates the earliest one decides.
        if (defaultExtension && defaultExtension->IsEmpty() && all[i].GetLength() > 2)
            *defaultExtension = all[i].Mid(2);
        patterns += (patterns.empty() ? "" : ";") + std::string(all[i]);
    }
    // The embedded zeros are part of the filter format and also of the comparison below, so an
    // entry counts as a duplicate only when name and patterns both agree.
    std::string entry = std::string(name) + '\0' + patterns + '\0';
    // Templates of one file type (a document with two kinds of window) list it once.
    if (patterns.empty() || filter.find(entry) != std::string::npos)
        return;
    filter += entry;
}

} // namespace

BOOL CWinApp::DoPromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags,
                               BOOL bOpenFileDialog, CDocTemplate* pTemplate)
{
    std::string filter;
    CString defaultExtension;
    if (pTemplate) {
        AppendFilter(filter, pTemplate, &defaultExtension);
    } else {
        for (POSITION pos = GetFirstDocTemplatePosition(); pos;)
            AppendFilter(filter, GetNextDocTemplate(pos), &defaultExtension);
    }
    filter += std::string(AfxLoadFrameworkString(AFX_IDS_ALLFILTER)) + '\0' + "*.*" + '\0';
    // A second zero ends the whole list; without it the file dialog would read on past the last
    // entry.
    filter += '\0';
    CString title = AfxLoadFrameworkString(nIDSTitle);
    std::vector<char> file(4096, '\0');
    // At most 4095 characters are copied into the zero-filled buffer, so the name stays
    // terminated. A longer proposed name is cut.
    size_t length = std::min<size_t>((size_t)fileName.GetLength(), file.size() - 1);
    std::memcpy(file.data(), static_cast<LPCSTR>(fileName), length);
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    CWnd* owner = AfxGetMainWnd();
    ofn.hwndOwner = owner ? owner->m_hWnd : nullptr;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = (DWORD)file.size();
    ofn.lpstrTitle = title.IsEmpty() ? nullptr : static_cast<LPCSTR>(title);
    ofn.lpstrDefExt = defaultExtension.IsEmpty() ? nullptr : static_cast<LPCSTR>(defaultExtension);
    ofn.Flags = lFlags | OFN_EXPLORER | (bOpenFileDialog ? 0 : OFN_OVERWRITEPROMPT);
    BOOL chosen = bOpenFileDialog ? ::GetOpenFileNameA(&ofn) : ::GetSaveFileNameA(&ofn);
    // On Cancel or failure the caller's name is left as it was.
    if (chosen)
        fileName = file.data();
    return chosen;
}

void CWinApp::OnFileOpen()
{
    CString name;
    if (!DoPromptFileName(name, AFX_IDS_OPENFILE, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, TRUE,
                          nullptr))
        return;
    OpenDocumentFile(name);
}

CDocument* CWinApp::OpenDocumentFile(LPCSTR lpszFileName)
{
    if (!lpszFileName || !*lpszFileName)
        return nullptr;
    CDocTemplate* best = nullptr;
    CDocTemplate::Confidence bestMatch = CDocTemplate::noAttempt;
    CDocument* open = nullptr;
    for (POSITION pos = GetFirstDocTemplatePosition(); pos;) {
        CDocTemplate* docTemplate = GetNextDocTemplate(pos);
        CDocument* match = nullptr;
        CDocTemplate::Confidence confidence = docTemplate->MatchDocType(lpszFileName, match);
        // Strictly greater, so on a tie the template registered first wins. A file whose extension
        // nobody knows still rates maybeAttemptForeign, which beats noAttempt, and so goes to the
        // first template.
        if (confidence > bestMatch) {
            bestMatch = confidence;
            best = docTemplate;
        }
        if (confidence == CDocTemplate::yesAlreadyOpen) {
            open = match;
            break;
        }
    }
    if (open) {
        // An open document is shown, not read again.
        POSITION pos = open->GetFirstViewPosition();
        // A document without a view has no frame to bring forward and is simply returned.
        if (pos) {
            CView* view = open->GetNextView(pos);
            if (CFrameWnd* frame = view->GetParentFrame())
                frame->ActivateFrame();
        }
        return open;
    }
    if (!best)
        return nullptr;
    return best->OpenDocumentFile(lpszFileName);
}

// Stops at the first refusal, leaving later templates unasked; the caller must then give up
// closing.
BOOL CWinApp::SaveAllModified()
{
    for (POSITION pos = GetFirstDocTemplatePosition(); pos;) {
        if (!GetNextDocTemplate(pos)->SaveAllModified())
            return FALSE;
    }
    return TRUE;
}

void CWinApp::CloseAllDocuments(BOOL bEndSession)
{
    for (POSITION pos = GetFirstDocTemplatePosition(); pos;)
        GetNextDocTemplate(pos)->CloseAllDocuments(bEndSession);
}

void CWinApp::OnAppExit()
{
    // The request goes through the main window's own close handling, so that can still refuse. The
    // message is sent, not posted, so the window may be gone when this returns.
    if (m_pMainWnd && m_pMainWnd->m_hWnd)
        m_pMainWnd->SendMessage(WM_CLOSE);
}

BOOL CWinApp::OnOpenRecentFile(UINT nID)
{
    if (!m_pRecentFileList)
        return FALSE;
    // The offset from the first id is the list index: ID_FILE_MRU_FILE1 + 2 means the third entry.
    int index = (int)(nID - ID_FILE_MRU_FILE1);
    if (index < 0 || index >= m_pRecentFileList->GetSize() || (*m_pRecentFileList)[index].IsEmpty())
        return FALSE;
    // A copy, so the path stays valid even if opening changes the list.
    CString path = (*m_pRecentFileList)[index];
    // An entry that no longer opens leaves the list.
    if (!OpenDocumentFile(path))
        m_pRecentFileList->Remove(index);
    return TRUE;
}

void CWinApp::OnUpdateRecentFileMenu(CCmdUI* pCmdUI)
{
    if (!m_pRecentFileList) {
        pCmdUI->Enable(FALSE);
        return;
    }
    m_pRecentFileList->UpdateMenu(pCmdUI);
}

// ---- Recent files in the menu ---------------------------------------------------------------

BOOL CRecentFileList::GetDisplayName(CString& strName, int nIndex, LPCSTR, int, BOOL) const
{
    if (nIndex < 0 || nIndex >= GetSize() || m_arrNames[nIndex].IsEmpty())
        return FALSE;
    const CString& path = m_arrNames[nIndex];
    int slash = path.ReverseFind('/');
    strName = slash >= 0 ? path.Mid(slash + 1) : path;
    // The dots count towards the limit: with a maximum of 20, a name of 25 characters keeps 17 and
    // gets three dots. Limits of 3 or less leave no room for them and switch shortening off.
    if (m_nMaxDisplayLength > 3 && strName.GetLength() > m_nMaxDisplayLength)
        strName = strName.Left(m_nMaxDisplayLength - 3) + "...";
    return TRUE;
}

void CRecentFileList::UpdateMenu(CCmdUI* pCmdUI)
{
    CMenu* menu = pCmdUI->m_pMenu;
    // Without a menu, as for a toolbar button, there is nothing to rebuild and only the enabled
    // state is set.
    if (!menu || !menu->m_hMenu) {
        pCmdUI->Enable(GetSize() > 0 && !m_arrNames[0].IsEmpty());
        return;
    }
    UINT first = pCmdUI->m_nID;
    // The entries after the first are this list's own from the last time.
    for (int i = 1; i < GetSize(); ++i)
        ::DeleteMenu(menu->m_hMenu, first + (UINT)i, MF_BYCOMMAND);
    // The first item is kept as a disabled placeholder, because its id is what later updates use
    // to find the place for the list.
    if (GetSize() == 0 || m_arrNames[0].IsEmpty()) {
        pCmdUI->SetText("Recent File");
        pCmdUI->Enable(FALSE);
        return;
    }
    UINT position = pCmdUI->m_nIndex;
    for (int i = 0; i < GetSize(); ++i) {
        CString name;
        if (!GetDisplayName(name, i, nullptr, 0))
            break;
        // An ampersand in a name is shown, not taken as a mnemonic.
        name.Replace("&", "&&");
        CString label;
        // The number gives the mnemonic: "A&B.ani" in first place becomes "&1 A&&B.ani".
        label.Format("&%d %s", i + 1, static_cast<LPCSTR>(name));
        UINT id = first + (UINT)i;
        // The first entry reuses the existing item and the others are inserted behind it, pushing
        // the rest of the menu down.
        if (i == 0) {
            ::ModifyMenuA(menu->m_hMenu, position, MF_BYPOSITION | MF_STRING, id, label);
        } else {
            ::InsertMenuA(menu->m_hMenu, position + (UINT)i, MF_BYPOSITION | MF_STRING, id, label);
        }
        ::EnableMenuItem(menu->m_hMenu, position + (UINT)i, MF_BYPOSITION | MF_ENABLED);
    }
    // The loop that asked goes on after the entries just made.
    pCmdUI->m_nIndexMax = (UINT)menu->GetMenuItemCount();
    // The items were enabled directly in the menu, not through Enable, so the flag is set by hand;
    // otherwise the update could disable the first one as having no handler.
    pCmdUI->m_bEnableChanged = TRUE;
}
