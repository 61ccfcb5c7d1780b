// The block formats: the frame list, the image with its mask and CF_DIB, the frame-set routines
// the readers share, and the leaf of each clipboard format number.
#include "clip_internal.h"

#include <clipboard/clip_formats.h>

#include <model/frame.h>
#include <model/image_services.h>
#include <model/placed_image.h>
#include <model/read_budget.h>

#include <vdibcore/dib_layout.h>

#include <palisk_guards.h>
#include <windows.h>

#include <cstring>
#include <memory>

namespace {

// Converts clipboard blocks to frames and frames to clipboard blocks. A block leaf holds one
// memory block, either adopted from a giver or written by itself, and m_bAdopted decides how it is
// let go. Reading goes through BeginRead, converts the pixels to 24 bits with an 8-bit mask,
// collects frames in a separate set and joins that set to the target in FinishBuilt, so bad data
// is refused before the target changes. Writing builds a complete block and hands it to
// SetWritten. CreateClipFormat picks the leaf for a format number, using the private numbers
// stored here beforehand.
constexpr const char* kUnit = "clip_formats.cpp";

IClipboardHost* g_host = nullptr;
// Zero marks a slot whose number has not been set; CreateClipFormat relies on this when it turns
// format 0 away.
UINT g_privateFormats[kPrivateClipFormatCount] = {};

void WriteU32(uint8_t* at, uint32_t value)
{
    // Lowest byte first, whatever the alignment of the address: 0x0102 is stored as 02 01 00 00.
    at[0] = BYTE(value);
    at[1] = BYTE(value >> 8);
    at[2] = BYTE(value >> 16);
    at[3] = BYTE(value >> 24);
}

} // namespace

const char kClipboardSection[] = "Clipboard";
const char kClipFlattenEntry[] = "Flatten";
const char kClipKeepOpacityEntry[] = "KeepLayerOpacity";

// The host is neither copied nor deleted here, so it must outlive its registration. The former
// host is returned so that a caller can put it back.
IClipboardHost* SetClipboardHost(IClipboardHost* host)
{
    IClipboardHost* previous = g_host;
    g_host = host;
    return previous;
}

IClipboardHost* GetClipboardHost()
{
    return g_host;
}

void SetPrivateClipFormat(int which, UINT format)
{
    if (which >= 0 && which < kPrivateClipFormatCount)
        g_privateFormats[which] = format;
}

UINT GetPrivateClipFormat(int which)
{
    return which >= 0 && which < kPrivateClipFormatCount ? g_privateFormats[which] : 0;
}

