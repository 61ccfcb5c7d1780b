#pragma once
// The frame strip hands each mouse event to the current drawing tool as a ToolEvent: where it
// happened, the keys held, and which frame and part of the strip lie under it. The main frame's
// tool manager receives them; the strip interprets the mouse itself only while the
// frame-selection tool is current.

#include <windef.h>

class CAnimFrame;
class CWnd;

// The frame-selection tool: the strip selects and drags frames.
inline constexpr int kFrameSelectionTool = 219;

struct ToolEvent
{
    enum EKind : int
    {
        kButtonDown = 1,
        kButtonUp = 2,
        kMouseMove = 3,
        kDoubleClick = 4,
    };
    int kind = 0;
    UINT flags = 0; // the message's MK_ key flags
    BYTE shift = 0;
    BYTE ctrl = 0;
    BYTE alt = 0;
    POINT point = {0, 0};        // client coordinates
    POINT logicalPoint = {0, 0}; // through the view's scrolling
    int toolValue1 = 0;
    int toolValue2 = 0;
    CWnd* sourceView = nullptr;
    CWnd* targetView = nullptr;
    int hitCode = 0;
    int frameIndex = 0;
    int part = 0;
    CAnimFrame* frame = nullptr;     // for hit code 3
    RECT pictureRect = {0, 0, 0, 0}; // the frame's picture in client coordinates, hit code 3
};

class CToolManager
{
  public:
    virtual ~CToolManager() = default;
    virtual void OnToolButtonDown(const ToolEvent& event) = 0;
    virtual void OnToolButtonUp(const ToolEvent& event) = 0;
    virtual void OnToolMouseMove(const ToolEvent& event) = 0;
    virtual void OnToolDoubleClick(const ToolEvent& event) = 0;
};
