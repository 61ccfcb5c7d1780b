#pragma once
// The animation: an ordered, owning array of up to 5000 frames with the settings they share
// (image format, background, transparency, layers per frame, global palette and its mode, loop
// count, three texts). Every frame operation of the program (insert, copy, delete, reverse, move
// between sets, copy settings) is an operation of this class.

#include <model/frame.h>
#include <model/frame_canvas.h>
#include <model/image_format.h>
#include <model/memory_use.h>
#include <model/palette_block.h>
#include <model/ptr_grow_array.h>

#include <afxobj.h>
#include <afxstr.h>
#include <palisk.h>
#include <veloq_error.h>
#include <windef.h>

#include <cstdint>
#include <list>

class CFrameSelection;
class CFrameSet;
class CPlacedImage;
class StatusControlBlock;

// The animation's image format with the background colour and the transparency flag.
class CFrameSetFormat : public CImageFormat
{
  public:
    // 24 bits, background 0, transparency flag 1.
    CFrameSetFormat();

    COLORREF GetBackgroundColour() const { return m_crBackground; }
    void SetBackgroundColour(COLORREF colour) { m_crBackground = colour; }
    BYTE GetTransparentFlag() const { return m_bTransparent; }
    void SetTransparentFlag(BYTE flag) { m_bTransparent = flag; }

  private:
    COLORREF m_crBackground = 0;
    BYTE m_bTransparent = 1;
};

// What CFrameSet::RectOperation does to the rectangle of its frames' current layers.
struct FrameRectOperation
{
    enum EKind : int32_t
    {
        // Image pixels take the colour and mask values the value.
        kFill = 0,
        // Mask values take 0: the rectangle becomes transparent.
        kClear = 1,
        // Every frame is cut to the rectangle (CropFrames, one undo step through its shell).
        kCrop = 2,
    };
    EKind kind = kFill;
    COLORREF colour = 0;
    BYTE maskValue = 255;
    // Only the selected frames when given, else every frame.
    const CFrameSelection* selection = nullptr;
    // The crop's progress display.
    StatusControlBlock* status = nullptr;
};

// Called for every frame by CFrameSet::ForEachFrameImage with the current layer's image and mask
// (0 when none); a non-zero answer stops the walk and is answered.
typedef VeloqErrorCode (*FrameImageVisitor)(void* context, int index, CAnimFrame* frame,
                                            MemoryHandle image, MemoryHandle mask);

// Reads the program's own animation file into a set; installed by the formats.
typedef VeloqErrorCode (*FrameSetFileReader)(CFrameSet* target, const char* path,
                                             StatusControlBlock* status, BOOL firstFrameOnly);
FrameSetFileReader SetFrameSetFileReader(FrameSetFileReader reader);

// What the whole-animation searches of the crop dialog drive: its progress bar (0..100) and
// its message box for a string number.
class IFrameSetProgress
{
  public:
    virtual ~IFrameSetProgress() = default;
    virtual void ShowBar() = 0;
    virtual void SetBarPosition(int position) = 0;
    virtual void ShowMessage(UINT stringId) = 0;
};

// The shell around CFrameSet::CropFrames: the active document's busy counter, the tool panels,
// undo, the active view's objects and the views. The shell installs one; without it the crop
// runs on the frames alone and its message goes to ShowModelError.
class ICropFramesShell
{
  public:
    virtual ~ICropFramesShell() = default;
    // False when the active document is busy (nothing is done then); true raises its counter.
    virtual bool BeginBusy() = 0;
    virtual void EndBusy() = 0;
    virtual void EnableToolPanels(bool enable) = 0;
    // An undo action capturing every frame when undo is on; false when none was made.
    virtual bool CreateUndo(CFrameSet* set) = 0;
    virtual void DestroyUndo() = 0;
    // Adds the action made by CreateUndo to the history (or resets the history without one).
    virtual void CommitUndo() = 0;
    // The active view's positioned object and crop rectangle after the crop to rect.
    virtual void AfterCrop(const RECT& rect) = 0;
    virtual void ShowMessage(UINT stringId) = 0;
};
ICropFramesShell* SetCropFramesShell(ICropFramesShell* shell);

