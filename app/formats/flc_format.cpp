// FLIC files (Autodesk Animator FLI and Animator Pro FLC, as the FLC file format description
// gives them): the 128-byte header, frame chunks 0xF1FA of typed sub-chunks, a 0xF100 prefix
// chunk skipped. The encodings are in flc_codec.cpp.
#include <formats/flc_format.h>

#include <formats/disk_file.h>
#include <formats/flc_codec.h>

#include "frame_layers.h"
#include <palisk_guards.h>

#include <model/frame.h>
#include <model/frame_set.h>
#include <model/image_services.h>
#include <model/read_budget.h>

#include <afxwin.h>
#include <vdibcore/dib_view.h>
#include <vdibcore/status_control_block.h>
#include <windef.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr const char* kUnit = "formats/flc_format";
constexpr uint32_t kHeaderSize = 128;
constexpr uint32_t kFrameHeaderSize = 16;
constexpr uint32_t kChunkHeaderSize = 6;
constexpr uint16_t kFrameType = 0xF1FA;
constexpr uint16_t kPrefixType = 0xF100;
// One tick of the FLI clock, about 14.29 ms.
constexpr double kJiffyMs = 1000.0 / 70.0;
constexpr uint32_t kDibHeaderSize = 40;

uint16_t Le16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void Put16(uint8_t* p, uint32_t value)
{
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
}

void Put32(uint8_t* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(value >> (8 * i));
}

// Converts to the hundredths of a second that frame delays use, rounded to the nearest and never
// below 1. An FLI speed of 5 is 71.4 ms and gives 7; a speed of 0 gives 1.
int DelayOf(double milliseconds)
{
    return std::max(1, int(std::lround(milliseconds / 10.0)));
}

// A frame chunk being built: its sub-chunks appended, sizes filled in as each is finished.
class FrameChunk
{
  public:
    // Reserves the frame header with its type at offset 4. The calls then go Begin, an encoder
    // appending to the returned vector, End, repeated for each sub-chunk, with Finish last.
    FrameChunk() : m_bytes(kFrameHeaderSize, 0) { Put16(&m_bytes[4], kFrameType); }
    std::vector<uint8_t>* Begin(uint16_t type)
    {
        // An offset and not a pointer, since the encoder's appends may move the buffer before End
        // uses it.
        m_start = m_bytes.size();
        m_bytes.resize(m_start + kChunkHeaderSize, 0);
        Put16(&m_bytes[m_start + 4], type);
        return &m_bytes;
    }
    void End()
    {
        // The size includes the sub-chunk's own 6-byte header, which is what the reader expects
        // when it steps from one to the next.
        Put32(&m_bytes[m_start], uint32_t(m_bytes.size() - m_start));
        ++m_count;
    }
    // The reference points into this object, so it is valid as long as the FrameChunk lives and
    // nothing more is appended.
    const std::vector<uint8_t>& Finish()
    {
        Put32(&m_bytes[0], uint32_t(m_bytes.size()));
        Put16(&m_bytes[6], m_count);
        return m_bytes;
    }

  private:
    std::vector<uint8_t> m_bytes;
    size_t m_start = 0;
    uint16_t m_count = 0;
};

// A frame's palette image as the writer needs it: the animation's size in 8 bits, its table.
struct WriteFrame
{
    flc::Image image;
    flc::Palette palette = flc::Palette(768, 0);
};

