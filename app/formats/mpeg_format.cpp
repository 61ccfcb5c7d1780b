// The MPEG-1 format object: the decoder in app/formats/mpeg1 fed from the file, its pictures
// made into 24-bit frames.
#include <formats/mpeg_format.h>

#include <formats/import_options.h>

#include "frame_layers.h"
#include <palisk_guards.h>

#include <model/frame.h>
#include <model/frame_set.h>
#include <model/image_services.h>
#include <model/read_budget.h>

#include <mpeg1/decoder.h>
#include <mpeg1/stream.h>
#include <mpeg1/vlc.h>

#include <vdibcore/status_control_block.h>
#include <windef.h>
#include <wingdi.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Reads an MPEG-1 file into a CFrameSet as 24-bit frames. Open only checks and stores its
// arguments; Read does the work, going through the file once to count pictures for the import
// options and again to decode the chosen ones, or decoding a single picture at once in first-frame
// mode. FileSource feeds the decoder from the file stream, and each wanted picture passes through
// MakeDib and AppendFrame into the set. Each successful Open needs a Finish. The free functions at
// the end run the same sequence on a codec pointer.
constexpr const char* kUnit = "formats/mpeg_format";
constexpr uint32_t kDibHeaderSize = 40;
constexpr uint32_t kReadChunk = 64 * 1024;
// A forbidden or reserved picture-rate code plays at this rate.
constexpr double kFallbackRate = 25.0;

bool IsReadMode(StreamMode mode)
{
    return mode == StreamMode::Reading || mode == StreamMode::ReadingKeepTotals ||
           mode == StreamMode::ReadingFirstFrame;
}

// A 24-bit bottom-up DIB of the picture.
MemoryHandle MakeDib(const mpeg1::DecodedPicture& picture)
{
    const uint64_t width = uint64_t(picture.y.width), height = uint64_t(picture.y.height);
    // Rows are padded to a multiple of 4 bytes: a width of 5 needs 120 bits, and (120 + 31) / 32 *
    // 4 gives 16 bytes, 15 of pixels and 1 of padding.
    const uint64_t stride = (width * 24 + 31) / 32 * 4;
    MemoryHandle dib =
        palisk::Allocate(kDibHeaderSize + stride * height, palisk::kMoveableZeroed, kUnit);
    if (dib == nullptr)
        return nullptr;
    palisk::LockedBlock block(dib, kUnit);
    if (!block) {
        // The handle has no owner object yet, so a failed lock must free it here.
        palisk::Free(&dib, kUnit);
        return nullptr;
    }
    BITMAPINFOHEADER header{};
    header.biSize = kDibHeaderSize;
    header.biWidth = LONG(width);
    // A positive height marks the rows as stored bottom-up, which the conversion below has to
    // match.
    header.biHeight = LONG(height);
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biSizeImage = DWORD(stride * height);
    std::memcpy(block.data(), &header, sizeof header);
    uint8_t* bits = block.data() + kDibHeaderSize;
    // Writing starts at the last row in memory and steps backwards. With 3 rows of 16 bytes, the
    // picture's rows go to offsets 32, 16 and 0.
    mpeg1::ConvertToBgr(picture, bits + (height - 1) * stride, -ptrdiff_t(stride));
    return dib;
}

VeloqErrorCode AppendFrame(CFrameSet* frames, const mpeg1::DecodedPicture& picture, int delay)
{
    // OwnedBlock holds the image and the mask, so the early returns below need no clean-up of
    // their own.
    palisk::OwnedBlock image(MakeDib(picture), kUnit);
    if (image.get() == nullptr)
        return VE_OUT_OF_MEMORY;
    palisk::OwnedBlock mask(nullptr, kUnit);
    VeloqErrorCode code = MakeTransparencyMask(image.get(), mask.address(), -1);
    if (code != VE_SUCCESS)
        return code;
    auto* frame = new CAnimFrame;
    const uint32_t width = uint32_t(picture.y.width), height = uint32_t(picture.y.height);
    code = formats::AddWholeLayer(frame, image.address(), mask.address(), width, height);
    if (code == VE_SUCCESS) {
        CPaletteImage* palette = frame->GetImage();
        palette->SetPartWidth(int32_t(width));
        palette->SetPartHeight(int32_t(height));
        frame->SetDelay(delay);
        // The first frame sets the size of the animation; later ones leave it alone.
        if (frames->GetFrameCount() == 0)
            frames->SetSize(LONG(width), LONG(height));
        frames->GetGlobalPalette()->SetTableBits(24);
        code = frames->AppendFrame(frame);
    }
    // The set takes the frame over only when AppendFrame succeeds; after a failure at either step
    // it is still owned here.
    if (code != VE_SUCCESS)
        delete frame;
    return code;
}

} // namespace