namespace clip {

// Turns an uncompressed DIB of any depth the layout check accepts into a new 24-bit DIB. On
// success the caller owns the block in out; on failure out is null.
VeloqErrorCode DibTo24(const uint8_t* data, uint64_t size, CReadBudget& budget, MemoryHandle* out,
                       SIZE* dimensions)
{
    *out = nullptr;
    DibLayout layout;
    if (data == nullptr || !ReadDibLayout(data, size, DibCheck::Pixels, &layout))
        return VE_INVALID_PARAMETER;
    // The budget is charged from the header's dimensions before memory is allocated, so a small
    // block that claims a huge image is stopped first.
    if (VeloqErrorCode code =
            budget.ChargeImage(uint64_t(layout.width), uint64_t(layout.height), 24, 1);
        code != VE_SUCCESS)
        return code;
    BITMAPINFOHEADER header;
    // The header is copied out because the data can start at any address inside a larger block,
    // where a direct structure read could be misaligned.
    std::memcpy(&header, data, sizeof header);
    // Larger headers put their table after themselves; only the plain one is read here.
    if (header.biSize != kDibHeaderBytes || layout.compression != BI_RGB)
        return VE_INVALID_PARAMETER;
    if (uint64_t(layout.width) * uint64_t(layout.height) > kClipMaxPixels ||
        layout.width > 0xFFFF || layout.height > 0xFFFF)
        return VE_INVALID_PARAMETER;
    const int width = int(layout.width);
    const int height = int(layout.height);
    MemoryHandle made = nullptr;
    if (VeloqErrorCode code = CreateDibFilled(&made, width, height, 24, FALSE, 0, 0, 0);
        code != VE_SUCCESS)
        return code;
    // The owner is declared before the lock, so on an early return the lock is destroyed first and
    // the block is released unlocked.
    palisk::OwnedBlock owned(made, kUnit);
    palisk::LockedBlock target(made, kUnit);
    if (!target)
        return VE_OUT_OF_MEMORY;
    DibLayout to;
    if (!ReadDibLayout(target.data(), target.size(), DibCheck::Pixels, &to))
        return VE_OUT_OF_MEMORY;
    const RGBQUAD* colours = reinterpret_cast<const RGBQUAD*>(data + kDibHeaderBytes);
    const uint8_t* pixels = data + layout.pixelOffset;
    uint8_t* outPixels = target.data() + to.pixelOffset;
    for (int y = 0; y < height; ++y) {
        // Source and target rows have different strides, because the depth differs and DIB rows
        // are padded to four bytes. Each side therefore steps by its own layout.
        const uint8_t* row = pixels + uint64_t(y) * layout.stride;
        uint8_t* outRow = outPixels + uint64_t(y) * to.stride;
        for (int x = 0; x < width; ++x) {
            uint8_t blue = 0, green = 0, red = 0;
            uint32_t index = 0;
            bool indexed = true;
            switch (layout.bits) {
            case 1:
                // The leftmost pixel is in the highest bit: x = 10 reads byte 1 and shifts it
                // right by 5.
                index = (row[x >> 3] >> (7 - (x & 7))) & 1;
                break;
            case 4:
                // An even x takes the high half of the byte and an odd x the low half, so x = 5
                // reads the low half of byte 2.
                index = (row[x >> 1] >> ((x & 1) != 0 ? 0 : 4)) & 15;
                break;
            case 8:
                index = row[x];
                break;
            case 16: {
                // Uncompressed 16-bit pixels hold five bits for each colour, blue lowest.
                // Multiplying before dividing spreads 0 to 31 over 0 to 255: 31 gives 255 and 16
                // gives 131.
                uint32_t v = uint32_t(row[2 * x]) | uint32_t(row[2 * x + 1]) << 8;
                blue = uint8_t((v & 31) * 255 / 31);
                green = uint8_t(((v >> 5) & 31) * 255 / 31);
                red = uint8_t(((v >> 10) & 31) * 255 / 31);
                indexed = false;
                break;
            }
            default: {
                // The remaining depths store whole bytes in the order blue, green, red. With 32
                // bits the step is four bytes and the fourth is ignored.
                const uint8_t* p = row + uint64_t(x) * (layout.bits / 8);
                blue = p[0];
                green = p[1];
                red = p[2];
                indexed = false;
                break;
            }
            }
            // An index past the end of the colour table is not looked up; the pixel keeps the
            // black it started with.
            if (indexed && index < layout.colours) {
                blue = colours[index].rgbBlue;
                green = colours[index].rgbGreen;
                red = colours[index].rgbRed;
            }
            outRow[3 * x] = blue;
            outRow[3 * x + 1] = green;
            outRow[3 * x + 2] = red;
        }
    }
    // The lock is ended by hand because the block is about to leave this function, and the caller
    // should receive it unlocked.
    target.Unlock();
    if (dimensions != nullptr)
        *dimensions = {width, height};
    *out = owned.Release();
    return VE_SUCCESS;
}

// Accepts only an uncompressed 8-bit DIB of exactly the image's size. The pixel bytes themselves
// are the mask values; the source's colour table is not consulted.
VeloqErrorCode MaskFrom8(const uint8_t* data, uint64_t size, SIZE expected, MemoryHandle* out)
{
    *out = nullptr;
    DibLayout layout;
    if (data == nullptr || !ReadDibLayout(data, size, DibCheck::Pixels, &layout) ||
        layout.bits != 8 || layout.compression != BI_RGB || layout.width != expected.cx ||
        layout.height != expected.cy)
        return VE_INVALID_PARAMETER;
    MemoryHandle made = nullptr;
    if (VeloqErrorCode code = CreateDibFilled(&made, expected.cx, expected.cy, 8, TRUE, 0, 0, 0);
        code != VE_SUCCESS)
        return code;
    palisk::OwnedBlock owned(made, kUnit);
    palisk::LockedBlock target(made, kUnit);
    DibLayout to;
    if (!target || !ReadDibLayout(target.data(), target.size(), DibCheck::Pixels, &to))
        return VE_OUT_OF_MEMORY;
    // Only the width is copied from each row, not the stride, so the source's padding bytes never
    // reach the new mask.
    for (int64_t y = 0; y < layout.height; ++y)
        std::memcpy(target.data() + to.pixelOffset + uint64_t(y) * to.stride,
                    data + layout.pixelOffset + uint64_t(y) * layout.stride, size_t(layout.width));
    target.Unlock();
    *out = owned.Release();
    return VE_SUCCESS;
}

// The two pointers are references so that null ones can be redirected into scratch, which lets
// later steps write through them without tests. The scratch array must therefore live as long as
// the read.
VeloqErrorCode BeginRead(CFrameSet* frames, bool hasData, int*& readFlag, int*& frameCount,
                         int* extra, int (&scratch)[2])
{
    readFlag = readFlag != nullptr ? readFlag : &scratch[0];
    frameCount = frameCount != nullptr ? frameCount : &scratch[1];
    *readFlag = 0;
    *frameCount = 0;
    // The outputs are cleared before the arguments are judged, so a failed read reports nothing
    // read and no frames.
    if (extra != nullptr)
        *extra = 0;
    if (frames == nullptr)
        return VE_INVALID_PARAMETER;
    return hasData ? VE_SUCCESS : VE_OUT_OF_MEMORY;
}

// Needs a target and two output pointers that are not null, which BeginRead arranges for the leaf
// that calls this.
VeloqErrorCode ReadDibFrame(const uint8_t* data, uint64_t size, CFrameSet* frames, int* readFlag,
                            int* frameCount)
{
    CReadBudget budget;
    MemoryHandle image = nullptr;
    SIZE imageSize{};
    if (VeloqErrorCode code = DibTo24(data, size, budget, &image, &imageSize); code != VE_SUCCESS)
        return code;
    MemoryHandle mask = nullptr;
    if (VeloqErrorCode code = OpaqueMask(imageSize, &mask); code != VE_SUCCESS) {
        // Until AddImageFrame takes the image over, this function owns it and must free it on
        // failure.
        palisk::Free(&image, kUnit);
        return code;
    }
    CFrameSet built;
    PrepareBuilt(&built, *frames, imageSize);
    if (VeloqErrorCode code = AddImageFrame(&built, &image, &mask, kDefaultFrameDelay, "");
        code != VE_SUCCESS)
        return code;
    return FinishBuilt(&built, frames, readFlag, frameCount, 1);
}

VeloqErrorCode OpaqueMask(SIZE size, MemoryHandle* out)
{
    // White in every pixel is the full mask value, so an image that came without a mask shows
    // completely.
    return CreateDibFilled(out, size.cx, size.cy, 8, TRUE, 255, 255, 255);
}

// The set must be prepared before its first frame is added, since frames are placed on a canvas of
// this size. Background and transparency come from the target, so the new frames are built under
// the settings they will join.
void PrepareBuilt(CFrameSet* built, const CFrameSet& target, SIZE size)
{
    built->SetSize(size.cx, size.cy);
    built->SetBitDepth(24);
    built->SetBackgroundColour(target.GetBackgroundColour());
    built->SetTransparentFlag(target.GetTransparentFlag());
}

// Takes over both handles: callers free neither of them after this call, whether it succeeds or
// fails. The mask handle may be null, and then only the image is placed.
VeloqErrorCode AddImageFrame(CFrameSet* built, MemoryHandle* image, MemoryHandle* mask, int delay,
                             const CString& comment)
{
    CPlacedImage placed;
    VeloqErrorCode code = placed.SetImageHandle(image);
    if (code == VE_SUCCESS && *mask != nullptr)
        code = placed.SetMaskHandle(mask);
    if (code != VE_SUCCESS) {
        palisk::Free(image, kUnit);
        palisk::Free(mask, kUnit);
        return code;
    }
    CAnimFrame* frame = nullptr;
    code = built->InsertFrameFromPlacedImage(&placed, -1, PLACE_CENTRED, FALSE, FALSE, &frame);
    if (code != VE_SUCCESS)
        return code;
    frame->SetDelay(delay);
    frame->SetComment(comment);
    return VE_SUCCESS;
}

// The last step of a read, joining the finished set to the target. The frames argument is only
// reported, and it can exceed the number joined: a frame list read for its first frame still
// reports its full count.
VeloqErrorCode FinishBuilt(CFrameSet* built, CFrameSet* target, int* readFlag, int* frameCount,
                           int frames)
{
    const int count = built->GetFrameCount();
    // The limit is tested on the sum before the target is touched, so frames are never joined in
    // part because of it.
    if (count > 0 && target->GetFrameCount() + count > CFrameSet::kFrameLimit)
        return VE_OUT_OF_MEMORY;
    // A target without a size takes that of the new frames. Otherwise the new frames adapt: a 100
    // by 100 image read into a 640 by 480 target is centred on a canvas of that size.
    if (target->GetWidth() <= 0 || target->GetHeight() <= 0)
        target->SetSize(built->GetWidth(), built->GetHeight());
    else if (count > 0 && (target->GetWidth() != built->GetWidth() ||
                           target->GetHeight() != built->GetHeight())) {
        if (VeloqErrorCode code =
                ResizeFramesTo(built, {target->GetWidth(), target->GetHeight()}, TRUE);
            code != VE_SUCCESS)
            return code;
    }
    if (count > 0) {
        if (VeloqErrorCode code = MergeReadFrames(built, target, 0, CLIP_MERGE_AT_START);
            code != VE_SUCCESS)
            return code;
    }
    *readFlag = 1;
    *frameCount = frames;
    return VE_SUCCESS;
}

} // namespace clip

