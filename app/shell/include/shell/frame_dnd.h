#pragma once
// Frames dragged out of a strip and dropped into a strip: the drop source that shows the cursor
// the target chose, the drop target that reads the dragged data into frames and places them, and
// the drop positions of the strip's row.

#include <model/frame_set.h>

#include <afxole.h>
#include <veloq_error.h>

#include <memory>

class CClipFormat;
class CFrameDataSource;
class CFrameStripView;

// Drop codes of HitTestDrop: 3 a frame's cell (with its part), 4 the start of the animation, 5
// its end; 1, 2, 6 and 7 lie outside any drop position.
enum EDropCode : int
{
    DROP_ON_FRAME = 3,
    DROP_AT_START = 4,
    DROP_AT_END = 5,
};

// The strip's hit code, part and index remapped for a drop: the empty slots at the ends of the
// row become positions before the first frame and after the last.
int RemapDropHit(int code, int* index, int* part, int frameCount);

// Cursor kinds the drop target chooses: 0 no drop, 1/2 onto a picture (move/copy), 3/4 at an
// insertion position (move/copy).
enum ECursorKind : int
{
    CURSOR_NO_DROP = 0,
    CURSOR_ONTO_MOVE = 1,
    CURSOR_ONTO_COPY = 2,
    CURSOR_INSERT_MOVE = 3,
    CURSOR_INSERT_COPY = 4,
};
// The cursor resource of a kind (IDC_NO for 0), 0 outside 0..6.
UINT CursorOfKind(int kind);

class CFrameDropSource : public COleDropSource
{
  public:
    SCODE GiveFeedback(DROPEFFECT dropEffect) override;

    POINT m_ptGrab = {0, 0};
    int m_nCursorKind = -1;
    CFrameStripView* m_pSourceView = nullptr;
    int m_nGrabbedRank = 0;
    // The cursor the last feedback set (0 for the default ones).
    UINT m_nShownCursor = 0;
};

class CFrameDropTarget : public COleDropTarget
{
  public:
    CFrameDropTarget();
    ~CFrameDropTarget() override;

    // The reader of the first format the data object offers (null and 0 when none).
    virtual CLIPFORMAT CreateDropFormat(COleDataObject* pDataObject, CClipFormat** reader);

    DROPEFFECT OnDragEnter(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState,
                           CPoint point) override;
    DROPEFFECT OnDragOver(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState,
                          CPoint point) override;
    void OnDragLeave(CWnd* pWnd) override;
    BOOL OnDrop(CWnd* pWnd, COleDataObject* pDataObject, DROPEFFECT dropEffect,
                CPoint point) override;

    CFrameSet m_frames;
    BYTE m_bCopyKey = 0;
    POINT m_ptLastOver = {-1, -1};
    int m_nDropIndex = -1;
    // The side of m_nDropIndex's picture the mark stands on (STRIP_PART_LEFT or _RIGHT).
    int m_nDropPart = 0;
    // The picture the composed preview was drawn over (-1 for none); it is repainted when the
    // pointer leaves it.
    int m_nPreviewIndex = -1;
    // The format m_frames were read from.
    CLIPFORMAT m_nReadFormat = 0;
    // The code of the last failed read; the data object is not read again until it changes.
    VeloqErrorCode m_nReadError = VE_SUCCESS;
    IDataObject* m_pFailedObject = nullptr;

  private:
    // Reads the data into m_frames; the effect to answer.
    DROPEFFECT ReadDragged(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState);
    void MarkFrame(CFrameStripView* strip, int index, int part);
    void RemovePreview(CFrameStripView* strip);
};

// Where the dropped picture lands in the frame under a client point of the strip: the point in
// picture coordinates less the grab offset of a drag from a strip of this program.
POINT DropLayerOffset(CFrameStripView* strip, int frame, POINT client);

// The frames dropped onto a playback view replace its document's frames as one undo step.
VeloqErrorCode DropIntoPlayback(CView* view, CFrameSet& frames);

// The drag of this process that is under way (null when none).
CFrameDataSource* GetCurrentDrag();
void SetCurrentDrag(CFrameDataSource* drag);
