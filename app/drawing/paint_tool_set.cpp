// The tools, the text layout and the tool manager.

#include <drawing/paint_tool_set.h>

#include <drawing/flood_fill.h>
#include <drawing/shape_tools.h>
#include <drawing/text_entry_dlg.h>
#include <drawing/text_object.h>
#include <drawing/vector_shapes.h>

#include <model/frame.h>
#include <shell/app_services.h>

#include <vdibcore/dib_view.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Turns mouse events on the picture into edits of the current frame's layer and keeps the set of
// tools that make them. An event enters through the tool manager, which finds the current tool by
// id, lends the context its own settings if it has none, and shows a failure to the user. Text and
// polygons become vector objects, drawn into a 24-bit copy of the layer from which changed pixels
// are copied back. The text and polygon tools call the view's PrepareChange before drawing, and a
// refusal ends them without an error.
constexpr const char* kUnit = "drawing/paint_tool_set";

// The next character of UTF-8 text; a byte that starts no valid sequence reads as itself.
uint32_t NextCharacter(const unsigned char* text, int length, int* at)
{
    const unsigned char lead = text[*at];
    // 0xC0, 0xC1 and bytes from 0xF5 up can start no valid sequence, so like ASCII and stray
    // continuation bytes they count as single characters.
    const int extra = lead >= 0xF0 && lead < 0xF5   ? 3
                      : lead >= 0xE0 && lead < 0xF0 ? 2
                      : lead >= 0xC2 && lead < 0xE0 ? 1
                                                    : 0;
    // A sequence cut off by the end of the text is not read past it. Moving on by one byte here
    // keeps the caller's loop advancing.
    if (extra == 0 || *at + extra > length - 1) {
        ++*at;
        return lead;
    }
    // The mask keeps the lead's payload bits: five, four or three for one, two or three extra
    // bytes. E2 82 AC gives 2, then 0x82, then 0x20AC.
    uint32_t code = lead & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
        const unsigned char next = text[*at + i];
        // Only the lead is consumed on a broken sequence, so the byte that broke it is decoded
        // afresh as the next character.
        if ((next & 0xC0) != 0x80) {
            ++*at;
            return lead;
        }
        code = code << 6 | (next & 0x3F);
    }
    *at += extra + 1;
    return code;
}

} // namespace

// The tools below use the context without testing it for null, so they depend on the checks made
// here.
int ApplyTool(CToolContext* context, CPaintTool* tool, const ToolEvent& event)
{
    if (context == nullptr || context->m_pSettings == nullptr || tool == nullptr)
        return VE_INVALID_PARAMETER;
    return tool->AppliesDirectly() ? tool->ApplyDirect(context, event)
                                   : tool->ApplyDeferred(context, event);
}

// Runs the tool's steps 0 to 3 and stops at the first non-zero result. Finish is called either way
// and is given that result, so it can end an interrupted run, and its return value is what the
// caller sees.
int TrackTool(CToolContext* context, CPaintTool* tool)
{
    if (context == nullptr || context->m_pSettings == nullptr || tool == nullptr)
        return VE_INVALID_PARAMETER;
    int result = 0;
    for (int step = 0; step < 4 && result == 0; ++step)
        result = tool->Prepare(step, context);
    return tool->Finish(context, result);
}

// Button 1 selects the background colour and any other value the foreground; the text and polygon
// tools pass 0. Without the application services the colours are white and black.
COLORREF ToolColourOf(int button)
{
    IAppServices* app = GetAppServices();
    if (button == 1)
        return app != nullptr ? app->GetBackgroundColor() : RGB(255, 255, 255);
    return app != nullptr ? app->GetForegroundColor() : RGB(0, 0, 0);
}

