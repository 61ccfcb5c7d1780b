#pragma once
// The crop rectangle on the frame strip: the hit test of its eight handles, the zoom arithmetic,
// the tracker tool that moves a side, a corner or the whole rectangle and crops the animation
// when the rectangle is clicked, and the model's crop shell over the document.

#include <drawing/paint_tool_set.h>
#include <drawing/tool_tracker.h>

#include <windef.h>

class CAnimationDoc;
class CDC;
class CFrameSelection;
class CFrameStripView;

// The crop tool's id among the drawing tools.
inline constexpr int kToolCrop = 20308;

// Hit codes of a point against the rectangle: the drawing room's codes under the crop's names.
enum ECropHit : int
{
    kHitBottom = kRectHitBottom,
    kHitInside = kRectHitInside,
    kHitLeft = kRectHitLeft,
    kHitBottomLeft = kRectHitBottomLeft,
    kHitBottomRight = kRectHitBottomRight,
    kHitOutside = kRectHitOutside,
    kHitRight = kRectHitRight,
    kHitTop = kRectHitTop,
    kHitTopLeft = kRectHitTopLeft,
    kHitTopRight = kRectHitTopRight,
};

// The handle half-sizes are min(s, max(1, side / 2)) / 2, so a thin rectangle keeps its inside.
int HitTestRect(POINT point, const RECT& rect, int handleSize);
// value x zoom for zoom > 0, value / -zoom for zoom < 0; zoom 0 counts as 1 : 1.
double ZoomScale(double value, int zoom);
// The rectangle after a drag by (dx, dy) of the part the hit code names, held inside the
// picture and at least one pixel wide and high.
RECT MoveCropRect(const RECT& rect, int hit, int dx, int dy, SIZE picture);

// What the tracker works on: the view's crop rectangle, the picture and the crop itself.
class ICropRectHost
{
  public:
    virtual ~ICropRectHost() = default;
    // Null when the view has no rectangle.
    virtual const RECT* GetCropRect() = 0;
    virtual void SetCropRect(const RECT& rect) = 0;
    virtual void ClearCropRect() = 0;
    virtual SIZE GetPictureSize() = 0;
    // The status bar's rectangle pane; null clears it.
    virtual void ShowRectPane(const RECT* rect) = 0;
    // The animation cut to the rectangle as one undo step; false when it was not.
    virtual bool CropTo(const RECT& rect) = 0;
};

// The tracker tool (a drawing tool of the strip): a press runs TrackRect.
class CHandleTracker : public CPaintTool
{
  public:
    explicit CHandleTracker(IToolMessageSource* source = nullptr);

    int ApplyDirect(CToolContext* context, const ToolEvent& event) override;
    // The drag from the press (view coordinates) until the button is released, Escape is
    // pressed or the capture is lost. A click inside the rectangle without a move crops; a
    // press outside it draws a new one. Answers the hit code of the press.
    int TrackRect(CToolContext* context, POINT press, ICropRectHost& host);

    int GetHitCode() const { return m_nHit; }
    // The cursor resource of a hit code: the IDC_SIZE* set, the program's 223 outside.
    static LPCSTR CursorOfHit(int hit);
    // Tests give the tracker their own host.
    void SetHost(ICropRectHost* host) { m_pHost = host; }

  private:
    IToolMessageSource* m_pSource;
    ICropRectHost* m_pHost = nullptr;
    int m_nHit = kHitOutside;
};

// The crop rectangle host of a frame strip and its document.
class CStripCropHost : public ICropRectHost
{
  public:
    explicit CStripCropHost(CFrameStripView* view);
    const RECT* GetCropRect() override;
    void SetCropRect(const RECT& rect) override;
    void ClearCropRect() override;
    SIZE GetPictureSize() override;
    void ShowRectPane(const RECT* rect) override;
    bool CropTo(const RECT& rect) override;

  private:
    CFrameStripView* m_pView;
};

// Crops the document's frames to the rectangle through the model's crop shell (busy counter,
// panels, one undo step, views); false when nothing was cropped.
bool CropDocumentFrames(CAnimationDoc* document, CFrameSelection* selection, const RECT& rect);

// The strip's crop rectangle with its eight handles over one frame's picture (client pixels).
void DrawCropRectangle(CFrameStripView* view, CDC* dc, const RECT& picture);

// The model's crop shell and the crop tool, installed at start-up.
void InstallCropSeams();
void RemoveCropSeams();
// The main frame's tool manager with the crop tool, made on first use when none is installed.
CToolManager* EnsureCropToolManager();