VeloqErrorCode CClipFormat::FinishRead(CFrameSet* built, CFrameSet* target, int* readFlag,
                                       int* frameCount, int frames)
{
    return clip::FinishBuilt(built, target, readFlag, frameCount, frames);
}

// In layer mode, index is the first frame to merge, counted alike in both sets. In the before and
// after modes it is the target frame next to which the source frames go.
VeloqErrorCode MergeReadFrames(CFrameSet* source, CFrameSet* target, int index, int mode)
{
    if (source == nullptr || target == nullptr || source == target)
        return VE_INVALID_PARAMETER;
    const int count = source->GetFrameCount();
    const int targetCount = target->GetFrameCount();
    if (mode == CLIP_MERGE_LAYERS) {
        if (index < 0)
            return VE_INVALID_PARAMETER;
        // The target needs a partner for each source frame. Five source frames and index 2 merge
        // frames 2, 3 and 4, so the target must have at least five.
        if (count <= index || targetCount < count)
            return VE_OUT_OF_MEMORY;
        for (int i = index; i < count; ++i)
            if (VeloqErrorCode code = target->GetFrame(i)->MergeLayersFrom(*source->GetFrame(i));
                code != VE_SUCCESS)
                return code;
        return VE_SUCCESS;
    }
    // An empty source is a success here; going on would ask for the range 0 to -1.
    if (count == 0)
        return VE_SUCCESS;
    switch (mode) {
    case CLIP_MERGE_AT_START:
        return target->TransferFrames(FALSE, 0, source, 0, count - 1);
    case CLIP_MERGE_BEFORE:
        return target->TransferFrames(FALSE, index, source, 0, count - 1);
    case CLIP_MERGE_AFTER:
        return target->TransferFrames(TRUE, index, source, 0, count - 1);
    default:
        // Other modes append, by placing the frames after the target's last one.
        return target->TransferFrames(TRUE, targetCount - 1, source, 0, count - 1);
    }
}

