// The painting tools' machinery: brush masks, contexts, update regions, the row blend, the
// colour picker, the status texts and the freehand stroke loop.

#include <drawing/paint_tools.h>

#include <model/frame.h>
#include <model/global_handle.h>
#include <shell/app_services.h>

#include <palisk_guards.h>
#include <vdibcore/dib_view.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Supplies what the painting tools share: the brush mask, conversion between view and image
// coordinates, row blending, colour picking, status texts and the freehand stroke. In a stroke the
// tracker reads messages from a source, converts pointer positions to image pixels, walks a line
// between them and blends brush dabs into the layer row by row. The end of a stroke is kept in the
// settings, so a later stroke on the same frame can continue from it. Both frame and settings must
// be set in the context before a stroke can run.
constexpr const char* kUnit = "drawing/paint_tools";

// Takes messages from the calling thread's own queue, waiting until one arrives, so a tool's loop
// can stand in for the application's loop during a drag.
class ThreadQueue : public IToolMessageSource
{
  public:
    bool Next(MSG* message) override
    {
        // GetMessage returns 0 for WM_QUIT and -1 on an error, so both end the tool's loop, but
        // only a quit is posted again.
        const BOOL got = GetMessageA(message, nullptr, 0, 0);
        if (got <= 0) {
            // The application's loop must see the quit too.
            if (got == 0)
                PostQuitMessage(int(message->wParam));
            return false;
        }
        return true;
    }
    void Dispatch(const MSG& message) override
    {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    // Gives client coordinates of the window, or screen coordinates when there is no window.
    POINT CursorPosition(HWND window) override
    {
        POINT p = {0, 0};
        GetCursorPos(&p);
        if (window != nullptr)
            ScreenToClient(window, &p);
        return p;
    }
    // The high bit means the key is down. GetKeyState follows the messages the thread has read, so
    // the answer fits the event being handled.
    bool IsShiftDown() override { return (GetKeyState(VK_SHIFT) & 0x8000) != 0; }
};

// Zoom factors above 1 enlarge and those below -1 reduce. 0 and -1 are read as 1, so the
// conversions have a single value for actual size.
int ZoomOf(const CToolContext& context)
{
    const int zoom = context.m_pView != nullptr ? context.m_pView->GetZoom() : 1;
    return zoom == 0 || zoom == -1 ? 1 : zoom;
}

// View to image along one axis: divided by a zoom in, multiplied by a zoom out.
LONG ToImage(LONG v, int zoom)
{
    // Rounding down keeps points left of or above the picture outside it: at zoom 4, -1 becomes
    // -1, where integer division would give 0, the first pixel.
    if (zoom > 1)
        return LONG(std::floor(double(v) / zoom));
    // At zoom -4 one view pixel covers four image pixels, so view 3 becomes image 12. The product
    // is formed in 64 bits.
    if (zoom < -1)
        return LONG(int64_t(v) * -zoom);
    return v;
}

// The reverse of ToImage: image 5 becomes view 20 at zoom 4, and image 13 becomes view 3 at zoom
// -4. When zoomed out, several image pixels share a view pixel, so going there and back can lose
// the exact position.
LONG ToView(LONG v, int zoom)
{
    if (zoom > 1)
        return LONG(int64_t(v) * zoom);
    if (zoom < -1)
        return LONG(std::floor(double(v) / -zoom));
    return v;
}

void UniteRect(RECT* into, const RECT& add)
{
    if (add.right <= add.left || add.bottom <= add.top)
        return;
    // An empty rectangle is replaced, not united. Otherwise a start value of {0, 0, 0, 0} would
    // stretch the result to the picture's corner.
    if (into->right <= into->left || into->bottom <= into->top) {
        *into = add;
        return;
    }
    into->left = std::min(into->left, add.left);
    into->top = std::min(into->top, add.top);
    into->right = std::max(into->right, add.right);
    into->bottom = std::max(into->bottom, add.bottom);
}

} // namespace