// Brings a frame's palette image to exactly width by height pixels at 8 bits, with its colour
// table in red, green, blue order. A frame without a bitmap, or whose picture is offset from the
// origin, is refused.
VeloqErrorCode FrameForWriting(const CAnimFrame* frame, uint32_t width, uint32_t height,
                               WriteFrame* out)
{
    const CPaletteImage* picture = frame ? frame->GetImage() : nullptr;
    if (picture == nullptr || picture->GetBitmapHandle() == nullptr || picture->GetXOffset() != 0 ||
        picture->GetYOffset() != 0)
        return VE_INVALID_PARAMETER;
    MemoryHandle source = picture->GetBitmapHandle();
    palisk::OwnedBlock converted(nullptr, kUnit);
    {
        // This view is limited to the block, so it is gone before the source or its converted copy
        // is viewed below.
        vdibcore::DibView view(source, kUnit);
        if (!view)
            return VE_INVALID_PARAMETER;
        if (view.bits() != 8) {
            // Deeper or shallower images go through the model's converter; the copy is ours.
            VeloqErrorCode code =
                ConvertImageDepth(picture->GetEntryTable(), source, converted.address(), 8);
            if (code != VE_SUCCESS)
                return code;
        }
    }
    // An image that was already 8 bits deep is read in place; otherwise the converted copy is. The
    // depth is checked again because everything below takes one byte per pixel.
    vdibcore::DibView view(converted ? converted.get() : source, kUnit);
    if (!view || view.bits() != 8)
        return VE_INVALID_PARAMETER;
    const RGBQUAD* table = view.colours();
    // Starting from zeros makes entries beyond a short colour table black. It also clears what an
    // earlier frame left in a reused WriteFrame.
    out->palette.assign(768, 0);
    for (uint64_t i = 0; i < std::min<uint64_t>(view.layout().colours, 256); ++i) {
        out->palette[i * 3] = table[i].rgbRed;
        out->palette[i * 3 + 1] = table[i].rgbGreen;
        out->palette[i * 3 + 2] = table[i].rgbBlue;
    }
    // Smaller images are padded with the background index, larger ones clipped.
    const int background = picture->GetBackgroundFlag() && picture->GetTransparentIndex() >= 0
                               ? picture->GetTransparentIndex()
                               : 0;
    out->image.width = width;
    out->image.height = height;
    out->image.pixels.assign(size_t(width) * height, uint8_t(background));
    // The picture is anchored at the top left. A 300 by 200 picture in a 320 by 200 animation
    // keeps 20 background columns at the right of each row.
    const uint64_t rows = std::min<uint64_t>(height, uint64_t(view.height()));
    const uint64_t columns = std::min<uint64_t>(width, uint64_t(view.width()));
    for (uint64_t y = 0; y < rows; ++y)
        std::memcpy(out->image.Row(uint32_t(y)), view.RowFromTop(int64_t(y)), size_t(columns));
    return VE_SUCCESS;
}

// An 8-bit DIB of the working image with the palette as its table.
MemoryHandle MakeDib(const flc::Image& image, const flc::Palette& palette)
{
    // DIB rows are padded to multiples of four bytes: a width of 321 gives (2568 + 31) / 32 * 4 =
    // 324.
    const uint64_t stride = (uint64_t(image.width) * 8 + 31) / 32 * 4;
    MemoryHandle dib = palisk::Allocate(kDibHeaderSize + 1024 + stride * image.height,
                                        palisk::kMoveableZeroed, kUnit);
    if (dib == nullptr)
        return nullptr;
    palisk::LockedBlock block(dib, kUnit);
    if (!block) {
        // The handle has not been given to the caller yet, so it has to be freed here.
        palisk::Free(&dib, kUnit);
        return nullptr;
    }
    BITMAPINFOHEADER header{};
    header.biSize = kDibHeaderSize;
    header.biWidth = LONG(image.width);
    header.biHeight = LONG(image.height);
    header.biPlanes = 1;
    header.biBitCount = 8;
    header.biSizeImage = DWORD(stride * image.height);
    header.biClrUsed = 256;
    header.biClrImportant = 256;
    std::memcpy(block.data(), &header, sizeof header);
    auto* quads = reinterpret_cast<RGBQUAD*>(block.data() + kDibHeaderSize);
    // RGBQUAD stores blue first, so the palette's red, green, blue order is reversed.
    for (int i = 0; i < 256; ++i)
        quads[i] = RGBQUAD{palette[i * 3 + 2], palette[i * 3 + 1], palette[i * 3], 0};
    uint8_t* bits = block.data() + kDibHeaderSize + 1024;
    // A positive biHeight means a bottom-up DIB: row 0 of the image goes last in memory. The row
    // padding stays zero from the allocation.
    for (uint32_t y = 0; y < image.height; ++y)
        std::memcpy(bits + stride * (image.height - 1 - y), image.Row(y), image.width);
    return dib;
}