// Serves as both brush and eraser, told apart by m_bMaskFlag. The tracker handles the whole stroke
// inside this call, so the press is the one event that matters here.
int CMaskBrushTool::ApplyDirect(CToolContext* context, const ToolEvent& event)
{
    if (event.kind != ToolEvent::kButtonDown)
        return 0;
    // Erasing lowers values in the layer mask, so a frame without one needs it made first. The
    // tracker looks the mask up when it starts, hence the order.
    if (m_bMaskFlag && context->m_pFrame != nullptr &&
        context->m_pFrame->GetLayerMaskHandle() == nullptr) {
        const VeloqErrorCode made = context->m_pFrame->EnsureLayerMask(0, 0);
        if (made != VE_SUCCESS)
            return made;
    }
    // The tracker takes the start of the stroke from m_position, in image pixels, so it must be
    // set before the drag is tracked.
    context->m_position = context->ViewToImagePoint(event.point);
    CPaintTracker tracker(m_pSource);
    tracker.SetEraseMask(m_bMaskFlag);
    return tracker.TrackMouseDrag(context, ToolColourOf(event.button), GetNameId());
}

int CFillTool::ApplyDirect(CToolContext* context, const ToolEvent& event)
{
    if (event.kind != ToolEvent::kButtonDown)
        return 0;
    // Position and colour reach the fill through the context, which is all that RunFill is given.
    context->m_position = context->ViewToImagePoint(event.point);
    context->m_crColor = ToolColourOf(event.button);
    CFillOperation fill(GetNameId());
    return fill.RunFill(context);
}

int CPickerTool::ApplyDirect(CToolContext* context, const ToolEvent& event)
{
    if (event.kind != ToolEvent::kButtonDown)
        return 0;
    context->m_position = context->ViewToImagePoint(event.point);
    // PickColorAt reads this as the colour to change: 1 for the foreground, 2 for the background.
    context->m_nType = event.button == 1 ? 2 : 1;
    PickColorAt(context);
    // A click outside the picture makes PickColorAt return false, which is not treated as an
    // error.
    return 0;
}

// Makes one object per character, line breaks included, in text order. Characters first get an x
// measured from the start of their line; place then moves the line to its final position, since
// centring and right alignment need the full width. origin.y is the top of the first line, and
// origin.x its left edge, centre (alignment 1) or right edge (alignment 2).
std::vector<std::unique_ptr<CTextObject>> LayOutText(const CString& text, const CFontInfo& font,
                                                     POINT origin, BYTE alignment, COLORREF colour,
                                                     bool antialiased)
{
    std::vector<std::unique_ptr<CTextObject>> objects;
    const auto* chars = reinterpret_cast<const unsigned char*>(static_cast<const char*>(text));
    const int length = text.GetLength();
    // Negative spacing counts as 0, and the rest is rounded to whole pixels.
    const int spacing = font.spacing > 0 ? int(std::lround(font.spacing)) : 0;
    // Lines of objects; each is placed once it is complete.
    std::vector<CTextObject*> line;
    double x = 0;
    int lineTop = origin.y;
    auto place = [&] {
        // x also holds the spacing after the last character, which is taken off again. Advances of
        // 10 and 12 with spacing 2 give x = 26 and width 24, so centring on 100 starts the line at
        // 88. The lower limit covers a line with no width.
        const double width = std::max(0.0, x - spacing);
        double shift = origin.x;
        if (alignment == 1)
            shift -= width / 2;
        else if (alignment == 2)
            shift -= width;
        // The tallest ascent sets a common baseline for the line. A break character belongs to its
        // line, so its own ascent and descent count too and can give an otherwise blank line its
        // height.
        int ascent = 0, descent = 0;
        for (CTextObject* object : line) {
            ascent = std::max(ascent, object->m_nAscent);
            descent = std::max(descent, object->m_nDescent);
        }
        for (CTextObject* object : line) {
            // The same rounded shift goes to the whole line, so the distances between its
            // characters do not change.
            object->m_origin.x += std::round(shift);
            object->m_origin.y = lineTop + ascent;
        }
        lineTop += ascent + descent;
        line.clear();
        x = 0;
    };
    for (int at = 0; at < length;) {
        const uint32_t code = NextCharacter(chars, length, &at);
        auto object = std::make_unique<CTextObject>(nullptr);
        object->m_font = font;
        object->m_nCharacter = code;
        object->SetFillColour(colour);
        object->SetAntialiased(antialiased ? 1 : 0);
        object->BuildGlyphOutline(false);
        object->m_origin = {x, 0};
        // line borrows the pointer while objects owns it. Growth of the vector moves the owning
        // pointers, not the objects, so the borrowed ones stay valid.
        line.push_back(object.get());
        objects.push_back(std::move(object));
        // at already stands on the byte after the CR. Skipping the rest of the loop body keeps the
        // CR from ending the line or adding width.
        if (code == '\r' && at < length && chars[at] == '\n') {
            // CR LF is one break: the LF joins the CR's line.
            continue;
        }
        if (CTextObject::IsLineBreak(code)) {
            place();
            continue;
        }
        x += line.back()->m_nAdvance + spacing;
    }
    // A last line without a break has not been placed by the loop.
    if (!line.empty() || objects.empty())
        place();
    return objects;
}

