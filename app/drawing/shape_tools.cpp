// The dragged shapes, their painting into the layer and the move tool.

#include <drawing/shape_tools.h>

#include <drawing/vector_shapes.h>

#include <controls/antialias_shapes.h>
#include <model/frame.h>
#include <model/layer.h>

#include <common_ui/antialias_draw.h>
#include <palisk_guards.h>
#include <vdibcore/dib_view.h>
#include <vdibcore/packed_dib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr const char* kUnit = "drawing/shape_tools";

// Sorts two drag points into a box whose right and bottom are still pixels of the shape, unlike
// the usual RECT. Callers that need the edge past the end add it themselves. (5,9) and (2,3) give
// {2, 3, 5, 9}.
RECT BoxOf(POINT a, POINT b)
{
    return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

POINT ImagePointOf(const CToolContext& context, LPARAM lParam)
{
    // The coordinates are read as signed numbers, because with the mouse captured the pointer can
    // be left of or above the window.
    return context.ViewToImagePoint(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
}

// The view point of an image pixel's centre, where the outline runs.
POINT ViewPointOf(const CToolContext& context, POINT image)
{
    POINT view = context.ImageToViewPoint(image);
    const int zoom = context.m_pView != nullptr ? context.m_pView->GetZoom() : 1;
    // At zoom 4 an image pixel covers 4 view pixels, so the point moves by 2 to its middle. At
    // zoom 1 or less there is nothing to centre.
    if (zoom > 1) {
        view.x += zoom / 2;
        view.y += zoom / 2;
    }
    return view;
}

// The outline on the tool window (none without one), drawn and erased in pairs.
class OutlineOnWindow
{
  public:
    // Keeps a reference to the context, which must therefore outlive this object.
    OutlineOnWindow(const CToolContext& context, int kind)
        : m_context(context),
          m_hWindow(context.m_pView != nullptr ? context.m_pView->GetToolWindow() : nullptr),
          m_nKind(kind)
    {
    }
    ~OutlineOnWindow() { Erase(); }
    // A copy would erase the same outline a second time and, as drawing is by XOR, bring it back
    // on the screen.
    OutlineOnWindow(const OutlineOnWindow&) = delete;
    OutlineOnWindow& operator=(const OutlineOnWindow&) = delete;

    void Show(POINT first, POINT second)
    {
        // The old outline has to go before the points change, since erasing means drawing exactly
        // the same shape again.
        Erase();
        m_first = ViewPointOf(m_context, first);
        m_second = ViewPointOf(m_context, second);
        Toggle();
    }
    void Erase()
    {
        if (m_bShown)
            Toggle();
    }

  private:
    void Toggle()
    {
        // The state flips even without a window, so Show and Erase stay paired there too.
        m_bShown = !m_bShown;
        if (m_hWindow == nullptr)
            return;
        if (HDC dc = GetDC(m_hWindow)) {
            DrawToolShapeOutline(dc, m_first, m_second, m_nKind);
            ReleaseDC(m_hWindow, dc);
        }
    }

    const CToolContext& m_context;
    HWND m_hWindow;
    int m_nKind;
    bool m_bShown = false;
    POINT m_first = {0, 0};
    POINT m_second = {0, 0};
};

// The layer's image and mask as the tools paint them.
struct LayerRows
{
    explicit LayerRows(CAnimFrame* frame)
        : image(frame->GetLayerImageHandle(), kUnit), mask(frame->GetLayerMaskHandle(), kUnit)
    {
        // Only 24-bit and 8-bit images are painted. The mask counts only when it has 8 bits and
        // the image's size, so that one x and y can index both; otherwise the tools work as if
        // there were none.
        valid = image && (image.bits() == 24 || image.bits() == 8);
        hasMask = valid && mask && mask.bits() == 8 && mask.width() == image.width() &&
                  mask.height() == image.height();
    }
    int Width() const { return int(image.width()); }
    int Height() const { return int(image.height()); }
    int BytesPerPixel() const { return image.bits() == 24 ? 3 : 1; }

    vdibcore::DibView image;
    vdibcore::DibView mask;
    bool valid = false;
    bool hasMask = false;
};

// Grows the rectangle to take in one pixel; right and bottom lie one past it. Starting from {0, 0,
// 0, 0}, pixel (5,7) gives {5, 7, 6, 8} and then (2,9) gives {2, 7, 6, 10}.
void Include(RECT* into, LONG x, LONG y)
{
    // An empty rectangle is replaced, not widened, or its zeros would pull the area to the image's
    // corner.
    if (into->right <= into->left) {
        *into = RECT{x, y, x + 1, y + 1};
        return;
    }
    into->left = std::min(into->left, x);
    into->top = std::min(into->top, y);
    into->right = std::max(into->right, x + 1);
    into->bottom = std::max(into->bottom, y + 1);
}

// An outline drawn by the smooth-line functions into a coverage mask of the layer's size, then
// blended into the layer row by row.
VeloqErrorCode PaintOutline(CToolContext* context, int kind, POINT first, POINT second,
                            COLORREF colour, RECT* changed)
{
    LayerRows layer(context->m_pFrame);
    if (!layer.valid)
        return VE_INVALID_PARAMETER;
    const int width = layer.Width(), height = layer.Height();
    // The sizes are passed to NewDib as WORDs, and a larger one would be cut off in the cast.
    if (width > 0xFFFF || height > 0xFFFF)
        return VE_INVALID_PARAMETER;
    MemoryHandle coverage = nullptr;
    VeloqErrorCode made = NewDib(&coverage, WORD(width), WORD(height), 8, TRUE, 0, 0, 0, nullptr);
    if (made != VE_SUCCESS)
        return made;
    palisk::OwnedBlock owned(coverage, kUnit);
    // A brush size of 0 or less still draws a line one pixel wide.
    const double size = std::max<int>(1, context->m_pSettings->m_nBrushSize);
    const RECT box = BoxOf(first, second);
    int drawn = 0;
    // Only the outlined kinds are handled here; PaintToolShape takes the filled ones before
    // calling.
    switch (kind) {
    case kShapeLine:
        drawn = DrawAntialiasLine(coverage, first.x, first.y, second.x, second.y, size, 0, 0);
        break;
    case kShapeRectangle:
        drawn = DrawAntialiasRect(coverage, box.left, box.top, box.right, box.bottom, false, 0,
                                  size, 0, 0);
        break;
    case kShapeEllipse:
        drawn =
            DrawAntialiasedEllipse(coverage, box.left, box.top, box.right, box.bottom, 0, size, 0);
        break;
    default:
        return VE_INVALID_PARAMETER;
    }
    // The three drawing functions answer 0 for success, and other values are passed on as the
    // error code.
    if (drawn != 0)
        return VeloqErrorCode(drawn);
    vdibcore::DibView cover(coverage, kUnit);
    if (!cover)
        return VE_OUT_OF_MEMORY;
    const int alpha = context->m_pSettings->Alpha();
    for (int y = 0; y < height; ++y) {
        const BYTE* row = cover.RowFromTop(y);
        int x0 = 0;
        // Trims the uncovered pixels at both ends of the row, so that blending and the changed
        // area cover only what the line touched.
        while (x0 < width && row[x0] == 0)
            ++x0;
        if (x0 == width)
            continue;
        int x1 = width;
        // No bound is needed: row[x0] is known to be non-zero and stops the loop.
        while (row[x1 - 1] == 0)
            --x1;
        const int bpp = layer.BytesPerPixel();
        // Image, mask and coverage are all moved on by x0 pixels, the image by bpp bytes for each,
        // so that they stay in step.
        BlendPaintRow(layer.image.RowFromTop(y) + x0 * bpp, bpp,
                      layer.hasMask ? layer.mask.RowFromTop(y) + x0 : nullptr, row + x0, x1 - x0,
                      alpha, colour);
        // The first and last covered pixel are enough to take the row's whole span into the
        // rectangle.
        Include(changed, x0, y);
        Include(changed, x1 - 1, y);
    }
    return VE_SUCCESS;
}

// The drag the shape and move tools share, from the press at start (image coordinates) until
// a button goes up: the capture is held and the outline (of that kind, between the two points
// outlineOf gives for the pointer) follows it, the position in the status over the picture when
// asked. Each pointer point goes through pointOf with the Shift state. True on a release, with
// its point in end; Escape, the other button, WM_CANCELMODE, a lost capture, a second press or
// the end of the queue cancel. The capture is released and the outline erased on every way out.
template <typename PointOf, typename OutlineOf>
bool RunOutlineDrag(CToolContext& context, IToolMessageSource& source, POINT start, int kind,
                    bool showPosition, PointOf pointOf, OutlineOf outlineOf, POINT* end)
{
    IToolView* view = context.m_pView;
    HWND window = view != nullptr ? view->GetToolWindow() : nullptr;
    // Starts at the press point, so end gets a defined value even when the drag is cancelled
    // before the first move.
    POINT current = start;
    if (window != nullptr)
        SetCapture(window);
    enum class End
    {
        Open,
        Released,
        Cancelled,
    } ending = End::Open;
    {
        // The inner scope ends the outline before the status is cleared and the capture is given
        // up; its destructor erases whatever is still shown.
        OutlineOnWindow outline(context, kind);
        auto show = [&] {
            const auto [first, second] = outlineOf(current);
            outline.Show(first, second);
        };
        show();
        MSG message;
        // When the queue ends, the loop stops with the state still Open, which the return below
        // treats like a cancel.
        while (ending == End::Open && source.Next(&message)) {
            if (IsDragCancel(message, window)) {
                ending = End::Cancelled;
                continue;
            }
            switch (message.message) {
            case WM_MOUSEMOVE: {
                // Shift counts if either the message's own key flags or the source reports it.
                const bool shift = (message.wParam & MK_SHIFT) != 0 || source.IsShiftDown();
                const POINT at = ImagePointOf(context, message.lParam);
                current = pointOf(at, shift);
                show();
                // The status shows the pointer's own position, not the point that pointOf may have
                // snapped.
                if (showPosition)
                    ShowToolPositionOnPicture(&context, at);
                break;
            }
            case WM_LBUTTONUP:
            case WM_RBUTTONUP: {
                const bool shift = (message.wParam & MK_SHIFT) != 0 || source.IsShiftDown();
                // The end point comes from the release message itself, since the pointer may have
                // moved after the last WM_MOUSEMOVE.
                current = pointOf(ImagePointOf(context, message.lParam), shift);
                ending = End::Released;
                break;
            }
            case WM_LBUTTONDOWN:
                ending = End::Cancelled;
                break;
            default:
                // Other messages are passed on, so that windows keep painting and timers keep
                // running during the drag.
                source.Dispatch(message);
                break;
            }
        }
    }
    ClearToolStatus(&context);
    // After a lost capture another window may hold it, and releasing it then would take it away
    // from that window.
    if (window != nullptr && GetCapture() == window)
        ReleaseCapture();
    *end = current;
    return ending == End::Released;
}

} // namespace

// Turns the end onto the nearest of the eight directions 45 degrees apart, as seen from start. On
// a diagonal the longer of the two distances is used for both axes.
POINT SnapLineEnd45(POINT start, POINT end)
{
    // The differences are taken in 64 bits, as two far apart LONG values could overflow in 32.
    const int64_t dx = int64_t(end.x) - start.x;
    const int64_t dy = int64_t(end.y) - start.y;
    const int64_t adx = std::llabs(dx), ady = std::llabs(dy);
    const LONG sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    // The slope in 256ths, so 256 is 45 degrees; 106 and 619 lie near 22.5 and 67.5 degrees. From
    // (0,0), the end (10,3) has slope 76 and becomes (10,0), (10,5) has 128 and becomes (10,10),
    // and (10,20) has 512 and becomes (20,20). A vertical line gets 1000, above all the limits,
    // which avoids a division by zero.
    const int64_t slope = adx == 0 ? 1000 : ady * 256 / adx;
    if (slope < 106)
        return POINT{LONG(start.x + sx * adx), start.y};
    if (slope < 256)
        return POINT{LONG(start.x + sx * adx), LONG(start.y + sy * adx)};
    if (slope < 619)
        return POINT{LONG(start.x + sx * ady), LONG(start.y + sy * ady)};
    return POINT{start.x, LONG(start.y + sy * ady)};
}

// Draws with an XOR pen, so a second call with the same arguments restores the pixels.
// OutlineOnWindow relies on this to erase.
void DrawToolShapeOutline(HDC dc, POINT first, POINT second, int kind)
{
    if (dc == nullptr || kind == 5)
        return;
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0x80, 0x80, 0x80));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // The hollow brush keeps Rectangle and Ellipse from filling the inside, where only the edge
    // should be inverted.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(HOLLOW_BRUSH));
    const int oldRop = SetROP2(dc, R2_XORPEN);
    const RECT box = BoxOf(first, second);
    switch (kind) {
    case kShapeRectangle:
    case kShapeFilledRectangle:
        // GDI leaves out the right and bottom edge it is given, while the box counts them in,
        // hence the 1 added to each.
        Rectangle(dc, box.left, box.top, box.right + 1, box.bottom + 1);
        break;
    case kShapeEllipse:
    case kShapeFilledEllipse:
        Ellipse(dc, box.left, box.top, box.right + 1, box.bottom + 1);
        break;
    case kShapeLine:
        MoveToEx(dc, first.x, first.y, nullptr);
        LineTo(dc, second.x, second.y);
        break;
    default:
        break;
    }
    SetROP2(dc, oldRop);
    // The old objects go back before the pen is deleted, as GDI does not delete a pen that is
    // still selected into a device context.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