// The bounding rectangle of the non-zero values of an 8-bit mask ({0, 0, 0, 0} when there are
// none); the flag is set to 1 when something was found. VE_INVALID_PARAMETER for a missing or
// unreadable mask.
VeloqErrorCode GetMaskBounds(MemoryHandle mask, RECT* bounds, BYTE* flag);
// True when the 8-bit mask holds a value other than 255 (an unreadable mask counts as such).
bool MaskHasTransparency(MemoryHandle mask);

class CFrameSet : public CObject, public ICanvasOwner
{
    DECLARE_DYNAMIC(CFrameSet)

  public:
    static constexpr int32_t kFrameLimit = 5000;
    static constexpr int32_t kFrameCapacity = 32;
    static constexpr int32_t kFrameGrowth = 32;
    static constexpr int32_t kInitialLayersPerFrame = 1;
    // The text callback's text at the start of ReverseSelectedFrames.
    static constexpr UINT kReverseText = 5100;

    // Empty: 0 x 0, 24 bits, no frames, current -1.
    CFrameSet();
    ~CFrameSet() override;

    // The frame-owner interface: the set's format, and its own address as the further value.
    CImageFormat* GetCanvasFormat() override { return &m_format; }
    LONG_PTR GetOwnerValue() override { return reinterpret_cast<LONG_PTR>(this); }

    // Settings.
    CFrameSetFormat& GetFormat() { return m_format; }
    const CFrameSetFormat& GetFormat() const { return m_format; }
    LONG GetWidth() const { return m_format.GetWidth(); }
    LONG GetHeight() const { return m_format.GetHeight(); }
    void SetSize(LONG width, LONG height) { m_format.SetSize(width, height); }
    WORD GetBitDepth() const { return m_format.GetBitDepth(); }
    void SetBitDepth(WORD bits) { m_format.SetBitDepth(bits); }
    COLORREF GetBackgroundColour() const { return m_format.GetBackgroundColour(); }
    void SetBackgroundColour(COLORREF colour) { m_format.SetBackgroundColour(colour); }
    BYTE GetTransparentFlag() const { return m_format.GetTransparentFlag(); }
    void SetTransparentFlag(BYTE flag) { m_format.SetTransparentFlag(flag); }
    // Playback passes: 0 for ever.
    int16_t GetLoopCount() const { return m_nLoopCount; }
    void SetLoopCount(int16_t count) { m_nLoopCount = count; }
    // The formats' name for the loop count.
    int16_t GetPlayCount() const { return m_nLoopCount; }
    void SetPlayCount(int16_t count) { m_nLoopCount = count; }
    // The global palette's mode: how the frames use it (0..6 from the readers; any 32-bit value
    // is kept).
    int32_t GetPaletteMode() const { return m_palette.GetMode(); }
    void SetPaletteMode(int32_t mode) { m_palette.SetMode(mode); }
    int32_t GetExtraValue() const { return m_nExtraValue; }
    void SetExtraValue(int32_t value) { m_nExtraValue = value; }
    int32_t GetReservedValue() const { return m_nReservedValue; }
    int32_t GetLayersPerFrame() const { return m_nLayersPerFrame; }
    int32_t GetCurrentLayer() const { return m_nCurrentLayer; }
    void SetCurrentLayer(int32_t layer) { m_nCurrentLayer = layer; }
    int32_t GetFrameCount() const { return m_frames.GetCount(); }
    int32_t GetCurrentFrame() const { return m_frames.GetCurrent(); }
    void SetCurrentFrame(int32_t index);
    const CPtrGrowArray<CAnimFrame>& GetFrames() const { return m_frames; }

