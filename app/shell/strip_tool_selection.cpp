// The strip's selection rectangle as the drawing tools see it.

#include <shell/frame_strip_view.h>

const RECT* CFrameStripView::GetToolSelection()
{
    return GetSelectionRect();
}

void CFrameStripView::SetToolSelection(const RECT* rect)
{
    if (rect != nullptr)
        SetSelectionRect(*rect);
    else
        RemoveSelectionRect();
    if (m_hWnd != nullptr)
        Invalidate(FALSE);
}