// Follows the drag and hands back its two image points in drag order, not sorted. On a cancel it
// returns false and leaves both outputs untouched.
bool TrackToolShape(CToolContext* context, IToolMessageSource& source, POINT press, int kind,
                    POINT* first, POINT* second)
{
    if (context == nullptr || first == nullptr || second == nullptr)
        return false;
    const POINT start = context->ViewToImagePoint(press);
    POINT end;
    const bool released = RunOutlineDrag(
        *context, source, start, kind, true,
        [&](POINT at, bool shift) {
            // Shift snaps lines only; rectangles and ellipses follow the pointer as it is.
            return kind == kShapeLine && shift ? SnapLineEnd45(start, at) : at;
        },
        [&](POINT current) {
            return std::pair{start, current};
        },
        &end);
    if (!released)
        return false;
    *first = start;
    *second = end;
    return true;
}

VeloqErrorCode PaintToolShape(CToolContext* context, int kind, POINT first, POINT second,
                              COLORREF colour, RECT* changed)
{
    // The area is cleared before the arguments are checked, so a caller that ignores the result
    // still reads an empty rectangle after a refusal. It is gathered in a local because changed
    // may be null.
    RECT dirty = {0, 0, 0, 0};
    if (changed != nullptr)
        *changed = dirty;
    if (context == nullptr || context->m_pFrame == nullptr || context->m_pSettings == nullptr)
        return VE_INVALID_PARAMETER;
    if (kind == kShapeFilledRectangle || kind == kShapeFilledEllipse) {
        // Pixel centres lie on whole coordinates: the box takes in both corner pixels whole.
        const RECT box = BoxOf(first, second);
        CBoxShape shape(nullptr, kind == kShapeFilledRectangle ? kTypeRectangle : kTypeEllipse);
        // Corner pixels (2,3) and (5,7) give a box from 1.5, 2.5 to 5.5, 7.5, which is 4 by 5
        // pixels.
        shape.SetBox(box.left - 0.5, box.top - 0.5, box.right + 0.5, box.bottom + 0.5);
        shape.SetFilled(1);
        shape.SetStroked(0);
        shape.SetFillColour(colour);
        shape.SetFillOpacity(context->m_pSettings->Alpha());
        const int drawn = DrawObjectsIntoLayer(context->m_pFrame, {&shape}, &dirty);
        if (changed != nullptr)
            *changed = dirty;
        return VeloqErrorCode(drawn);
    }
    const VeloqErrorCode painted = PaintOutline(context, kind, first, second, colour, &dirty);
    if (changed != nullptr)
        *changed = dirty;
    return painted;
}

