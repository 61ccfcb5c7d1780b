// Document templates: the document string, making documents and their frames, and the
// multiple-document template's shared menu and untitled counter.
#include <afxwin.h>

#include "afx/doc_private.h"

#include <fnmatch.h>

// Ties a document class, a frame class and a view class to one resource id and builds all three
// together. CMultiDocTemplate::OpenDocumentFile creates the document, then the frame with its
// view, then fills the document from a file or as new, and shows the frame last. Each document
// points back to its template, while the multiple-document template also lists its open ones;
// MatchDocType, SaveAllModified and CloseAllDocuments walk that list.
IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CMultiDocTemplate, CDocTemplate)

CDocTemplate::CDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                           CRuntimeClass* pViewClass)
    : m_nIDResource(nIDResource), m_pDocClass(pDocClass), m_pFrameClass(pFrameClass),
      m_pViewClass(pViewClass)
{
}

CDocTemplate::~CDocTemplate() = default;

void CDocTemplate::LoadTemplate()
{
    // Loaded once and then kept; if the resource string is missing, each call tries again.
    if (m_strDocStrings.IsEmpty())
        m_strDocStrings = AfxLoadFrameworkString(m_nIDResource);
}

// Skips index line breaks and returns the text up to the next one. With "\nAnim\nAnimation", field
// 1 starts at 1, ends at 5 and gives "Anim", while field 0 is empty. FALSE covers both an absent
// and an empty field, with rString empty in either case.
BOOL CDocTemplate::GetDocString(CString& rString, enum DocStringIndex index) const
{
    const_cast<CDocTemplate*>(this)->LoadTemplate();
    rString.Empty();
    int start = 0;
    for (int field = 0; field < (int)index; ++field) {
        int next = m_strDocStrings.Find('\n', start);
        if (next < 0)
            return FALSE;
        start = next + 1;
    }
    int end = m_strDocStrings.Find('\n', start);
    rString = end < 0 ? m_strDocStrings.Mid(start) : m_strDocStrings.Mid(start, end - start);
    return !rString.IsEmpty();
}

void CDocTemplate::AddDocument(CDocument* pDoc)
{
    pDoc->m_pDocTemplate = this;
}

void CDocTemplate::RemoveDocument(CDocument* pDoc)
{
    pDoc->m_pDocTemplate = nullptr;
}

CDocument* CDocTemplate::CreateNewDocument()
{
    if (!m_pDocClass)
        return nullptr;
    // The cast is unchecked, so the runtime class must derive from CDocument. CreateObject gives
    // null for a class that cannot be created dynamically.
    auto* document = static_cast<CDocument*>(m_pDocClass->CreateObject());
    if (!document)
        return nullptr;
    AddDocument(document);
    return document;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther)
{
    if (!m_pFrameClass)
        return nullptr;
    // Lives on the stack: the frame and view may use it while LoadFrame runs but must not keep its
    // address.
    CCreateContext context;
    context.m_pCurrentFrame = pOther;
    context.m_pCurrentDoc = pDoc;
    context.m_pNewViewClass = m_pViewClass;
    context.m_pNewDocTemplate = this;
    auto* frame = static_cast<CFrameWnd*>(m_pFrameClass->CreateObject());
    if (!frame)
        return nullptr;
    if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context))
        return nullptr; // the frame deleted itself
    return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible)
{
    pFrame->InitialUpdateFrame(pDoc, bMakeVisible);
}

BOOL CDocTemplate::SaveAllModified()
{
    POSITION pos = GetFirstDocPosition();
    while (pos) {
        CDocument* document = GetNextDoc(pos);
        if (!document->CanCloseAllFrames())
            return FALSE;
    }
    return TRUE;
}

void CDocTemplate::CloseAllDocuments(BOOL)
{
    POSITION pos = GetFirstDocPosition();
    while (pos) {
        // The position moves on before the document closes, since closing may take the document
        // out of the list and make its position invalid.
        CDocument* document = GetNextDoc(pos);
        document->OnCloseDocument();
    }
}

CDocTemplate::Confidence CDocTemplate::MatchDocType(LPCSTR lpszPathName, CDocument*& rpDocMatch)
{
    rpDocMatch = nullptr;
    CString wanted = kinemo::afx::CanonicalPath(lpszPathName);
    POSITION pos = GetFirstDocPosition();
    while (pos) {
        CDocument* document = GetNextDoc(pos);
        // The test is exact and case-sensitive, so it finds an open document only if its stored
        // path is in canonical form too. Documents without a path are passed over.
        if (!document->GetPathName().IsEmpty() && document->GetPathName() == wanted) {
            rpDocMatch = document;
            return yesAlreadyOpen;
        }
    }
    // The filter may list several patterns ("*.ani;*.flc"); case does not matter in them.
    CStringArray patterns;
    kinemo::afx::FilterPatterns(this, patterns);
    // Patterns are tried on the file name alone: "/a/WALK.ANI" is reduced to "WALK.ANI", which
    // fits "*.ani".
    int slash = wanted.ReverseFind('/');
    CString name = slash >= 0 ? wanted.Mid(slash + 1) : wanted;
    for (int i = 0; i < patterns.GetSize(); ++i) {
        if (fnmatch(patterns[i], name, FNM_CASEFOLD) == 0)
            return yesAttemptNative;
    }
    // A file that fits no pattern is still accepted, at a lower rating, so it can be opened when
    // no template does better.
    return maybeAttemptForeign;
}

