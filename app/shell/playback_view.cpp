/*
 * Plays a document's frames in a zoomable window, with an optional frame label under the picture.
 * Play and Resume set direction, speed and remaining loops and arm a timer; each tick moves the
 * position, decides whether to go on, arms the timer again and repaints. Drawing goes through an
 * off-screen bitmap and uses the same position. The menu handlers only change this state, and
 * their update handler reads it back for checks and enabling. The label must be measured before
 * the view and its frame window are sized, as both depend on its height.
 */
#include <shell/playback_view.h>

#include <shell/document_classes.h>
#include <shell/shell_utilities.h>
#include <shell/view_ids.h>

#include <model/frame_set.h>

#include <algorithm>

namespace {

// With a null callback the timer arrives as WM_TIMER at the view, where OnTimer handles it.
class CWindowTimers : public IPlaybackTimerService
{
  public:
    void StartTimer(CWnd* view, UINT milliseconds) override
    {
        view->SetTimer(kPlaybackTimer, milliseconds, nullptr);
    }
    void StopTimer(CWnd* view) override { view->KillTimer(kPlaybackTimer); }
};

// Null means the real window timers are used. The service is not owned, so it must outlive its use
// here.
IPlaybackTimerService* g_timerService = nullptr;

const char kPlaybackSection[] = "Playback";
const char kShowLabelEntry[] = "ShowFrameLabel";

} // namespace

IPlaybackTimerService& WindowPlaybackTimers()
{
    static CWindowTimers timers;
    return timers;
}

IPlaybackTimerService* SetPlaybackTimerService(IPlaybackTimerService* service)
{
    IPlaybackTimerService* previous = g_timerService;
    g_timerService = service;
    return previous;
}

// The delay counts units of 10 ms: 10 gives 100 ms, 50 ms when fast and 200 ms when slow. Fast
// wins if both are set, and a negative delay counts as 0. The 64-bit sum keeps a large delay from
// overflowing before it is capped.
UINT PlaybackInterval(int delay, bool fast, bool slow)
{
    long long milliseconds = std::max(delay, 0) * 10LL;
    if (fast)
        milliseconds /= 2;
    else if (slow)
        milliseconds *= 2;
    return static_cast<UINT>(std::min<long long>(milliseconds, 0x7FFFFFFF));
}

IMPLEMENT_DYNCREATE(CPlaybackView, CZoomView)

BEGIN_MESSAGE_MAP(CPlaybackView, CZoomView)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_TIMER()
ON_WM_KEYDOWN()
ON_WM_MOUSEWHEEL()
ON_WM_ERASEBKGND()
ON_COMMAND_RANGE(ID_PLAY_PAUSE, ID_PLAY_REPEAT, OnPlayCommand)
ON_UPDATE_COMMAND_UI_RANGE(ID_PLAY_PAUSE, ID_PLAY_REPEAT, OnUpdatePlayCommand)
END_MESSAGE_MAP()

CPlaybackView::CPlaybackView() = default;

CPlaybackView::~CPlaybackView() = default;

CString CPlaybackView::FormatLabel(int number, int count)
{
    CString format;
    if (!format.LoadString(IDS_PLAYBACK_LABEL))
        format = "%d / %d";
    CString text;
    text.Format(format, number, count);
    return text;
}

int CPlaybackView::FrameCount() const
{
    CAnimationDoc* document = GetAnimationDoc();
    return document ? document->FrameSet().GetFrameCount() : 0;
}

int16_t CPlaybackView::LoopCount() const
{
    CAnimationDoc* document = GetAnimationDoc();
    return document ? document->FrameSet().GetLoopCount() : 0;
}

// An index outside the frames, or no document, counts as delay 0 and gives an interval of 0.
UINT CPlaybackView::IntervalOf(int index) const
{
    CAnimationDoc* document = GetAnimationDoc();
    int delay = 0;
    if (document && index >= 0 && index < document->FrameSet().GetFrameCount())
        delay = document->FrameSet().GetFrameDelay(index);
    return PlaybackInterval(delay, m_bFast != 0, m_bSlow != 0);
}

void CPlaybackView::StartTimer(UINT milliseconds)
{
    if (!m_hWnd)
        return;
    (g_timerService ? *g_timerService : WindowPlaybackTimers()).StartTimer(this, milliseconds);
}

