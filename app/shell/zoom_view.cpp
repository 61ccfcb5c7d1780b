/*
 * Lets a scrolled view show a picture enlarged or reduced, and translates between picture pixels
 * and window pixels. The zoom is one signed number: 1 and above multiplies lengths, -2 and below
 * divides them, and 0 and -1 are read as 1. Commands and keypad keys work out a new value that
 * skips those two, and SetViewZoom stores it before calling OnZoomChanged. Redraw requests arrive
 * in picture pixels and go through the same zoom and scroll conversion before anything is
 * invalidated.
 */
#include <shell/zoom_view.h>

#include <shell/document_classes.h>
#include <shell/shell_utilities.h>
#include <shell/view_ids.h>

#include <algorithm>

namespace {

// The skipped values 0 and -1 give way in the direction of the step.
int16_t SkipUpwards(int value)
{
    return static_cast<int16_t>(value == 0 || value == -1 ? 1 : value);
}

int16_t SkipDownwards(int value)
{
    return static_cast<int16_t>(value == 0 || value == -1 ? -2 : value);
}

// Rounds towards minus infinity, where C++ division truncates towards zero: -7 / 2 gives -3 with a
// remainder, so the result becomes -4. Without this, points left of or above the picture would
// fall into pixel 0.
int FloorDivide(int a, int b)
{
    int q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Rounds up by negating around the floor: 7 over 2 becomes -FloorDivide(-7, 2), which is 4.
int CeilDivide(int a, int b)
{
    return -FloorDivide(-a, b);
}

int NormalZoom(int16_t zoom)
{
    return zoom == 0 || zoom == -1 ? 1 : zoom;
}

} // namespace

// Clamps to the limits first and steps over 0 and -1 afterwards. Zooming in by five from -4 gives
// -4 + 7 = 3, passing -3, -2, 1, 2 and 3; an unknown command returns the zoom unchanged.
int16_t ZoomAfterCommand(int16_t zoom, UINT command)
{
    int z = zoom;
    switch (command) {
    case ID_ZOOM_IN_FIVE:
        // A jump across the skipped values counts them as one step.
        return SkipUpwards(std::min<int>(z + (z >= -4 && z <= -1 ? 7 : 5), kMaximumZoom));
    case ID_ZOOM_IN:
        return SkipUpwards(std::min<int>(z + 1, kMaximumZoom));
    case ID_ZOOM_ACTUAL:
        return 1;
    case ID_ZOOM_OUT:
        return SkipDownwards(std::max<int>(z - 1, kMinimumZoom));
    case ID_ZOOM_OUT_FIVE:
        return SkipDownwards(std::max<int>(z - (z >= 1 && z <= 4 ? 7 : 5), kMinimumZoom));
    default:
        return zoom;
    }
}

// The five-step commands go dark while fewer than five steps remain to the bound of the single
// step: 27 against 31, and -19 against -23. Other commands, fitting included, are left to the
// caller's own conditions.
bool IsZoomCommandEnabled(int16_t zoom, UINT command)
{
    switch (command) {
    case ID_ZOOM_IN_FIVE:
        return zoom <= 27;
    case ID_ZOOM_IN:
        return zoom <= 31;
    case ID_ZOOM_OUT:
        return zoom >= -23;
    case ID_ZOOM_OUT_FIVE:
        return zoom >= -19;
    default:
        return true;
    }
}

// Reduction drops the remainder, so 7 picture pixels at -2 become 3 on the screen, and
// UnzoomLength turns those back into 6.
int ZoomLength(int length, int16_t zoom)
{
    int z = NormalZoom(zoom);
    return z >= 1 ? length * z : length / -z;
}

int UnzoomLength(int pixels, int16_t zoom)
{
    int z = NormalZoom(zoom);
    return z >= 1 ? FloorDivide(pixels, z) : pixels * -z;
}

// Rounds up when enlarged so that the result covers the whole screen length: 9 pixels at zoom 4
// need 3 units, where UnzoomLength gives 2.
int ScreenLengthInLogicalUnits(int pixels, int16_t zoom)
{
    int z = NormalZoom(zoom);
    return z >= 1 ? CeilDivide(pixels, z) : pixels * -z;
}

CFont* ViewLabelFont()
{
    CFont& font = InterfaceFont();
    if (font.m_hObject)
        return &font;
    return CFont::FromHandle(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT)));
}

// Supplies the runtime class that RedrawImageRectInAllViews tests before it casts a view.
IMPLEMENT_DYNAMIC(CZoomView, CScaledScrollView)

BEGIN_MESSAGE_MAP(CZoomView, CScaledScrollView)
ON_COMMAND_RANGE(ID_ZOOM_IN_FIVE, ID_ZOOM_OUT_FIVE, OnZoomCommand)
ON_UPDATE_COMMAND_UI_RANGE(ID_ZOOM_IN_FIVE, ID_ZOOM_OUT_FIVE, OnUpdateZoomCommand)
END_MESSAGE_MAP()

CZoomView::CZoomView() = default;

CZoomView::~CZoomView() = default;

// Returns null when there is no document or it is of another class, so callers must check the
// result.
CAnimationDoc* CZoomView::GetAnimationDoc() const
{
    CDocument* document = GetDocument();
    return document && document->IsKindOf(RUNTIME_CLASS(CAnimationDoc))
               ? static_cast<CAnimationDoc*>(document)
               : nullptr;
}

