#pragma once
// The base of both animation views: a scrolling view with a signed 16-bit zoom step. n >= 1
// draws each picture pixel n x n screen pixels, -n (n >= 2) reduces the picture n times; 0 and
// -1 never result from zooming. The six zoom commands, their update handler, the keypad's + and
// - and conversions between picture and view coordinates live here; what a zoom means for the
// layout is the derived view's OnZoomChanged.

#include <afxwin.h>

#include <cstdint>

class CAnimationDoc;

inline constexpr int16_t kMaximumZoom = 32;
inline constexpr int16_t kMinimumZoom = -24;

// The zoom a command of the range 20179..20184 leads to from zoom; the zoom itself for 20181
// and for numbers outside the range.
int16_t ZoomAfterCommand(int16_t zoom, UINT command);
// Whether the command is enabled at zoom (on a document that is free and has frames).
bool IsZoomCommandEnabled(int16_t zoom, UINT command);
// A length in picture pixels on screen: L * n, or L / n truncated for -n.
int ZoomLength(int length, int16_t zoom);
// A screen length in picture pixels, rounded down (floor, also for negative lengths).
int UnzoomLength(int pixels, int16_t zoom);
// A screen-sized item's logical size: pixels / n rounded up for n >= 1, pixels * n for -n.
int ScreenLengthInLogicalUnits(int pixels, int16_t zoom);

// The label font of both views: the application's interface font, the system's interface font
// until the application made its own.
CFont* ViewLabelFont();

class CZoomView : public CScaledScrollView
{
    DECLARE_DYNAMIC(CZoomView)
  public:
    CZoomView();
    ~CZoomView() override;

    CAnimationDoc* GetAnimationDoc() const;
    int16_t GetViewZoom() const { return m_nZoom; }
    // Stores the zoom unchecked (callers keep the limits) and tells OnZoomChanged.
    void SetViewZoom(int16_t zoom, int flag = 1);
    virtual void ZoomIn();
    virtual void ZoomOut();
    // After every change of the zoom; flag is the one SetViewZoom was given.
    virtual void OnZoomChanged(int16_t oldZoom, int flag);

    // Picture coordinates to view (client) coordinates over the zoom and the scroll position,
    // and back; a rectangle going back grows to the picture pixels it touches.
    void ImageToView(LPPOINT point) const;
    void ImageToView(LPRECT rect) const;
    void ViewToImage(LPPOINT point) const;
    void ViewToImage(LPRECT rect) const;
    // Marks the view area that shows a rectangle of the picture for painting, without erasing.
    virtual void RedrawImageRect(const RECT& imageRect);
    // Every zoom view of the document redraws that rectangle of the picture.
    static void RedrawImageRectInAllViews(CDocument* document, const RECT& imageRect);

    // The view takes the mouse while a drag runs over it.
    void BeginMouseCapture();
    void EndMouseCapture();
    bool HasMouseCapture() const;

  protected:
    // The document can take a zoom command: free and with frames.
    bool CanZoomDocument() const;
    afx_msg void OnZoomCommand(UINT nID);
    afx_msg void OnUpdateZoomCommand(CCmdUI* pCmdUI);
    // The numeric keypad's + and - zoom; true when the key was one of them.
    bool HandleZoomKey(UINT nChar);
    DECLARE_MESSAGE_MAP()

    int16_t m_nZoom = 1;
};
