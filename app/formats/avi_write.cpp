// WriteAvi: a frame set as a video, resampled at the stream's rate, alone or combined with the
// video already at the path. The new file is made under an exclusive temporary name beside the
// target, read back, and only then copied over the target through the safe save.

#include <formats/avi_file.h>
#include <formats/disk_file.h>

#include <model/frame.h>

#include <palisk_guards.h>
#include <vdibcore/palette_search.h>
#include <vdibcore/status_control_block.h>
#include <winbase.h>

#include <afxexcept.h>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <new>
#include <vector>

namespace {

// Files are made with GetTempFileNameA, streams with the AVIFile library; failures travel as
// VeloqErrorCode values up to WriteAvi.
constexpr const char* kUnit = "avi_write";
constexpr const char* kStreamName = "Kinemo video";

// A frame's picture as the writer takes it: the palette image's bitmap that the export
// processing prepares, else the current layer's 24-bit image.
MemoryHandle PictureOf(const CAnimFrame* frame)
{
    MemoryHandle bitmap = frame->GetImage()->GetBitmapHandle();
    return bitmap != nullptr ? bitmap : frame->GetLayerImageHandle();
}

// A picture's header, colours and pixels, checked against its block.
struct Picture
{
    BITMAPINFOHEADER header{};
    std::vector<RGBQUAD> colours;
    std::vector<uint8_t> pixels;
};

// Bytes in one row of a packed DIB, rounded up to a multiple of four. Five pixels at 24 bits are
// 120 bits: (120 + 31) / 32 = 4 words, so 16 bytes with 15 in use.
size_t StrideOf(int64_t width, unsigned bits)
{
    return size_t((width * bits + 31) / 32 * 4);
}

// Copies a packed DIB out of its block, so the picture outlives the lock. False when the block
// cannot be locked or is too small, for a compressed or top-down bitmap, and for depths other than
// 1, 4, 8 and 24. After a failure *picture may be partly filled.
bool ReadPicture(MemoryHandle handle, Picture* picture)
{
    palisk::LockedBlock locked(handle, kUnit);
    if (!locked || locked.size() < 40)
        return false;
    std::memcpy(&picture->header, locked.data(), 40);
    const BITMAPINFOHEADER& h = picture->header;
    if (h.biSize < 40 || h.biWidth <= 0 || h.biHeight <= 0 || h.biPlanes != 1 ||
        h.biCompression != BI_RGB ||
        (h.biBitCount != 1 && h.biBitCount != 4 && h.biBitCount != 8 && h.biBitCount != 24))
        return false;
    size_t colours = 0;
    // Zero in biClrUsed means the full table for the depth, 256 entries at 8 bits; larger counts
    // are cut to 256.
    if (h.biBitCount <= 8)
        colours = h.biClrUsed != 0 ? std::min<size_t>(h.biClrUsed, 256) : size_t(1) << h.biBitCount;
    const size_t image = StrideOf(h.biWidth, h.biBitCount) * size_t(h.biHeight);
    // The pixels come after the header's own biSize and the table, so a longer header is stepped
    // over. A 5 x 2 picture at 8 bits with 256 colours needs 40 + 1024 + 16 = 1080 bytes.
    const size_t need = h.biSize + colours * 4 + image;
    if (need > locked.size())
        return false;
    picture->colours.resize(colours);
    if (colours > 0)
        std::memcpy(picture->colours.data(), locked.data() + h.biSize, colours * 4);
    picture->pixels.assign(locked.data() + h.biSize + colours * 4,
                           locked.data() + h.biSize + colours * 4 + image);
    // h refers to this same header, so the fields are rewritten only after the copies above have
    // used the stored biSize. From here on the header is the plain 40-byte form that WriteAviFile
    // copies into the stream format.
    picture->header.biSize = 40;
    picture->header.biSizeImage = DWORD(image);
    picture->header.biClrUsed = DWORD(colours);
    return true;
}

VeloqErrorCode AviError(HRESULT result)
{
    if (result == AVIERR_OK)
        return VE_SUCCESS;
    if (result == AVIERR_BUFFERTOOSMALL || result == AVIERR_MEMORY)
        return VE_OUT_OF_MEMORY;
    if (result == AVIERR_FILEOPEN)
        return VE_FILE_NOT_ACCESSIBLE;
    if (result == AVIERR_BADFORMAT || result == AVIERR_NOCOMPRESSOR || result == AVIERR_UNSUPPORTED)
        return VE_INVALID_PARAMETER;
    return VE_FILE_WRITE;
}

// Counts written samples in the caller's control block and asks its callback whether to go on; a
// return of 1 means stop. A block without a callback is treated as no block.
class Progress
{
  public:
    Progress(StatusControlBlock* block, int64_t total) : m_block(block)
    {
        if (m_block != nullptr && m_block->m_pfnProgress == nullptr)
            m_block = nullptr;
        if (m_block != nullptr) {
            m_block->m_nPosition = 0;
            m_block->m_nTotal = int32_t(std::min<int64_t>(total, INT32_MAX));
        }
    }
    // False when the callback asks to stop.
    bool Start() { return m_block == nullptr || m_block->m_pfnProgress(m_block) != 1; }
    bool Step()
    {
        if (m_block == nullptr)
            return true;
        ++m_block->m_nPosition;
        return m_block->m_pfnProgress(m_block) != 1;
    }

