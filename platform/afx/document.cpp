// Documents: title and path, views, the file commands and safe saving.
#include <afxwin.h>

#include <limits.h>
#include <stdlib.h>

#include <string>

#include "afx/doc_private.h"
#include "kernel/config_file.h"
#include "kernel/path.h"

// Keeps a document's title, path and modified flag in step with the frames that show it, and
// carries out its save and close commands. Saving runs from DoFileSave or OnFileSaveAs through
// DoSave to OnSaveDocument, and a FALSE on the way travels back and stops a close that asked for
// the save. Closing has two stages: CanCloseAllFrames or CanCloseFrame asks the user, then
// OnCloseDocument tears everything down without asking. The view list also governs lifetime,
// because with m_bAutoDelete set the removal of the last view closes and deletes the document.
IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

BEGIN_MESSAGE_MAP(CDocument, CCmdTarget)
ON_COMMAND(ID_FILE_CLOSE, OnFileClose)
ON_COMMAND(ID_FILE_SAVE, OnFileSave)
ON_COMMAND(ID_FILE_SAVE_AS, OnFileSaveAs)
END_MESSAGE_MAP()

namespace kinemo::afx {

// Gives one spelling to a file however it was reached, with links and relative parts resolved by
// realpath. A file that does not exist yet makes realpath fail, so its folder is resolved instead
// and the name put back on the end. A null or empty name gives an empty string.
CString CanonicalPath(LPCSTR lpszPathName)
{
    if (!lpszPathName || !*lpszPathName)
        return CString();
    std::string native = kinemo::kernel::native_path(lpszPathName);
    char resolved[PATH_MAX];
    if (realpath(native.c_str(), resolved))
        return CString(resolved);
    size_t slash = native.rfind('/');
    // A slash at position 0 must keep the root as the folder: "/new.txt" gives folder "/" and name
    // "new.txt". A bare "new.txt" is looked up in ".".
    std::string folder = slash == std::string::npos ? "." : native.substr(0, slash ? slash : 1);
    std::string name = slash == std::string::npos ? native : native.substr(slash + 1);
    if (realpath(folder.c_str(), resolved)) {
        std::string joined = resolved;
        // The root already ends in a slash, and a second one would make "//new.txt" out of
        // "/new.txt".
        if (joined.back() != '/')
            joined += '/';
        return CString((joined + name).c_str());
    }
    char full[MAX_PATH] = {};
    return GetFullPathNameA(native.c_str(), sizeof full, full, nullptr) ? CString(full)
                                                                        : CString(native.c_str());
}

// Resource strings may hold several parts separated by newlines, and the title is the first of
// them. A string without a newline is used whole.
CString ResourceTitle(UINT nIDResource)
{
    CString full = AfxLoadFrameworkString(nIDResource);
    int newline = full.Find('\n');
    return newline >= 0 ? full.Left(newline) : full;
}

// Splits the template's filter extension at semicolons into trimmed wildcard patterns.
// ".abc;*.txt;" yields "*.abc" and "*.txt"; the empty piece after the last semicolon is dropped.
// The array is cleared first, so a template without the string leaves it empty.
void FilterPatterns(const CDocTemplate* docTemplate, CStringArray& patterns)
{
    patterns.RemoveAll();
    CString filter;
    if (!docTemplate->GetDocString(filter, CDocTemplate::filterExt))
        return;
    int start = 0;
    // The start may equal the length after a trailing semicolon; that last round reads an empty
    // piece and leaves by the break.
    while (start <= filter.GetLength()) {
        int end = filter.Find(';', start);
        CString pattern = end < 0 ? filter.Mid(start) : filter.Mid(start, end - start);
        pattern.TrimLeft();
        pattern.TrimRight();
        if (!pattern.IsEmpty() && pattern[0] == '.')
            pattern = "*" + pattern;
        if (!pattern.IsEmpty())
            patterns.Add(pattern);
        if (end < 0)
            break;
        start = end + 1;
    }
}

} // namespace kinemo::afx

CDocument::CDocument() = default;

CDocument::~CDocument()
{
    // A document deleted while its template still lists it leaves the list first.
    if (m_pDocTemplate)
        m_pDocTemplate->RemoveDocument(this);
}