    // Lookup and per-frame values; the per-frame accessors need a frame at the index and answer
    // 0, empty or VE_INVALID_PARAMETER without one.
    CAnimFrame* GetFrame(int index) const { return m_frames.GetAt(index); }
    int GetFrameDelay(int index) const;
    VeloqErrorCode SetFrameDelay(int index, int delay);
    CString GetFrameComment(int index) const;
    VeloqErrorCode SetFrameComment(int index, CString comment);
    MemoryHandle GetFrameImageHandle(int index) const;
    VeloqErrorCode SetFrameImageHandle(int index, MemoryHandle image);
    MemoryHandle GetFrameMaskHandle(int index) const;
    CString GetInfoText1() const { return m_strTitle; }
    CString GetInfoText2() const { return m_strAuthor; }
    CString GetInfoText3() const { return m_strThirdText; }
    void SetInfoText1(CString text) { m_strTitle = text; }
    void SetInfoText2(CString text) { m_strAuthor = text; }
    void SetInfoText3(CString text) { m_strThirdText = text; }
    CAnimPalette* GetGlobalPalette() { return &m_palette; }
    const CAnimPalette* GetGlobalPalette() const { return &m_palette; }
    // The sum of the delays in seconds.
    double GetTotalDuration() const;
    // This object's size and every frame's memory, added to the record; answers its total.
    uint64_t GetMemoryUse(CMemoryUseRecord* record) const;
    // The global palette's colours, -1 when it is not in use. The argument is not used.
    int GetColorCount(int unused = 0) const;

    // Insertion. The forms that answer a frame answer null on every failure and leave nothing
    // half-inserted.
    CAnimFrame* InsertNewFrameAt(int index);
    CAnimFrame* InsertNewFrameAfter(int index) { return InsertNewFrameAt(index + 1); }
    // A copy of the frame before the index (a blank frame at 0).
    CAnimFrame* InsertCopyAt(int index);
    CAnimFrame* InsertCopyAfter(int index) { return InsertCopyAt(index + 1); }
    CAnimFrame* InsertFrame(int index, BOOL copy, BOOL after);
    // Takes an existing frame (the set owns it on success only).
    VeloqErrorCode InsertFrameAt(int index, CAnimFrame* frame);
    VeloqErrorCode AppendFrame(CAnimFrame* frame);
    // Appends a copy of a frame of any set. The copy brings the source's bit depth into this
    // set's format (CAnimFrame::operator=).
    VeloqErrorCode AppendCopyOfFrame(const CAnimFrame* source);
    VeloqErrorCode AppendNewFrame(const CAnimFrame* source) { return AppendCopyOfFrame(source); }
    // A blank first frame on an empty set, else a new frame at the end; the blank layers' masks
    // are opaque when the transparency flag is 0. The flags are not used.
    CAnimFrame* InsertFrames(int flags = 0);
    // Pastes the placed image into a frame chosen by placement choice: 0 a new frame at the
    // start, 1 a new one at the index, 2 the frame at the index, 3 a new one after the index,
    // 4 a new one after the last, others after the index. With fit the image is scaled to the
    // animation first. The placed image is emptied either way.
    VeloqErrorCode InsertFrameFromImage(CPlacedImage* placed, int index, int choice, BOOL copy,
                                        BOOL fit, CAnimFrame** outFrame);
    // The other form: a new frame at the position (-1 or the count: at the end), the image
    // placed by placement mode (0 top-left, 4 centred); flag A is the copy flag, B the fit flag.
    VeloqErrorCode InsertFrameFromPlacedImage(CPlacedImage* placed, int position, int placementMode,
                                              BOOL flagA, BOOL flagB, CAnimFrame** outFrame);
    // Moves frames first..last of another set here, at index + k (+ 1 with after).
    // VE_INVALID_PARAMETER for bad indices or the set itself, VE_OUT_OF_MEMORY (nothing moved) when
    // there is no room for all of them.
    VeloqErrorCode TransferFrames(BOOL after, int index, CFrameSet* source, int first, int last,
                                  BOOL reserved = FALSE);
    // Inserts copies of frames first..last of a set (this one too) before (after 0) or after
    // (after 1) the frame at the index. VE_OUT_OF_MEMORY (nothing inserted) when they do not all
    // fit.
    VeloqErrorCode InsertFramesFrom(BOOL after, int index, const CFrameSet* source, int first,
                                    int last, int reserved = 0);

    // Deletion and reordering.
    VeloqErrorCode DeleteFrame(int index);
    VeloqErrorCode DeleteFrames(int index) { return DeleteFrame(index); }
    CAnimFrame* RemoveFrameAt(int index);
    void DeleteAllFrames();
    // Last first; the selection is not changed, so callers also remove its flags.
    void DeleteSelectedFrames(const CFrameSelection* selection);
    void ReverseSelectedFrames(const CFrameSelection* selection, StatusControlBlock* status);

