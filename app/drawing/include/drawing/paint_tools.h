#pragma once
// The painting tools' shared machinery: the settings kept across strokes with the brush mask,
// the context of one tool invocation with its view and frame, the update regions, the row blend
// of the layer, the freehand stroke loop, the colour picker and the status texts. The view and
// the document behind it are reached through IToolView, which the shell implements.

#include <palisk.h>
#include <veloq_error.h>
#include <windows.h>

#include <cstdint>
#include <vector>

class CAnimFrame;

// What a tool asks of the zoom view it works in and of the document behind it.
class IToolView
{
  public:
    virtual ~IToolView() = default;

    // The view's window: it takes the capture and is the origin of the cursor position.
    virtual HWND GetToolWindow() const = 0;
    // n > 1: n screen pixels per image pixel; n < -1: one screen pixel per -n image pixels.
    virtual int GetZoom() const = 0;
    // A rectangle of the view (client coordinates) to be drawn again.
    virtual void InvalidateViewRect(const RECT& rect) = 0;
    // Every view of the document draws the rectangle (image coordinates) again.
    virtual void RedrawAllViews(const RECT& rect) = 0;
    // The main window's tool pane; an empty text restores it.
    virtual void ShowToolText(const char* text) = 0;
    // Called once before a tool first changes the frame, so that the change is one undo step
    // named by the string id; false stops the tool before it changes anything.
    virtual bool PrepareChange(UINT nameId) = 0;
    // The document's frames changed (its frame-range mark with the flag).
    virtual void MarkFrameRange(int flag) = 0;
    // The view's selection rectangle (image coordinates); null when it has none. Null given to
    // the setter removes it.
    virtual const RECT* GetToolSelection() { return nullptr; }
    virtual void SetToolSelection(const RECT* /*rect*/) {}
};

// Where the stroke loop takes its messages: the thread's queue, or a script in tests.
class IToolMessageSource
{
  public:
    virtual ~IToolMessageSource() = default;
    // The next message; false when the queue ends (WM_QUIT, which is posted again).
    virtual bool Next(MSG* message) = 0;
    virtual void Dispatch(const MSG& message) = 0;
    // The cursor in the window's client coordinates.
    virtual POINT CursorPosition(HWND window) = 0;
    virtual bool IsShiftDown() = 0;
};

// The thread's own queue.
IToolMessageSource& ThreadMessageSource();

// Whether a message cancels a tool's drag: the right button, WM_CANCELMODE, the capture taken
// by another window (or any loss without a window) and Escape. Other keys are the caller's to
// dispatch.
bool IsDragCancel(const MSG& message, HWND window);

inline constexpr int kLargestBrushSize = 255;
// The message that makes the stroke loop read the cursor.
inline constexpr UINT kToolReadCursorMessage = 0x2EB;

class CToolSettings
{
  public:
    CToolSettings() = default;
    ~CToolSettings();
    CToolSettings(const CToolSettings&) = delete;
    CToolSettings& operator=(const CToolSettings&) = delete;

    // The paraboloid brush of size x size 16-bit values, 255 at the centre; false (the old mask
    // kept) for a size outside 1 .. 255 or when memory is short.
    bool SetBrushSize(int size);
    // Dab distance in pixels: size x spacing / 100.
    int SpacingPixels() const { return m_nBrushSize * m_nSpacing / 100; }
    // Alpha of a stroke: opacity x 255 / 100.
    int Alpha() const { return m_nOpacity * 255 / 100; }

    BYTE m_nBrushSize = 1;
    int m_nOpacity = 100;
    BYTE m_nSpacing = 100;
    BYTE m_nMaskCount = 0;
    MemoryHandle m_hBrushMask = nullptr;
    int m_bHasLastPoint = 0;
    POINT m_lastPoint = {0, 0};
    uint32_t m_nLastFrameTick = 0;
    uintptr_t m_nLastFrameAddress = 0;
    // The fill: mode 0 .. 3, tolerance, and whether the mask is filled instead of the image.
    int m_nFillMode = 0;
    int m_nFillTolerance = 0;
    int m_bFillMask = 0;
    // Read by the tools' owner.
    BYTE m_bAntialiasText = 1;
    BYTE m_nHardness = 100;
    BYTE m_bSnap = 1;
    double m_dScaleX = 1.0;
    double m_dScaleY = 1.0;
    int m_nOwnerValue = -1;
};