// A new frame of the working image: the 8-bit image in its palette image, one layer over it.
VeloqErrorCode AppendFrame(CFrameSet* frames, const flc::Image& image, const flc::Palette& palette,
                           int delay)
{
    MemoryHandle dib = MakeDib(image, palette);
    if (dib == nullptr)
        return VE_OUT_OF_MEMORY;
    // Holds the DIB until it is handed to the palette image, so that the early returns and
    // failures in between do not leak it.
    palisk::OwnedBlock owned(dib, kUnit);
    auto* frame = new CAnimFrame;
    if (frame == nullptr)
        return VE_OUT_OF_MEMORY;
    palisk::OwnedBlock picture(nullptr, kUnit);
    palisk::OwnedBlock mask(nullptr, kUnit);
    // The layer picture and its mask are both derived from the DIB, so this has to happen before
    // the DIB is given away below.
    VeloqErrorCode code =
        MakeLayerImage(dib, picture.address(), int(image.width), int(image.height));
    if (code == VE_SUCCESS)
        code = MakeTransparencyMask(dib, mask.address(), -1);
    if (code == VE_SUCCESS)
        code = formats::AddWholeLayer(frame, picture.address(), mask.address(), image.width,
                                      image.height);
    if (code == VE_SUCCESS) {
        CPaletteImage* paletteImage = frame->GetImage();
        paletteImage->SetTableBits(8);
        paletteImage->SetTableBytes(768);
        paletteImage->CopyTableIn(palette.data());
        paletteImage->SetPartWidth(int32_t(image.width));
        paletteImage->SetPartHeight(int32_t(image.height));
        // Release passes the DIB on to the palette image; owned no longer frees it from here on.
        paletteImage->ReplaceDib(owned.Release());
        frame->MarkPaletteInUse(1);
        frame->SetDelay(delay);
        code = frames->AppendFrame(frame);
    }
    // On failure the frame is still ours to delete. This relies on the frame set not keeping the
    // pointer when its AppendFrame reports an error.
    if (code != VE_SUCCESS)
        delete frame;
    return code;
}

} // namespace

struct CFlcFormat::Header
{
    uint16_t magic = 0;
    uint32_t frames = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    double intervalMs = 0;
    // The default is right after the header; an FLC file may name a later place.
    uint64_t firstFrame = kHeaderSize;
};

CFlcFormat::CFlcFormat(CFrameSet* frames)
{
    SetFrameSet(frames);
}

CFlcFormat::~CFlcFormat() = default;

// Opens the stream without reading any of it; Read does the parsing. A missing name also marks the
// object as refused, which makes a later Read or Write fail at once.
VeloqErrorCode CFlcFormat::Open(const char* fileName, StreamMode mode, StatusControlBlock* progress)
{
    if (fileName == nullptr || *fileName == '\0') {
        SetRefused(true);
        return VE_INVALID_PARAMETER;
    }
    return OpenFile(fileName, mode, CompressionMethod::Stored, ChecksumMethod::None, progress);
}

VeloqErrorCode CFlcFormat::SaveFile(const char* fileName, StatusControlBlock* progress)
{
    if (fileName == nullptr || *fileName == '\0') {
        SetRefused(true);
        return VE_INVALID_PARAMETER;
    }
    // Writing happens inside the callback, on the file that SaveFileSafely supplies.
    return SaveFileSafely(fileName, [&](CDiskFile& file) {
        VeloqErrorCode code = AttachFile(&file, StreamMode::Writing, CompressionMethod::Stored,
                                         ChecksumMethod::None, progress);
        if (code == VE_SUCCESS)
            code = Write();
        // The stream is closed whether or not writing worked. The first error is the one reported,
        // but a failed close after a good write still makes the save fail.
        const VeloqErrorCode closed = Close();
        return code == VE_SUCCESS ? closed : code;
    });
}