    // Whole-set operations; each answers VE_INVALID_PARAMETER for the set itself.
    VeloqErrorCode CopySettingsFrom(const CFrameSet& other);
    // Settings, then the other's frames moved here (the other ends empty).
    VeloqErrorCode CopyFrom(CFrameSet& other);
    // Settings, then an independent copy of every frame of the other.
    VeloqErrorCode CloneFrom(const CFrameSet& other);
    // Appends copies of every frame to the target.
    VeloqErrorCode CopyFrames(CFrameSet* target) const;
    // A copy of the palette (null empties it) for the set and every frame's image, and the mode.
    void SetGlobalPalette(const CPaletteBlock* palette, int mode);
    // The other form: 1 marks the global palette and every frame's palette in use, 0 clears
    // them; the mode is stored.
    void MarkGlobalPaletteInUse(int flag, int mode);
    bool UsesGlobalPalette(int mode) const;
    // A new layer at the index of every frame, or of none.
    VeloqErrorCode InsertLayerAt(int index);
    VeloqErrorCode PasteImageIntoFrame(int frame, int layer, int x, int y, MemoryHandle image,
                                       MemoryHandle mask);
    // The operation on the rectangle of the frames' current layers; true when a frame changed.
    bool RectOperation(const FrameRectOperation* operation, const RECT& rect);
    VeloqErrorCode ForEachFrameImage(FrameImageVisitor visitor, void* context);
    // The program's own animation file, through the installed reader (VE_UNKNOWN_FILE_TYPE without
    // one).
    VeloqErrorCode ReadFromFile(const char* path, StatusControlBlock* status, BOOL firstFrameOnly);

    // Whole-animation operations. The message of a failed crop or search.
    static constexpr UINT kCropFailedMessage = 5435;
    // Distinct colours of every frame's current layer (257: more than 256); the first
    // min(n, 256) go to colours when given.
    int CountColours(COLORREF* colours) const;
    // The area holding content of the current layers' masks; false (and {0, 0, 0, 0}) when
    // there is none or a mask cannot be read (message kCropFailedMessage then).
    bool GetContentBounds(RECT* result, IFrameSetProgress* progress);
    // The area in which consecutive frames differ; false with fewer than 2 frames (result
    // untouched), when they do not differ ({0, 0, 0, 0}) or on failure.
    bool FindCropArea(RECT* result, IFrameSetProgress* progress);
    // Cuts every layer of every frame to the rectangle and makes it the animation's size;
    // false with every frame unchanged when cancelled or failed.
    bool CropFrames(const RECT* rect, StatusControlBlock* status);
    // The frame work of CropFrames: VE_CANCELLED when cancelled, another code on failure, nothing
    // changed then.
    VeloqErrorCode CropFramesTo(const RECT& rect, StatusControlBlock* status);
    // Turns partial frames (placed by their palette images' offsets, sizes and disposal) into
    // full-size frames; 0 when there was nothing to do.
    VeloqErrorCode BuildFullFrames(StatusControlBlock* status);

    // Positions of frames removed from a working copy, in the order of removal.
    void AddRemovedIndex(int32_t index) { m_removedIndices.push_back(index); }
    const std::list<int32_t>& GetRemovedIndices() const { return m_removedIndices; }
    void ClearRemovedIndices() { m_removedIndices.clear(); }

  private:
    // The owner and the layers of a frame that joins this set.
    void Adopt(CAnimFrame* frame, bool resetPositions);
    // A new pool frame with this set's blank layers; null on failure.
    CAnimFrame* MakeBlankFrame();

    CFrameSetFormat m_format;
    CPtrGrowArray<CAnimFrame> m_frames;
    CString m_strTitle;
    CString m_strAuthor;
    CString m_strThirdText;
    int32_t m_nExtraValue = 0;
    CAnimPalette m_palette;
    int32_t m_nReservedValue = 0;
    int32_t m_nLayersPerFrame = kInitialLayersPerFrame;
    int32_t m_nCurrentLayer = 0;
    int16_t m_nLoopCount = 0;
    std::list<int32_t> m_removedIndices;
};