// Null counts as an empty title. The frames show this text, so their titles are refreshed at once.
void CDocument::SetTitle(LPCSTR lpszTitle)
{
    m_strTitle = lpszTitle ? lpszTitle : "";
    UpdateFrameCounts();
}

// The title is taken from the canonical path, so a link shows the name of the file it leads to. An
// empty path empties the title too and is kept out of the recent file list.
void CDocument::SetPathName(LPCSTR lpszPathName, BOOL bAddToMRU)
{
    m_strPathName = kinemo::afx::CanonicalPath(lpszPathName);
    int slash = m_strPathName.ReverseFind('/');
    SetTitle(slash >= 0 ? m_strPathName.Mid(slash + 1) : m_strPathName);
    if (bAddToMRU && !m_strPathName.IsEmpty()) {
        if (CWinApp* app = AfxGetApp())
            app->AddToRecentFileList(m_strPathName);
    }
}

// A null view or one already listed is ignored, which keeps each view in the list at most once.
// The back pointer is set before OnChangedViewList, since that call refreshes titles and the
// frames reach the document through their views.
void CDocument::AddView(CView* pView)
{
    if (!pView || m_viewList.Find(pView))
        return;
    m_viewList.AddTail(pView);
    pView->m_pDocument = this;
    OnChangedViewList();
}

// A view that is not listed is left untouched, including its m_pDocument. The link is cut before
// the change is announced, because the announcement may delete the document.
void CDocument::RemoveView(CView* pView)
{
    POSITION pos = m_viewList.Find(pView);
    if (!pos)
        return;
    m_viewList.RemoveAt(pos);
    pView->m_pDocument = nullptr;
    OnChangedViewList();
}

void CDocument::OnChangedViewList()
{
    // The last view gone takes the document with it.
    if (m_viewList.IsEmpty() && m_bAutoDelete) {
        // This can end in "delete this", so the function returns without reading another member.
        OnCloseDocument();
        return;
    }
    UpdateFrameCounts();
}

void CDocument::UpdateAllViews(CView* pSender, LPARAM lHint, CObject* pHint)
{
    POSITION pos = GetFirstViewPosition();
    while (pos) {
        // GetNextView moves the position on before the view is called. The sender is skipped
        // because it made the change itself; a null sender means that each view is told.
        CView* view = GetNextView(pos);
        if (view != pSender)
            view->OnUpdate(pSender, lHint, pHint);
    }
}

// Numbers the frames when several show the document: with two frames they get 1 and 2, while a
// single frame gets 0, which its title shows as no number. Frames with a visible view are
// collected first, so hidden ones take the higher numbers.
void CDocument::UpdateFrameCounts()
{
    // The frames that show the document in their titles, in the order of their views.
    CPtrList frames;
    POSITION pos = GetFirstViewPosition();
    while (pos) {
        CView* view = GetNextView(pos);
        CFrameWnd* frame = view->GetParentFrame();
        if (frame && view->m_hWnd && ::IsWindowVisible(view->m_hWnd) && !frames.Find(frame))
            frames.AddTail(frame);
    }
    // The second pass adds the remaining frames; Find keeps a frame with several views from being
    // counted twice.
    pos = GetFirstViewPosition();
    while (pos) {
        CView* view = GetNextView(pos);
        CFrameWnd* frame = view->GetParentFrame();
        if (frame && !frames.Find(frame))
            frames.AddTail(frame);
    }
    int count = (int)frames.GetCount();
    int number = 1;
    for (pos = frames.GetHeadPosition(); pos;) {
        auto* frame = static_cast<CFrameWnd*>(frames.GetNext(pos));
        frame->m_nWindow = count > 1 ? number++ : 0;
        if (frame->m_hWnd)
            frame->OnUpdateFrameTitle(TRUE);
    }
}

BOOL CDocument::OnNewDocument()
{
    DeleteContents();
    m_strPathName.Empty();
    // The flag is cleared after DeleteContents, so a change marked while emptying does not survive
    // into the new document.
    SetModifiedFlag(FALSE);
    return TRUE;
}

