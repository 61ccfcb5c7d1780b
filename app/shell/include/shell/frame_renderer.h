#pragma once
// The one renderer of both animation views: a frame (or any canvas) at a zoom into a rectangle
// of a DC. Only the source pixels the damaged area needs are composed; the coverage lays the
// colours over the animation's background or, when the animation keeps a transparent
// background, over a checkerboard whose squares are screen pixels anchored at the picture's
// corner. On a palette screen the application's palette is realised and the picture is drawn
// in its colours.

#include <afxwin.h>
#include <veloq_error.h>

#include <cstdint>
#include <memory>
#include <vector>

class CFrameCanvas;
class CFrameSet;

class CFrameRenderer
{
  public:
    CFrameRenderer();
    ~CFrameRenderer();
    CFrameRenderer(const CFrameRenderer&) = delete;
    CFrameRenderer& operator=(const CFrameRenderer&) = delete;

    // The checker's two colours (the first at the picture's corner) and its square size.
    void SetChecker(COLORREF first, COLORREF second, int size);
    // With enabled the picture lies over colour; without, over the checker.
    void SetBackground(COLORREF colour, bool enabled);
    // The screen's depth and the palette to draw in at depth 8 (not owned; null: none).
    void SetScreen(int depth, CPalette* palette);
    // The background of the animation: its colour unless its transparent flag is set.
    void SetAnimation(const CFrameSet& frames);
    // Checker, screen and palette of the application, and the animation's background.
    void PrepareFromApplication(const CFrameSet& frames);

    COLORREF GetCheckerFirst() const { return m_crChecker[0]; }
    COLORREF GetCheckerSecond() const { return m_crChecker[1]; }
    int GetCheckerSize() const { return m_nCheckerSize; }
    bool HasBackground() const { return m_bBackground; }
    COLORREF GetBackground() const { return m_crBackground; }
    bool DrawsInPalette() const;
    // The palette to realise in the DCs the picture goes through: null unless drawing in it.
    CPalette* GetScreenPalette() const { return DrawsInPalette() ? m_pPalette : nullptr; }

    // The size of a picture of width x height at zoom: n times, or divided by n for -n.
    static CSize ZoomedSize(LONG width, LONG height, int16_t zoom);

    // Draws the canvas at zoom with its top-left corner at origin (DC coordinates), only where
    // it meets damaged (null: wherever it lies). The DC draws in device units.
    VeloqErrorCode DrawCanvas(CDC* pDC, CFrameCanvas* canvas, int16_t zoom, CPoint origin,
                              const RECT* damaged = nullptr);
    // Frame index of the frame set; VE_INVALID_PARAMETER for an index outside the frames.
    VeloqErrorCode DrawFrame(CDC* pDC, const CFrameSet& frames, int index, int16_t zoom,
                             CPoint origin, const RECT* damaged = nullptr);

  private:
    struct Buffers;
    VeloqErrorCode ComposeSource(CFrameCanvas* canvas, const RECT& source, int16_t zoom);
    void MapToPalette(std::vector<BYTE>& rows, int width, int height, int stride);

    COLORREF m_crChecker[2] = {RGB(255, 255, 255), RGB(192, 192, 192)};
    int m_nCheckerSize = 4;
    COLORREF m_crBackground = RGB(255, 255, 255);
    bool m_bBackground = false;
    int m_nScreenDepth = 24;
    CPalette* m_pPalette = nullptr;
    std::unique_ptr<Buffers> m_buffers;
};