// The button press runs the whole drag inside this one call, through the message source, and
// paints only after the release. 0 is returned when nothing was drawn.
int CShapeTool::ApplyDirect(CToolContext* context, const ToolEvent& event)
{
    if (event.kind != ToolEvent::kButtonDown || context->m_pFrame == nullptr)
        return 0;
    IToolMessageSource& source = m_pSource != nullptr ? *m_pSource : ThreadMessageSource();
    POINT first, second;
    // A cancelled drag leaves before PrepareChange, so it makes no undo step.
    if (!TrackToolShape(context, source, event.point, m_nKind, &first, &second))
        return 0;
    IToolView* view = context->m_pView;
    // The undo step is taken before the first change.
    if (view != nullptr && !view->PrepareChange(GetNameId()))
        return 0;
    RECT changed;
    // The button that started the drag selects the colour. PaintToolShape sets changed on every
    // way out, so it can be read even after an error.
    const VeloqErrorCode painted =
        PaintToolShape(context, m_nKind, first, second, ToolColourOf(event.button), &changed);
    if (view != nullptr && changed.right > changed.left) {
        view->RedrawAllViews(changed);
        view->MarkFrameRange(1);
    }
    return painted;
}

// Cuts the rectangle out of the layer, fills the hole and puts the pixels back at the offset,
// clipped to the layer at both ends. The changed area covers both the hole and the drop.
VeloqErrorCode MoveLayerPixels(CAnimFrame* frame, const RECT& rect, int dx, int dy,
                               COLORREF holeColour, RECT* changed)
{
    if (changed != nullptr)
        *changed = RECT{0, 0, 0, 0};
    if (frame == nullptr)
        return VE_INVALID_PARAMETER;
    LayerRows layer(frame);
    if (!layer.valid)
        return VE_INVALID_PARAMETER;
    const RECT whole = {0, 0, layer.Width(), layer.Height()};
    RECT from;
    // A rectangle wholly outside the layer leaves nothing to move; that is a success with an empty
    // changed area.
    if (!IntersectRect(&from, &rect, &whole))
        return VE_SUCCESS;
    const int bpp = layer.BytesPerPixel();
    const int w = from.right - from.left, h = from.bottom - from.top;
    // Lifted first, so that the drop may overlap the hole.
    std::vector<BYTE> pixels(size_t(w) * h * bpp), mask(size_t(w) * h, 255);
    for (int y = 0; y < h; ++y) {
        std::memcpy(pixels.data() + size_t(y) * w * bpp,
                    layer.image.RowFromTop(from.top + y) + from.left * bpp, size_t(w) * bpp);
        if (layer.hasMask)
            std::memcpy(mask.data() + size_t(y) * w,
                        layer.mask.RowFromTop(from.top + y) + from.left, size_t(w));
    }
    // Pixels of a 24-bit DIB are stored blue, green, red, the reverse of the order in a COLORREF.
    const BYTE hole[3] = {GetBValue(holeColour), GetGValue(holeColour), GetRValue(holeColour)};
    const BYTE holeGrey = GreyOfColour(holeColour);
    for (int y = from.top; y < from.bottom; ++y) {
        BYTE* row = layer.image.RowFromTop(y);
        for (int x = from.left; x < from.right; ++x) {
            if (bpp == 3)
                std::memcpy(row + 3 * x, hole, 3);
            else
                row[x] = holeGrey;
        }
        if (layer.hasMask)
            std::memset(layer.mask.RowFromTop(y) + from.left, 0, size_t(w));
    }
    // This rectangle stays unclipped, because its corner is the origin of the lifted block. With
    // from.left at 0 and dx at -3, to.left is -3 and the drop begins at 0, so sx is 3 and the
    // first three lifted columns fall off the edge.
    RECT to = from;
    OffsetRect(&to, dx, dy);
    RECT dropped;
    if (IntersectRect(&dropped, &to, &whole)) {
        for (int y = dropped.top; y < dropped.bottom; ++y) {
            const int sy = y - to.top;
            const int sx = dropped.left - to.left;
            std::memcpy(layer.image.RowFromTop(y) + dropped.left * bpp,
                        pixels.data() + (size_t(sy) * w + sx) * bpp,
                        size_t(dropped.right - dropped.left) * bpp);
            if (layer.hasMask)
                std::memcpy(layer.mask.RowFromTop(y) + dropped.left,
                            mask.data() + size_t(sy) * w + sx,
                            size_t(dropped.right - dropped.left));
        }
    }
    // When the target misses the layer, IntersectRect has set dropped to empty, and the union is
    // then just the hole.
    if (changed != nullptr)
        UnionRect(changed, &from, &dropped);
    return VE_SUCCESS;
}