// ---------------------------------------------------------------------------------------------
// Reading

VeloqErrorCode CFlcFormat::ReadHeader(Header* header)
{
    uint8_t bytes[kHeaderSize];
    VeloqErrorCode code = ReadExact(bytes, sizeof bytes);
    // Cancelling is passed on as such, so the caller can tell it from a file that is too short or
    // unreadable.
    if (code != VE_SUCCESS)
        return code == VE_CANCELLED ? code : VE_FILE_READ;
    // The size at 0 is not trusted: writers get it wrong (one byte too large, or anything).
    header->magic = Le16(bytes + 4);
    header->frames = Le16(bytes + 6);
    header->width = Le16(bytes + 8);
    header->height = Le16(bytes + 10);
    const uint16_t depth = Le16(bytes + 12);
    const uint32_t speed = Le32(bytes + 16);
    // A depth of 0 is accepted and treated as 8 bits. Zero frames or an empty picture is rejected
    // here, so later code can rely on both being positive.
    if ((header->magic != kFliMagic && header->magic != kFlcMagic) || (depth != 8 && depth != 0) ||
        header->frames == 0 || header->width == 0 || header->height == 0)
        return VE_NOT_FLC;
    // Checked before any pixel buffer is allocated, since the sizes come straight from the file.
    if (uint64_t(header->width) * header->height > m_limits.maxPixels ||
        header->frames > m_limits.maxFrames)
        return VE_OUT_OF_MEMORY;
    // FLI counts its speed in 1/70 s, FLC in milliseconds.
    header->intervalMs = header->magic == kFliMagic ? speed * kJiffyMs : double(speed);
    // An offset inside the header cannot be a frame position, so such values, zero among them,
    // leave the default in place. FLI files are not asked for an offset at all.
    if (header->magic == kFlcMagic) {
        const uint32_t offset = Le32(bytes + 80);
        if (offset >= kHeaderSize)
            header->firstFrame = offset;
    }
    return VE_SUCCESS;
}

// Runs in a fixed order: header, confirmation of a large import, choice of frames, then the frames
// themselves. The frame set is not touched until ReadFrames, so cancelling before that leaves it
// as it was.
VeloqErrorCode CFlcFormat::Read()
{
    CFrameSet* frames = GetFrameSet();
    if (frames == nullptr || IsRefused())
        return VE_INVALID_PARAMETER;
    const StreamMode mode = GetMode();
    if (mode != StreamMode::Reading && mode != StreamMode::ReadingKeepTotals &&
        mode != StreamMode::ReadingFirstFrame)
        return VE_STREAM_NOT_READABLE;
    // The stream's byte progress is replaced by one step per frame.
    StatusControlBlock* progress = GetProgress();
    SetProgress(nullptr);
    Header header;
    VeloqErrorCode code = ReadHeader(&header);
    // Asked in the plain reading mode alone; the other two modes go on without this question.
    if (code == VE_SUCCESS && mode == StreamMode::Reading)
        code = ConfirmLargeImport(header.width, header.height, header.frames);
    if (code == VE_SUCCESS) {
        if (mode == StreamMode::ReadingFirstFrame) {
            // The first frame alone, with no merging and no dialog.
            m_options = ImportOptions{1, 1, 1, false};
        } else if (!ChooseImportOptions(ImportSource::Flc, int(header.frames),
                                        static_cast<const char*>(GetFileName()), &m_options)) {
            code = VE_CANCELLED;
        }
    }
    if (code == VE_SUCCESS) {
        // ReadFrames fetches the progress block from the stream, so it must be attached again
        // before the call.
        SetProgress(progress);
        code = ReadFrames(header);
    }
    // Reached on success, error and cancel alike, since ReadFrames detaches the block and does not
    // put it back.
    SetProgress(progress);
    return code;
}

