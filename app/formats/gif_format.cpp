/*
 * Translates between GIF files and a frame set, leaving the block syntax to gif::ReadFile and
 * gif::WriteFile. On reading, ReadFile drives a FrameSetSink, whose callbacks store screen values,
 * one frame per image and the closing values in the caller's CFrameSet. MakeLayerBlocks expands an
 * indexed image into a 24-bit picture and a mask for the layer, while the frame keeps the indexed
 * original. Writing goes the other way: Write gathers the set into a gif::WriteSource. OnScreen
 * has to run before the other setters, because it resets the size and the transparent flag they
 * build on.
 */
#include <formats/gif_format.h>

#include <formats/disk_file.h>
#include <formats/gif_blocks.h>

#include "frame_layers.h"
#include <palisk_guards.h>

#include <model/frame.h>
#include <model/frame_set.h>
#include <model/image_services.h>
#include <model/read_budget.h>

#include <vdibcore/dib_layout.h>
#include <vdibcore/dib_view.h>

#include <model/layer_library.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kUnit = "formats/gif_format";

void TableIntoPalette(const gif::ColourTable& table, CPaletteBlock* palette)
{
    // Both sizes go in before the copy, since CopyTableIn is given no length of its own.
    palette->SetTableBits(table.bits);
    palette->SetTableBytes(table.bytes);
    if (table.bytes != 0)
        palette->CopyTableIn(table.rgb);
}

gif::ColourTable TableOfPalette(const CPaletteBlock& palette)
{
    gif::ColourTable table;
    table.bits = palette.GetTableBits();
    table.bytes = std::min<DWORD>(palette.GetTableBytes(), sizeof table.rgb);
    if (table.bytes != 0)
        palette.CopyTableOut(table.rgb);
    return table;
}

// The reader's values in the frame set, one frame per image block.
class FrameSetSink : public gif::ReadSink
{
  public:
    FrameSetSink(CFrameSet* frames, bool headerOnly) : m_frames(frames), m_headerOnly(headerOnly) {}

    // A frame keeps its 8-bit image, and its layer a 24-bit picture and an 8-bit mask.
    VeloqErrorCode OnImageSize(uint32_t width, uint32_t height) override
    {
        VeloqErrorCode code = m_budget.ChargeImage(width, height, 8);
        return code == VE_SUCCESS ? m_budget.ChargeImage(width, height, 24, 1) : code;
    }

    VeloqErrorCode OnScreen(const gif::Screen& screen) override
    {
        m_frames->SetSize(LONG(screen.width), LONG(screen.height));
        // A header-only read stops after the size, so the set's palette, background colour and
        // transparent flag stay as they were.
        if (m_headerOnly)
            return VE_SUCCESS;
        CAnimPalette* palette = m_frames->GetGlobalPalette();
        TableIntoPalette(screen.global, palette);
        palette->SetBackgroundIndex(screen.backgroundIndex);
        // Entries are three bytes in red, green, blue order: index 2 reads bytes 6, 7 and 8. With
        // no global table the set keeps its present background colour.
        if (screen.global.bytes != 0) {
            const uint8_t* rgb = &screen.global.rgb[screen.backgroundIndex * 3];
            m_frames->SetBackgroundColour(RGB(rgb[0], rgb[1], rgb[2]));
        }
        // Starts at 0 for the new file; OnTransparentBackground raises it to 1, so a later
        // OnScreen would wipe that out.
        m_frames->SetTransparentFlag(0);
        return VE_SUCCESS;
    }

    VeloqErrorCode OnImage(gif::Image& image) override
    {
        CAnimFrame* frame = new CAnimFrame;
        if (frame == nullptr)
            return VE_OUT_OF_MEMORY;
        // The frame belongs to this method until AppendFrame succeeds, which is why both failures
        // end in the one delete.
        VeloqErrorCode code = FillFrame(frame, image);
        if (code == VE_SUCCESS)
            code = m_frames->AppendFrame(frame);
        if (code != VE_SUCCESS) {
            delete frame;
            return code;
        }
        // The set grows to the largest image, and only after the append: a 100 by 80 screen
        // followed by a 120 by 60 image ends as 120 by 80.
        m_frames->SetSize(std::max<LONG>(m_frames->GetWidth(), LONG(image.width)),
                          std::max<LONG>(m_frames->GetHeight(), LONG(image.height)));
        return VE_SUCCESS;
    }

    void OnPlayCount(uint16_t playCount) override
    {
        // Counts above 32767 turn negative here, 65535 becoming -1. The cast back to uint16_t in
        // Write restores the same bits, so the count survives a read and a save.
        m_frames->SetLoopCount(static_cast<int16_t>(playCount));
    }
    void OnTransparentBackground() override { m_frames->SetTransparentFlag(1); }