BOOL CDocTemplate::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    return CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// ---- Multiple documents -------------------------------------------------------------------------

CMultiDocTemplate::CMultiDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass,
                                     CRuntimeClass* pFrameClass, CRuntimeClass* pViewClass)
    : CDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass)
{
    // Loads at once, so the resource handle must already be set when the template is constructed.
    LoadTemplate();
}

CMultiDocTemplate::~CMultiDocTemplate()
{
    // Documents still open outlive nothing: they are told their template is gone.
    while (!m_docList.IsEmpty()) {
        auto* document = static_cast<CDocument*>(m_docList.RemoveHead());
        document->m_pDocTemplate = nullptr;
    }
    // The menu is this template's to destroy; accelerator tables loaded from resources are
    // released by the system.
    if (m_hMenuShared)
        ::DestroyMenu(m_hMenuShared);
}

void CMultiDocTemplate::LoadTemplate()
{
    CDocTemplate::LoadTemplate();
    HINSTANCE instance = AfxGetResourceHandle();
    // GetDocString may come here many times; the checks keep a handle that is already loaded from
    // being replaced and leaked.
    if (!m_hMenuShared)
        m_hMenuShared = ::LoadMenuA(instance, MAKEINTRESOURCEA(m_nIDResource));
    if (!m_hAccelTable)
        m_hAccelTable = ::LoadAcceleratorsA(instance, MAKEINTRESOURCEA(m_nIDResource));
}

void CMultiDocTemplate::AddDocument(CDocument* pDoc)
{
    CDocTemplate::AddDocument(pDoc);
    m_docList.AddTail(pDoc);
}

void CMultiDocTemplate::RemoveDocument(CDocument* pDoc)
{
    // A document that is not in the list is tolerated, and its back pointer is cleared all the
    // same.
    POSITION pos = m_docList.Find(pDoc);
    if (pos)
        m_docList.RemoveAt(pos);
    CDocTemplate::RemoveDocument(pDoc);
}

void CMultiDocTemplate::SetDefaultTitle(CDocument* pDocument)
{
    CString name;
    if (!GetDocString(name, docName) || name.IsEmpty())
        name = AfxLoadFrameworkString(AFX_IDS_UNTITLED);
    CString title;
    // The count is raised only after OnNewDocument succeeds, so a failed attempt leaves its number
    // free: with a count of 0 and the name "Anim" the title is "Anim1".
    title.Format("%s%u", static_cast<LPCSTR>(name), m_nUntitledCount + 1);
    pDocument->SetTitle(title);
}

CDocument* CMultiDocTemplate::OpenDocumentFile(LPCSTR lpszPathName, BOOL bMakeVisible)
{
    CDocument* document = CreateNewDocument();
    if (!document) {
        AfxMessageBox(AfxLoadFrameworkString(AFX_IDP_FAILED_TO_CREATE_DOC));
        return nullptr;
    }
    // The document must not close itself while its first frame is made.
    BOOL autoDelete = document->m_bAutoDelete;
    document->m_bAutoDelete = FALSE;
    CFrameWnd* frame = CreateNewFrame(document, nullptr);
    document->m_bAutoDelete = autoDelete;
    if (!frame) {
        AfxMessageBox(AfxLoadFrameworkString(AFX_IDP_FAILED_TO_CREATE_DOC));
        // No frame was made that could take the document along, so it is deleted directly.
        delete document;
        return nullptr;
    }
    if (!lpszPathName || !*lpszPathName) {
        SetDefaultTitle(document);
        if (!bMakeVisible)
            document->m_bEmbedded = TRUE;
        if (!document->OnNewDocument()) {
            frame->DestroyWindow(); // takes the document with its view
            return nullptr;
        }
        ++m_nUntitledCount;
    } else {
        CWaitCursor wait;
        if (!document->OnOpenDocument(lpszPathName)) {
            // No half document stays: the frame goes and its view takes the document along.
            frame->DestroyWindow();
            return nullptr;
        }
        // Named only after a successful read, so a file that failed to load never becomes the
        // document's path.
        document->SetPathName(lpszPathName);
    }
    // Comes last, so that the views' first update sees a filled document.
    InitialUpdateFrame(frame, document, bMakeVisible);
    return document;
}