void CPlaybackView::StopTimer()
{
    if (!m_hWnd)
        return;
    (g_timerService ? *g_timerService : WindowPlaybackTimers()).StopTimer(this);
}

bool CPlaybackView::CanPlay() const
{
    return FrameCount() >= 2;
}

// Starts over from the first frame with the document's full loop count. The direction and speed
// flags keep their values.
void CPlaybackView::Play()
{
    m_nPosition = 0;
    m_nLoopsLeft = LoopCount();
    StopTimer();
    // One frame has nothing to play: a timer would only repaint it, at 0 ms for a delay of 0.
    if (CanPlay()) {
        // The interval is how long the first frame stays up before OnTimer moves on.
        StartTimer(IntervalOf(0));
        m_bPlaying = 1;
    } else {
        m_bPlaying = 0;
    }
    if (m_hWnd) {
        Invalidate(FALSE);
        UpdateWindow();
    }
}

// Rewinds to the first frame, while Pause keeps the position.
void CPlaybackView::Stop()
{
    StopTimer();
    m_nPosition = 0;
}

// Direction and speed are cleared as well, so whatever starts playback again has to set them;
// Resume takes all of them as arguments.
void CPlaybackView::Pause()
{
    StopTimer();
    m_bPlaying = 0;
    m_bForward = 0;
    m_bSlow = 0;
    m_bFast = 0;
}

// Continues from the current position and gives back the full loop count. While already playing,
// the running timer is left alone, so a new speed takes effect from the next tick, when OnTimer
// arms it again.
void CPlaybackView::Resume(bool forward, bool fast, bool slow)
{
    m_bForward = forward;
    m_bFast = fast;
    m_bSlow = slow;
    m_nLoopsLeft = LoopCount();
    if (!m_bPlaying) {
        StartTimer(IntervalOf(m_nPosition));
        m_bPlaying = 1;
    }
}

// The six play commands differ only in the flags they pass, and none of them asks for fast and
// slow together.
void CPlaybackView::PlayForward()
{
    Resume(true, false, false);
}

void CPlaybackView::PlayForwardFast()
{
    Resume(true, true, false);
}

void CPlaybackView::PlayForwardSlow()
{
    Resume(true, false, true);
}

void CPlaybackView::PlayBackward()
{
    Resume(false, false, false);
}

void CPlaybackView::PlayBackwardFast()
{
    Resume(false, true, false);
}

void CPlaybackView::PlayBackwardSlow()
{
    Resume(false, false, true);
}

// Steps by way of a single short tick, so OnTimer does the wrapping and repainting; the stop flag
// makes it pause after that one frame.
void CPlaybackView::StepForward()
{
    StopTimer();
    m_bForward = 1;
    m_bStopAfterStep = 1;
    StartTimer(1);
}

void CPlaybackView::StepBackward()
{
    StopTimer();
    m_bForward = 0;
    m_bStopAfterStep = 1;
    StartTimer(1);
}

void CPlaybackView::ToggleRepeat()
{
    m_bRepeat = !m_bRepeat;
    // Resuming with the same direction and speed renews the loop count without disturbing the
    // running timer.
    if (m_bPlaying)
        Resume(m_bForward != 0, m_bFast != 0, m_bSlow != 0);
}

// Posted rather than sent, because OnDraw and OnTimer call this while the view is still in use;
// the window closes after they have returned.
void CPlaybackView::CloseFrameWindow()
{
    CFrameWnd* frame = GetParentFrame();
    if (frame && frame->m_hWnd)
        frame->PostMessage(WM_CLOSE);
}

// Gives the size in logical units. The label height is therefore converted back from pixels, and
// it is zero when the label is off.
void CPlaybackView::ComputeViewSize(SIZE* size, int16_t zoom, bool apply)
{
    CAnimationDoc* document = GetAnimationDoc();
    LONG width = document ? document->FrameSet().GetWidth() : 0;
    LONG height = document ? document->FrameSet().GetHeight() : 0;
    // The label keeps its pixel size at every zoom.
    if (m_sizeLabel.cy != 0)
        height += ScreenLengthInLogicalUnits(m_sizeLabel.cy, zoom);
    size->cx = width;
    size->cy = height;
    if (apply)
        SetLogicalSize(width, height, FALSE);
}

