/*
 * Replays an animation on one canvas, so that each frame's layer ends up holding the full picture
 * as it looks at that moment. NeedsComposing first decides whether there is anything to do.
 * BuildGifFullFrames then walks the frames in order: it undoes the previous frame as its disposal
 * asks, lays the current layer over the Working picture through its mask, and gives the frame new
 * blocks made by NewDibOf. A last pass over the finished masks sets the frame set's transparent
 * flag.
 */
#include <formats/gif_full_frames.h>

#include "format_blocks.h"

#include <model/frame.h>
#include <model/frame_set.h>
#include <model/layer.h>

#include <vdibcore/status_control_block.h>
#include <windef.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr const char* kUnit = "formats/gif_full_frames";

// A picture in plain memory while the frames are composed: 24-bit blue, green, red and an
// 8-bit coverage, top row first.
struct Working
{
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> bgr;
    std::vector<uint8_t> mask;
};

// A locked packed DIB's rows, read through its header; null rows for anything unreadable.
class DibView
{
  public:
    // Every early return leaves the width at 0, which is what ok() tests.
    DibView(MemoryHandle handle) : m_block(handle, kUnit, __LINE__)
    {
        const uint32_t size = formats::BlockSize(handle, kUnit, __LINE__);
        if (!m_block || size < sizeof(BITMAPINFOHEADER))
            return;
        BITMAPINFOHEADER header;
        std::memcpy(&header, m_block.data(), sizeof header);
        if (header.biSize < 40 || header.biWidth <= 0 || header.biHeight <= 0 ||
            (header.biBitCount != 8 && header.biBitCount != 24))
            return;
        const uint64_t colours = header.biClrUsed != 0 ? header.biClrUsed
                                 : header.biBitCount == 8 ? 256
                                                          : 0;
        m_width = uint32_t(header.biWidth);
        m_height = uint32_t(header.biHeight);
        m_bits = header.biBitCount;
        m_stride = (uint64_t(m_width) * m_bits + 31) / 32 * 4;
        m_offset = header.biSize + colours * 4;
        // The 64-bit sum cannot wrap: the largest width and height at 24 bits give about 1.38e19,
        // under the limit of 1.84e19. A block too short for its rows is turned down whole.
        if (m_offset + m_stride * m_height > size)
            m_width = m_height = 0;
    }
    bool ok() const { return m_width != 0; }
    uint32_t width() const { return m_width; }
    uint32_t height() const { return m_height; }
    int bits() const { return m_bits; }
    // Rows are stored bottom first, so row 0 of a 10-row picture is stored row 9. There is no
    // range check: call it only when ok() holds and yFromTop is below height().
    uint8_t* Row(uint32_t yFromTop) const
    {
        return m_block.data() + m_offset + m_stride * (m_height - 1 - yFromTop);
    }

  private:
    formats::LockedBlock m_block;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    int m_bits = 0;
    uint64_t m_stride = 0;
    uint64_t m_offset = 0;
};

// A new packed DIB of the working picture (24 bits) or of its mask (8 bits, grey table).
MemoryHandle NewDibOf(const Working& working, bool mask)
{
    const int bits = mask ? 8 : 24;
    // Rows pad to four bytes. A 5 by 4 picture has a stride of 16 and takes 40 + 64 = 104 bytes;
    // its mask has a stride of 8 and takes 40 + 1024 + 32 = 1096.
    const uint64_t stride = (uint64_t(working.width) * bits + 31) / 32 * 4;
    const uint32_t colours = mask ? 256 : 0;
    MemoryHandle handle =
        formats::NewBlock(40 + colours * 4 + stride * working.height, kUnit, __LINE__);
    if (!handle)
        return nullptr;
    formats::LockedBlock block(handle, kUnit, __LINE__);
    if (!block) {
        formats::FreeBlock(&handle, kUnit, __LINE__);
        return nullptr;
    }
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = LONG(working.width);
    header.biHeight = LONG(working.height);
    header.biPlanes = 1;
    header.biBitCount = WORD(bits);
    header.biSizeImage = DWORD(stride * working.height);
    header.biClrUsed = colours;
    header.biClrImportant = colours;
    std::memcpy(block.data(), &header, sizeof header);
    uint8_t* table = block.data() + 40;
    for (uint32_t i = 0; i < colours; ++i)
        std::memset(table + i * 4, int(i), 3);
    uint8_t* pixels = table + colours * 4;
    const uint32_t rowBytes = working.width * (mask ? 1 : 3);
    for (uint32_t y = 0; y < working.height; ++y)
        std::memcpy(pixels + stride * (working.height - 1 - y),
                    (mask ? working.mask.data() : working.bgr.data()) + size_t(y) * rowBytes,
                    rowBytes);
    return handle;
}