IToolMessageSource& ThreadMessageSource()
{
    // One per thread, in keeping with GetMessage, which reads the calling thread's queue.
    static thread_local ThreadQueue queue;
    return queue;
}

bool IsDragCancel(const MSG& message, HWND window)
{
    switch (message.message) {
    case WM_RBUTTONDOWN:
    case WM_CANCELMODE:
        return true;
    case WM_CAPTURECHANGED:
        // lParam names the window that gains the capture. A message naming the tool's own window
        // does not end the drag; without a window to compare, the message counts as a cancel.
        return window == nullptr || HWND(message.lParam) != window;
    case WM_KEYDOWN:
        return message.wParam == VK_ESCAPE;
    default:
        return false;
    }
}

CToolSettings::~CToolSettings()
{
    palisk::Free(&m_hBrushMask, kUnit);
}

// Builds a square mask of 16-bit values, strongest in the middle, and swaps it in once it is
// complete. On failure the previous brush stays as it was.
bool CToolSettings::SetBrushSize(int size)
{
    // The size is kept in a byte: a larger brush would be read with the wrong size.
    if (size <= 0 || size > kLargestBrushSize)
        return false;
    const int a = size;
    palisk::OwnedBlock block(palisk::Allocate(uint64_t(a) * a * 2, palisk::kMoveableZeroed, kUnit),
                             kUnit);
    {
        // The inner scope ends the lock before the handle is handed over below.
        palisk::LockedBlock data(block.get(), kUnit);
        if (!data)
            return false;
        auto* values = reinterpret_cast<uint16_t*>(data.data());
        const int64_t square = int64_t(a) * a;
        for (int y = 0; y < a; ++y)
            for (int x = 0; x < a; ++x) {
                // The value is 255 * (1 - d² / r²), worked out in doubled coordinates so that half
                // pixels stay whole numbers. For size 4, x = y = 2 gives 255, x = 1 with y = 2
                // gives 12 * 255 / 16 = 191, and the corner x = y = 0 gives a negative value,
                // which is stored as 0.
                const int64_t v =
                    (square - int64_t(2 * x - a) * (2 * x - a) - int64_t(2 * y - a) * (2 * y - a)) *
                    255 / square;
                values[y * a + x] = uint16_t(std::max<int64_t>(v, 0));
            }
        // This index is row a / 2, column a / 2. It matters most at size 1, where the formula
        // gives -255, stored as 0, and the brush would otherwise paint nothing.
        values[(a / 2) * (a + 1)] = 255;
    }
    // The old mask is freed only now, when no step that can fail remains.
    palisk::Free(&m_hBrushMask, kUnit);
    m_hBrushMask = block.Release();
    m_nBrushSize = BYTE(a);
    // A change of size also goes back to a single mask and resets the spacing.
    m_nMaskCount = 1;
    m_nSpacing = 20;
    return true;
}

// Frame and settings can be set in either order; the last point is checked as soon as both are
// present.
void CToolContext::SetFrame(CAnimFrame* frame)
{
    m_pFrame = frame;
    if (m_pSettings != nullptr)
        SyncLastPoint();
}

void CToolContext::SetSettings(CToolSettings* settings)
{
    m_pSettings = settings;
    if (m_pFrame != nullptr)
        SyncLastPoint();
}

// Forgets the last point when the settings were last used with a different frame, so a stroke
// cannot continue from a position in another picture. Tick and address must both match, and
// without a frame both count as 0.
void CToolContext::SyncLastPoint()
{
    if (m_pSettings == nullptr)
        return;
    const uint32_t tick = m_pFrame != nullptr ? m_pFrame->GetCreationTick() : 0;
    const uintptr_t address = m_pFrame != nullptr ? m_pFrame->GetIdentity().address : 0;
    if (m_pSettings->m_bHasLastPoint &&
        (m_pSettings->m_nLastFrameTick != tick || m_pSettings->m_nLastFrameAddress != address))
        m_pSettings->m_bHasLastPoint = 0;
    // Recorded on each call, as the next comparison is made against the frame seen here.
    m_pSettings->m_nLastFrameTick = tick;
    m_pSettings->m_nLastFrameAddress = address;
}