// The file through the stream's own reads; the decoder reads it in chunks.
class CMpegFormat::FileSource : public mpeg1::ByteSource
{
  public:
    explicit FileSource(CMpegFormat* stream) : m_stream(stream) {}
    size_t Read(uint8_t* buffer, size_t count) override
    {
        // The stream takes a 32-bit count, so the request is capped before the cast. The decoder
        // may therefore get less than it asked for in one read.
        uint32_t n = uint32_t(std::min<size_t>(count, kReadChunk));
        if (m_stream->CBufferedFileStream::Read(buffer, &n) != VE_SUCCESS) {
            // The decoder sees a failed read as a plain end of data. The flag is not reset, so
            // CountFrames and Decode can turn it into VE_FILE_READ afterwards.
            m_failed = true;
            return 0;
        }
        return n;
    }
    bool Rewind() override { return m_stream->SeekTo(0) == VE_SUCCESS; }
    bool Failed() const override { return m_failed; }

  private:
    CMpegFormat* m_stream;
    bool m_failed = false;
};

CMpegFormat::CMpegFormat()
    : m_tables(std::make_unique<mpeg1::VlcTables>()),
      m_limits(std::make_unique<mpeg1::DecoderLimits>())
{
    // Filled once for the 16 values of a 4-bit code, so GetPictureRate needs just a range check
    // and answers -1 outside it.
    for (int code = 0; code < 16; ++code)
        m_pictureRates[code] = mpeg1::PictureRate(code);
}

CMpegFormat::~CMpegFormat() = default;

double CMpegFormat::GetPictureRate(int code) const
{
    return code >= 0 && code < 16 ? m_pictureRates[code] : -1;
}

void CMpegFormat::SetLimits(const mpeg1::DecoderLimits& limits)
{
    *m_limits = limits;
}

VeloqErrorCode CMpegFormat::Open(const char* fileName, CFrameSet* animation, StreamMode mode,
                                 StatusControlBlock* progress)
{
    if (fileName == nullptr || *fileName == '\0' || animation == nullptr || !IsReadMode(mode))
        return VE_INVALID_PARAMETER;
    SetFrameSet(animation);
    m_name = fileName;
    m_readMode = mode;
    m_readProgress = progress;
    // Raised only after the arguments pass, so a refused Open needs no Finish. The file itself is
    // not opened yet.
    ++m_openCount;
    return VE_SUCCESS;
}

VeloqErrorCode CMpegFormat::Read(int* depth)
{
    if (depth != nullptr)
        *depth = 24;
    CFrameSet* frames = GetFrameSet();
    if (m_openCount <= 0 || frames == nullptr || m_name.IsEmpty())
        return VE_INVALID_PARAMETER;
    const char* name = static_cast<const char*>(m_name);
    // The first picture needs neither a count nor the options, so the extra pass over the file is
    // saved.
    if (m_readMode == StreamMode::ReadingFirstFrame)
        return Decode(name, frames, m_readProgress, 1, 1, 1);
    int count = 0;
    VeloqErrorCode code = CountFrames(name, &count);
    if (code != VE_SUCCESS)
        return code;
    ImportOptions options;
    // Declining the options ends the read before any frame is added. The count stays raised, so
    // Finish is still due.
    if (!ChooseImportOptions(ImportSource::Mpeg, count, name, &options))
        return VE_CANCELLED;
    return Decode(name, frames, m_readProgress, options.first, options.last, options.step);
}

VeloqErrorCode CMpegFormat::Finish()
{
    if (m_openCount > 0)
        --m_openCount;
    // Name, frame set and progress are let go when the last Open is balanced; a surplus Finish
    // does not take the count below zero.
    if (m_openCount == 0) {
        m_name.Empty();
        SetFrameSet(nullptr);
        m_readProgress = nullptr;
    }
    return VE_SUCCESS;
}

