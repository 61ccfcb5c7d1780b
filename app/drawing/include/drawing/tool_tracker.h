#pragma once
// The selection rectangle of the frame strip as a tool: a drag draws or reshapes it, a double
// click inside it crops the animation to it, a clear removes it. The rectangle lives on the view
// (IToolView's selection, image coordinates); the rest of the strip comes through
// IToolTrackerHost.

#include <drawing/paint_tool_set.h>

#include <windows.h>

struct FrameRectOperation;

inline constexpr int kToolSelectRect = 13;

// Hit codes of a point against the rectangle.
enum EToolRectHit : int
{
    kRectHitBottom = 1,
    kRectHitInside = 2,
    kRectHitLeft = 3,
    kRectHitBottomLeft = 4,
    kRectHitBottomRight = 5,
    kRectHitOutside = 6,
    kRectHitRight = 7,
    kRectHitTop = 8,
    kRectHitTopLeft = 9,
    kRectHitTopRight = 10,
};

// The tracker's events (from the strip's mouse events by ToolTrackerEventOf).
enum EToolTrackerEvent : int
{
    kTrackerDoubleClick = 1,
    kTrackerDrag = 2,
    kTrackerMove = 4,
    kTrackerClear = 6,
};

// The program's crop texts: the progress of the crop and the message of an empty rectangle.
inline constexpr UINT kCropProgressText = 21463;
inline constexpr UINT kEmptyRectMessage = 21470;
// The program's cursor outside the rectangle.
inline constexpr UINT kTrackerCursor = 223;

// The hit code of a point against a rectangle with a margin of that many pixels about its
// edges (handles shrink on thin rectangles so that the inside stays reachable).
int HitTestToolRect(POINT point, const RECT& rect, int margin);
// The rectangle after a drag by (dx, dy) of the part the hit code names: inside moves it whole
// within the picture, edges and corners move their sides, at least one pixel kept.
RECT MoveToolRect(const RECT& rect, int hit, int dx, int dy, SIZE picture);
// The cursor resource of a hit code: the standard resize cursors, size-all inside, null for
// outside (the program's cursor 223).
LPCSTR CursorOfToolRectHit(int hit);

// What the tracker asks of the strip beyond the tool view.
class IToolTrackerHost
{
  public:
    virtual ~IToolTrackerHost() = default;
    // The frame under a view point; -1 over no frame (over a frame's place past the animation
    // it answers that index, which is the frame count or more).
    virtual int FrameIndexAt(POINT view) = 0;
    virtual int GetFrameCount() = 0;
    // The picture size of the animation.
    virtual SIZE GetPictureSize() = 0;
    // The tool's owner is told that the rectangle changed (its display refreshed).
    virtual void SelectionChanged() = 0;
    // The status bar's rectangle pane; null clears it.
    virtual void ShowRectPane(const RECT* rect) = 0;
    // Runs the document operation named by the text (its progress, busy counter and views)
    // with the frame set's operation on the rectangle; true when the frames changed.
    virtual bool RunRectOperation(UINT textId, const FrameRectOperation& operation,
                                  const RECT& rect) = 0;
    virtual void ShowMessage(UINT textId) = 0;
};

class CToolTracker : public CPaintTool
{
  public:
    explicit CToolTracker(IToolTrackerHost* host, IToolMessageSource* source = nullptr);

    int ApplyDirect(CToolContext* context, const ToolEvent& event) override;
    // One tool event at a view point (the context's view holds the rectangle).
    int TrackSelection(CToolContext* context, int event, POINT point);
    // The cursor for the window's hit-test code at a view point; SetTrackerCursor sets it.
    LPCSTR CursorAt(CToolContext* context, int nonClientHit, POINT point);
    void SetTrackerCursor(CToolContext* context, int nonClientHit, POINT point);

    bool IsTracking() const { return m_bTracking; }
    int GetHitCode() const { return m_nHit; }
    POINT GetStartPoint() const { return m_start; }
    const RECT& GetRect() const { return m_rect; }
    CUpdateRegionList& GetRegions() { return m_regions; }

  private:
    // The old and the new rectangle recorded for the context's frame and drawn again.
    void Record(CToolContext* context, const RECT& before, const RECT& after);

    IToolTrackerHost* m_pHost;
    IToolMessageSource* m_pSource;
    bool m_bTracking = false;
    POINT m_start = {0, 0};
    RECT m_rect = {0, 0, 0, 0};
    int m_nHit = kRectHitOutside;
    CUpdateRegionList m_regions;
};

// The tracker event of a strip mouse event: a double click 1, a left press 2, a move 4, a
// right press 6 (clear); 0 for the rest.
int ToolTrackerEventOf(const ToolEvent& event);
