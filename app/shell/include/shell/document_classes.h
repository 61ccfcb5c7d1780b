#pragma once
// The framework bases of the editor's document, its child frame and its two views, with their
// run-time classes for the templates 210 and 213. The animation document holds the frame set and
// the busy counter; the views draw the document's name until their own drawing arrives.

#include <model/frame_set.h>

#include <afxwin.h>

#include <cstdint>

class CAnimationDoc : public CDocument
{
    DECLARE_DYNCREATE(CAnimationDoc)
  public:
    CAnimationDoc();
    ~CAnimationDoc() override;

    BOOL OnNewDocument() override;
    // Reads the file into the frame set; FALSE (with the code shown) when it cannot be read.
    BOOL OnOpenDocument(LPCSTR lpszPathName) override;
    BOOL CanCloseFrame(CFrameWnd* pFrame) override;
    void DeleteContents() override;

    CFrameSet& FrameSet() { return m_frameSet; }
    // A long operation runs on the document: it cannot be closed meanwhile.
    bool IsDocumentBusy() const { return m_nBusy != 0; }
    void BeginDocumentBusy() { ++m_nBusy; }
    void EndDocumentBusy()
    {
        if (m_nBusy > 0)
            --m_nBusy;
    }
    // The code of the last failed read, 0 after a success.
    VeloqErrorCode LastReadError() const { return m_nLastError; }

  private:
    CFrameSet m_frameSet;
    int16_t m_nBusy = 0;
    VeloqErrorCode m_nLastError = VE_SUCCESS;
};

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

class CFrameStripView : public CAnimationViewBase
{
    DECLARE_DYNCREATE(CFrameStripView)
  public:
    CFrameStripView();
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
};

#include <shell/playback_view.h>