// Decodes every file frame from the first up to m_options.last, even those before m_options.first,
// because each delta needs the picture left by its predecessor. The chosen ones are appended to
// the frame set. m_options must have been filled in by Read.
VeloqErrorCode CFlcFormat::ReadFrames(const Header& header)
{
    CFrameSet* frames = GetFrameSet();
    StatusControlBlock* progress = GetProgress();
    SetProgress(nullptr);
    if (progress) {
        progress->m_nPosition = 0;
        progress->m_nTotal = m_options.last;
    }
    VeloqErrorCode code = SeekTo(header.firstFrame);
    if (code != VE_SUCCESS)
        return VE_FILE_READ;
    frames->SetSize(LONG(header.width), LONG(header.height));

    CReadBudget budget;
    // The working picture and palette live across the whole loop: sub-chunks change them in place,
    // and a frame without any repeats the one before it.
    flc::Image image;
    image.width = header.width;
    image.height = header.height;
    image.pixels.assign(size_t(header.width) * header.height, 0);
    flc::Palette palette(768, 0);
    // The last frame that was appended, stored when merging is on. Its pixels alone are compared,
    // so its width and height are never set.
    flc::Image kept;
    flc::Palette keptPalette;
    int keptIndex = -1;
    // The exact time of the frame at keptIndex in milliseconds, before rounding to hundredths.
    double keptMs = 0;
    std::vector<uint8_t> data;
    bool prefixAllowed = true;

    for (int number = 1; number <= m_options.last; ++number) {
        uint8_t frameHeader[kFrameHeaderSize];
        uint32_t size = 0;
        uint16_t type = 0;
        for (;;) {
            if (BytesLeft() < kFrameHeaderSize ||
                ReadExact(frameHeader, kFrameHeaderSize) != VE_SUCCESS)
                return VE_FILE_READ;
            size = Le32(frameHeader);
            type = Le16(frameHeader + 4);
            // The size includes the 16-byte header; this test keeps the subtractions below from
            // wrapping.
            if (size < kFrameHeaderSize)
                return VE_NOT_FLC;
            if (type != kPrefixType || !prefixAllowed)
                break;
            // A prefix chunk (settings of the program that wrote it) before the first frame.
            prefixAllowed = false;
            if (size - kFrameHeaderSize > BytesLeft())
                return VE_FILE_READ;
            if (SkipForward(size - kFrameHeaderSize) != VE_SUCCESS)
                return VE_FILE_READ;
        }
        prefixAllowed = false;
        if (type != kFrameType)
            return VE_NOT_FLC;
        // A frame may claim a pad byte the file lacks (GIMP's writer): it is read when its
        // sub-chunks lie inside what the file holds.
        const uint64_t left = BytesLeft();
        // For example, a frame of size 101 claims 85 bytes of sub-chunks; if the file has 84 left,
        // those 84 are read and the frame is accepted when its sub-chunks fit in them.
        const bool cut = size - kFrameHeaderSize > left;
        try {
            // The request is capped at what the file still holds, so a huge size field cannot
            // cause a huge allocation.
            data.resize(cut ? size_t(left) : size - kFrameHeaderSize);
        } catch (const std::bad_alloc&) {
            return VE_OUT_OF_MEMORY;
        }
        if (!data.empty() && ReadExact(data.data(), uint32_t(data.size())) != VE_SUCCESS)
            return VE_FILE_READ;
        const uint16_t chunks = Le16(frameHeader + 6);
        size_t at = 0;
        for (uint16_t c = 0; c < chunks; ++c) {
            // at never exceeds data.size(), since each sub-chunk is checked against the rest
            // before it is stepped over. In a cut frame, running out of data is reported as a read
            // error instead of a bad format.
            if (data.size() - at < kChunkHeaderSize)
                return cut ? VE_FILE_READ : VE_NOT_FLC;
            const uint32_t chunkSize = Le32(&data[at]);
            const uint16_t chunkType = Le16(&data[at + 4]);
            if (chunkSize < kChunkHeaderSize)
                return VE_NOT_FLC;
            if (chunkSize > data.size() - at)
                return cut ? VE_FILE_READ : VE_NOT_FLC;
            code = flc::DecodeChunk(chunkType, &data[at + kChunkHeaderSize],
                                    chunkSize - kChunkHeaderSize, &image, &palette);
            if (code != VE_SUCCESS)
                return code;
            at += chunkSize;
        }

        // Which file frames become frames: the range, every n-th from the first kept, and
        // identical neighbours merged into the frame before.
        if (number >= m_options.first) {
            // With first 3 and step 2, frames 3, 5 and 7 are kept while 4 and 6 are skipped. The
            // first frame of the range is never skipped, so a skipped frame has a kept one before
            // it.
            const bool skipped = (number - m_options.first) % m_options.step != 0;
            // Compared with the frame last appended, not with the file frame just before, which
            // may have been skipped.
            const bool same = m_options.merge && keptIndex >= 0 && image.pixels == kept.pixels &&
                              palette == keptPalette;
            if (keptIndex >= 0 && (skipped || same)) {
                // A dropped frame gives its time to the kept one, so playing time is preserved.
                // Summing milliseconds and rounding the total avoids drift: three FLI ticks are
                // 42.9 ms and give 4, where adding rounded delays would give 3.
                keptMs += header.intervalMs;
                frames->SetFrameDelay(keptIndex, DelayOf(keptMs));
            } else if (!skipped) {
                // The budget is charged before the frame is built, so an import that is too large
                // stops before allocating more. Merged and skipped frames cost nothing.
                code = budget.ChargeImage(image.width, image.height, 8);
                if (code == VE_SUCCESS)
                    code = budget.ChargeImage(image.width, image.height, 24, 1);
                if (code == VE_SUCCESS)
                    code = AppendFrame(frames, image, palette, DelayOf(header.intervalMs));
                if (code != VE_SUCCESS)
                    return code;
                keptIndex = frames->GetFrameCount() - 1;
                keptMs = header.intervalMs;
                // Without merging nothing reads these copies, so they are not made.
                if (m_options.merge) {
                    kept.pixels = image.pixels;
                    keptPalette = palette;
                }
            }
        }
        if (progress) {
            progress->m_nPosition = number;
            // A return of 1 from the callback cancels. Frames appended so far stay in the set.
            if (progress->m_pfnProgress(progress) == 1)
                return VE_CANCELLED;
        }
    }
    return VE_SUCCESS;
}