void Clear(Working& working, int32_t left, int32_t top, int32_t width, int32_t height,
           COLORREF background)
{
    // Clips to the canvas in 64 bits, so left plus width cannot overflow. Left -2 with width 5
    // clears columns 0 to 2, and a rectangle wholly outside clears nothing.
    const int64_t x0 = std::max<int64_t>(left, 0);
    const int64_t y0 = std::max<int64_t>(top, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(left) + width, working.width);
    const int64_t y1 = std::min<int64_t>(int64_t(top) + height, working.height);
    for (int64_t y = y0; y < y1; ++y) {
        for (int64_t x = x0; x < x1; ++x) {
            const size_t at = size_t(y) * working.width + size_t(x);
            working.bgr[at * 3] = GetBValue(background);
            working.bgr[at * 3 + 1] = GetGValue(background);
            working.bgr[at * 3 + 2] = GetRValue(background);
            working.mask[at] = 0;
        }
    }
}

bool NeedsComposing(const CFrameSet& frames)
{
    if (frames.GetFrameCount() == 0)
        return false;
    // Mode 1 asks for composing as soon as a single frame is off the origin; disposal and size
    // play no part in it.
    switch (frames.GetPaletteMode()) {
    case 0:
        return frames.UsesGlobalPalette(0);
    case 1:
        for (int i = 0; i < frames.GetFrameCount(); ++i) {
            const CPaletteImage* image = frames.GetFrame(i)->GetImage();
            if (image->GetXOffset() != 0 || image->GetYOffset() != 0)
                return true;
        }
        return false;
    default:
        return false;
    }
}

} // namespace