// Fits the frame window to the picture at actual size, whatever the zoom. A 100 by 50 picture with
// a label 13 high gives 112 by 101, and without the label 112 by 81.
void CPlaybackView::SizeFrameWindow(bool withLabel)
{
    CAnimationDoc* document = GetAnimationDoc();
    CFrameWnd* frame = GetParentFrame();
    if (!document || !frame || !frame->m_hWnd)
        return;
    int width = document->FrameSet().GetWidth() + 12;
    int height = document->FrameSet().GetHeight() + (withLabel ? m_sizeLabel.cy + 38 : 31);
    frame->SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CPlaybackView::OnInitialUpdate()
{
    CWinApp* app = AfxGetApp();
    // A label choice made beforehand takes precedence over the stored setting, which defaults to
    // on.
    if (!m_bLabelSet)
        m_bShowFrameLabel = app ? app->GetProfileInt(kPlaybackSection, kShowLabelEntry, 1) : 1;
    m_sizeLabel = CSize(0, 0);
    if (m_bShowFrameLabel) {
        CClientDC screen(nullptr);
        CFont* old = screen.SelectObject(ViewLabelFont());
        // Measured with four-digit numbers, so the reserved size need not change as the frame
        // number grows.
        m_sizeLabel = screen.GetTextExtent(FormatLabel(8888, 8888));
        screen.SelectObject(old);
    }
    SIZE size;
    ComputeViewSize(&size, m_nZoom, true);
    SetScale(m_nZoom, m_nZoom, FALSE);
    SetScrollSteps(CSize(1, 1), CSize(10, 10));
    SizeFrameWindow(m_bShowFrameLabel != 0);
    Play();
    SetViewZoom(m_nZoom, 1);
}

// Calls CView directly and passes over CZoomView, because OnDraw works in client pixels and does
// its own scaling.
void CPlaybackView::OnPrepareDC(CDC* pDC, CPrintInfo* pInfo)
{
    CView::OnPrepareDC(pDC, pInfo);
}

BOOL CPlaybackView::OnEraseBkgnd(CDC*)
{
    return TRUE; // OnDraw covers every pixel
}

// The label is added after the conversion to client pixels, so it is not scaled. A picture 40
// pixels wide with a label of 60 gives an area 60 wide.
CRect CPlaybackView::PictureAndLabelRect() const
{
    CAnimationDoc* document = GetAnimationDoc();
    CRect area(0, 0, 0, 0);
    if (!document)
        return area;
    area = CRect(0, 0, document->FrameSet().GetWidth(), document->FrameSet().GetHeight());
    LogicalToClient(&area);
    if (m_bShowFrameLabel) {
        area.bottom += m_sizeLabel.cy;
        area.right = std::max<LONG>(area.right, area.left + m_sizeLabel.cx);
    }
    return area;
}

// Composes the clip area in memory and copies it in one go, so the bands, picture and label appear
// together without flicker. With no frames left to show, it stops playback and asks the window to
// close.
void CPlaybackView::OnDraw(CDC* pDC)
{
    CRect clip;
    pDC->GetClipBox(&clip);
    if (clip.IsRectEmpty())
        return;
    CAnimationDoc* document = GetAnimationDoc();
    int count = FrameCount();
    if (!document || count == 0) {
        Stop();
        CloseFrameWindow();
        return;
    }
    // Frames may have been removed since the last tick, so a position past the end goes back to
    // the first.
    if (m_nPosition >= count)
        m_nPosition = 0;
    CFrameSet& frames = document->FrameSet();

    CDC memory;
    CBitmap bitmap;
    if (!memory.CreateCompatibleDC(pDC) ||
        !bitmap.CreateCompatibleBitmap(pDC, clip.Width(), clip.Height()))
        return;
    CBitmap* oldBitmap = memory.SelectObject(&bitmap);
    // The bitmap is only as large as the clip area. Moving the origin lets the code below draw in
    // client coordinates: with clip.left at 30, x = 30 lands in the bitmap's first column.
    memory.SetViewportOrg(-clip.left, -clip.top);

    m_renderer.PrepareFromApplication(frames);
    CPalette* oldPalette = nullptr;
    CPalette* oldScreenPalette = nullptr;
    CPalette* palette = m_renderer.GetScreenPalette();
    if (palette) {
        oldScreenPalette = pDC->SelectPalette(palette, FALSE);
        pDC->RealizePalette();
        oldPalette = memory.SelectPalette(palette, FALSE);
        memory.RealizePalette();
    }

    // The picture's corner in client coordinates; the bands around it in the 3-D face colour.
    CPoint origin(0, 0);
    LogicalToClient(&origin);
    CSize size = CFrameRenderer::ZoomedSize(frames.GetWidth(), frames.GetHeight(), m_nZoom);
    CRect picture(origin, size);
    COLORREF face = ::GetSysColor(COLOR_3DFACE);
    // The height is held at 0 or more: with the clip starting at 0, a picture top of 20 fills 20
    // rows, and a top scrolled up to -15 fills none.
    memory.FillSolidRect(clip.left, clip.top, clip.Width(),
                         std::max<LONG>(0, std::min(picture.top, clip.bottom) - clip.top), face);
    if (picture.bottom < clip.bottom)
        memory.FillSolidRect(clip.left, std::max(picture.bottom, clip.top), clip.Width(),
                             clip.bottom - std::max(picture.bottom, clip.top), face);
    // The side bands cover only the picture's visible rows; the rows above and below are already
    // filled.
    LONG bandTop = std::max(picture.top, clip.top),
         bandBottom = std::min(picture.bottom, clip.bottom);
    if (bandBottom > bandTop) {
        if (picture.left > clip.left)
            memory.FillSolidRect(clip.left, bandTop, std::min(picture.left, clip.right) - clip.left,
                                 bandBottom - bandTop, face);
        if (picture.right < clip.right)
            memory.FillSolidRect(std::max(picture.right, clip.left), bandTop,
                                 clip.right - std::max(picture.right, clip.left),
                                 bandBottom - bandTop, face);
    }

    m_renderer.DrawFrame(&memory, frames, m_nPosition, m_nZoom, origin, &clip);

    if (m_bShowFrameLabel) {
        CFont* oldFont = memory.SelectObject(ViewLabelFont());
        int oldMode = memory.SetBkMode(TRANSPARENT);
        COLORREF oldColour = memory.SetTextColor(::GetSysColor(COLOR_WINDOWTEXT));
        // The position counts from 0, the label from 1.
        CString label = FormatLabel(m_nPosition + 1, count);
        memory.TextOut(picture.left, picture.bottom, label, label.GetLength());
        memory.SetTextColor(oldColour);
        memory.SetBkMode(oldMode);
        memory.SelectObject(oldFont);
    }

    // With the origin back at zero, source point 0, 0 of the copy is the bitmap's own corner.
    memory.SetViewportOrg(0, 0);
    pDC->BitBlt(clip.left, clip.top, clip.Width(), clip.Height(), &memory, 0, 0, SRCCOPY);
    if (palette) {
        memory.SelectPalette(oldPalette, FALSE);
        pDC->SelectPalette(oldScreenPalette, FALSE);
    }
    // The bitmap is destroyed before the memory context, and GDI does not delete a bitmap that is
    // still selected.
    memory.SelectObject(oldBitmap);
}

// Recomputes the scroll size for the new zoom, then fits the frame window to the scaled picture. A
// minimised or maximised window keeps its size.
void CPlaybackView::OnZoomChanged(int16_t, int flag)
{
    SIZE size;
    ComputeViewSize(&size, m_nZoom, true);
    SetScale(m_nZoom, m_nZoom, FALSE);
    if (flag == 1) {
        if (CDocument* document = GetDocument())
            document->UpdateAllViews(nullptr);
        if (m_hWnd)
            Invalidate(FALSE);
    }
    CAnimationDoc* document = GetAnimationDoc();
    CFrameWnd* frame = GetParentFrame();
    if (!document || !frame || !frame->m_hWnd || frame->IsIconic() || frame->IsZoomed())
        return;
    // Positive zooms enlarge and those below -1 divide: 3 gives 3.0, -4 gives 0.25, while 0 and -1
    // both give 1.0.
    double scale = m_nZoom >= 1 ? m_nZoom : m_nZoom < -1 ? 1.0 / -m_nZoom : 1.0;
    int frameEdge = ::GetSystemMetrics(SM_CYFRAME);
    int height = 2 * frameEdge + ::GetSystemMetrics(SM_CYVSCROLL) +
                 ::GetSystemMetrics(SM_CYCAPTION) + 10 +
                 static_cast<int>(document->FrameSet().GetHeight() * scale);
    int width = 2 * frameEdge + ::GetSystemMetrics(SM_CYHSCROLL) + 2 +
                static_cast<int>(document->FrameSet().GetWidth() * scale);
    // Inside the MDI client, from where the frame stands.
    if (CWnd* client = frame->GetParent()) {
        CRect clientRect, frameRect;
        client->GetClientRect(&clientRect);
        frame->GetWindowRect(&frameRect);
        client->ScreenToClient(&frameRect);
        // Keeps the right edge inside the client area: with a client 800 wide and the frame at
        // 100, the width is at most 698.
        width = std::min<int>(width, clientRect.Width() - frameRect.left - 2);
        height = std::min<int>(height, clientRect.Height() - frameRect.top - 2);
    }
    ::SetWindowPos(frame->m_hWnd, HWND_TOP, 0, 0, std::max(width, 0), std::max(height, 0),
                   SWP_NOMOVE | SWP_NOACTIVATE);
    frame->RedrawWindow();
}

// Each tick is used once: the timer is stopped, the position moves by one frame, and the timer is
// armed again with the new frame's own delay unless playback ends here.
void CPlaybackView::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kPlaybackTimer) {
        CZoomView::OnTimer(nIDEvent);
        return;
    }
    CAnimationDoc* document = GetAnimationDoc();
    // A busy document's frames are not touched; the timer stays armed, so playback resumes.
    if (document && document->IsDocumentBusy()) {
        CZoomView::OnTimer(nIDEvent);
        return;
    }
    StopTimer();
    int count = FrameCount();
    if (count == 0) {
        Stop();
        CloseFrameWindow();
        return;
    }
    // Both directions wrap: with 5 frames, forward goes from 4 to 0 and backward from 0 to 4. The
    // inner min covers removed frames, so going back from position 9 lands on 4.
    if (m_bForward)
        m_nPosition = m_nPosition + 1 >= count ? 0 : m_nPosition + 1;
    else
        m_nPosition = m_nPosition - 1 < 0 ? count - 1 : std::min(m_nPosition - 1, count - 1);
    int16_t loops = LoopCount();
    if (m_nLoopsLeft == 0 && loops > 0)
        m_nLoopsLeft = loops + 1;
    // The end of a pass is the last frame going forward and the first going backward.
    bool atEnd = m_bForward ? m_nPosition == count - 1 : m_nPosition == 0;
    // Forward from Play with a loop count of 2, the first arrival at the last frame lowers the
    // counter to 1 and the second pauses there. A loop count of 0 never brings the counter to 1,
    // so playback runs on.
    if (!m_bRepeat && m_nLoopsLeft == 1 && atEnd) {
        m_bPlaying = 0;
        Pause();
    } else if (m_bStopAfterStep) {
        m_bStopAfterStep = 0;
        m_bPlaying = 0;
        Pause();
    } else {
        StartTimer(IntervalOf(m_nPosition));
    }
    // Lowered only after the test above, which needs the value for the pass just finished.
    if (atEnd && m_nLoopsLeft >= 1)
        --m_nLoopsLeft;
    CRect area = PictureAndLabelRect();
    InvalidateRect(&area, FALSE);
    UpdateWindow();
    CZoomView::OnTimer(nIDEvent);
}