bool CToolContext::HasLastPoint() const
{
    return m_pSettings != nullptr && m_pSettings->m_bHasLastPoint != 0;
}

// Leaves out untouched when it returns false. The tracker relies on this to keep the click as its
// starting point.
bool CToolContext::GetLastPoint(POINT* out) const
{
    if (!HasLastPoint() || out == nullptr)
        return false;
    *out = m_pSettings->m_lastPoint;
    return true;
}

// The point is in image pixels, as the tracker stores it, so it stays correct when the view
// scrolls or zooms.
void CToolContext::SetLastPoint(POINT point)
{
    if (m_pSettings == nullptr)
        return;
    m_pSettings->m_lastPoint = point;
    m_pSettings->m_bHasLastPoint = 1;
}

// Returns the handle of the layer image, or null without a frame.
MemoryHandle CToolContext::GetToolImageName() const
{
    return m_pFrame != nullptr ? m_pFrame->GetLayerImageHandle() : nullptr;
}

// Returns the handle of the layer mask, which may be null even when there is a frame.
MemoryHandle CToolContext::GetToolImageFlags() const
{
    return m_pFrame != nullptr ? m_pFrame->GetLayerMaskHandle() : nullptr;
}

// Either output may be null, and neither is written when the image cannot be opened.
bool CToolContext::GetToolImageSize(int* width, int* height) const
{
    vdibcore::DibView view(GetToolImageName(), kUnit, DibCheck::ColourTable);
    if (!view)
        return false;
    if (width != nullptr)
        *width = int(view.width());
    if (height != nullptr)
        *height = int(view.height());
    return true;
}

void CToolContext::GetToolRect(RECT* out) const
{
    if (out == nullptr)
        return;
    // GetToolImageSize leaves these at 0 when it fails, which makes the rectangle empty.
    int width = 0, height = 0;
    GetToolImageSize(&width, &height);
    *out = RECT{0, 0, width, height};
}

// m_rect's left and top are where the picture's corner lies in the view. With left 10 and zoom 4,
// view x 31 becomes 21 / 4, rounded down to 5.
POINT CToolContext::ViewToImagePoint(POINT view) const
{
    const int zoom = ZoomOf(*this);
    return POINT{ToImage(view.x - m_rect.left, zoom), ToImage(view.y - m_rect.top, zoom)};
}

// Negating before and after the conversion turns rounding down into rounding up, as the right and
// bottom edges need. At zoom 4 a right edge 21 pixels from the picture's corner becomes 6, so the
// partly covered pixel 5 is included.
RECT CToolContext::ViewToImageRect(const RECT& view) const
{
    const int zoom = ZoomOf(*this);
    // Every image pixel the view rectangle touches.
    return RECT{ToImage(view.left - m_rect.left, zoom), ToImage(view.top - m_rect.top, zoom),
                -ToImage(-(view.right - m_rect.left), zoom),
                -ToImage(-(view.bottom - m_rect.top), zoom)};
}

// When zoomed in, this is the top left view pixel of the block that shows the image pixel.
POINT CToolContext::ImageToViewPoint(POINT image) const
{
    const int zoom = ZoomOf(*this);
    return POINT{ToView(image.x, zoom) + m_rect.left, ToView(image.y, zoom) + m_rect.top};
}

// The far edges round up by the same double negation. At zoom -4 a right edge of 13 becomes 4;
// rounding down would give 3 and leave the last view column out of the redraw.
RECT CToolContext::ImageToViewRect(const RECT& image) const
{
    const int zoom = ZoomOf(*this);
    return RECT{ToView(image.left, zoom) + m_rect.left, ToView(image.top, zoom) + m_rect.top,
                -ToView(-image.right, zoom) + m_rect.left,
                -ToView(-image.bottom, zoom) + m_rect.top};
}

