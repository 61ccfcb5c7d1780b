#pragma once
// The view of the playback window (template 213): one frame at a time at the view's zoom,
// played with timer 1 forwards or backwards at normal, double or half speed, honouring the
// animation's loop count unless repeat is on, with a frame label line below the picture. The
// window closes itself when the animation has no frames left.

#include <shell/frame_dnd.h>
#include <shell/frame_renderer.h>
#include <shell/zoom_view.h>

#include <cstdint>
#include <memory>

// Where a playback view arms and kills its timer 1; tests put their own in front of the
// window's timers.
class IPlaybackTimerService
{
  public:
    virtual ~IPlaybackTimerService() = default;
    virtual void StartTimer(CWnd* view, UINT milliseconds) = 0;
    virtual void StopTimer(CWnd* view) = 0;
};

// The window's own timers.
IPlaybackTimerService& WindowPlaybackTimers();
// Installs the service every playback view uses (null: the window's own); answers the last.
IPlaybackTimerService* SetPlaybackTimerService(IPlaybackTimerService* service);

inline constexpr UINT_PTR kPlaybackTimer = 1;

// Timer 1's interval for a delay in hundredths of a second: halved when fast, doubled when slow,
// fast winning.
UINT PlaybackInterval(int delay, bool fast, bool slow);

class CPlaybackView : public CZoomView
{
    DECLARE_DYNCREATE(CPlaybackView)
  public:
    CPlaybackView();
    ~CPlaybackView() override;

    bool CanPlay() const;
    void Play();
    void Stop();
    void Pause();
    void PlayForward();
    void PlayForwardFast();
    void PlayForwardSlow();
    void PlayBackward();
    void PlayBackwardFast();
    void PlayBackwardSlow();
    void StepForward();
    void StepBackward();
    void ToggleRepeat();
    // Sizes the parent frame to the animation at 1:1, without moving or activating it.
    void SizeFrameWindow(bool withLabel);
    // The picture's logical size plus the label line at zoom; with apply handed to the base.
    void ComputeViewSize(SIZE* size, int16_t zoom, bool apply);

    // The document's label switch: from now on it stands over the profile's, so the initial
    // update the document runs next measures the label (or none) by it.
    void SetShowFrameLabel(BOOL show)
    {
        m_bShowFrameLabel = show;
        m_bLabelSet = true;
    }
    BOOL GetShowFrameLabel() const { return m_bShowFrameLabel; }
    int GetPosition() const { return m_nPosition; }
    bool IsPlaying() const { return m_bPlaying != 0; }
    bool IsForward() const { return m_bForward != 0; }
    bool IsFast() const { return m_bFast != 0; }
    bool IsSlow() const { return m_bSlow != 0; }
    bool IsRepeating() const { return m_bRepeat != 0; }
    int GetLoopsLeft() const { return m_nLoopsLeft; }
    CSize GetLabelSize() const { return m_sizeLabel; }
    // The label's text: string 5232 with the frame number and the frame count.
    static CString FormatLabel(int number, int count);

    void OnInitialUpdate() override;
    void OnDraw(CDC* pDC) override;
    // Drawing is in client pixels: the renderer does the zoom.
    void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr) override;
    void OnZoomChanged(int16_t oldZoom, int flag) override;
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;
    // Frames dropped here replace the document's (playback_drop.cpp).
    CFrameDropTarget* GetDropTarget() const { return m_pDropTarget.get(); }

  protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnPlayCommand(UINT nID);
    afx_msg void OnUpdatePlayCommand(CCmdUI* pCmdUI);
    DECLARE_MESSAGE_MAP()

  private:
    int FrameCount() const;
    int16_t LoopCount() const;
    UINT IntervalOf(int index) const;
    void StartTimer(UINT milliseconds);
    void StopTimer();
    void Resume(bool forward, bool fast, bool slow);
    void CloseFrameWindow();
    // The picture and, with the label on, the label line, in client coordinates.
    CRect PictureAndLabelRect() const;

    BOOL m_bShowFrameLabel = 1;
    BYTE m_bFast = 0;
    BYTE m_bSlow = 0;
    BYTE m_bForward = 1;
    BYTE m_bStopAfterStep = 0;
    BYTE m_bPlaying = 1;
    BYTE m_bRepeat = 1;
    int m_nPosition = 0;
    int m_nWheelDelta = 0;
    int m_nLoopsLeft = 0;
    CSize m_sizeLabel{0, 0};
    bool m_bLabelSet = false;
    CFrameRenderer m_renderer;
    std::unique_ptr<CFrameDropTarget> m_pDropTarget;
};