// Stores the value as given, without clamping. The hook runs after the store, so it sees the new
// zoom in m_nZoom and receives the old one as an argument, even when the two are equal.
void CZoomView::SetViewZoom(int16_t zoom, int flag)
{
    int16_t old = m_nZoom;
    m_nZoom = zoom;
    OnZoomChanged(old, flag);
}

// At the upper limit the value stays put but SetViewZoom still runs. From -2 the increment gives
// -1, which becomes 1.
void CZoomView::ZoomIn()
{
    int z = m_nZoom;
    if (z < kMaximumZoom)
        ++z;
    SetViewZoom(SkipUpwards(z), 1);
}

void CZoomView::ZoomOut()
{
    int z = m_nZoom;
    if (z > kMinimumZoom)
        --z;
    SetViewZoom(SkipDownwards(z), 1);
}

void CZoomView::OnZoomChanged(int16_t, int) {}

// The scroll offset is subtracted after scaling, so it counts in zoomed pixels: x = 10 at zoom 4
// with scroll 15 lands at 40 - 15 = 25.
void CZoomView::ImageToView(LPPOINT point) const
{
    CPoint scroll = GetScrollPosition();
    point->x = ZoomLength(point->x, m_nZoom) - scroll.x;
    point->y = ZoomLength(point->y, m_nZoom) - scroll.y;
}

// Treats left/top and right/bottom as two points, relying on RECT and POINT holding adjacent LONGs
// in that order.
void CZoomView::ImageToView(LPRECT rect) const
{
    ImageToView(reinterpret_cast<LPPOINT>(&rect->left));
    ImageToView(reinterpret_cast<LPPOINT>(&rect->right));
}

void CZoomView::ViewToImage(LPPOINT point) const
{
    CPoint scroll = GetScrollPosition();
    point->x = UnzoomLength(point->x + scroll.x, m_nZoom);
    point->y = UnzoomLength(point->y + scroll.y, m_nZoom);
}

// Rounds the near edges down and the far edges up, so partly covered picture pixels are included.
// At zoom 4 without scroll, 5 to 9 becomes 1 to 3.
void CZoomView::ViewToImage(LPRECT rect) const
{
    CPoint scroll = GetScrollPosition();
    int z = NormalZoom(m_nZoom);
    auto down = [&](int pixels) { return UnzoomLength(pixels, m_nZoom); };
    auto up = [&](int pixels) { return z >= 1 ? CeilDivide(pixels, z) : pixels * -z; };
    rect->left = down(rect->left + scroll.x);
    rect->top = down(rect->top + scroll.y);
    rect->right = up(rect->right + scroll.x);
    rect->bottom = up(rect->bottom + scroll.y);
}

void CZoomView::RedrawImageRect(const RECT& imageRect)
{
    if (!m_hWnd)
        return;
    CRect area(imageRect);
    // A reduced picture pixel may land on a screen pixel of its own at the far edge.
    if (m_nZoom < -1) {
        // ZoomLength truncates, so the far edge is widened first to round up: at -4 an edge of 5
        // becomes 8 and maps to 2 instead of 1.
        area.right += -m_nZoom - 1;
        area.bottom += -m_nZoom - 1;
    }
    ImageToView(&area);
    if (!area.IsRectEmpty())
        InvalidateRect(&area, FALSE);
}

void CZoomView::RedrawImageRectInAllViews(CDocument* document, const RECT& imageRect)
{
    if (!document)
        return;
    POSITION position = document->GetFirstViewPosition();
    while (position) {
        // GetNextView also advances the position, which turns null after the last view and ends
        // the loop.
        CView* view = document->GetNextView(position);
        if (view && view->IsKindOf(RUNTIME_CLASS(CZoomView)))
            static_cast<CZoomView*>(view)->RedrawImageRect(imageRect);
    }
}

void CZoomView::BeginMouseCapture()
{
    if (m_hWnd && ::GetCapture() != m_hWnd)
        SetCapture();
}

// Releases only a capture held by this very window, so another window's capture is left alone.
void CZoomView::EndMouseCapture()
{
    if (HasMouseCapture())
        ::ReleaseCapture();
}

bool CZoomView::HasMouseCapture() const
{
    return m_hWnd && ::GetCapture() == m_hWnd;
}

bool CZoomView::CanZoomDocument() const
{
    CAnimationDoc* document = GetAnimationDoc();
    return document && !document->IsDocumentBusy() && document->FrameSet().GetFrameCount() > 0;
}

void CZoomView::OnZoomCommand(UINT nID)
{
    if (nID == ID_ZOOM_FIT)
        return; // the derived views decide what fitting means
    SetViewZoom(ZoomAfterCommand(m_nZoom, nID), 1);
}

void CZoomView::OnUpdateZoomCommand(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(CanZoomDocument() && IsZoomCommandEnabled(m_nZoom, pCmdUI->m_nID));
}

// Returns true when the key was used, even if the zoom was already at its limit.
bool CZoomView::HandleZoomKey(UINT nChar)
{
    if (nChar == VK_ADD) {
        ZoomIn();
        return true;
    }
    if (nChar == VK_SUBTRACT) {
        ZoomOut();
        return true;
    }
    return false;
}
