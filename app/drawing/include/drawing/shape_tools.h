#pragma once
// The tools that draw a dragged shape into the layer (line, rectangle, ellipse) and the move
// tool, with the drag they share: an XOR outline follows the pointer on the view's window while
// the capture is held, and the two end points come back in image coordinates.

#include <drawing/paint_tool_set.h>

#include <windows.h>

// Tool ids beside those of paint_tool_set.h.
enum EShapeToolId : int
{
    kToolLine = 7,
    kToolRectangle = 8,
    kToolFilledRectangle = 9,
    kToolEllipse = 10,
    kToolFilledEllipse = 11,
    kToolMove = 12,
};

// The undo step names (strings of resources/drawing.rc).
inline constexpr UINT kToolNameLine = 24293;
inline constexpr UINT kToolNameRectangle = 24294;
inline constexpr UINT kToolNameEllipse = 24295;
inline constexpr UINT kToolNameMove = 24296;

// The shape kinds of a drag: 0 a rectangle, 1 a filled rectangle, 2 an ellipse, 3 a filled
// ellipse (each in the box the two points span, both included), 4 a line between the points.
enum EToolShapeKind : int
{
    kShapeRectangle = 0,
    kShapeFilledRectangle = 1,
    kShapeEllipse = 2,
    kShapeFilledEllipse = 3,
    kShapeLine = 4,
};

// The end of a line from start moved onto the nearest multiple of 45 degrees (Shift): the
// slope thresholds tan 22.5 and tan 67.5 in 1/256 steps.
POINT SnapLineEnd45(POINT start, POINT end);

// The XOR outline of a shape between two view points (a grey one-pixel pen, so that drawing it
// twice removes it); kind 5 draws nothing.
void DrawToolShapeOutline(HDC dc, POINT first, POINT second, int kind);

// The drag from the press (view coordinates) until the button is released; Shift snaps a
// line. True with both points in image coordinates; false when Escape, the other button,
// WM_CANCELMODE, a lost capture or the end of the queue cancelled it. The capture is released
// and the outline erased on every way out.
bool TrackToolShape(CToolContext* context, IToolMessageSource& source, POINT press, int kind,
                    POINT* first, POINT* second);

// Draws the shape between two image points into the frame's current layer in the colour at the
// settings' opacity: outlines at the brush size through the smooth lines of the controls room,
// filled shapes through the path shape's fill. What changed goes to changed.
VeloqErrorCode PaintToolShape(CToolContext* context, int kind, POINT first, POINT second,
                              COLORREF colour, RECT* changed);

// Line, rectangle and ellipse: a drag, then one undo step named after the tool; the left button
// paints in the first colour, the right one in the second.
class CShapeTool : public CPaintTool
{
  public:
    CShapeTool(int id, UINT nameId, int kind, IToolMessageSource* source = nullptr)
        : CPaintTool(id, nameId), m_nKind(kind), m_pSource(source)
    {
    }
    int ApplyDirect(CToolContext* context, const ToolEvent& event) override;
    int GetKind() const { return m_nKind; }

  private:
    int m_nKind;
    IToolMessageSource* m_pSource;
};

// The move tool: with a selection rectangle on the view, the pixels inside it are lifted (the
// hole left transparent, or in the second colour on a maskless layer) and dropped where the
// drag ends, the rectangle following them; without one, the layer's position moves.
class CMoveTool : public CPaintTool
{
  public:
    explicit CMoveTool(IToolMessageSource* source = nullptr)
        : CPaintTool(kToolMove, kToolNameMove), m_pSource(source)
    {
    }
    int ApplyDirect(CToolContext* context, const ToolEvent& event) override;

  private:
    IToolMessageSource* m_pSource;
};

// Moves the pixels of the rectangle (image coordinates, clipped to the layer) by (dx, dy).
VeloqErrorCode MoveLayerPixels(CAnimFrame* frame, const RECT& rect, int dx, int dy,
                               COLORREF holeColour, RECT* changed);