// OnScroll takes the horizontal code in the low byte and the vertical one in the high byte, with
// 0xFF for no movement on that axis. Home and End therefore page sideways.
void CPlaybackView::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    switch (nChar) {
    case VK_PRIOR:
        OnScroll(MAKEWORD(0xFF, SB_PAGEUP), 0);
        return;
    case VK_NEXT:
        OnScroll(MAKEWORD(0xFF, SB_PAGEDOWN), 0);
        return;
    case VK_HOME:
        OnScroll(MAKEWORD(SB_PAGELEFT, 0xFF), 0);
        return;
    case VK_END:
        OnScroll(MAKEWORD(SB_PAGERIGHT, 0xFF), 0);
        return;
    case VK_UP:
        OnScroll(MAKEWORD(0xFF, SB_LINEUP), 0);
        return;
    case VK_DOWN:
        OnScroll(MAKEWORD(0xFF, SB_LINEDOWN), 0);
        return;
    case VK_LEFT:
        OnScroll(MAKEWORD(SB_LINELEFT, 0xFF), 0);
        return;
    case VK_RIGHT:
        OnScroll(MAKEWORD(SB_LINERIGHT, 0xFF), 0);
        return;
    default:
        if (!HandleZoomKey(nChar))
            CZoomView::OnKeyDown(nChar, nRepCnt, nFlags);
    }
}