VeloqErrorCode ResizeFramesTo(CFrameSet* set, SIZE size, BOOL centred)
{
    if (set == nullptr)
        return VE_INVALID_PARAMETER;
    // An unchanged size returns before the range test and leaves the frames alone.
    if (set->GetWidth() == size.cx && set->GetHeight() == size.cy)
        return VE_SUCCESS;
    if (size.cx <= 0 || size.cy <= 0 || size.cx > 0xFFFF || size.cy > 0xFFFF)
        return VE_INVALID_PARAMETER;
    // The frames are rebuilt in a second set from copies of their blocks, so running out of memory
    // half way leaves the given set as it was.
    CFrameSet made;
    if (made.CopySettingsFrom(*set) != VE_SUCCESS)
        return VE_OUT_OF_MEMORY;
    made.SetSize(size.cx, size.cy);
    for (int i = 0; i < set->GetFrameCount(); ++i) {
        const CAnimFrame* frame = set->GetFrame(i);
        MemoryHandle image = nullptr;
        MemoryHandle mask = nullptr;
        if (frame->GetLayerImageHandle() == nullptr ||
            CopyBlock(frame->GetLayerImageHandle(), &image) != VE_SUCCESS)
            return VE_OUT_OF_MEMORY;
        if (frame->GetLayerMaskHandle() != nullptr &&
            CopyBlock(frame->GetLayerMaskHandle(), &mask) != VE_SUCCESS) {
            palisk::Free(&image, kUnit);
            return VE_OUT_OF_MEMORY;
        }
        CPlacedImage placed;
        placed.SetImageHandle(&image);
        if (mask != nullptr)
            placed.SetMaskHandle(&mask);
        CAnimFrame* added = nullptr;
        VeloqErrorCode code = made.InsertFrameFromPlacedImage(
            &placed, -1, centred ? PLACE_CENTRED : PLACE_AT_ORIGIN, FALSE, FALSE, &added);
        // Insertion failures are narrowed to two codes: a bad parameter stays one, anything else
        // is reported as lack of memory.
        if (code != VE_SUCCESS)
            return code == VE_INVALID_PARAMETER ? VE_INVALID_PARAMETER : VE_OUT_OF_MEMORY;
        added->SetDelay(frame->GetDelay());
        added->SetComment(frame->GetComment());
    }
    // Every new frame exists: only now do the old ones go.
    set->DeleteAllFrames();
    set->SetSize(size.cx, size.cy);
    // Without frames the new size is the whole result, and the range below would end at -1.
    if (made.GetFrameCount() == 0)
        return VE_SUCCESS;
    return set->TransferFrames(FALSE, 0, &made, 0, made.GetFrameCount() - 1);
}

// ---- the block leaves ----

CClipBlockFormat::~CClipBlockFormat()
{
    Clear();
}