    VeloqErrorCode OnTrailer(const std::string& comment, bool animated) override
    {
        m_frames->SetInfoText1(CString(comment.c_str()));
        m_frames->MarkGlobalPaletteInUse(1, 0);
        if (!animated && m_frames->GetFrameCount() > 0)
            m_frames->SetFrameDelay(0, kDefaultFrameDelay);
        return VE_SUCCESS;
    }

  private:
    VeloqErrorCode FillFrame(CAnimFrame* frame, gif::Image& image)
    {
        frame->SetDelay(image.delay);
        frame->SetComment(CString(image.comment.c_str()));
        CPaletteImage* palette = frame->GetImage();
        TableIntoPalette(image.local, palette);
        palette->SetXOffset(int32_t(image.left));
        palette->SetYOffset(int32_t(image.top));
        palette->SetPartWidth(int32_t(image.width));
        palette->SetPartHeight(int32_t(image.height));
        palette->SetDisposal(image.disposal);
        palette->SetTransparentIndex(image.transparentIndex);
        palette->SetBackgroundFlag(image.backgroundFlag ? 1 : 0);

        // Both guards start empty and receive the blocks from MakeLayerBlocks. AddWholeLayer nulls
        // them as the layer takes over; if no layer could be made, the guards still own the
        // blocks.
        palisk::OwnedBlock picture(nullptr, kUnit);
        palisk::OwnedBlock mask(nullptr, kUnit);
        VeloqErrorCode code = gif::MakeLayerBlocks(image.dib, image.transparentIndex,
                                                   picture.address(), mask.address());
        if (code != VE_SUCCESS)
            return code;
        code = formats::AddWholeLayer(frame, picture.address(), mask.address(), image.width,
                                      image.height);
        if (code != VE_SUCCESS)
            return code;
        // The frame keeps the image as read.
        palette->ReplaceDib(image.dib);
        // Ownership has passed to the frame, so the reader must not find the handle here any more.
        // This comes last because MakeLayerBlocks reads the same block.
        image.dib = nullptr;
        frame->MarkPaletteInUse(1);
        return VE_SUCCESS;
    }

    CFrameSet* m_frames;
    bool m_headerOnly;
    CReadBudget m_budget;
};

} // namespace

// Both outputs are nulled early and filled only at the end, so a caller that passed valid
// addresses gets two blocks or two nulls.
VeloqErrorCode gif::MakeLayerBlocks(MemoryHandle image, int transparentIndex, MemoryHandle* picture,
                                    MemoryHandle* mask)
{
    if (picture == nullptr || mask == nullptr)
        return VE_INVALID_PARAMETER;
    *picture = nullptr;
    *mask = nullptr;
    vdibcore::DibView from(image, kUnit);
    if (!from || from.bits() != 8)
        return VE_INVALID_PARAMETER;
    const uint64_t width = uint64_t(from.width());
    const uint64_t height = uint64_t(from.height());
    const uint64_t bytes = PackedDibBytes(width, height, 24, 0);
    if (bytes == 0)
        return VE_OUT_OF_MEMORY;
    palisk::OwnedBlock made(palisk::Allocate(bytes, palisk::kMoveableZeroed, kUnit), kUnit);
    palisk::OwnedBlock coverage(kUnit);
    if (!made)
        return VE_OUT_OF_MEMORY;
    // The mask begins fully covered at 255, so the pixel loop has to touch only the transparent
    // pixels.
    VeloqErrorCode code = CreateMaskOfLevel(coverage.place(), LONG(width), LONG(height), 255);
    if (code != VE_SUCCESS)
        return code;
    {
        // The inner scope ends the locks on both new blocks before their handles go to the caller.
        palisk::LockedBlock out(made.get(), kUnit);
        vdibcore::DibView alpha(coverage.get(), kUnit);
        if (!out || !alpha)
            return VE_OUT_OF_MEMORY;
        // The header as the depth raise writes it.
        BITMAPINFOHEADER in;
        std::memcpy(&in, from.data(), sizeof in);
        BITMAPINFOHEADER header{};
        header.biSize = sizeof header;
        header.biWidth = in.biWidth;
        // The height is copied as stored, sign included, because the rows below are copied in
        // storage order and not flipped.
        header.biHeight = in.biHeight;
        header.biPlanes = 1;
        header.biBitCount = 24;
        header.biCompression = BI_RGB;
        // Rows are padded to four bytes: 5 pixels take 15 bytes and a stride of 16, so target
        // restarts from the stride at each row instead of running on.
        const uint64_t stride = DibStride(width, 24);
        header.biSizeImage = static_cast<DWORD>(stride * height);
        header.biXPelsPerMeter = in.biXPelsPerMeter;
        header.biYPelsPerMeter = in.biYPelsPerMeter;
        std::memcpy(out.data(), &header, sizeof header);
        // Indices past the table's entries stay black.
        const RGBQUAD* table = from.colours();
        const uint64_t entries = std::min<uint64_t>(from.layout().colours, 256);
        uint8_t colours[256][3] = {};
        for (uint64_t i = 0; i < entries; ++i) {
            colours[i][0] = table[i].rgbBlue;
            colours[i][1] = table[i].rgbGreen;
            colours[i][2] = table[i].rgbRed;
        }
        // Out-of-range values fold into -1, which no byte can equal, so the picture then stays
        // fully covered. With index 3, pixels holding 3 get coverage 0 and still receive their
        // table colour.
        const int transparent =
            transparentIndex >= 0 && transparentIndex < 256 ? transparentIndex : -1;
        uint8_t* pixels = out.data() + sizeof header;
        for (uint64_t row = 0; row < height; ++row) {
            const uint8_t* indices = from.StorageRow(int64_t(row));
            uint8_t* target = pixels + row * stride;
            uint8_t* cover = alpha.StorageRow(int64_t(row));
            for (uint64_t x = 0; x < width; ++x, target += 3) {
                const uint8_t index = indices[x];
                std::memcpy(target, colours[index], 3);
                if (index == transparent)
                    cover[x] = 0;
            }
        }
    }
    *picture = made.Release();
    *mask = coverage.Release();
    return VE_SUCCESS;
}

