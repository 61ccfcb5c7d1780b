#include <shell/document_classes.h>

#include <shell/shell_utilities.h>

// ---- CAnimationDoc --------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CAnimationDoc, CDocument)

CAnimationDoc::CAnimationDoc() = default;

CAnimationDoc::~CAnimationDoc() = default;

BOOL CAnimationDoc::OnNewDocument()
{
    if (!CDocument::OnNewDocument())
        return FALSE;
    m_nLastError = VE_SUCCESS;
    return TRUE;
}

BOOL CAnimationDoc::OnOpenDocument(LPCSTR lpszPathName)
{
    DeleteContents();
    SetModifiedFlag(FALSE);
    m_nLastError = m_frameSet.ReadFromFile(lpszPathName, nullptr, FALSE);
    if (m_nLastError != VE_SUCCESS) {
        ShowErrorCode(m_nLastError);
        return FALSE;
    }
    return TRUE;
}

BOOL CAnimationDoc::CanCloseFrame(CFrameWnd* pFrame)
{
    if (IsDocumentBusy()) {
        ::MessageBeep(MB_ICONEXCLAMATION);
        return FALSE;
    }
    return CDocument::CanCloseFrame(pFrame);
}

void CAnimationDoc::DeleteContents()
{
    m_frameSet.DeleteAllFrames();
    CDocument::DeleteContents();
}

// ---- CAnimChildFrame ------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CAnimChildFrame, CMDIChildWnd)

CAnimChildFrame::CAnimChildFrame() = default;

CAnimChildFrame::~CAnimChildFrame() = default;

// ---- Views ----------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CAnimationViewBase, CView)

CAnimationDoc* CAnimationViewBase::GetAnimationDoc() const
{
    CDocument* document = GetDocument();
    return document && document->IsKindOf(RUNTIME_CLASS(CAnimationDoc))
               ? static_cast<CAnimationDoc*>(document)
               : nullptr;
}

void CAnimationViewBase::OnDraw(CDC* pDC)
{
    CRect client;
    GetClientRect(&client);
    pDC->FillSolidRect(&client, ::GetSysColor(COLOR_APPWORKSPACE));
    CAnimationDoc* document = GetAnimationDoc();
    if (!document)
        return;
    CString text;
    text.Format("%s: %d frames", static_cast<LPCSTR>(document->GetTitle()),
                static_cast<int>(document->FrameSet().GetFrameCount()));
    pDC->SetBkMode(TRANSPARENT);
    pDC->DrawText(text, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

IMPLEMENT_DYNCREATE(CFrameStripView, CAnimationViewBase)

CFrameStripView::CFrameStripView() = default;

void CFrameStripView::UpdateStripLayout(const CRect&)
{
    Invalidate();
}