void CClipBlockFormat::Clear()
{
    if (m_hData == nullptr)
        return;
    // An adopted block is its giver's: handed back, never freed.
    if (m_bAdopted)
        PLK_DetachGlobal(m_hData, kUnit, __LINE__);
    else
        PLK_GlobalFree(m_hData, kUnit, __LINE__);
    m_hData = nullptr;
    m_bAdopted = false;
}

// The block stays the giver's property. The old block is dropped before the new handle is judged,
// so a refused handle leaves this leaf empty.
VeloqErrorCode CClipBlockFormat::SetData(HANDLE handle)
{
    Clear();
    HGLOBAL global = static_cast<HGLOBAL>(handle);
    if (global == nullptr || !PLK_VerifyGlobal(global) || ::GlobalSize(global) == 0)
        return VE_INVALID_PARAMETER;
    m_hData = PLK_AdoptGlobal(global, false, kUnit, __LINE__);
    if (m_hData == nullptr)
        return VE_OUT_OF_MEMORY;
    m_bAdopted = true;
    return VE_SUCCESS;
}

// Takes ownership of a block made by a writer: with the adopted flag off, Clear will free it.
void CClipBlockFormat::SetWritten(MemoryHandle block)
{
    Clear();
    m_hData = block;
    m_bAdopted = false;
}

MemoryHandle CClipBlockFormat::TakeBlock()
{
    // An adopted block cannot be given away, as it belongs to its giver; only a written one
    // changes owner here.
    if (m_bAdopted)
        return nullptr;
    MemoryHandle block = m_hData;
    m_hData = nullptr;
    return block;
}

HANDLE CClipBlockFormat::TakeData()
{
    if (m_hData == nullptr)
        return nullptr;
    // Detaching ends the tracking of the block and returns the plain system handle, the form the
    // clipboard takes. The member is then cleared, so the destructor neither frees nor detaches it
    // again.
    HGLOBAL global = PLK_DetachGlobal(m_hData, kUnit, __LINE__);
    m_hData = nullptr;
    m_bAdopted = false;
    return global;
}

// ---- CF_DIB ----

VeloqErrorCode CClipDibFormat::Read(CFrameSet* frames, int* readFlag, int* frameCount, int* extra,
                                    int mode)
{
    (void)mode;
    int scratch[2];
    if (VeloqErrorCode code =
            clip::BeginRead(frames, m_hData != nullptr, readFlag, frameCount, extra, scratch);
        code != VE_SUCCESS)
        return code;
    // The lock lasts until ReadDibFrame returns, because the pixels are read straight from this
    // block.
    palisk::LockedBlock block(m_hData, kUnit);
    if (!block)
        return VE_OUT_OF_MEMORY;
    return clip::ReadDibFrame(block.data(), block.size(), frames, readFlag, frameCount);
}

namespace clip {

// Draws frame 0 over a solid background, since the 24-bit result has no room for a mask. The
// caller owns the block in out.
VeloqErrorCode RenderFirstFrame(CFrameSet* source, MemoryHandle* out)
{
    *out = nullptr;
    if (source == nullptr || source->GetFrameCount() == 0)
        return VE_NO_IMAGE;
    const int width = source->GetWidth();
    const int height = source->GetHeight();
    // A transparent set has no colour of its own to show behind the image, so white is used.
    COLORREF background =
        source->GetTransparentFlag() != 0 ? RGB(255, 255, 255) : source->GetBackgroundColour();
    MemoryHandle made = nullptr;
    if (VeloqErrorCode code =
            CreateDibFilled(&made, width, height, 24, FALSE, GetRValue(background),
                            GetGValue(background), GetBValue(background));
        code != VE_SUCCESS)
        return code == VE_INVALID_PARAMETER ? code : VE_OUT_OF_MEMORY;
    palisk::OwnedBlock owned(made, kUnit);
    MemoryHandle image = nullptr;
    MemoryHandle mask = nullptr;
    VeloqErrorCode code = source->GetFrame(0)->RenderToDib(&image, &mask, nullptr);
    // Both handles are put under owners before the result is tested, so whatever the rendering
    // made is released on the failure path as well.
    palisk::OwnedBlock ownedImage(image, kUnit);
    palisk::OwnedBlock ownedMask(mask, kUnit);
    if (code != VE_SUCCESS)
        return code;
    // Pixels the mask leaves out keep the background that filled the new image.
    if (code = MergeThroughMask(made, nullptr, image, mask, 0, 0); code != VE_SUCCESS)
        return code;
    *out = owned.Release();
    return VE_SUCCESS;
}

} // namespace clip

VeloqErrorCode CClipDibFormat::Write(CFrameSet* source)
{
    MemoryHandle image = nullptr;
    if (VeloqErrorCode code = clip::RenderFirstFrame(source, &image); code != VE_SUCCESS)
        return code;
    SetWritten(image);
    return VE_SUCCESS;
}