// The new region becomes the current one.
void CUpdateRegionList::AddRegion(int a, int b, const RECT& rect)
{
    m_regions.push_back(CUpdateRegion{a, b, rect});
    m_nCurrent = int(m_regions.size()) - 1;
}

// The pointer leads into the vector, so it must not be kept across adding or removing regions.
// Null means there is no current region.
const CUpdateRegion* CUpdateRegionList::GetCurrentRegion() const
{
    return m_nCurrent >= 0 && m_nCurrent < int(m_regions.size()) ? &m_regions[size_t(m_nCurrent)]
                                                                 : nullptr;
}

void CUpdateRegionList::RemoveCurrentRegion()
{
    if (m_nCurrent < 0 || m_nCurrent >= int(m_regions.size()))
        return;
    m_regions.erase(m_regions.begin() + m_nCurrent);
    // The region before the removed one becomes current. If the first was removed and others
    // remain, the index stays 0, which is then the next region.
    m_nCurrent = std::max(m_nCurrent - 1, int(m_regions.empty() ? -1 : 0));
    if (m_regions.empty())
        m_nCurrent = -1;
}

void CUpdateRegionList::RemoveAllRegions()
{
    m_regions.clear();
    m_nCurrent = -1;
}

// The weights add up to 100, so a grey colour keeps its level, and the 50 rounds the result. Pure
// green gives (255 * 59 + 50) / 100 = 150.
BYTE GreyOfColour(COLORREF colour)
{
    return BYTE((GetRValue(colour) * 30 + GetGValue(colour) * 59 + GetBValue(colour) * 11 + 50) /
                100);
}

// Moves each pixel towards the colour by its share of coverage and alpha, and the mask towards 255
// by the same share, so painted pixels become visible as they take on colour. A null mask is
// skipped.
void BlendPaintRow(BYTE* image, int bytesPerPixel, BYTE* mask, const BYTE* coverage, int count,
                   int alpha, COLORREF colour)
{
    alpha = std::clamp(alpha, 0, 255);
    // Listed blue, green, red, the order of the bytes in a 24-bit DIB row.
    const int channels[3] = {GetBValue(colour), GetGValue(colour), GetRValue(colour)};
    const int grey = GreyOfColour(colour);
    for (int x = 0; x < count; ++x) {
        // Coverage 128 at alpha 128 gives a share of 64. Mixing 100 towards 200 with it gives (100
        // * 191 + 200 * 64 + 127) / 255 = 125.
        const int share = coverage[x] * alpha / 255;
        if (share == 0)
            continue;
        // Weighted means of non-negative terms, rounded.
        auto mix = [share](int from, int to) {
            return BYTE((from * (255 - share) + to * share + 127) / 255);
        };
        if (bytesPerPixel == 3) {
            BYTE* pixel = image + 3 * x;
            for (int c = 0; c < 3; ++c)
                pixel[c] = mix(pixel[c], channels[c]);
        } else {
            image[x] = mix(image[x], grey);
        }
        if (mask != nullptr)
            mask[x] = mix(mask[x], 255);
    }
}

// The same weighted mean with 0 as its target, leaving the image's colours alone. A mask value of
// 200 with share 64 becomes 150, and a share of 0 returns the value unchanged.
void EraseMaskRow(BYTE* mask, const BYTE* coverage, int count, int alpha)
{
    alpha = std::clamp(alpha, 0, 255);
    for (int x = 0; x < count; ++x) {
        const int share = coverage[x] * alpha / 255;
        mask[x] = BYTE((mask[x] * (255 - share) + 127) / 255);
    }
}

void ShowToolPosition(CToolContext* context, POINT point)
{
    if (context == nullptr || context->m_pView == nullptr)
        return;
    char text[96];
    std::snprintf(text, sizeof text, "%ld, %ld  R %d G %d B %d", long(point.x), long(point.y),
                  int(GetRValue(context->m_crColor)), int(GetGValue(context->m_crColor)),
                  int(GetBValue(context->m_crColor)));
    context->m_pView->ShowToolText(text);
    // Marks a text as being shown; ClearToolStatus does nothing unless this is set.
    context->m_nOwner[3] = 1;
}