class CToolContext
{
  public:
    CToolContext() = default;

    void SetFrame(CAnimFrame* frame);
    void SetSettings(CToolSettings* settings);
    // The image's rectangle in image coordinates: (0, 0, width, height).
    void GetToolRect(RECT* out) const;
    bool GetToolImageSize(int* width, int* height) const;
    MemoryHandle GetToolImageName() const;
    MemoryHandle GetToolImageFlags() const;
    bool IsColorPicker() const { return m_nType == 1 || m_nType == 2; }

    // Forgets the settings' last point when it belongs to another frame than this one.
    void SyncLastPoint();
    bool HasLastPoint() const;
    bool GetLastPoint(POINT* out) const;
    void SetLastPoint(POINT point);

    POINT ViewToImagePoint(POINT view) const;
    RECT ViewToImageRect(const RECT& view) const;
    POINT ImageToViewPoint(POINT image) const;
    RECT ImageToViewRect(const RECT& image) const;

    int m_nType = 0;
    COLORREF m_crColor = 0xFFFFFF;
    uint32_t m_nValue = 0x800000FF;
    IToolView* m_pView = nullptr;
    POINT m_position = {0, 0};
    // The image's placement in the view: its left and top are the offset between the two.
    RECT m_rect = {0, 0, 0, 0};
    CAnimFrame* m_pFrame = nullptr;
    CToolSettings* m_pSettings = nullptr;
    int m_nOwner[4] = {0, 0, 0, 0};
};

struct CUpdateRegion
{
    int a = 0;
    int b = 0;
    RECT rect = {0, 0, 0, 0};
};

class CUpdateRegionList
{
  public:
    void AddRegion(int a, int b, const RECT& rect);
    // Null when the list is empty.
    const CUpdateRegion* GetCurrentRegion() const;
    void RemoveCurrentRegion();
    void RemoveAllRegions();
    int GetCurrentIndex() const { return m_nCurrent; }
    int GetCount() const { return int(m_regions.size()); }

  private:
    std::vector<CUpdateRegion> m_regions;
    int m_nCurrent = -1;
};

// One row of a layer: the colour laid over the image by coverage x alpha, the mask (when there
// is one) raised by the same share. bytesPerPixel 3 (blue, green, red) or 1 (grey, which takes
// the colour's grey).
void BlendPaintRow(BYTE* image, int bytesPerPixel, BYTE* mask, const BYTE* coverage, int count,
                   int alpha, COLORREF colour);
// One row of a layer mask lowered by coverage x alpha (the eraser).
void EraseMaskRow(BYTE* mask, const BYTE* coverage, int count, int alpha);
// The colour's grey (the luminance weights 30, 59, 11).
BYTE GreyOfColour(COLORREF colour);

// The tool pane's texts: the position and the colour under it, a text of the program's strings,
// and the pane restored.
void ShowToolPosition(CToolContext* context, POINT point);
// The position while the image point lies on the picture; off it the pane is restored.
void ShowToolPositionOnPicture(CToolContext* context, POINT point);
void ShowToolStatus(CToolContext* context, UINT textId);
void ClearToolStatus(CToolContext* context);

// The colour of the layer at the context's position into context->m_crColor; types 1 and 2
// store it as the first or second colour of the application. False outside the image.
bool PickColorAt(CToolContext* context);

class CPaintTracker
{
  public:
    explicit CPaintTracker(IToolMessageSource* source = nullptr);

    // The row operation: the colour painted (default) or the layer mask lowered.
    void SetEraseMask(bool erase) { m_bEraseMask = erase; }

    // The freehand stroke from the context's position (from the last point with Shift on the
    // same frame) until a button changes, Escape is pressed or the capture is lost.
    int TrackMouseDrag(CToolContext* context, COLORREF colour, UINT nameId);
    // What the last stroke changed, and how many dabs it placed.
    const RECT& GetDirtyRect() const { return m_dirty; }
    int GetDabCount() const { return m_nDabs; }

  private:
    IToolMessageSource* m_pSource;
    bool m_bEraseMask = false;
    RECT m_dirty = {0, 0, 0, 0};
    int m_nDabs = 0;
};