int CMoveTool::ApplyDirect(CToolContext* context, const ToolEvent& event)
{
    if (event.kind != ToolEvent::kButtonDown || event.button != 0 || context->m_pFrame == nullptr)
        return 0;
    IToolView* view = context->m_pView;
    const RECT* held = view != nullptr ? view->GetToolSelection() : nullptr;
    // An empty selection counts as none, and the whole layer is moved instead.
    const bool lift = held != nullptr && held->right > held->left && held->bottom > held->top;
    // Copied before the drag starts, since the drag dispatches messages before the rectangle is
    // used.
    const RECT selection = lift ? *held : RECT{0, 0, 0, 0};
    // The outline shows where the rectangle (or the whole layer) goes.
    RECT outline = selection;
    if (!lift)
        context->GetToolRect(&outline);
    IToolMessageSource& source = m_pSource != nullptr ? *m_pSource : ThreadMessageSource();
    const POINT start = context->ViewToImagePoint(event.point);
    POINT current;
    const bool released = RunOutlineDrag(
        *context, source, start, kShapeRectangle, false, [](POINT at, bool) { return at; },
        [&](POINT at) {
            const LONG dx = at.x - start.x, dy = at.y - start.y;
            // The outline takes corner pixels, so 1 comes off the right and bottom: a selection of
            // {2, 2, 6, 6} runs from (2,2) to (5,5).
            return std::pair{POINT{outline.left + dx, outline.top + dy},
                             POINT{outline.right - 1 + dx, outline.bottom - 1 + dy}};
        },
        &current);
    const int dx = current.x - start.x, dy = current.y - start.y;
    // A click without movement ends here as well, before an undo step is taken.
    if (!released || (dx == 0 && dy == 0))
        return 0;
    if (view != nullptr && !view->PrepareChange(GetNameId()))
        return 0;
    // Without a selection the layer as a whole is offset, and no pixels are lifted or holes
    // filled.
    if (!lift) {
        CLayer* layer = context->m_pFrame->GetLayers().GetLayer(-1);
        if (layer == nullptr)
            return VE_INVALID_PARAMETER;
        layer->Offset(dx, dy);
        if (view != nullptr) {
            RECT all;
            context->GetToolRect(&all);
            view->RedrawAllViews(all);
            view->MarkFrameRange(1);
        }
        return VE_SUCCESS;
    }
    RECT changed;
    // The hole gets the colour of button 1, although the drag itself is made with button 0.
    const VeloqErrorCode moved =
        MoveLayerPixels(context->m_pFrame, selection, dx, dy, ToolColourOf(1), &changed);
    if (moved != VE_SUCCESS)
        return moved;
    RECT followed = selection;
    OffsetRect(&followed, dx, dy);
    // The view can't be null here, because a selection to lift could only have come from it. The
    // selection moves by the full offset, unclipped, so that it stays around the moved pixels.
    view->SetToolSelection(&followed);
    if (changed.right > changed.left) {
        view->RedrawAllViews(changed);
        view->MarkFrameRange(1);
    }
    return VE_SUCCESS;
}