// Replaces the contents with those of the file. If the file cannot be opened the old contents
// stay, as they are deleted only after a successful open; if loading fails later the document ends
// up empty and unmodified. The path is not stored here.
BOOL CDocument::OnOpenDocument(LPCSTR lpszPathName)
{
    CFileException* fileError = new CFileException;
    CFile file;
    if (!file.Open(lpszPathName, CFile::modeRead | CFile::shareDenyWrite, fileError)) {
        ReportSaveLoadException(lpszPathName, fileError, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
        return FALSE;
    }
    // The exception object was only needed for a failed open and is on the heap, so it is released
    // on the good path as well.
    fileError->Delete();
    DeleteContents();
    // Modified while loading, so that a failure half way never looks like a clean document.
    SetModifiedFlag(TRUE);
    try {
        CArchive archive(&file, CArchive::load);
        archive.m_pDocument = this;
        Serialize(archive);
        archive.Close();
        file.Close();
    } catch (CException* e) {
        // Abort does not throw, and it does nothing more if the failure came from Close, which has
        // already given up the handle.
        file.Abort();
        DeleteContents();
        SetModifiedFlag(FALSE);
        ReportSaveLoadException(lpszPathName, e, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnSaveDocument(LPCSTR lpszPathName)
{
    // The whole file is made in memory and replaces the old one in one step: a failure at any
    // point leaves the old file as it was.
    std::string bytes;
    try {
        CMemFile memory;
        {
            // The inner block ends the archive's life before the memory file gives its buffer
            // away.
            CArchive archive(&memory, CArchive::store);
            archive.m_pDocument = this;
            Serialize(archive);
            archive.Close();
        }
        ULONGLONG length = memory.GetLength();
        // After Detach the buffer belongs to this function, hence the free once the bytes are
        // copied.
        BYTE* data = memory.Detach();
        bytes.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
        free(data);
    } catch (CException* e) {
        ReportSaveLoadException(lpszPathName, e, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
        return FALSE;
    }
    DWORD error = kinemo::kernel::replace_file_atomically(
        kinemo::kernel::native_path(lpszPathName ? lpszPathName : ""), bytes,
        kinemo::kernel::NewFileAccess::kByUmask);
    if (error != ERROR_SUCCESS) {
        CFileException* e = new CFileException(CFileException::OsErrorToException((LONG)error),
                                               (LONG)error, lpszPathName);
        ReportSaveLoadException(lpszPathName, e, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
        return FALSE;
    }
    // Reached only when the new file is in place, so after a failed save the document still counts
    // as modified and closing will ask again.
    SetModifiedFlag(FALSE);
    return TRUE;
}

// Takes ownership of the exception and deletes it, so callers must not use it afterwards and the
// path must not point into it. A null exception is reported with the default message.
void CDocument::ReportSaveLoadException(LPCSTR lpszPathName, CException* e, BOOL bSaving,
                                        UINT nIDPDefault)
{
    // A user exception was reported by whoever threw it.
    bool quiet = e && e->IsKindOf(RUNTIME_CLASS(CUserException));
    // The kind was read above because the object may be gone after this.
    if (e)
        e->Delete();
    if (!quiet)
        AfxMessageBoxFormat(nIDPDefault, lpszPathName, MB_ICONEXCLAMATION);
}

void CDocument::OnCloseDocument()
{
    // Destroying the frames removes the views; the document must outlive that.
    BOOL autoDelete = m_bAutoDelete;
    // With the flag off, the removal of the last view in the loop does not make OnChangedViewList
    // call this function a second time.
    m_bAutoDelete = FALSE;
    // The head is fetched anew each round, since destroying one frame can take several views off
    // the list.
    while (!m_viewList.IsEmpty()) {
        auto* view = static_cast<CView*>(m_viewList.GetHead());
        CFrameWnd* frame = view->GetParentFrame();
        if (frame && frame->m_hWnd) {
            PreCloseFrame(frame);
            frame->DestroyWindow();
        } else if (view->m_hWnd) {
            view->DestroyWindow();
        }
        // A view that outlived its window leaves the list by hand.
        if (!m_viewList.IsEmpty() && m_viewList.GetHead() == view)
            RemoveView(view);
    }
    m_bAutoDelete = autoDelete;
    DeleteContents();
    if (m_pDocTemplate)
        m_pDocTemplate->RemoveDocument(this);
    if (m_bAutoDelete)
        delete this;
}

// Only the last frame showing the document has to ask about unsaved changes. Frames in
// m_closingFrames count as gone already.
BOOL CDocument::CanCloseFrame(CFrameWnd* pFrame)
{
    POSITION pos = GetFirstViewPosition();
    while (pos) {
        CView* view = GetNextView(pos);
        CFrameWnd* frame = view->GetParentFrame();
        if (frame && frame != pFrame && !m_closingFrames.Find(frame))
            return TRUE; // another frame goes on showing the document
    }
    return SaveModified();
}

// Asks about closing the frames together. With frames A and B, A passes because B still shows the
// document; A then joins m_closingFrames, so B is the last one and brings the single prompt. A
// document without frames asks directly.
BOOL CDocument::CanCloseAllFrames()
{
    CPtrList frames;
    POSITION pos = GetFirstViewPosition();
    while (pos) {
        CFrameWnd* frame = GetNextView(pos)->GetParentFrame();
        if (frame && !frames.Find(frame))
            frames.AddTail(frame);
    }
    if (frames.IsEmpty())
        return SaveModified();
    BOOL allowed = TRUE;
    for (pos = frames.GetHeadPosition(); pos && allowed;) {
        auto* frame = static_cast<CFrameWnd*>(frames.GetNext(pos));
        allowed = CanCloseFrame(frame);
        m_closingFrames.AddTail(frame);
    }
    // Cleared on refusal too, or a later CanCloseFrame would take frames still open for closed
    // ones.
    m_closingFrames.RemoveAll();
    return allowed;
}

// TRUE means the close may go on: nothing was modified, the user chose to discard, or the save
// succeeded. Cancel and a failed save both give FALSE.
BOOL CDocument::SaveModified()
{
    if (!IsModified())
        return TRUE;
    CString name = m_strPathName.IsEmpty() ? m_strTitle : m_strPathName;
    int slash = name.ReverseFind('/');
    if (slash >= 0)
        name = name.Mid(slash + 1);
    if (name.IsEmpty())
        name = AfxLoadFrameworkString(AFX_IDS_UNTITLED);
    switch (AfxMessageBoxFormat(AFX_IDP_ASK_TO_SAVE, name, MB_YESNOCANCEL)) {
    case IDYES:
        return DoFileSave();
    case IDNO:
        return TRUE;
    default:
        return FALSE;
    }
}

// An empty or null path asks the user for a name, proposing the current path or else the title.
// FALSE covers both a cancelled prompt and a failed save.
BOOL CDocument::DoSave(LPCSTR lpszPathName, BOOL bReplace)
{
    CString newName = lpszPathName ? lpszPathName : "";
    if (newName.IsEmpty()) {
        newName = m_strPathName;
        if (newName.IsEmpty())
            newName = m_strTitle;
        CWinApp* app = AfxGetApp();
        if (!app || !app->DoPromptFileName(newName, AFX_IDS_SAVEFILE, OFN_HIDEREADONLY, FALSE,
                                           m_pDocTemplate))
            return FALSE;
    }
    // A failed save deletes nothing: the chosen file may be one the user meant to replace.
    if (!OnSaveDocument(newName))
        return FALSE;
    // The path is taken over only after the file was written, so a failed save leaves the document
    // tied to its old file; by then the file exists and its canonical path can be resolved.
    if (bReplace)
        SetPathName(newName);
    return TRUE;
}

// Without a path, or when the file is read-only, the user is asked for a name. A path whose file
// has vanished is saved to directly, because INVALID_FILE_ATTRIBUTES would otherwise seem to have
// the read-only bit set.
BOOL CDocument::DoFileSave()
{
    DWORD attributes =
        m_strPathName.IsEmpty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(m_strPathName);
    if (m_strPathName.IsEmpty() ||
        (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)))
        return DoSave(nullptr);
    return DoSave(m_strPathName);
}

void CDocument::OnFileClose()
{
    if (!CanCloseAllFrames())
        return;
    OnCloseDocument();
}

void CDocument::OnFileSave()
{
    DoFileSave();
}

void CDocument::OnFileSaveAs()
{
    DoSave(nullptr);
}

// The document's own handlers come first, and what they leave goes to its template.
BOOL CDocument::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return m_pDocTemplate && m_pDocTemplate->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}