// Passes on borrowed pointers in the same order; the caller keeps ownership of the objects.
int DrawObjectsIntoLayer(CAnimFrame* frame,
                         const std::vector<std::unique_ptr<CTextObject>>& objects, RECT* changed)
{
    std::vector<CVectorObject*> plain;
    for (const auto& object : objects)
        plain.push_back(object.get());
    return DrawObjectsIntoLayer(frame, plain, changed);
}

// Draws the objects in list order into copies of the image and mask, then writes back the pixels
// that differ. If an object fails to draw, the function returns before the write-back and the
// layer keeps its contents.
int DrawObjectsIntoLayer(CAnimFrame* frame, const std::vector<CVectorObject*>& objects,
                         RECT* changed)
{
    // Emptied before the first check, so callers can read the rectangle after a failure too.
    if (changed != nullptr)
        *changed = RECT{0, 0, 0, 0};
    if (frame == nullptr)
        return VE_INVALID_PARAMETER;
    vdibcore::DibView image(frame->GetLayerImageHandle(), kUnit);
    if (!image || (image.bits() != 24 && image.bits() != 8))
        return VE_INVALID_PARAMETER;
    vdibcore::DibView maskView(frame->GetLayerMaskHandle(), kUnit);
    const int width = int(image.width()), height = int(image.height());
    // A mask of another size or depth is ignored, since it is addressed with the image's own
    // coordinates.
    const bool hasMask = maskView && maskView.bits() == 8 && maskView.width() == width &&
                         maskView.height() == height;
    // The objects draw into top-down rows; the layer's rows are copied there and back.
    std::vector<BYTE> rows(size_t(width) * 3 * height);
    // Without a usable mask the objects draw against one filled with 255.
    std::vector<BYTE> mask(size_t(width) * height, 255);
    for (int y = 0; y < height; ++y) {
        const BYTE* from = image.RowFromTop(y);
        BYTE* to = rows.data() + size_t(y) * width * 3;
        // An 8-bit layer is treated as grey levels, with the byte repeated in the three channels.
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                to[3 * x + c] = image.bits() == 24 ? from[3 * x + c] : from[x];
        if (hasMask)
            std::memcpy(mask.data() + size_t(y) * width, maskView.RowFromTop(y), size_t(width));
    }
    // Kept to find what the drawing changed, since Draw reports no area of its own.
    const std::vector<BYTE> before = rows;
    const std::vector<BYTE> maskBefore = mask;
    CVectorDrawTarget target;
    target.image = rows.data();
    target.imageStride = width * 3;
    target.mask = mask.data();
    target.maskStride = width;
    target.width = width;
    target.height = height;
    for (CVectorObject* object : objects) {
        const int drawn = object->Draw(&target, false);
        if (drawn != VE_SUCCESS)
            return drawn;
    }
    // Starts inside out so that the first changed pixel sets all four sides: a pixel at (5, 7)
    // gives {5, 7, 6, 8}. With no change, right stays 0 and the test at the end leaves the
    // caller's rectangle empty.
    RECT dirty = {width, height, 0, 0};
    for (int y = 0; y < height; ++y) {
        BYTE* to = image.RowFromTop(y);
        const BYTE* from = rows.data() + size_t(y) * width * 3;
        for (int x = 0; x < width; ++x) {
            const size_t at = size_t(y) * width + x;
            // The mask is compared as well, because painting a pixel in the colour it already has
            // can still change its mask.
            if (std::memcmp(from + 3 * x, before.data() + 3 * at, 3) == 0 &&
                mask[at] == maskBefore[at])
                continue;
            dirty.left = std::min<LONG>(dirty.left, x);
            dirty.top = std::min<LONG>(dirty.top, y);
            dirty.right = std::max<LONG>(dirty.right, x + 1);
            dirty.bottom = std::max<LONG>(dirty.bottom, y + 1);
            // For a grey pixel whose mask alone changed, the conversion returns the same level:
            // 200 gives (20000 + 50) / 100 = 200.
            if (image.bits() == 24)
                std::memcpy(to + 3 * x, from + 3 * x, 3);
            else
                to[x] = GreyOfColour(RGB(from[3 * x + 2], from[3 * x + 1], from[3 * x]));
            if (hasMask)
                maskView.RowFromTop(y)[x] = mask[at];
        }
    }
    if (changed != nullptr && dirty.right > dirty.left)
        *changed = dirty;
    return VE_SUCCESS;
}