// ---- the frame list ----

VeloqErrorCode CClipFrameListFormat::Read(CFrameSet* frames, int* readFlag, int* frameCount,
                                          int* extra, int mode)
{
    int scratch[2];
    if (VeloqErrorCode code =
            clip::BeginRead(frames, m_hData != nullptr, readFlag, frameCount, extra, scratch);
        code != VE_SUCCESS)
        return code;
    palisk::LockedBlock block(m_hData, kUnit);
    if (!block)
        return VE_OUT_OF_MEMORY;
    const uint8_t* data = block.data();
    const uint64_t size = block.size();
    if (size < 4)
        return VE_INVALID_PARAMETER;
    // The block starts with the frame count, followed by 16 bytes for each frame: image size, mask
    // size, comment size and delay. The parts follow in the same order, so with 3 frames the first
    // image starts at 4 + 48 = 52.
    const uint32_t count = clip::ReadU32(data);
    if (count == 0 || count > uint32_t(CFrameSet::kFrameLimit))
        return VE_INVALID_PARAMETER;
    const uint64_t directoryEnd = 4 + 16 * uint64_t(count);
    if (directoryEnd > size)
        return VE_INVALID_PARAMETER;
    // Every entry's parts lie inside the block before any frame is made.
    uint64_t total = directoryEnd;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = data + 4 + 16 * uint64_t(i);
        // The sum is kept in 64 bits, so three large 32-bit sizes cannot wrap round and pass the
        // test.
        total +=
            uint64_t(clip::ReadU32(entry)) + clip::ReadU32(entry + 4) + clip::ReadU32(entry + 8);
        // A zero mask size is allowed and means a fully opaque frame. The comment size counts its
        // terminator, so even an empty comment has size 1.
        if (clip::ReadU32(entry) == 0 || clip::ReadU32(entry + 8) == 0 || total > size)
            return VE_INVALID_PARAMETER;
    }
    // The whole directory has been checked by now, so damage in a later entry refuses the block
    // even when only the first frame is wanted.
    const uint32_t reading = mode == CLIP_READ_FIRST ? 1 : count;
    // One budget serves the whole loop, so the frames are charged together and not each against a
    // fresh allowance.
    CReadBudget budget;
    CFrameSet built;
    uint64_t offset = directoryEnd;
    for (uint32_t i = 0; i < reading; ++i) {
        const uint8_t* entry = data + 4 + 16 * uint64_t(i);
        const uint32_t imageBytes = clip::ReadU32(entry);
        const uint32_t maskBytes = clip::ReadU32(entry + 4);
        const uint32_t commentBytes = clip::ReadU32(entry + 8);
        // Dropping the top bit keeps the delay from turning negative as an int.
        const int delay = int(clip::ReadU32(entry + 12) & 0x7FFFFFFF);
        MemoryHandle image = nullptr;
        SIZE imageSize{};
        if (VeloqErrorCode code =
                clip::DibTo24(data + offset, imageBytes, budget, &image, &imageSize);
            code != VE_SUCCESS)
            return code;
        offset += imageBytes;
        MemoryHandle mask = nullptr;
        VeloqErrorCode code = maskBytes != 0
                                  ? clip::MaskFrom8(data + offset, maskBytes, imageSize, &mask)
                                  : clip::OpaqueMask(imageSize, &mask);
        if (code != VE_SUCCESS) {
            palisk::Free(&image, kUnit);
            return code;
        }
        offset += maskBytes;
        const char* text = reinterpret_cast<const char*>(data + offset);
        // The length is bounded by the stored size, so a comment without a terminator does not run
        // into the next frame's data.
        CString comment(text, int(strnlen(text, commentBytes)));
        offset += commentBytes;
        // The first image sets the canvas; later frames are placed on that size even if their own
        // differs.
        if (i == 0)
            clip::PrepareBuilt(&built, *frames, imageSize);
        if (code = clip::AddImageFrame(&built, &image, &mask, delay, comment); code != VE_SUCCESS)
            return code;
    }
    block.Unlock();
    return FinishRead(&built, frames, readFlag, frameCount, int(count));
}

