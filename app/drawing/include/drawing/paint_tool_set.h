#pragma once
// The tools themselves and the manager that hands them the view's mouse events: the brush and
// the eraser (one mask-brush tool each, its row operation chosen at creation), the fill, the
// colour picker and the text tool. Each change a tool makes is one undo step named after it.

#include <drawing/paint_tools.h>

#include <afxstr.h>
#include <windows.h>

#include <map>
#include <memory>
#include <vector>

class CTextObject;
class CVectorObject;
class CFontInfo;

// Tool ids; 219 is the frame strip's selection tool, which the manager leaves to the strip.
enum EPaintToolId : int
{
    kToolFrameSelection = 219,
    kToolBrush = 1,
    kToolEraser = 2,
    kToolFill = 3,
    kToolPicker = 4,
    kToolText = 5,
    kToolPolygon = 6,
};

// The undo step names (strings of resources/drawing.rc).
inline constexpr UINT kToolNameBrush = 24288;
inline constexpr UINT kToolNameEraser = 24289;
inline constexpr UINT kToolNameFill = 24290;
inline constexpr UINT kToolNameText = 24291;
inline constexpr UINT kToolNamePolygon = 24292;

// One mouse event of the view, in view coordinates.
struct ToolEvent
{
    enum Kind
    {
        kButtonDown,
        kButtonUp,
        kMove,
        kDoubleClick,
    };
    Kind kind = kButtonDown;
    POINT point = {0, 0};
    // 0 left, 1 right.
    int button = 0;
    bool shift = false;
    // What the frame strip adds: the message's key flags, the other keys, the point through
    // the view's scrolling, the two drawing colours, the view, and what lies under the point
    // (hit code 3 is a frame's cell, whose frame and picture rectangle come with it).
    UINT flags = 0;
    bool ctrl = false;
    bool alt = false;
    POINT logicalPoint = {0, 0};
    COLORREF toolValue1 = 0;
    COLORREF toolValue2 = 0;
    void* sourceView = nullptr;
    void* targetView = nullptr;
    int hitCode = 0;
    int frameIndex = 0;
    int part = 0;
    CAnimFrame* frame = nullptr;
    RECT pictureRect = {0, 0, 0, 0};
};

class CPaintTool
{
  public:
    CPaintTool(int id, UINT nameId) : m_nId(id), m_nNameId(nameId) {}
    virtual ~CPaintTool() = default;

    int GetId() const { return m_nId; }
    UINT GetNameId() const { return m_nNameId; }

    // Dispatch: a tool either applies at once or defers to its own operation; tracking runs
    // up to four preparation steps (the first non-zero answer stops them), then the finish.
    virtual bool AppliesDirectly() const { return true; }
    virtual int ApplyDirect(CToolContext* context, const ToolEvent& event) { return 0; }
    virtual int ApplyDeferred(CToolContext* context, const ToolEvent& event) { return 0; }
    virtual int Prepare(int step, CToolContext* context) { return 0; }
    virtual int Finish(CToolContext* context, int result) { return result; }

  private:
    int m_nId;
    UINT m_nNameId;
};

// VE_INVALID_PARAMETER without a context, its settings or a tool.
int ApplyTool(CToolContext* context, CPaintTool* tool, const ToolEvent& event);
int TrackTool(CToolContext* context, CPaintTool* tool);

// The first or second colour of the application by button (white and black without one).
COLORREF ToolColourOf(int button);

// A freehand brush: with the mask flag clear it paints the colour of the button pressed, with
// it set it lowers the layer mask (a layer without a mask gets an opaque one first).
class CMaskBrushTool : public CPaintTool
{
  public:
    CMaskBrushTool(int id, UINT nameId, bool maskFlag, IToolMessageSource* source = nullptr)
        : CPaintTool(id, nameId), m_bMaskFlag(maskFlag), m_pSource(source)
    {
    }
    int ApplyDirect(CToolContext* context, const ToolEvent& event) override;

  private:
    bool m_bMaskFlag;
    IToolMessageSource* m_pSource;
};

class CFillTool : public CPaintTool
{
  public:
    CFillTool() : CPaintTool(kToolFill, kToolNameFill) {}
    int ApplyDirect(CToolContext* context, const ToolEvent& event) override;
};

// Types 1 and 2 by button: the picked colour becomes the first or the second colour.
class CPickerTool : public CPaintTool
{
  public:
    CPickerTool() : CPaintTool(kToolPicker, 0) {}
    int ApplyDirect(CToolContext* context, const ToolEvent& event) override;
};

// A click asks for the text (CTextEntryDlg); the laid-out characters are drawn into the layer
// in the first colour, in 64 levels when the dialog's option is ticked.
class CTextTool : public CPaintTool
{
  public:
    CTextTool() : CPaintTool(kToolText, kToolNameText) {}
    int ApplyDirect(CToolContext* context, const ToolEvent& event) override;

    LOGFONTA m_lastFont{};
    CString m_strLastText;
};

// A filled polygon in the first colour: clicks add corners; a double click, or a click within
// three pixels of the first corner, closes it (three corners at least); Escape, the right
// button or a lost capture cancel it.
class CPolygonTool : public CPaintTool
{
  public:
    explicit CPolygonTool(IToolMessageSource* source = nullptr)
        : CPaintTool(kToolPolygon, kToolNamePolygon), m_pSource(source)
    {
    }
    int ApplyDirect(CToolContext* context, const ToolEvent& event) override;

  private:
    IToolMessageSource* m_pSource;
};

// One text object per character: x by advance plus spacing, lines by ascent plus descent,
// each line aligned (12 left, 1 centre, 2 right) at the origin's x; the first line's top at
// the origin's y.
std::vector<std::unique_ptr<CTextObject>> LayOutText(const CString& text, const CFontInfo& font,
                                                     POINT origin, BYTE alignment, COLORREF colour,
                                                     bool antialiased);
// Draws the objects into the frame's current layer (24-bit or 8-bit grey, its mask raised);
// the rectangle changed goes to changed.
int DrawObjectsIntoLayer(CAnimFrame* frame, const std::vector<CVectorObject*>& objects,
                         RECT* changed);
int DrawObjectsIntoLayer(CAnimFrame* frame,
                         const std::vector<std::unique_ptr<CTextObject>>& objects, RECT* changed);

// The main frame's tools: the current tool and the four event operations.
class CToolManager
{
  public:
    CToolManager();
    ~CToolManager();

    void SetCurrentTool(int id) { m_nCurrentTool = id; }
    int GetCurrentTool() const { return m_nCurrentTool; }
    CPaintTool* GetTool(int id) const;
    // Replaces the tool of its id (tests give tools their own message source).
    void SetTool(std::unique_ptr<CPaintTool> tool);
    CToolSettings& GetSettings() { return m_settings; }

    // Each answers false when the event is not the manager's (no tool, or the strip's).
    bool OnButtonDown(CToolContext* context, const ToolEvent& event);
    bool OnButtonUp(CToolContext* context, const ToolEvent& event);
    bool OnMouseMove(CToolContext* context, const ToolEvent& event);
    bool OnDoubleClick(CToolContext* context, const ToolEvent& event);

  private:
    bool Dispatch(CToolContext* context, const ToolEvent& event);

    int m_nCurrentTool = kToolBrush;
    std::map<int, std::unique_ptr<CPaintTool>> m_tools;
    CToolSettings m_settings;
};