// Small movements add up until a full notch is reached: two turns of 60 make one zoom step at a
// WHEEL_DELTA of 120. The remainder is kept for the next message.
BOOL CPlaybackView::OnMouseWheel(UINT, short zDelta, CPoint)
{
    m_nWheelDelta += zDelta;
    while (m_nWheelDelta >= WHEEL_DELTA) {
        ZoomIn();
        m_nWheelDelta -= WHEEL_DELTA;
    }
    while (m_nWheelDelta <= -WHEEL_DELTA) {
        ZoomOut();
        m_nWheelDelta += WHEEL_DELTA;
    }
    return TRUE;
}

// On deactivation the status display is cleared only if the next view has no document; otherwise
// its panes are left for that view, which avoids blanking them in between.
void CPlaybackView::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView)
{
    CZoomView::OnActivateView(bActivate, pActivateView, pDeactiveView);
    IDocumentStatusDisplay* display = GetDocumentStatusDisplay();
    if (!display)
        return;
    CAnimationDoc* document = GetAnimationDoc();
    if (bActivate && pActivateView == this) {
        if (!document)
            return;
        // The bar shows the progress of the document in front.
        if (display->GetProgressOwner() && display->GetProgressOwner() != document)
            display->SetProgressOwner(document);
        document->RefreshProgressDisplay();
        display->RefreshDocumentPanes(document, this);
    } else if (!bActivate && (!pActivateView || !pActivateView->GetDocument())) {
        display->SetProgressOwner(nullptr);
        display->RefreshDocumentPanes(nullptr, nullptr);
    }
}

