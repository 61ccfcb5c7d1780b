#pragma once
// The framework bases of the editor's child frame and its two views, with their run-time classes
// for the templates 210 and 213, and the document of both (animation_doc.h). The views draw the
// document's name until their own drawing arrives.

#include <shell/animation_doc.h>

#include <model/frame_selection.h>
#include <model/frame_set.h>

#include <afxwin.h>

#include <cstdint>

class CAnimChildFrame : public CMDIChildWnd
{
    DECLARE_DYNCREATE(CAnimChildFrame)
  public:
    CAnimChildFrame();
    ~CAnimChildFrame() override;
};

// The view base of both windows: its document's name and frame count in its client area.
class CAnimationViewBase : public CView
{
    DECLARE_DYNAMIC(CAnimationViewBase)
  public:
    CAnimationDoc* GetAnimationDoc() const;
    void OnDraw(CDC* pDC) override;
};

class CFrameStripView : public CAnimationViewBase, public IFrameStripServices
{
    DECLARE_DYNCREATE(CFrameStripView)
  public:
    CFrameStripView();
    CFrameSelection& GetFrameSelection() override { return m_selection; }
    void RepaintStrip() override { Invalidate(FALSE); }
    // The selection follows the frame count.
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void OnInitialUpdate() override;
    // 16-bit zoom: n is n:1, -n is 1:n.
    int16_t GetZoom() const { return m_nZoom; }
    void SetZoom(int16_t zoom) { m_nZoom = zoom == 0 ? 1 : zoom; }
    int GetCurrentFrame() const { return m_nCurrentFrame; }
    void SetCurrentFrame(int index) { m_nCurrentFrame = index; }
    // Recomputes the strip's geometry after the frame count changed.
    virtual void UpdateStripLayout(const CRect& client);

  private:
    int16_t m_nZoom = 1;
    int m_nCurrentFrame = -1;
    CFrameSelection m_selection;
};

#include <shell/playback_view.h>