// ---------------------------------------------------------------------------------------------
// Writing

VeloqErrorCode CFlcFormat::Write()
{
    // Writes the header with gaps, then the frame chunks, then goes back to fill in the size, the
    // frame count and the offsets. The stream must therefore be able to seek.
    CFrameSet* frames = GetFrameSet();
    if (frames == nullptr || IsRefused() || GetMode() != StreamMode::Writing)
        return VE_INVALID_PARAMETER;
    // Negative sizes become 0 before the cast, so they fail the test below instead of turning into
    // huge unsigned values.
    const uint32_t width = uint32_t(std::max<LONG>(frames->GetWidth(), 0));
    const uint32_t height = uint32_t(std::max<LONG>(frames->GetHeight(), 0));
    // FLI is written at 320 by 200 and no other size, so the user is told before the save fails.
    if (m_fli && (width != 320 || height != 200)) {
        CWnd* main = AfxGetMainWnd();
        MessageBoxA(main ? main->GetSafeHwnd() : nullptr, FormatMessageText(5197), "Kinemo",
                    MB_OK | MB_ICONSTOP);
        return VE_INVALID_PARAMETER;
    }
    const int count = frames->GetFrameCount();
    // The header stores width and height in 16 bits.
    if (count <= 0 || width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF)
        return VE_INVALID_PARAMETER;
    StatusControlBlock* progress = GetProgress();
    if (progress && progress->m_pfnProgress(progress) == 1)
        return VE_CANCELLED;

    uint8_t header[kHeaderSize] = {};
    // A placeholder for the file size, replaced once the last chunk is out.
    Put32(header, 0xFFFFFFFF);
    Put16(header + 4, m_fli ? kFliMagic : kFlcMagic);
    Put16(header + 8, width);
    Put16(header + 10, height);
    Put16(header + 12, 8);
    Put16(header + 14, 3);
    // FLC in milliseconds (10: a frame per hundredth), FLI in 1/70 s (1 jiffy a frame).
    Put32(header + 16, m_fli ? 1 : 10);
    if (!m_fli) {
        Put16(header + 38, 1);
        Put16(header + 40, 1);
    }
    VeloqErrorCode code = CBufferedFileStream::Write(header, sizeof header);
    if (code != VE_SUCCESS)
        return code;

    // Follows the file position by hand: it supplies the offsets, the final size and the place to
    // seek back to at the end.
    uint64_t written = kHeaderSize;
    uint32_t chunksWritten = 0;
    uint32_t offsets[2] = {0, 0};
    // Frame chunks that count go through here, repeats included, so chunksWritten is the header's
    // frame count. The first two positions are noted for the FLC header.
    auto writeChunk = [&](const std::vector<uint8_t>& bytes) {
        if (chunksWritten < 2)
            offsets[chunksWritten] = uint32_t(written);
        ++chunksWritten;
        written += bytes.size();
        return CBufferedFileStream::Write(bytes.data(), uint32_t(bytes.size()));
    };
    const uint16_t colourType = m_fli ? flc::kColour64 : flc::kColour256;
    const uint16_t deltaType = m_fli ? flc::kLineDelta : flc::kWordDelta;
    // Builds one frame chunk that turns previous into current; a null previous gives a
    // self-contained frame with palette and full picture. The return type is deduced as a value,
    // so the bytes are copied out before the local chunk is destroyed.
    auto frameChunk = [&](const WriteFrame* previous, const WriteFrame& current) {
        FrameChunk chunk;
        // The palette is sent just when it differs, because players carry it over from frame to
        // frame.
        if (previous == nullptr || previous->palette != current.palette) {
            std::vector<uint8_t>* out = chunk.Begin(colourType);
            if (m_fli)
                flc::EncodeColour64(current.palette, out);
            else
                flc::EncodeColour256(current.palette, out);
            chunk.End();
        }
        // The word delta carries an odd width's last column in an opcode that ffmpeg writes
        // into its row padding instead: such a frame goes as a full picture.
        bool full = previous == nullptr;
        if (!full && !m_fli && width % 2 != 0) {
            // One row with a changed last pixel is enough to choose the full picture.
            for (uint32_t y = 0; y < height && !full; ++y)
                full = previous->image.Row(y)[width - 1] != current.image.Row(y)[width - 1];
        }
        std::vector<uint8_t>* out = chunk.Begin(full ? uint16_t(flc::kByteRun) : deltaType);
        if (full)
            flc::EncodeByteRun(current.image, out);
        else if (m_fli)
            flc::EncodeLineDelta(previous->image, current.image, out);
        else
            flc::EncodeWordDelta(previous->image, current.image, out);
        chunk.End();
        return chunk.Finish();
    };

    WriteFrame first;
    // At the top of the loop, previous holds the picture a player shows at that point, which is
    // what the next delta must be made against.
    WriteFrame previous;
    WriteFrame current;
    for (int i = 0; i < count; ++i) {
        code = FrameForWriting(frames->GetFrame(i), width, height, &current);
        if (code != VE_SUCCESS)
            return code;
        code = writeChunk(frameChunk(i == 0 ? nullptr : &previous, current));
        if (code != VE_SUCCESS)
            return code;
        // The file's rate is fixed: a frame of delay d spans d file frames (FLC, 10 ms each) or
        // round(0.7 d) (FLI, 1/70 s each), its repeats small deltas that change nothing.
        const int delay = std::max(frames->GetFrame(i)->GetDelay(), 1);
        // In FLC a delay of 10 takes 10 chunks: the frame and 9 repeats. In FLI it takes
        // round(7.0) = 7, and a delay of 1 still takes one.
        const int spans = m_fli ? std::max(1, int(std::lround(delay * 0.7))) : delay;
        if (spans > 1) {
            FrameChunk repeat;
            std::vector<uint8_t>* out = repeat.Begin(deltaType);
            if (m_fli) {
                out->insert(out->end(), {0, 0, 1, 0, 0}); // skip 0, one line, no packets
            } else {
                // At width 1 the pixel is sent twice, because a packet holds whole pairs; our own
                // decoder clips the second byte.
                const uint8_t* top = current.image.Row(0);
                // One line, one packet: skip 0, one word copied unchanged.
                out->insert(out->end(), {1, 0, 1, 0, 0, 1, top[0], top[width > 1 ? 1 : 0]});
            }
            repeat.End();
            // The same bytes serve for all repeats, since they leave the picture unchanged
            // whatever their number.
            const std::vector<uint8_t>& bytes = repeat.Finish();
            for (int r = 1; r < spans && code == VE_SUCCESS; ++r)
                code = writeChunk(bytes);
            if (code != VE_SUCCESS)
                return code;
        }
        if (chunksWritten > 0xFFFF)
            return VE_OUT_OF_MEMORY; // the header counts frames in 16 bits
        // Copied before the swap below, for the closing ring frame.
        if (i == 0)
            first = current;
        // The frame just written becomes previous without a copy. What lands in current is stale
        // and is overwritten by FrameForWriting on the next pass.
        std::swap(previous, current);
        if (progress) {
            ++progress->m_nFrameCount;
            if (progress->m_pfnProgress(progress) == 1)
                return VE_CANCELLED;
        }
    }
    // The ring frame: from the last frame back to the first, for players that loop.
    const std::vector<uint8_t>& ring = frameChunk(&previous, first);
    // Written directly and not through writeChunk, so the ring frame adds to the file size but not
    // to the frame count.
    code = CBufferedFileStream::Write(ring.data(), uint32_t(ring.size()));
    if (code != VE_SUCCESS)
        return code;
    written += ring.size();

    uint8_t field[4];
    // The size field has 32 bits, so longer files store the largest value.
    Put32(field, uint32_t(std::min<uint64_t>(written, 0xFFFFFFFF)));
    code = SeekTo(0);
    if (code == VE_SUCCESS)
        code = WriteUnchecked(field, 4);
    // The buffer is reused for each field in turn. This fits because the loop refuses more than
    // 0xFFFF chunks.
    Put16(field, chunksWritten);
    if (code == VE_SUCCESS)
        code = SeekTo(6);
    if (code == VE_SUCCESS)
        code = WriteUnchecked(field, 2);
    if (!m_fli) {
        // The first offset is the one ReadHeader takes from byte 80 to find the first frame.
        Put32(field, offsets[0]);
        if (code == VE_SUCCESS)
            code = SeekTo(80);
        if (code == VE_SUCCESS)
            code = WriteUnchecked(field, 4);
        Put32(field, offsets[1]);
        if (code == VE_SUCCESS)
            code = SeekTo(84);
        if (code == VE_SUCCESS)
            code = WriteUnchecked(field, 4);
    }
    // Leaves the position after the last chunk and not in the middle of the header.
    if (code == VE_SUCCESS)
        code = SeekTo(written);
    return code;
}