// The click sets the text's origin, and the text and font come from a dialog that reopens with the
// last accepted entries.
int CTextTool::ApplyDirect(CToolContext* context, const ToolEvent& event)
{
    if (event.kind != ToolEvent::kButtonDown || context->m_pFrame == nullptr)
        return 0;
    const POINT at = context->ViewToImagePoint(event.point);
    // An empty face name means that no font has been accepted yet, so a starting font is filled
    // in.
    if (m_lastFont.lfFaceName[0] == '\0') {
        m_lastFont.lfHeight = -24;
        m_lastFont.lfWeight = FW_NORMAL;
        std::strcpy(m_lastFont.lfFaceName, kDefaultFaceName);
    }
    CTextEntryDlg dialog(&m_lastFont, CF_SCREENFONTS | CF_EFFECTS | CF_INITTOLOGFONTSTRUCT, nullptr,
                         nullptr, 0);
    if (!m_strLastText.IsEmpty())
        dialog.m_strText = m_strLastText;
    if (dialog.DoModal() != IDOK)
        return 0;
    // Stored once the dialog is accepted and before PrepareChange, so the entries are remembered
    // even if the view refuses the change.
    m_lastFont = dialog.m_lf;
    m_strLastText = dialog.m_strText;
    CFontInfo font;
    font.faceName = dialog.m_lf.lfFaceName;
    // A LOGFONT height is negative when it gives the character height, so its sign is dropped: -24
    // becomes size 24. A height of 0 becomes 1.
    font.size = std::clamp<int>(std::abs(dialog.m_lf.lfHeight), 1, kLargestFontSize);
    font.weight = dialog.m_lf.lfWeight;
    font.italic = dialog.m_lf.lfItalic ? 1 : 0;
    font.underline = dialog.m_lf.lfUnderline ? 1 : 0;
    font.strikeout = dialog.m_lf.lfStrikeOut ? 1 : 0;
    font.charSet = dialog.m_lf.lfCharSet;
    if (context->m_pView != nullptr && !context->m_pView->PrepareChange(GetNameId()))
        return 0;
    const auto objects = LayOutText(dialog.m_strText, font, at, dialog.m_nAlignment,
                                    ToolColourOf(0), dialog.m_nOption != 0);
    RECT changed;
    const int drawn = DrawObjectsIntoLayer(context->m_pFrame, objects, &changed);
    // Text lying wholly outside the picture leaves the rectangle empty, and then no redraw or
    // frame marking is needed.
    if (drawn == VE_SUCCESS && context->m_pView != nullptr && changed.right > changed.left) {
        context->m_pView->RedrawAllViews(changed);
        context->m_pView->MarkFrameRange(1);
    }
    return drawn;
}