VeloqErrorCode CMpegFormat::CountFrames(const char* fileName, int* count)
{
    *count = 0;
    // The count needs a pass over the whole file before the decoding pass reads it again.
    VeloqErrorCode code = OpenFile(fileName, StreamMode::Reading, CompressionMethod::Stored,
                                   ChecksumMethod::None, nullptr);
    if (code != VE_SUCCESS)
        return code;
    FileSource source(this);
    mpeg1::CMpeg1Decoder decoder(*m_tables, *m_limits);
    code = decoder.CountPictures(&source, count);
    // A read error looks like a shorter file to the decoder, so without this test a partial count
    // would pass as the real one.
    if (code == VE_SUCCESS && source.Failed())
        code = VE_FILE_READ;
    Close();
    return code;
}

VeloqErrorCode CMpegFormat::Decode(const char* fileName, CFrameSet* animation,
                                   StatusControlBlock* progress, int first, int last, int step)
{
    // These checks also keep step from being zero in the remainder below.
    if (animation == nullptr || first < 1 || last < first || step < 1)
        return VE_INVALID_PARAMETER;
    VeloqErrorCode code = OpenFile(fileName, StreamMode::Reading, CompressionMethod::Stored,
                                   ChecksumMethod::None, nullptr);
    if (code != VE_SUCCESS)
        return code;
    if (progress) {
        progress->m_nPosition = 0;
        // The total is the last picture wanted, since pictures before first are decoded and
        // reported too.
        progress->m_nTotal = last;
    }
    FileSource source(this);
    mpeg1::CMpeg1Decoder decoder(*m_tables, *m_limits);
    CReadBudget budget;
    int delay = 0;
    code = decoder.Decode(&source, [&](const mpeg1::DecodedPicture& picture, bool* stop) {
        // Worked out once, at the first picture, in hundredths of a second. At 25 pictures a
        // second with step 3 it is 4 * 3 = 12, so the kept frames also cover the time of those
        // left out.
        if (delay == 0) {
            double rate = decoder.Info().picturesPerSecond;
            if (rate <= 0)
                rate = kFallbackRate;
            delay = std::max(1, int(std::lround(100.0 / rate)) * step);
        }
        const int number = picture.number;
        // With first 2, step 3 and last 8, pictures 2, 5 and 8 are kept.
        if (number >= first && (number - first) % step == 0) {
            // Charged before AppendFrame allocates, so a picture over the budget is refused before
            // its memory is taken.
            VeloqErrorCode made =
                budget.ChargeImage(uint64_t(picture.y.width), uint64_t(picture.y.height), 24, 1);
            if (made == VE_SUCCESS)
                made = AppendFrame(animation, picture, delay);
            if (made != VE_SUCCESS)
                return made;
        }
        if (progress) {
            progress->m_nPosition = std::min(number, last);
            // Any nonzero answer cancels. Frames appended so far stay in the animation, as nothing
            // here removes them.
            if (progress->m_pfnProgress && progress->m_pfnProgress(progress) != 0)
                return VE_CANCELLED;
        }
        *stop = number >= last;
        return VE_SUCCESS;
    });
    if (code == VE_SUCCESS && source.Failed())
        code = VE_FILE_READ;
    Close();
    return code;
}

std::unique_ptr<CMpegFormat> CreatePngCodecB()
{
    return std::make_unique<CMpegFormat>();
}

VeloqErrorCode ReadCodecFramesB(CMpegFormat* codec, CFrameSet* frames, const CString& fileName,
                                int mode, StatusControlBlock* progress)
{
    if (codec == nullptr)
        return VE_INVALID_PARAMETER;
    // Open rejects a mode that is not one of the reading modes, so the cast from int needs no
    // check here. If Read fails after Open succeeded, FinishCodecFramesB is still needed.
    VeloqErrorCode code =
        codec->Open(static_cast<const char*>(fileName), frames, StreamMode(mode), progress);
    if (code != VE_SUCCESS)
        return code;
    int depth = 0;
    return codec->Read(&depth);
}

VeloqErrorCode FinishCodecFramesB(CMpegFormat* codec)
{
    return codec == nullptr ? VE_INVALID_PARAMETER : codec->Finish();
}

void DestroyPngCodecB(std::unique_ptr<CMpegFormat>* codec)
{
    // reset leaves the caller's pointer null, so a second call does nothing.
    if (codec != nullptr)
        codec->reset();
}
