/*
 * Gives animation views checked access to their document and a plain default drawing, the title
 * and frame count centred on the workspace colour, which needs no frame pictures.
 */
#include <shell/document_classes.h>

#include <shell/shell_utilities.h>

// ---- Views ----------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CAnimationViewBase, CView)

CAnimationDoc* CAnimationViewBase::GetAnimationDoc() const
{
    // A view without a document, or with one of another class, gets null, so callers must test the
    // result as OnDraw does.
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