  private:
    StatusControlBlock* m_block;
};

// The temporary's name: made exclusively in the target's folder, removed by the guard.
class TemporaryFile
{
  public:
    explicit TemporaryFile(const char* target)
    {
        std::filesystem::path folder = std::filesystem::path(target).parent_path();
        if (folder.empty())
            folder = ".";
        char name[MAX_PATH + 1] = {};
        // With 0 as the third argument GetTempFileNameA finds an unused name and creates the empty
        // file, which claims the name. On failure m_name stays empty, and WriteAviFile tests for
        // that.
        if (GetTempFileNameA(folder.string().c_str(), "kav", 0, name) != 0)
            m_name = name;
    }
    ~TemporaryFile()
    {
        if (!m_name.empty())
            DeleteFileA(m_name.c_str());
    }
    const std::string& Name() const { return m_name; }

  private:
    std::string m_name;
};

// Existing frames (24-bit packed DIBs) into the new stream's pixel layout.
class FrameConverter
{
  public:
    explicit FrameConverter(const Picture& format) : m_format(format) {}
    // Fills *out with one sample in the format's layout. False when the sizes differ, when the
    // input is not 24-bit, or when the format is neither 8 nor 24 bits.
    bool Convert(const BITMAPINFOHEADER* dib, std::vector<uint8_t>* out)
    {
        const BITMAPINFOHEADER& f = m_format.header;
        if (dib->biWidth != f.biWidth || dib->biHeight != f.biHeight || dib->biBitCount != 24)
            return false;
        const auto* in = reinterpret_cast<const uint8_t*>(dib) + 40;
        const size_t inStride = StrideOf(dib->biWidth, 24);
        if (f.biBitCount == 24) {
            out->assign(in, in + inStride * size_t(dib->biHeight));
            return true;
        }
        if (f.biBitCount != 8)
            return false;
        const size_t outStride = StrideOf(f.biWidth, 8);
        out->assign(outStride * size_t(f.biHeight), 0);
        for (LONG y = 0; y < f.biHeight; ++y)
            for (LONG x = 0; x < f.biWidth; ++x) {
                // Pixels are stored blue, green, red, so the bytes are handed over in reverse.
                // Both bitmaps have the same row order, so y is not flipped.
                const uint8_t* p = in + size_t(y) * inStride + size_t(x) * 3;
                (*out)[size_t(y) * outStride + size_t(x)] = uint8_t(FindNearestColor(
                    p[2], p[1], p[0], reinterpret_cast<const BYTE*>(m_format.colours.data()),
                    int(m_format.colours.size()), 4, nullptr));
            }
        return true;
    }

