#pragma once
// One frame of an animation: a layered canvas with a display delay, a comment and the frame
// bitmap with its palette (where readers leave a partial frame's placement). Frames come from a
// pool of their own; a frame inside a frame set asks the set for its image format.

#include <model/fixed_block_pool.h>
#include <model/frame_canvas.h>
#include <model/global_handle.h>
#include <model/memory_use.h>
#include <model/palette_block.h>

#include <afxstr.h>
#include <palisk.h>
#include <veloq_error.h>
#include <windef.h>

#include <cstdint>

// What recognises a frame later: never shared by two living frames, never copied.
struct FrameIdentity
{
    uint32_t tick;
    uintptr_t address;

    bool operator==(const FrameIdentity& other) const = default;
};

inline constexpr int kDefaultFrameDelay = 10;

// Kinds of CAnimFrame::CreateBottomLayerMask.
enum EBottomMaskKind : int
{
    BOTTOM_MASK_OPAQUE = 0,
    BOTTOM_MASK_CLEAR = 1,
    BOTTOM_MASK_COPY = 2,
    // Any other kind hands the given mask itself to the layer.
};

class CAnimFrame : public CFrameCanvas
{
    KINEMO_DECLARE_POOLED(CAnimFrame)

  public:
    // No layers, no owner, delay 10, an empty comment and image; the identity is taken now.
    CAnimFrame();
    ~CAnimFrame() override;

    // The owner's format, its further value and the canvas's own named entries.
    CImageFormat* GetImageFormat() override;
    LONG_PTR GetOwnerValue() override;
    CNamedEntryTables* GetNamedEntries() override;

    // Delay 10, the image emptied (palette, placement and bitmap), every layer removed. The
    // identity stays.
    void Reset();

    // The current layer's holders and handles; null, 0 or VE_INVALID_PARAMETER when there is no
    // current layer.
    CImageHandle* GetLayerImage() const;
    MemoryHandle GetLayerImageHandle() const;
    VeloqErrorCode SetLayerImageHandle(MemoryHandle image);
    CMaskHandle* GetLayerMask() const;
    MemoryHandle GetLayerMaskHandle() const;
    VeloqErrorCode SetLayerMaskHandle(MemoryHandle mask);

    // Hundredths of a second, stored as given.
    int GetDelay() const { return m_nDelay; }
    void SetDelay(int delay) { m_nDelay = delay; }
    void SetComment(CString comment) { m_strComment = comment; }
    CString GetComment() const { return m_strComment; }
    CPaletteImage* GetImage() { return &m_image; }
    const CPaletteImage* GetImage() const { return &m_image; }
    // The image palette's in-use flag (0 = no palette).
    int GetImagePaletteCount() const { return m_image.IsInUse() ? 1 : 0; }
    // A copy of the palette; null empties the image's palette and placement.
    void SetImagePalette(const CPaletteBlock* palette);
    // 1 marks the palette image in use; 0 resets it and releases its bitmap.
    void MarkPaletteInUse(int flag);

    // Delay, comment, image (its bitmap duplicated) and layers of the other frame, then the
    // other format's bit depth into this frame's format (see frame.cpp). VE_INVALID_PARAMETER for
    // the frame itself; otherwise the canvas copy's answer. The identity and the owner are not
    // copied.
    VeloqErrorCode operator=(const CAnimFrame& other);

    // Appends a blank layer of the format's size: a 24-bit image of the background colour and
    // an 8-bit mask of zeros. VE_INVALID_PARAMETER without a format, VE_OUT_OF_MEMORY without a
    // layer or with a full list.
    VeloqErrorCode AddLayerFromFormat();
    // Gives layer 0 a new mask by kind (EBottomMaskKind) of its image's size; the creation's
    // error is answered, VE_INVALID_PARAMETER without a layer 0.
    VeloqErrorCode CreateBottomLayerMask(int kind, MemoryHandle mask);
    // Lays a 24-bit image (with its 8-bit mask or 0) over a layer (-1 the current one) with its
    // top-left at (x, y), clipped to the layer; the layer mask takes the union coverage. The
    // caller keeps both handles. VE_INVALID_PARAMETER for a missing layer or pictures of other
    // depths or sizes, VE_OUT_OF_MEMORY when the division tables or a lock cannot be had.
    VeloqErrorCode PasteImage(int layer, int x, int y, MemoryHandle image, MemoryHandle mask);
    // This frame's size, its bitmap's bytes and the canvas's memory, added to the record.
    CMemoryUseRecord* AddMemoryUse(CMemoryUseRecord* record) const;

    // Copies of the other frame's layers laid on top of this frame's; on an error none of them
    // is kept (VE_OUT_OF_MEMORY when the list is full or a copy cannot be made).
    VeloqErrorCode MergeLayersFrom(const CAnimFrame& other);
    // Gives a current layer without a mask an opaque mask of its image's size. The arguments are
    // not used. VE_INVALID_PARAMETER without a current layer or image.
    VeloqErrorCode EnsureLayerMask(int first = 0, int second = 0);
    // The frame takes its image format from the given animation or format holder.
    void SetFormatSource(ICanvasOwner* source) { SetOwner(source); }

    FrameIdentity GetIdentity() const
    {
        return {m_nCreationTick, reinterpret_cast<uintptr_t>(m_pSelf)};
    }
    uint32_t GetCreationTick() const { return m_nCreationTick; }

  private:
    CLayer* CurrentLayer() const;

    uint32_t m_nCreationTick;
    CAnimFrame* m_pSelf;
    int32_t m_nDelay = kDefaultFrameDelay;
    CString m_strComment;
    CPaletteImage m_image;
};

// Appends a blank layer of the canvas's format: what CAnimFrame::AddLayerFromFormat does, for any
// canvas.
VeloqErrorCode AddLayerFromFormat(CFrameCanvas* canvas);