void CPlaybackView::OnPlayCommand(UINT nID)
{
    switch (nID) {
    case ID_PLAY_PAUSE:
        Pause();
        break;
    case ID_PLAY_FORWARD:
        PlayForward();
        break;
    case ID_PLAY_FORWARD_FAST:
        PlayForwardFast();
        break;
    case ID_PLAY_FORWARD_SLOW:
        PlayForwardSlow();
        break;
    case ID_PLAY_BACKWARD:
        PlayBackward();
        break;
    case ID_PLAY_BACKWARD_FAST:
        PlayBackwardFast();
        break;
    case ID_PLAY_BACKWARD_SLOW:
        PlayBackwardSlow();
        break;
    case ID_PLAY_STEP_FORWARD:
        StepForward();
        break;
    case ID_PLAY_STEP_BACKWARD:
        StepBackward();
        break;
    case ID_PLAY_REPEAT:
        ToggleRepeat();
        break;
    default:
        break;
    }
}

// With fewer than two frames every play command is disabled and unchecked. Otherwise the play
// commands behave like radio buttons, with the check following the current direction and speed.
void CPlaybackView::OnUpdatePlayCommand(CCmdUI* pCmdUI)
{
    if (!CanPlay()) {
        pCmdUI->SetCheck(0);
        pCmdUI->Enable(FALSE);
        return;
    }
    bool playing = m_bPlaying != 0, forward = m_bForward != 0;
    bool fast = m_bFast != 0, slow = m_bSlow != 0;
    bool check = false, enable = true;
    switch (pCmdUI->m_nID) {
    case ID_PLAY_PAUSE:
        check = !playing;
        enable = playing;
        break;
    case ID_PLAY_FORWARD:
        check = playing && forward && !fast && !slow;
        break;
    case ID_PLAY_FORWARD_FAST:
        check = playing && forward && fast;
        break;
    case ID_PLAY_FORWARD_SLOW:
        check = playing && forward && slow;
        break;
    case ID_PLAY_BACKWARD:
        check = playing && !forward && !fast && !slow;
        break;
    case ID_PLAY_BACKWARD_FAST:
        check = playing && !forward && fast;
        break;
    case ID_PLAY_BACKWARD_SLOW:
        check = playing && !forward && slow;
        break;
    case ID_PLAY_STEP_FORWARD:
    case ID_PLAY_STEP_BACKWARD:
        // Stepping is offered only while paused, since it takes over the timer and ends in a
        // pause.
        enable = !playing;
        break;
    case ID_PLAY_REPEAT:
        check = m_bRepeat != 0;
        // Repeat overrides a limited loop count, so it has no use when the count is 0 and playback
        // does not end by itself.
        enable = LoopCount() > 0;
        break;
    default:
        break;
    }
    pCmdUI->SetCheck(check ? 1 : 0);
    pCmdUI->Enable(enable);
}