VeloqErrorCode CClipFrameListFormat::Write(CFrameSet* source)
{
    if (source == nullptr || source->GetFrameCount() == 0)
        return VE_NO_IMAGE;
    const int count = source->GetFrameCount();
    // The first pass adds up the exact size: one frame with a 1000-byte image, a 500-byte mask and
    // the comment "hi" needs 4 + 16 + 1000 + 500 + 3 = 1523 bytes. The second pass must meet the
    // same sizes.
    uint64_t total = 4;
    for (int i = 0; i < count; ++i) {
        const CAnimFrame* frame = source->GetFrame(i);
        total += 16 + palisk::SizeOf(frame->GetLayerImageHandle(), kUnit) +
                 palisk::SizeOf(frame->GetLayerMaskHandle(), kUnit) +
                 uint64_t(frame->GetComment().GetLength()) + 1;
    }
    palisk::OwnedBlock owned(palisk::Allocate(total, palisk::kMoveableZeroed, kUnit), kUnit);
    if (owned.get() == nullptr)
        return VE_OUT_OF_MEMORY;
    {
        palisk::LockedBlock block(owned.get(), kUnit);
        if (!block)
            return VE_OUT_OF_MEMORY;
        uint8_t* data = block.data();
        WriteU32(data, uint32_t(count));
        uint64_t offset = 4 + 16 * uint64_t(count);
        for (int i = 0; i < count; ++i) {
            const CAnimFrame* frame = source->GetFrame(i);
            MemoryHandle parts[2] = {frame->GetLayerImageHandle(), frame->GetLayerMaskHandle()};
            uint8_t* entry = data + 4 + 16 * uint64_t(i);
            for (int part = 0; part < 2; ++part) {
                const uint64_t bytes = palisk::SizeOf(parts[part], kUnit);
                WriteU32(entry + 4 * part, uint32_t(bytes));
                // An absent part leaves only a zero in the directory and takes no space, which the
                // reader answers with an opaque mask when the part is the mask.
                if (bytes == 0)
                    continue;
                palisk::LockedBlock from(parts[part], kUnit);
                if (!from)
                    return VE_OUT_OF_MEMORY;
                std::memcpy(data + offset, from.data(), size_t(bytes));
                offset += bytes;
            }
            const CString comment = frame->GetComment();
            WriteU32(entry + 8, uint32_t(comment.GetLength() + 1));
            WriteU32(entry + 12, uint32_t(frame->GetDelay()));
            std::memcpy(data + offset, static_cast<LPCSTR>(comment), size_t(comment.GetLength()));
            // The terminator is counted but not written, because the block was allocated zeroed.
            offset += uint64_t(comment.GetLength()) + 1;
        }
    }
    // The inner scope has ended the lock by now, so the leaf receives the block unlocked.
    SetWritten(owned.Release());
    return VE_SUCCESS;
}

// ---- the image with its mask ----

VeloqErrorCode CClipImageMaskFormat::Read(CFrameSet* frames, int* readFlag, int* frameCount,
                                          int* extra, int mode)
{
    (void)mode;
    int scratch[2];
    if (VeloqErrorCode code =
            clip::BeginRead(frames, m_hData != nullptr, readFlag, frameCount, extra, scratch);
        code != VE_SUCCESS)
        return code;
    palisk::LockedBlock block(m_hData, kUnit);
    if (!block)
        return VE_OUT_OF_MEMORY;
    const uint8_t* data = block.data();
    const uint64_t size = block.size();
    if (size < kImageMaskHeaderBytes)
        return VE_INVALID_PARAMETER;
    const bool hasMask = clip::ReadU32(data) != 0;
    // Both sizes are widened to 64 bits so that adding them to the header size below cannot wrap.
    const uint64_t maskBytes = clip::ReadU32(data + 8);
    const uint64_t imageBytes = clip::ReadU32(data + 12);
    if (imageBytes == 0 || (hasMask && maskBytes == 0) ||
        kImageMaskHeaderBytes + maskBytes + imageBytes > size)
        return VE_INVALID_PARAMETER;
    const uint8_t* maskData = data + kImageMaskHeaderBytes;
    // The mask comes first and the image behind it. The mask size is skipped even when the flag
    // says there is no mask, so the image is found either way.
    const uint8_t* imageData = maskData + maskBytes;
    CReadBudget budget;
    MemoryHandle image = nullptr;
    SIZE imageSize{};
    if (VeloqErrorCode code = clip::DibTo24(imageData, imageBytes, budget, &image, &imageSize);
        code != VE_SUCCESS)
        return code;
    MemoryHandle mask = nullptr;
    VeloqErrorCode code = hasMask ? clip::MaskFrom8(maskData, maskBytes, imageSize, &mask)
                                  : clip::OpaqueMask(imageSize, &mask);
    if (code != VE_SUCCESS) {
        palisk::Free(&image, kUnit);
        return code;
    }
    // Image and mask are copies by now, so the clipboard block can be unlocked before the target
    // is changed.
    block.Unlock();
    CFrameSet built;
    clip::PrepareBuilt(&built, *frames, imageSize);
    if (code = clip::AddImageFrame(&built, &image, &mask, kDefaultFrameDelay, "");
        code != VE_SUCCESS)
        return code;
    return FinishRead(&built, frames, readFlag, frameCount, 1);
}