// Collects corners in a message loop of its own, starting with the click that called it, and fills
// the closed outline in the foreground colour. Nothing is drawn into the layer until the outline
// is closed.
int CPolygonTool::ApplyDirect(CToolContext* context, const ToolEvent& event)
{
    if (event.kind != ToolEvent::kButtonDown || context->m_pFrame == nullptr)
        return 0;
    IToolMessageSource& source = m_pSource != nullptr ? *m_pSource : ThreadMessageSource();
    IToolView* view = context->m_pView;
    HWND window = view != nullptr ? view->GetToolWindow() : nullptr;
    // With the capture held, mouse messages keep coming to the window when the pointer leaves it.
    if (window != nullptr)
        SetCapture(window);
    std::vector<POINT> corners = {context->ViewToImagePoint(event.point)};
    auto at = [&](LPARAM lParam) {
        return context->ViewToImagePoint(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    };
    enum class End
    {
        Open,
        Close,
        Cancel,
    } end = End::Open;
    MSG message;
    // If the source runs dry, as on quitting, end is still Open and the outline is dropped like a
    // cancelled one.
    while (end == End::Open && source.Next(&message)) {
        if (IsDragCancel(message, window)) {
            end = End::Cancel;
            continue;
        }
        switch (message.message) {
        case WM_LBUTTONDOWN: {
            const POINT p = at(message.lParam);
            const POINT first = corners.front();
            // A click within 3 image pixels of the first corner on both axes closes the outline,
            // once there are three corners. With the first at (100, 50), (103, 47) closes it and
            // (104, 50) adds a corner.
            if (corners.size() >= 3 && std::abs(p.x - first.x) <= 3 && std::abs(p.y - first.y) <= 3)
                end = End::Close;
            else if (p.x != corners.back().x || p.y != corners.back().y)
                corners.push_back(p);
            break;
        }
        case WM_LBUTTONDBLCLK:
            // Windows sends an ordinary button press before the double-click, so the corner has
            // already been handled and none is added here.
            end = corners.size() >= 3 ? End::Close : End::Cancel;
            break;
        case WM_MOUSEMOVE:
            ShowToolPositionOnPicture(context, at(message.lParam));
            break;
        case WM_LBUTTONUP:
            break;
        default:
            source.Dispatch(message);
            break;
        }
    }
    ClearToolStatus(context);
    // The capture may have passed to another window, as in a cancel by WM_CAPTURECHANGED, and must
    // then be left alone.
    if (window != nullptr && GetCapture() == window)
        ReleaseCapture();
    if (end != End::Close)
        return 0;
    if (view != nullptr && !view->PrepareChange(GetNameId()))
        return 0;
    auto path = std::make_unique<CVectorPath>();
    for (size_t i = 0; i < corners.size(); ++i) {
        PathNode* node = new PathNode(PathPoint{double(corners[i].x), double(corners[i].y)});
        if (node == nullptr)
            return VE_OUT_OF_MEMORY;
        // The first node opens the figure and the last one carries the closing flag, which joins
        // it back to the first.
        node->figureStart = i == 0 ? 1 : 0;
        if (i + 1 == corners.size())
            node->flags |= kNodeClosing;
        // The path takes over the node only on success; on failure it is still owned here and has
        // to be deleted.
        if (path->AppendPathNode(node) != VE_SUCCESS) {
            delete node;
            return VE_OUT_OF_MEMORY;
        }
    }
    CPathShape shape(nullptr);
    // release hands the path to the shape, so the unique_ptr must not delete it as well.
    shape.SetPath(path.release());
    shape.SetFilled(1);
    shape.SetStroked(0);
    shape.SetFillColour(ToolColourOf(0));
    RECT changed;
    const int drawn = DrawObjectsIntoLayer(context->m_pFrame, {&shape}, &changed);
    if (drawn == VE_SUCCESS && view != nullptr && changed.right > changed.left) {
        view->RedrawAllViews(changed);
        view->MarkFrameRange(1);
    }
    return drawn;
}

// Registers the tools by id. One class can serve several ids, such as brush and eraser, and the
// outlined and filled shapes share a name, so the id is what distinguishes them.
CToolManager::CToolManager()
{
    SetTool(std::make_unique<CMaskBrushTool>(kToolBrush, kToolNameBrush, false));
    SetTool(std::make_unique<CMaskBrushTool>(kToolEraser, kToolNameEraser, true));
    SetTool(std::make_unique<CFillTool>());
    SetTool(std::make_unique<CPickerTool>());
    SetTool(std::make_unique<CTextTool>());
    SetTool(std::make_unique<CPolygonTool>());
    SetTool(std::make_unique<CShapeTool>(kToolLine, kToolNameLine, kShapeLine));
    SetTool(std::make_unique<CShapeTool>(kToolRectangle, kToolNameRectangle, kShapeRectangle));
    SetTool(std::make_unique<CShapeTool>(kToolFilledRectangle, kToolNameRectangle,
                                         kShapeFilledRectangle));
    SetTool(std::make_unique<CShapeTool>(kToolEllipse, kToolNameEllipse, kShapeEllipse));
    SetTool(
        std::make_unique<CShapeTool>(kToolFilledEllipse, kToolNameEllipse, kShapeFilledEllipse));
    SetTool(std::make_unique<CMoveTool>());
    // Builds a brush mask, so the settings have one before the first stroke.
    m_settings.SetBrushSize(1);
}

CToolManager::~CToolManager() = default;

// Returns null for an unknown id. The manager keeps ownership, and the pointer is good until
// SetTool replaces the tool under that id.
CPaintTool* CToolManager::GetTool(int id) const
{
    const auto found = m_tools.find(id);
    return found != m_tools.end() ? found->second.get() : nullptr;
}

void CToolManager::SetTool(std::unique_ptr<CPaintTool> tool)
{
    // std::move is just a cast, so GetId can still read the tool; the map takes it over in the
    // assignment. A tool already held under the same id is destroyed.
    if (tool)
        m_tools[tool->GetId()] = std::move(tool);
}

// The result says whether a tool handled the event, not whether it succeeded: a failing tool shows
// its error and the result is still true. False means frame selection is active, or there is no
// context or no tool for the current id.
bool CToolManager::Dispatch(CToolContext* context, const ToolEvent& event)
{
    if (m_nCurrentTool == kToolFrameSelection || context == nullptr)
        return false;
    CPaintTool* tool = GetTool(m_nCurrentTool);
    if (tool == nullptr)
        return false;
    // Must come before ApplyTool, which rejects a context without settings. Settings that the
    // caller supplied are kept.
    if (context->m_pSettings == nullptr)
        context->SetSettings(&m_settings);
    const int result = ApplyTool(context, tool, event);
    if (result != VE_SUCCESS) {
        if (IAppServices* app = GetAppServices())
            app->ShowErrorCode(VeloqErrorCode(result));
    }
    return true;
}

bool CToolManager::OnButtonDown(CToolContext* context, const ToolEvent& event)
{
    return Dispatch(context, event);
}

bool CToolManager::OnButtonUp(CToolContext* context, const ToolEvent& event)
{
    return Dispatch(context, event);
}

// Updates the position text and does not pass the move to the tool.
bool CToolManager::OnMouseMove(CToolContext* context, const ToolEvent& event)
{
    if (m_nCurrentTool == kToolFrameSelection || context == nullptr)
        return false;
    const POINT at = context->ViewToImagePoint(event.point);
    RECT inside;
    context->GetToolRect(&inside);
    // PtInRect leaves out the right and bottom edges, so at width 100 x = 99 is inside and 100 is
    // not. Without an image the rectangle is empty and the text is cleared.
    if (PtInRect(&inside, at))
        ShowToolPosition(context, at);
    else
        ClearToolStatus(context);
    return true;
}

bool CToolManager::OnDoubleClick(CToolContext* context, const ToolEvent& event)
{
    return Dispatch(context, event);
}