// For positions that may lie off the picture, as during a drag with the capture held: there the
// text is cleared instead.
void ShowToolPositionOnPicture(CToolContext* context, POINT point)
{
    if (context == nullptr)
        return;
    RECT inside;
    context->GetToolRect(&inside);
    if (PtInRect(&inside, point))
        ShowToolPosition(context, point);
    else
        ClearToolStatus(context);
}

void ShowToolStatus(CToolContext* context, UINT textId)
{
    if (context == nullptr || context->m_pView == nullptr)
        return;
    // Starts empty, so an id without a string shows an empty text. The null module makes
    // LoadString read the program's own resources.
    char text[256] = "";
    LoadStringA(nullptr, textId, text, sizeof text);
    context->m_pView->ShowToolText(text);
    context->m_nOwner[3] = 1;
}

// Clears once and resets the mark, so repeated moves outside the picture do not keep sending empty
// texts to the view.
void ClearToolStatus(CToolContext* context)
{
    if (context == nullptr || context->m_pView == nullptr || context->m_nOwner[3] == 0)
        return;
    context->m_pView->ShowToolText("");
    context->m_nOwner[3] = 0;
}

// Reads the pixel at m_position, stores its colour in the context and passes it to the application
// according to m_nType. Returns false, changing nothing, when the position is off the picture or
// the depth is neither 24 nor 8 bits.
bool PickColorAt(CToolContext* context)
{
    if (context == nullptr)
        return false;
    vdibcore::DibView view(context->GetToolImageName(), kUnit);
    const POINT p = context->m_position;
    if (!view || p.x < 0 || p.y < 0 || p.x >= view.width() || p.y >= view.height())
        return false;
    const BYTE* row = view.RowFromTop(p.y);
    COLORREF colour;
    if (view.bits() == 24) {
        const BYTE* pixel = row + 3 * p.x;
        colour = RGB(pixel[2], pixel[1], pixel[0]);
    } else if (view.bits() == 8) {
        // An index beyond the colour table is read as a grey level, so the table is not read past
        // its end.
        const RGBQUAD entry = view.layout().colours > row[p.x]
                                  ? view.colours()[row[p.x]]
                                  : RGBQUAD{row[p.x], row[p.x], row[p.x], 0};
        colour = RGB(entry.rgbRed, entry.rgbGreen, entry.rgbBlue);
    } else {
        return false;
    }
    // Set before the status text, which prints this colour.
    context->m_crColor = colour;
    ShowToolPosition(context, p);
    if (IAppServices* app = GetAppServices()) {
        if (context->m_nType == 1)
            app->ChangeForegroundColor(colour);
        else if (context->m_nType == 2)
            app->ChangeBackgroundColor(colour);
    }
    return true;
}

// A null source means the thread's own queue; another source can feed the stroke instead.
CPaintTracker::CPaintTracker(IToolMessageSource* source)
    : m_pSource(source != nullptr ? source : &ThreadMessageSource())
{
}