// Stores only frame 0, as header, mask, image and a zeroed tail. The reader accepts the tail
// because it requires the block to be at least as long as its parts, not exactly as long.
VeloqErrorCode CClipImageMaskFormat::Write(CFrameSet* source)
{
    if (source == nullptr || source->GetFrameCount() == 0)
        return VE_NO_IMAGE;
    const CAnimFrame* frame = source->GetFrame(0);
    MemoryHandle image = frame->GetLayerImageHandle();
    MemoryHandle mask = frame->GetLayerMaskHandle();
    const uint64_t imageBytes = palisk::SizeOf(image, kUnit);
    const uint64_t maskBytes = palisk::SizeOf(mask, kUnit);
    if (imageBytes == 0)
        return VE_NO_IMAGE;
    palisk::OwnedBlock owned(
        palisk::Allocate(kImageMaskHeaderBytes + maskBytes + imageBytes + kImageMaskTailBytes,
                         palisk::kMoveableZeroed, kUnit),
        kUnit);
    if (owned.get() == nullptr)
        return VE_OUT_OF_MEMORY;
    {
        palisk::LockedBlock block(owned.get(), kUnit);
        palisk::LockedBlock imageBlock(image, kUnit);
        palisk::LockedBlock maskBlock(mask, kUnit);
        // A missing mask is no failure, so its lock counts only when there was a handle to lock.
        if (!block || !imageBlock || (mask != nullptr && !maskBlock))
            return VE_OUT_OF_MEMORY;
        uint8_t* data = block.data();
        WriteU32(data, maskBytes != 0 ? 1 : 0);
        WriteU32(data + 8, uint32_t(maskBytes));
        WriteU32(data + 12, uint32_t(imageBytes));
        const double resolution = 72.0;
        // The resolution is copied as the bytes of a double; Read in this class does not use it.
        std::memcpy(data + 32, &resolution, sizeof resolution);
        if (maskBytes != 0)
            std::memcpy(data + kImageMaskHeaderBytes, maskBlock.data(), size_t(maskBytes));
        std::memcpy(data + kImageMaskHeaderBytes + maskBytes, imageBlock.data(),
                    size_t(imageBytes));
    }
    SetWritten(owned.Release());
    return VE_SUCCESS;
}

// ---- the memory source ----

CClipMemorySource::~CClipMemorySource()
{
    // The source owns its block until TakeBlock hands it on.
    palisk::Free(&m_hBlock, kUnit);
}

VeloqErrorCode CClipMemorySource::SetSize(uint32_t bytes)
{
    if (bytes == 0)
        return VE_INVALID_PARAMETER;
    m_nSize = bytes;
    return VE_SUCCESS;
}

VeloqErrorCode CClipMemorySource::SetBlock(MemoryHandle block)
{
    if (block == nullptr)
        return VE_INVALID_PARAMETER;
    // Setting the block already held must not free it, or the member would keep a dead handle.
    // Another block replaces the old one, which is freed.
    if (block != m_hBlock)
        palisk::Free(&m_hBlock, kUnit);
    m_hBlock = block;
    return VE_SUCCESS;
}

MemoryHandle CClipMemorySource::TakeBlock()
{
    MemoryHandle block = m_hBlock;
    // Clearing the member passes ownership to the caller and keeps the destructor from freeing the
    // block.
    m_hBlock = nullptr;
    return block;
}

// ---- the leaves by format number ----

CClipFormat* CreateClipFormat(UINT format)
{
    switch (format) {
    case CF_DIB:
        return new CClipDibFormat;
    case CF_BITMAP:
        return new CClipBitmapFormat;
    case CF_METAFILEPICT:
        return new CClipMetafileFormat;
    case CF_HDROP:
        return new CClipFileListFormat;
    default:
        break;
    }
    // A private slot that was never set also reads as 0, so without this test format 0 would match
    // the first empty slot.
    if (format == 0)
        return nullptr;
    if (format == GetPrivateClipFormat(CLIP_DOCUMENT))
        return new CClipDocumentFormat;
    if (format == GetPrivateClipFormat(CLIP_FRAME_LIST))
        return new CClipFrameListFormat;
    if (format == GetPrivateClipFormat(CLIP_CANVAS_B))
        return new CClipCanvasFormatB;
    if (format == GetPrivateClipFormat(CLIP_CANVAS_A))
        return new CClipCanvasFormatA;
    if (format == GetPrivateClipFormat(CLIP_IMAGE_MASK))
        return new CClipImageMaskFormat;
    // Both named file formats share one class and differ only in the extension they are given.
    if (format == ClipMimeFormat(kClipMimeGif))
        return new CClipNamedFileFormat(".gif");
    if (format == ClipMimeFormat(kClipMimePng))
        return new CClipNamedFileFormat(".png");
    return nullptr;
}
