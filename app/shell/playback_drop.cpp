// The playback view as a drop target: frames dropped on it replace its document's frames.
#include <shell/playback_view.h>

int CPlaybackView::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CZoomView::OnCreate(lpCreateStruct) == -1)
        return -1;
    m_pDropTarget = std::make_unique<CFrameDropTarget>();
    m_pDropTarget->Register(this);
    return 0;
}

void CPlaybackView::OnDestroy()
{
    if (m_pDropTarget)
        m_pDropTarget->Revoke();
    CZoomView::OnDestroy();
}