  private:
    const Picture& m_format;
};

// Copies the finished temporary file in pieces of 1 MB, so memory use does not grow with the
// video. The source is opened sharing reads only, so the AVI writer must have closed it by now.
VeloqErrorCode CopyInto(const std::string& from, CDiskFile& file)
{
    HANDLE source = CreateFileA(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                0, nullptr);
    if (source == INVALID_HANDLE_VALUE)
        return VE_FILE_WRITE;
    std::vector<uint8_t> buffer(1 << 20);
    VeloqErrorCode code = VE_SUCCESS;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(source, buffer.data(), DWORD(buffer.size()), &got, nullptr)) {
            code = VE_FILE_WRITE;
            break;
        }
        if (got == 0)
            break;
        // Caught inside the loop so that the source handle is still closed when a write fails.
        try {
            file.Write(buffer.data(), got);
        } catch (CException* e) {
            code = FileExceptionToError(e);
            e->Delete();
            break;
        }
    }
    CloseHandle(source);
    return code;
}

// Checks the frames and settings, builds the video under a temporary name, reopens it to compare
// the sample count, and hands it to SaveFileSafely. Nothing is written at path before that last
// step, so an early return or a cancel leaves an existing video as it was.
VeloqErrorCode WriteAviFile(const char* path, StatusControlBlock* progressBlock,
                            CFrameSet* animation, const ExportSettings& settings)
{
    if (path == nullptr || *path == '\0' || animation == nullptr || animation->GetFrameCount() == 0)
        return VE_INVALID_PARAMETER;
    const int count = animation->GetFrameCount();

    // The format: the first frame's header and colours. Every frame has its size and depth,
    // and, at 8 bits or fewer, its colours.
    Picture format;
    if (!ReadPicture(PictureOf(animation->GetFrame(0)), &format))
        return VE_INVALID_PARAMETER;
    if (format.header.biBitCount != 8 && format.header.biBitCount != 24)
        return VE_INVALID_PARAMETER;
    // An 8-bit sample carries only indices, and the stream gets one colour table, taken from the
    // first frame. A frame with other colours would therefore show wrongly, so the tables must
    // match byte for byte.
    for (int f = 1; f < count; ++f) {
        Picture other;
        if (!ReadPicture(PictureOf(animation->GetFrame(f)), &other) ||
            other.header.biWidth != format.header.biWidth ||
            other.header.biHeight != format.header.biHeight ||
            other.header.biBitCount != format.header.biBitCount ||
            other.colours.size() != format.colours.size() ||
            (!format.colours.empty() && std::memcmp(other.colours.data(), format.colours.data(),
                                                    format.colours.size() * 4) != 0))
            return VE_INVALID_PARAMETER;
    }
    // 1064 is 40 for the header plus 256 x 4 for the largest colour table. formatSize counts only
    // the part in use: 16 colours give 40 + 64 = 104.
    std::vector<uint8_t> formatBuffer(1064, 0);
    std::memcpy(formatBuffer.data(), &format.header, 40);
    if (!format.colours.empty())
        std::memcpy(formatBuffer.data() + 40, format.colours.data(), format.colours.size() * 4);
    const LONG formatSize = LONG(40 + format.colours.size() * 4);
    const LONG width = format.header.biWidth;
    const LONG height = format.header.biHeight;

    // The stream to be, and the existing video when combining.
    AVISTREAMINFOA info{};
    CAviFile existing;
    CAviStream* source = nullptr;
    // The result is existing frames from 0 up to before, then the animation, then after existing
    // frames starting at afterFirst. For a new file all three stay zero, so both copy steps do
    // nothing.
    LONG before = 0;
    LONG afterFirst = 0;
    LONG after = 0;
    const double playing = animation->GetTotalDuration();
    if (settings.newFile != 0) {
        if (settings.framesPerSecond < 1 || settings.framesPerSecond > 100)
            return VE_INVALID_PARAMETER;
        info.fccType = settings.compressor.fccType ? settings.compressor.fccType : streamtypeVIDEO;
        info.fccHandler = settings.compressor.fccHandler;
        // Rate over scale is frames per second: 25 becomes 25000 / 1000.
        info.dwScale = 1000;
        info.dwRate = 1000 * DWORD(settings.framesPerSecond);
        info.dwQuality = settings.compressor.dwQuality;
        info.dwSuggestedBufferSize = DWORD(formatSize) + format.header.biSizeImage;
        info.rcFrame = {0, 0, width, height};
        std::strncpy(info.szName, kStreamName, sizeof info.szName - 1);
    } else {
        if (existing.Open(path, CAviFile::kRead) != AVIERR_OK ||
            (source = existing.StreamAt(0)) == nullptr)
            return VE_FILE_READ;
        info = source->GetInfo();
        const LONG length = source->GetLength();
        if (info.dwRate == 0 || info.dwScale == 0)
            return VE_INVALID_PARAMETER;
        if (info.rcFrame.right - info.rcFrame.left != width ||
            info.rcFrame.bottom - info.rcFrame.top != height)
            return VE_INVALID_PARAMETER;
        // A frame number beyond the video means its end, so kinds 0 and 2 then append.
        const LONG first = std::clamp<LONG>(settings.frameNumber, 0, length);
        const double rate = double(info.dwRate) / info.dwScale;
        switch (settings.kind) {
        // Overwrites from first on: the existing frames that the animation covers are dropped.
        // With 100 frames, first 20 and 2 seconds at 25 per second, after is 80 - 50 = 30, so
        // frames 0 to 19 and 70 to 99 remain.
        case 0:
            before = first;
            after = LONG(std::max(0.0, std::trunc(double(length - first) - playing * rate)));
            break;
        case 1:
            after = length;
            break;
        // Inserts at first, so no existing frame is lost.
        case 2:
            before = first;
            after = length - first;
            break;
        case 3:
            before = length;
            break;
        // Any other kind keeps no existing frame: the result is the animation alone, at the old
        // video's rate.
        default:
            break;
        }
        afterFirst = length - after;
        // info is a copy of the old stream's header. Rate and scale stay, so copied frames keep
        // their timing, while the counters that describe the old content go back to zero.
        info.dwLength = 0;
        info.dwInitialFrames = 0;
        info.dwEditCount = 0;
        info.dwFormatChangeCount = 0;
        info.fccHandler = settings.compressor.fccHandler;
        info.dwSuggestedBufferSize = DWORD(formatSize) + format.header.biSizeImage;
        info.rcFrame = {0, 0, width, height};
    }

    AVICOMPRESSOPTIONS options = settings.compressor;
    if (options.fccType == 0)
        options.fccType = streamtypeVIDEO;
    options.lpFormat = formatBuffer.data();
    options.cbFormat = DWORD(formatSize);
    options.lpParms = nullptr;
    options.cbParms = 0;

    // Declared outside the block that holds target, so on a return from there target is destroyed
    // before the guard deletes the file.
    TemporaryFile temporary(path);
    if (temporary.Name().empty())
        return VE_FILE_NOT_ACCESSIBLE;
    int64_t written = 0;
    {
        CAviFile target;
        HRESULT result = target.Open(temporary.Name().c_str(), CAviFile::kCreate);
        if (result == AVIERR_OK)
            result = target.CreateStream(info, &options);
        CAviStream* stream = target.StreamAt(0);
        if (result == AVIERR_OK && stream != nullptr)
            result = stream->SetFormat(formatBuffer.data(), formatSize);
        if (result != AVIERR_OK || stream == nullptr)
            return AviError(result);
        const AVISTREAMINFOA made = stream->GetInfo();

        Progress progress(progressBlock, settings.newFile != 0 ? count : count + before + after);
        if (!progress.Start())
            return VE_CANCELLED;
        FrameConverter converter(format);
        std::vector<uint8_t> pixels;
        // Copies existing frames from up to, but not including, to, converted to the new layout. A
        // frame that cannot be read or converted ends the whole job. written goes up once per
        // stored sample, for the comparison at the end.
        auto copyExisting = [&](LONG from, LONG to) -> VeloqErrorCode {
            for (LONG i = from; i < to; ++i) {
                const BITMAPINFOHEADER* dib = source->ReadFrame(i);
                if (dib == nullptr || !converter.Convert(dib, &pixels))
                    return VE_FILE_READ;
                const HRESULT put = stream->WriteSample(pixels.data(), LONG(pixels.size()));
                if (put != AVIERR_OK)
                    return AviError(put);
                ++written;
                if (!progress.Step())
                    return VE_CANCELLED;
            }
            return VE_SUCCESS;
        };
        VeloqErrorCode code = copyExisting(0, before);
        if (code != VE_SUCCESS)
            return code;

        // The animation sampled at the stream's rate; with no playing time each frame once.
        std::vector<double> ends(static_cast<size_t>(count), 0.0);
        // Delays are in hundredths of a second; ends holds the second at which each frame stops.
        // Delays of 10 and 20 give 0.1 and 0.3.
        double end = 0;
        for (int f = 0; f < count; ++f) {
            end += animation->GetFrame(f)->GetDelay() / 100.0;
            ends[size_t(f)] = end;
        }
        auto writeFrame = [&](int f) -> VeloqErrorCode {
            Picture picture;
            if (!ReadPicture(PictureOf(animation->GetFrame(f)), &picture))
                return VE_INVALID_PARAMETER;
            const HRESULT put =
                stream->WriteSample(picture.pixels.data(), LONG(picture.pixels.size()));
            if (put != AVIERR_OK)
                return AviError(put);
            ++written;
            return progress.Step() ? VE_SUCCESS : VE_CANCELLED;
        };
        if (playing <= 0) {
            for (int f = 0; f < count && code == VE_SUCCESS; ++f)
                code = writeFrame(f);
        } else {
            const double period = double(made.dwScale) / made.dwRate;
            int shown = 0;
            // The small offset gives a sample due on a frame boundary to the later frame and
            // avoids an extra one at the end. Two frames of 0.1 s at 10 per second are sampled at
            // 0.00001 and 0.10001, each once; 0.20001 ends the loop.
            for (double t = 0.00001; t < playing && code == VE_SUCCESS; t += period) {
                // shown only moves forward. It may pass several frames at once, so a frame shorter
                // than the period can get no sample, while a long one is repeated.
                while (shown < count - 1 && ends[size_t(shown)] < t)
                    ++shown;
                code = writeFrame(shown);
            }
        }
        if (code != VE_SUCCESS)
            return code;
        code = copyExisting(afterFirst, afterFirst + after);
        if (code != VE_SUCCESS)
            return code;
        // existing has the file at path open, and the check below opens the temporary by name, so
        // both are closed first.
        existing.Close();
        target.Close();
    }

    // Read back: the file must hold every sample written.
    {
        CAviFile check;
        PAVISTREAM stream = nullptr;
        AVISTREAMINFOA made{};
        if (check.Open(temporary.Name().c_str(), CAviFile::kRead) != AVIERR_OK ||
            AVIFileGetStream(check.GetInterface(), &stream, streamtypeVIDEO, 0) != AVIERR_OK)
            return VE_FILE_WRITE;
        AVIStreamInfoA(stream, &made, sizeof made);
        AVIStreamRelease(stream);
        if (int64_t(made.dwLength) != written)
            return VE_FILE_WRITE;
    }
    return SaveFileSafely(path, [&](CDiskFile& file) { return CopyInto(temporary.Name(), file); });
}

} // namespace

// Runs WriteAviFile and turns an exception that escapes it into a code. Running out of memory, for
// instance while copying pictures, has its own code; an unknown exception counts as a write
// failure.
VeloqErrorCode WriteAvi(const char* path, StatusControlBlock* progress, CFrameSet* animation,
                        const ExportSettings& settings)
{
    try {
        return WriteAviFile(path, progress, animation, settings);
    } catch (VeloqErrorCode code) {
        return code;
    } catch (const std::bad_alloc&) {
        return VE_OUT_OF_MEMORY;
    } catch (...) {
        return VE_FILE_WRITE;
    }
}