VeloqErrorCode BuildGifFullFrames(CFrameSet* frames, StatusControlBlock* progress)
{
    if (frames == nullptr)
        return VE_INVALID_PARAMETER;
    if (!NeedsComposing(*frames))
        return VE_SUCCESS;
    if (progress && progress->m_pfnProgress == nullptr)
        progress = nullptr;
    if (progress)
        progress->m_nTotal = frames->GetFrameCount();

    Working working;
    working.width = uint32_t(std::max<LONG>(frames->GetWidth(), 0));
    working.height = uint32_t(std::max<LONG>(frames->GetHeight(), 0));
    if (working.width == 0 || working.height == 0)
        return VE_SUCCESS;
    const COLORREF background = frames->GetBackgroundColour();
    Working saved;
    try {
        working.bgr.resize(size_t(working.width) * working.height * 3);
        working.mask.resize(size_t(working.width) * working.height);
    } catch (const std::bad_alloc&) {
        return VE_OUT_OF_MEMORY;
    }
    Clear(working, 0, 0, LONG(working.width), LONG(working.height), background);

    // A frame's disposal takes effect just before the next frame is drawn, so the last frame's is
    // not applied.
    const CPaletteImage* previous = nullptr;
    for (int i = 0; i < frames->GetFrameCount(); ++i) {
        CAnimFrame* frame = frames->GetFrame(i);
        if (progress) {
            progress->m_nPosition = i;
            progress->m_pfnProgress(progress);
        }
        // Disposal 3 brings back the canvas from before the previous frame, 2 clears that frame's
        // rectangle, and other values let its pixels stand.
        if (previous && previous->GetDisposal() == 3 && !saved.bgr.empty())
            working = saved;
        else if (previous && previous->GetDisposal() == 2)
            Clear(working, previous->GetXOffset(), previous->GetYOffset(),
                  previous->GetPartWidth(), previous->GetPartHeight(), background);
        const CPaletteImage* image = frame->GetImage();
        try {
            // Has to come after the previous frame's disposal and before this one is drawn. With
            // frames A, B and C and disposal 3 on B, the copy holds A alone and C is drawn over
            // that.
            if (image->GetDisposal() == 3)
                saved = working;
        } catch (const std::bad_alloc&) {
            return VE_OUT_OF_MEMORY;
        }

        {
            // The scope ends the locks on the old layer blocks before the frame is given new ones.
            DibView picture(frame->GetLayerImageHandle());
            DibView mask(frame->GetLayerMaskHandle());
            // Keeps apart two cases that both fail ok(): without a mask the picture is opaque,
            // while an unreadable mask stops the frame from drawing.
            const bool hasMask = frame->GetLayerMaskHandle() != nullptr;
            if (picture.ok() && picture.bits() == 24 && (!hasMask || mask.ok())) {
                for (uint32_t y = 0; y < picture.height(); ++y) {
                    const int64_t wy = int64_t(image->GetYOffset()) + y;
                    if (wy < 0 || wy >= int64_t(working.height))
                        continue;
                    const uint8_t* source = picture.Row(y);
                    const uint8_t* coverage =
                        hasMask && y < mask.height() && mask.bits() == 8 ? mask.Row(y) : nullptr;
                    for (uint32_t x = 0; x < picture.width(); ++x) {
                        const int64_t wx = int64_t(image->GetXOffset()) + x;
                        if (wx < 0 || wx >= int64_t(working.width))
                            continue;
                        // Pixels outside the mask count as uncovered, so a 10-wide picture with an
                        // 8-wide mask loses columns 8 and 9.
                        const uint8_t level =
                            hasMask ? (coverage && x < mask.width() ? coverage[x] : 0) : 255;
                        if (level == 0)
                            continue;
                        const size_t at = size_t(wy) * working.width + size_t(wx);
                        std::memcpy(&working.bgr[at * 3], source + size_t(x) * 3, 3);
                        // The colour replaces what was there without blending, even for a level
                        // such as 128, and the level is kept for the new mask.
                        working.mask[at] = level;
                    }
                }
            }
        }
        MemoryHandle newPicture = NewDibOf(working, false);
        MemoryHandle newMask = newPicture ? NewDibOf(working, true) : nullptr;
        // Frames before this one already hold full pictures at this point; this and the later ones
        // still hold what they came with.
        if (!newPicture || !newMask) {
            formats::FreeBlock(&newPicture, kUnit, __LINE__);
            return VE_OUT_OF_MEMORY;
        }
        frame->SetLayerImageHandle(newPicture);
        frame->SetLayerMaskHandle(newMask);
        if (CLayer* layer = frame->GetLayers().GetLayer(-1)) {
            const RECT whole = {0, 0, LONG(working.width), LONG(working.height)};
            layer->SetPosition(whole);
            layer->SetBounds(whole);
        }
        previous = image;
    }

    // One pixel below 255, or one unreadable mask, is enough to set the flag and end the search.
    // Fully opaque frames leave the flag as it was.
    for (int i = 0; i < frames->GetFrameCount(); ++i) {
        DibView mask(frames->GetFrame(i)->GetLayerMaskHandle());
        bool opaque = mask.ok();
        for (uint32_t y = 0; opaque && y < mask.height(); ++y) {
            const uint8_t* row = mask.Row(y);
            opaque = std::all_of(row, row + mask.width(), [](uint8_t v) { return v == 255; });
        }
        if (!opaque) {
            frames->SetTransparentFlag(1);
            break;
        }
    }
    return VE_SUCCESS;
}