// Runs one stroke from press to release and returns when it is over. The work is split between
// dab, which stamps the brush at one point, and walk, which places dabs along the line to the next
// pointer position.
int CPaintTracker::TrackMouseDrag(CToolContext* context, COLORREF colour, UINT nameId)
{
    if (context == nullptr || context->m_pSettings == nullptr || context->m_pFrame == nullptr)
        return VE_INVALID_PARAMETER;
    CToolSettings& settings = *context->m_pSettings;
    // Starts the changed area and dab count afresh, so one tracker can run several strokes.
    m_dirty = RECT{0, 0, 0, 0};
    m_nDabs = 0;
    vdibcore::DibView image(context->GetToolImageName(), kUnit);
    if (!image || (image.bits() != 24 && image.bits() != 8))
        return VE_INVALID_PARAMETER;
    const int width = int(image.width());
    const int height = int(image.height());
    const int step = image.bits() == 24 ? 3 : 1;
    vdibcore::DibView maskView(context->GetToolImageFlags(), kUnit);
    const bool hasMask = maskView && maskView.bits() == 8 && maskView.width() == width &&
                         maskView.height() == height;

    palisk::LockedBlock brush(settings.m_nMaskCount > 0 ? settings.m_hBrushMask : nullptr, kUnit);
    // The mask block must hold two bytes for each value of each mask: size 10 with 3 masks needs
    // 600 bytes. If it is smaller or missing, the stroke uses a single full-strength pixel.
    const bool hasBrush = static_cast<bool>(brush) &&
                          brush.size() >= uint64_t(settings.m_nBrushSize) * settings.m_nBrushSize *
                                              2 * std::max<int>(settings.m_nMaskCount, 1);
    const int size = hasBrush ? settings.m_nBrushSize : 1;
    const int spacing = hasBrush ? settings.SpacingPixels() : 1;
    const int alpha = settings.Alpha();
    std::vector<BYTE> row(size_t(size), 0);
    int maskIndex = 0;

    IToolView* view = context->m_pView;
    // Asked before the first pixel changes and before the capture is taken, so a refusal leaves
    // nothing to undo.
    if (view != nullptr && !view->PrepareChange(nameId))
        return VE_SUCCESS;
    HWND window = view != nullptr ? view->GetToolWindow() : nullptr;
    if (window != nullptr) {
        SetCapture(window);
        // Posts the starting position to itself, so the first dab appears without waiting for a
        // mouse move. The 1 in wParam says that the coordinates are image pixels already.
        PostMessageA(window, kToolReadCursorMessage, 1,
                     MAKELPARAM(WORD(context->m_position.x), WORD(context->m_position.y)));
    }

    POINT last = context->m_position;
    // With Shift down the stroke starts where the previous one ended, so the first walk draws a
    // line from there to the click.
    if (m_pSource->IsShiftDown())
        context->GetLastPoint(&last);
    POINT lastDab = last;
    bool anyDab = false;

    // Count and lastDab are updated before clipping, so spacing runs on evenly while the pointer
    // is off the picture.
    auto dab = [&](POINT at) {
        ++m_nDabs;
        anyDab = true;
        lastDab = at;
        // The centre lies at size / 2, matching the mask's strongest value. Size 4 at x = 10
        // covers 8 to 11; at x = 1 it starts at -1, so column 0 of the picture takes column 1 of
        // the mask.
        const int left = at.x - size / 2;
        const int top = at.y - size / 2;
        const int x0 = std::max(left, 0), x1 = std::min(left + size, width);
        const int y0 = std::max(top, 0), y1 = std::min(top + size, height);
        if (x0 >= x1 || y0 >= y1)
            return;
        const auto* masks = hasBrush ? reinterpret_cast<const uint16_t*>(brush.data()) +
                                           size_t(maskIndex) * size * size
                                     : nullptr;
        for (int y = y0; y < y1; ++y) {
            BYTE* imageRow = image.RowFromTop(y);
            BYTE* maskRow = hasMask ? maskView.RowFromTop(y) : nullptr;
            for (int x = x0; x < x1; ++x) {
                int value = masks != nullptr
                                ? std::min<int>(masks[(y - top) * size + (x - left)], 255)
                                : 255;
                // The brush alone gives the coverage: weighing it by the layer mask as well
                // would never paint where the layer is transparent (a new layer's mask is 0).
                row[size_t(x - x0)] = BYTE(value);
            }
            // When erasing, the image bytes stay as they are, and without a usable mask nothing
            // changes.
            if (m_bEraseMask) {
                if (maskRow != nullptr)
                    EraseMaskRow(maskRow + x0, row.data(), x1 - x0, alpha);
            } else {
                BlendPaintRow(imageRow + size_t(x0) * step, step,
                              maskRow != nullptr ? maskRow + x0 : nullptr, row.data(), x1 - x0,
                              alpha, colour);
            }
        }
        // Several masks are used in turn, one per dab. A dab wholly off the picture has already
        // returned and does not advance the turn.
        if (settings.m_nMaskCount > 0)
            maskIndex = (maskIndex + 1) % settings.m_nMaskCount;
        const RECT changed = {x0, y0, x1, y1};
        UniteRect(&m_dirty, changed);
        if (view != nullptr)
            view->InvalidateViewRect(context->ImageToViewRect(changed));
    };

    // Bresenham from the last position to the new one; a dab at the stroke's first point and
    // wherever the distance from the last dab reaches the spacing.
    auto walk = [&](POINT to) {
        // The longer axis advances on every step and the shorter one when error is positive. From
        // (0, 0) to (4, 2) the points are (0, 0), (1, 0), (2, 1), (3, 1) and (4, 2).
        const int dx = std::abs(to.x - last.x), dy = std::abs(to.y - last.y);
        const int sx = to.x >= last.x ? 1 : -1, sy = to.y >= last.y ? 1 : -1;
        const bool xMajor = dx >= dy;
        const int major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
        int error = 2 * minor - major;
        POINT p = last;
        for (int i = 0; i <= major; ++i) {
            if (!anyDab) {
                // Later walks skip step 0, since that point ended the previous walk and was
                // considered there.
                dab(p);
            } else if (i > 0) {
                // Measured from the last dab, not from the start of this walk, so short mouse
                // moves add up. With spacing 5, a point 4 across and 3 down from the last dab is
                // at distance 5 and gets one.
                const double ddx = p.x - lastDab.x, ddy = p.y - lastDab.y;
                // A spacing of 0 places a dab on every pixel.
                if (int(std::sqrt(ddx * ddx + ddy * ddy)) >= std::max(spacing, 1))
                    dab(p);
            }
            if (error > 0) {
                (xMajor ? p.y : p.x) += xMajor ? sy : sx;
                error -= 2 * major;
            }
            error += 2 * minor;
            (xMajor ? p.x : p.y) += xMajor ? sx : sy;
        }
        last = to;
        if (context->m_pView != nullptr)
            ShowToolPositionOnPicture(context, to);
    };

    MSG message;
    bool ending = false;
    while (!ending && m_pSource->Next(&message)) {
        // A cancel ends the stroke but does not undo it: the dabs already painted stay in the
        // layer.
        if (IsDragCancel(message, window)) {
            ending = true;
            continue;
        }
        switch (message.message) {
        case WM_LBUTTONUP:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONUP:
            ending = true;
            break;
        case kToolReadCursorMessage:
            // wParam 1 is the position posted at the start, in image pixels; other values ask for
            // the current cursor position, which needs converting.
            if (message.wParam == 1)
                walk(POINT{GET_X_LPARAM(message.lParam), GET_Y_LPARAM(message.lParam)});
            else
                walk(context->ViewToImagePoint(m_pSource->CursorPosition(window)));
            break;
        case WM_MOUSEMOVE:
            walk(context->ViewToImagePoint(
                POINT{GET_X_LPARAM(message.lParam), GET_Y_LPARAM(message.lParam)}));
            break;
        case WM_TIMER:
            // A timer for this window adds a dab at the resting point, so paint builds up while
            // the pointer stands still. Other timers are passed on.
            if (message.hwnd == window) {
                dab(last);
                break;
            }
            m_pSource->Dispatch(message);
            break;
        default:
            // Passing other messages on lets windows repaint during the stroke.
            m_pSource->Dispatch(message);
            break;
        }
    }

    // Kept for a later Shift stroke.
    context->SetLastPoint(last);
    ClearToolStatus(context);
    // During the stroke the dabs invalidated just the tool's own view; here the united area goes
    // to all views at once.
    if (view != nullptr && m_dirty.right > m_dirty.left)
        view->RedrawAllViews(m_dirty);
    // Every path after SetCapture has to reach this point. The capture is released only if this
    // window still holds it, since a cancel may come from losing it.
    if (window != nullptr && GetCapture() == window)
        ReleaseCapture();
    return VE_SUCCESS;
}