VeloqErrorCode CGifFormat::Read(const char* fileName, StatusControlBlock* progress,
                                CFrameSet* frames, WORD* depth, int32_t* animated, BOOL headerOnly,
                                BOOL firstFrameOnly)
{
    if (animated == nullptr || frames == nullptr)
        return VE_INVALID_PARAMETER;
    FrameSetSink sink(frames, headerOnly != FALSE);
    // headerOnly wins when both flags are set.
    const gif::ReadScope scope = headerOnly       ? gif::ReadScope::HeaderOnly
                                 : firstFrameOnly ? gif::ReadScope::FirstFrameOnly
                                                  : gif::ReadScope::Everything;
    uint16_t fileDepth = 0;
    const VeloqErrorCode code =
        gif::ReadFile(fileName, progress, sink, scope, animated, &fileDepth);
    // fileDepth stays 0 if the reader never set it, and the caller's depth is then left alone. A
    // depth that was found is stored even when the read fails.
    if (depth && fileDepth != 0)
        *depth = fileDepth;
    return code;
}

VeloqErrorCode CGifFormat::Write(CDiskFile* file, StatusControlBlock* progress, CFrameSet* frames)
{
    if (file == nullptr || frames == nullptr)
        return VE_INVALID_PARAMETER;
    gif::WriteSource source;
    source.width = uint32_t(std::max<LONG>(frames->GetWidth(), 0));
    source.height = uint32_t(std::max<LONG>(frames->GetHeight(), 0));
    const CAnimPalette* global = frames->GetGlobalPalette();
    source.global = TableOfPalette(*global);
    source.backgroundIndex = static_cast<uint8_t>(std::max(global->GetBackgroundIndex(), 0));
    source.commentFlag = global->GetCommentFlag() != 0;
    source.playCount = static_cast<uint16_t>(frames->GetLoopCount());
    source.infoText = static_cast<const char*>(frames->GetInfoText1());
    for (int i = 0; i < frames->GetFrameCount(); ++i) {
        const CAnimFrame* frame = frames->GetFrame(i);
        const CPaletteImage* palette = frame->GetImage();
        gif::WriteFrame out;
        out.image = palette->GetBitmapHandle();
        out.left = uint32_t(std::max(palette->GetXOffset(), 0));
        out.top = uint32_t(std::max(palette->GetYOffset(), 0));
        out.local = TableOfPalette(*palette);
        // The delay field holds 16 bits, so 70000 is stored as 65535 rather than wrapping to 4464.
        out.delay = static_cast<uint16_t>(std::clamp(frame->GetDelay(), 0, 0xFFFF));
        out.disposal = palette->GetDisposal();
        out.transparentIndex = palette->GetTransparentIndex();
        out.backgroundFlag = palette->GetBackgroundFlag() != 0;
        out.comment = static_cast<const char*>(frame->GetComment());
        out.commentFlag = palette->GetCommentFlag() != 0;
        source.frames.push_back(out);
    }
    return gif::WriteFile(*file, progress, source);
}

VeloqErrorCode CGifFormat::SaveFile(const char* fileName, StatusControlBlock* progress,
                                    CFrameSet* frames)
{
    // Refused before SaveFileSafely is called, so a null set starts no work on the named file.
    if (frames == nullptr)
        return VE_INVALID_PARAMETER;
    return SaveFileSafely(fileName,
                          [&](CDiskFile& file) { return Write(&file, progress, frames); });
}
