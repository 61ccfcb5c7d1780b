#pragma once
// The arithmetic of the frame strip, kept apart from its window so that it can be checked
// without one: the cells of one row at a zoom, where a point falls, the scroll ranges, the label
// that fits a cell, the onion-skin neighbours of a frame and the size of the strip's frame
// window.

#include <afxstr.h>
#include <windef.h>

#include <cstdint>
#include <functional>

// What a point of the strip is over.
enum EStripHit : int
{
    STRIP_HIT_ABOVE = 1,
    STRIP_HIT_BELOW = 2,
    STRIP_HIT_FRAME = 3,
    STRIP_HIT_BEFORE_FIRST = 4, // the slot just before frame 0
    STRIP_HIT_AFTER_LAST = 5,   // the slot just after the last frame
    STRIP_HIT_FAR_BEFORE = 6,
    STRIP_HIT_FAR_AFTER = 7,
};

// Parts of a cell: the picture with a band of the gap around it.
enum EStripPart : int
{
    STRIP_PART_NONE = 0,
    STRIP_PART_PICTURE = 1,
    STRIP_PART_CELL = 2,
    STRIP_PART_TOP = 3,
    STRIP_PART_BOTTOM = 4,
    STRIP_PART_LEFT = 5,
    STRIP_PART_RIGHT = 6,
};

// Scroll ranges and steps of the row.
struct StripScrollLayout
{
    int totalWidth = 0;
    int hMax = 0;
    int hLine = 0;
    int hPage = 0;
    int vMax = 0;
    int vLine = 0;
    int vPage = 0;
};

class CStripGeometry
{
  public:
    // The animation's size and frame count, the zoom step and the label line.
    void SetPicture(int width, int height) { m_sizePicture = {width, height}; }
    void SetFrameCount(int count) { m_nFrames = count; }
    void SetZoom(int zoom) { m_nZoom = zoom; }
    void SetLabelHeight(int height) { m_nLabelHeight = height; }
    // The client area and the scroll position the scrolling base reports.
    void SetClientSize(SIZE size) { m_sizeClient = size; }
    void SetScrollPosition(POINT position) { m_ptScroll = position; }

    int GetZoom() const { return m_nZoom; }
    int GetFrameCount() const { return m_nFrames; }
    int GetLabelHeight() const { return m_nLabelHeight; }
    SIZE GetClientSize() const { return m_sizeClient; }
    POINT GetScrollPosition() const { return m_ptScroll; }
    POINT GetOrigin() const { return m_ptOrigin; }
    int GetColumns() const { return m_nColumns; }

    SIZE GetCellGap() const;
    SIZE GetPictureSize() const;
    SIZE GetCellSize() const;
    // A part of a cell relative to the cell's top-left; empty for an unknown part.
    RECT GetCellPartRect(int part) const;
    // The client position of a cell (with the gap added when withGap); whether it is visible.
    bool GetCellOrigin(int index, POINT* origin, bool withGap) const;
    void GetCellRect(int index, RECT* rect, int part) const;
    // first = the leftmost cell, last = first + columns (the last may be partly shown).
    void GetVisibleRange(int* first, int* last) const;
    // The same with last clamped to the last frame.
    void GetVisibleFrameRange(int* first, int* last) const;
    bool IsCellVisible(int index) const;
    // Whether the point lies in that part of that cell; local is then its offset from the part's
    // top-left in picture pixels.
    bool HitTestCellPart(int index, POINT point, int part, POINT* local) const;
    // EStripHit for the point, with the cell index, the part and the point within the part.
    int HitTest(POINT point, int* index, int* part, POINT* local) const;
    // The frame under a point, clamped to 0..count-1; -1 without frames.
    int FrameIndexAtPoint(POINT point) const;

    // Cells that fit in the client width, at least 1; whether the number changed.
    bool UpdateColumns();
    // Where the row stands in the client height (x is always 0).
    POINT GetRowOrigin() const;
    void SetOrigin(POINT origin) { m_ptOrigin = origin; }
    StripScrollLayout ComputeScrollLayout() const;

  private:
    int16_t Zoom() const { return static_cast<int16_t>(m_nZoom); }

    SIZE m_sizePicture = {0, 0};
    SIZE m_sizeClient = {0, 0};
    POINT m_ptScroll = {0, 0};
    POINT m_ptOrigin = {0, 0};
    int m_nFrames = 0;
    int m_nZoom = 1;
    int m_nLabelHeight = 0;
    int m_nColumns = 0;
};

// The horizontal scroll position after a zoom change that keeps the frame at the left edge; the
// offset into that frame is kept (scaled) only when a cell is wider than the client.
int ScrollPositionAfterZoom(int position, int oldCellWidth, int oldZoom, int newCellWidth,
                            int newZoom, int clientWidth);

// The label line's height from the label text's height and the font's metrics.
int StripLabelHeight(bool showLabels, int textHeight, int fontHeight, int externalLeading);

// The label of a frame in a cell width w: the long label (number and delay) when the widest
// long label fits, else the number when the largest number fits, else the number of every k-th
// frame. measure answers a text's width.
CString ChooseFrameLabel(const CString& longFormat, const CString& numberFormat, int index,
                         int count, int delay, int width,
                         const std::function<int(const CString&)>& measure);

// Onion skin: how many neighbours each side, and at which distance each gets which level.
struct OnionNeighbours
{
    int before = 0;
    int after = 0;
};
enum EOnionMode : int
{
    ONION_PREVIOUS = 0,
    ONION_FOLLOWING = 1,
    ONION_BOTH = 2,
};
OnionNeighbours ComputeOnionNeighbours(int mode, int count, bool wrap, int frameCount, int index);
// A neighbour's frame index at a signed distance (negative before), wrapped modulo the count.
int OnionNeighbourIndex(int index, int distance, int frameCount);
// A percent level on the 0..255 scale, rounded.
int OnionLevelFromPercent(int percent);

// The system metrics the strip's frame-window size depends on.
struct StripFrameMetrics
{
    int cxFrame = 0;
    int cyFrame = 0;
    int cyCaption = 0;
    int cyHScroll = 0;
    int cxVScroll = 0;
};
// The frame window's size for a row of count cells, clamped to the MDI client's area right and
// below the frame's top-left.
SIZE ComputeStripFrameSize(int frameCount, SIZE cell, int labelHeight,
                           const StripFrameMetrics& metrics, SIZE mdiClient, POINT frameTopLeft);
