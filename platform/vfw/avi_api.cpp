// The AVIFile, AVIStream and get-frame calls over the reader, the writer and the codecs.

#include "vfw/avi_internal.h"
#include "vfw/avi_writer.h"
#include "vfw/codecs.h"

#include <winbase.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace kinemo::vfw {

// A file read through one handle; streams of one file share it.
class FileSource final : public ByteSource
{
  public:
    // Takes over the handle, and the destructor closes it, so code that fails after this point
    // must not close it again. The size is fixed here and bounds each later read.
    FileSource(HANDLE file, uint64_t size) : m_file(file), m_size(size) {}
    ~FileSource() override { CloseHandle(m_file); }
    uint64_t Size() const override { return m_size; }
    bool ReadAt(uint64_t offset, void* buffer, uint32_t count) override
    {
        // The test subtracts rather than adding offset and count, so a huge offset cannot wrap
        // round. With a size of 100 and an offset of 90, a count of 20 fails because 20 > 10.
        if (offset > m_size || count > m_size - offset)
            return false;
        // The handle has one file position for all the streams that share it, so the seek and the
        // reads after it must not interleave with those of another thread.
        std::lock_guard guard(m_lock);
        LONG high = LONG(offset >> 32);
        // The invalid value is also a legal low half of a position, so only the last error tells
        // failure from success, and it has to be cleared first.
        SetLastError(NO_ERROR);
        if (SetFilePointer(m_file, LONG(offset & 0xFFFFFFFF), &high, FILE_BEGIN) ==
                INVALID_SET_FILE_POINTER &&
            GetLastError() != NO_ERROR)
            return false;
        auto* bytes = static_cast<uint8_t*>(buffer);
        // ReadFile may deliver less than asked, so the loop goes on from where it stopped. Zero
        // bytes means the end of the file, which counts as failure because the caller was promised
        // all of them.
        while (count > 0) {
            DWORD got = 0;
            if (!ReadFile(m_file, bytes, count, &got, nullptr) || got == 0)
                return false;
            bytes += got;
            count -= got;
        }
        return true;
    }

  private:
    HANDLE m_file;
    uint64_t m_size;
    std::mutex m_lock;
};

namespace {

std::atomic<int> g_initialised{0};

// A sample is never larger than this, whatever the index says.
constexpr uint32_t kMaxSample = 256u << 20;

// The new stream starts with one reference, which belongs to the caller. It also takes one on the
// file, given back in the stream's destructor, so the file outlives its streams even if the
// application releases the file first.
KinemoAviStream* NewStream(KinemoAviStream::Kind kind, KinemoAviFile* file, int index)
{
    auto* stream = new KinemoAviStream;
    stream->kind = kind;
    stream->file = file;
    stream->index = index;
    AVIFileAddRef(file);
    return stream;
}

// Gives null for write and compressed streams as well as for bad handles, and callers use that to
// fall through to their other branches. The pointer leads into the file's own stream list, so it
// is good only while a reference keeps that file alive.
const StreamData* ReadStreamData(PAVISTREAM stream)
{
    if (stream == nullptr || stream->kind != KinemoAviStream::Kind::Read || stream->file == nullptr)
        return nullptr;
    const auto& streams = stream->file->contents.streams;
    if (stream->index < 0 || size_t(stream->index) >= streams.size())
        return nullptr;
    return &streams[size_t(stream->index)];
}

} // namespace
} // namespace kinemo::vfw

using namespace kinemo::vfw;

// One decoding session over a read stream. The two tables are built once at opening; the state
// below them moves with each picture. Ordinals count only non-empty samples, because empty ones
// are never sent to the decoder: sizes 10, 0, 5 give ordinals 0, 1, 1.
struct KinemoGetFrame
{
    // Holds one reference, taken as the last step of opening and given back on closing.
    PAVISTREAM stream = nullptr;
    StreamFormat format;
    std::unique_ptr<Decoder> decoder;
    Canvas canvas;
    int outputBits = 24;
    // Per sample: the count of non-empty samples before it; the key samples that are not empty.
    std::vector<uint32_t> ordinal;
    // Filled in ascending order, which the binary search in AVIStreamGetFrame depends on.
    std::vector<uint32_t> keys;
    // Decoding state: the next sample to send, the ordinal of the picture in the canvas.
    bool valid = false;
    // Set once the decoder has been told that no more input follows, so that this is said once per
    // run and not repeated.
    bool drained = false;
    uint32_t nextSample = 0;
    // After a reset this is one less than the key sample's ordinal, and it goes up by one with
    // each picture received.
    int64_t current = -1;
    std::vector<uint8_t> sample;
    // The memory behind the pointer AVIStreamGetFrame returns. The next successful call rebuilds
    // it and closing frees it, so a caller that needs the picture longer must copy it.
    std::vector<uint8_t> dib;
};

// A written file is finished when its last reference goes. Streams hold references too, so one
// unreleased stream keeps the file unfinished even after the application has released the file
// handle.
KinemoAviFile::~KinemoAviFile()
{
    if (writer)
        writer->Finish();
}

// A compressed stream holds its target as well as its own reference on the file, so releasing the
// target cannot delete the file under this stream. Each pointer gives back exactly the one
// reference it stands for.
KinemoAviStream::~KinemoAviStream()
{
    if (target)
        AVIStreamRelease(target);
    if (file)
        AVIFileRelease(file);
}

void WINAPI AVIFileInit(void)
{
    ++g_initialised;
}

void WINAPI AVIFileExit(void)
{
    if (g_initialised > 0)
        --g_initialised;
}

// Opens for reading or creates for writing. The result is set to null first and filled only on
// success; until then the unique_ptr owns the object, so each early return frees it together with
// whatever it holds.
HRESULT WINAPI AVIFileOpenA(PAVIFILE* file, LPCSTR path, UINT mode, LPVOID handler)
{
    if (file == nullptr)
        return AVIERR_BADPARAM;
    *file = nullptr;
    if (path == nullptr || *path == '\0' || handler != nullptr)
        return AVIERR_BADPARAM;
    auto object = std::make_unique<KinemoAviFile>();
    object->path = path;
    // Creation is tested before the write modes, so write bits are accepted along with OF_CREATE.
    // Without it they are refused below, since an existing file can only be read.
    if ((mode & OF_CREATE) != 0) {
        HANDLE handle = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return AVIERR_FILEOPEN;
        object->writing = true;
        object->writer = std::make_unique<AviWriter>(handle);
        std::strcpy(object->info.szFileType, "AVI");
        *file = object.release();
        return AVIERR_OK;
    }
    if ((mode & (OF_WRITE | OF_READWRITE)) != 0)
        return AVIERR_READONLY;
    HANDLE handle =
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return AVIERR_FILEOPEN;
    DWORD high = 0;
    // A file of 4294967295 bytes has the same low half as the failure value, so the last error
    // decides here too and must be cleared beforehand.
    SetLastError(NO_ERROR);
    const DWORD low = GetFileSize(handle, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
        // Closed by hand because no FileSource owns the handle yet. Once the source exists, the
        // failure return after ReadAviContents needs no such call.
        CloseHandle(handle);
        return AVIERR_FILEREAD;
    }
    object->source = std::make_unique<FileSource>(handle, uint64_t(high) << 32 | low);
    const HRESULT read = ReadAviContents(*object->source, &object->contents);
    if (read != AVIERR_OK)
        return read;
    AVIFILEINFOA& info = object->info;
    const AviContents& contents = object->contents;
    info.dwStreams = DWORD(contents.streams.size());
    info.dwFlags = contents.flags;
    info.dwWidth = contents.width;
    info.dwHeight = contents.height;
    std::strcpy(info.szFileType, "AVI");
    for (const StreamData& stream : contents.streams) {
        // The file's suggested buffer is the largest of its streams', so a buffer of that size
        // meets each stream's own suggestion.
        info.dwSuggestedBufferSize =
            std::max(info.dwSuggestedBufferSize, stream.info.dwSuggestedBufferSize);
        // A rate of zero serves as the mark for not yet filled, so the timing and length come from
        // the first video stream whose rate is not zero.
        if (stream.info.fccType == streamtypeVIDEO && info.dwRate == 0) {
            info.dwScale = stream.info.dwScale;
            info.dwRate = stream.info.dwRate;
            info.dwLength = stream.info.dwLength;
            // A main header without a usable size takes the stream's rectangle instead, which the
            // reader has already filled from the stream format where the header gave none.
            if (info.dwWidth == 0 || info.dwHeight == 0) {
                info.dwWidth = DWORD(stream.info.rcFrame.right - stream.info.rcFrame.left);
                info.dwHeight = DWORD(stream.info.rcFrame.bottom - stream.info.rcFrame.top);
            }
        }
    }
    *file = object.release();
    return AVIERR_OK;
}

HRESULT WINAPI AVIFileInfoA(PAVIFILE file, LPAVIFILEINFOA info, LONG size)
{
    if (file == nullptr || info == nullptr || size < 0)
        return AVIERR_BADPARAM;
    // Works on a copy so that the stream count can be adjusted for a file being written, whose
    // stored info is not updated when its stream is created. A caller with a smaller structure
    // gets only the leading bytes that fit.
    AVIFILEINFOA copy = file->info;
    if (file->writer)
        copy.dwStreams = file->writer->HasStream() ? 1 : 0;
    std::memcpy(info, &copy, std::min<size_t>(size_t(size), sizeof copy));
    return AVIERR_OK;
}

// The index counts only streams of the wanted type, while the new handle stores the position in
// the full list. With audio, video, video, asking for video 1 gives position 2; a type of 0
// matches every stream.
HRESULT WINAPI AVIFileGetStream(PAVIFILE file, PAVISTREAM* stream, DWORD type, LONG index)
{
    if (stream == nullptr)
        return AVIERR_BADPARAM;
    *stream = nullptr;
    if (file == nullptr || index < 0)
        return AVIERR_BADPARAM;
    if (file->writing)
        return AVIERR_NODATA;
    LONG seen = 0;
    const auto& streams = file->contents.streams;
    for (size_t i = 0; i < streams.size(); ++i) {
        if (type != 0 && streams[i].info.fccType != type)
            continue;
        if (seen++ == index) {
            *stream = NewStream(KinemoAviStream::Kind::Read, file, int(i));
            return AVIERR_OK;
        }
    }
    return AVIERR_NODATA;
}

// Makes a second read handle on the same stream of the same file; no samples are copied. Only read
// streams are accepted.
HRESULT WINAPI CreateEditableStream(PAVISTREAM* result, PAVISTREAM source)
{
    if (result == nullptr)
        return AVIERR_BADPARAM;
    *result = nullptr;
    if (ReadStreamData(source) == nullptr)
        return AVIERR_BADHANDLE;
    *result = NewStream(KinemoAviStream::Kind::Read, source->file, source->index);
    return AVIERR_OK;
}

ULONG WINAPI AVIFileAddRef(PAVIFILE file)
{
    return file ? ULONG(++file->references) : 0;
}

ULONG WINAPI AVIFileRelease(PAVIFILE file)
{
    if (file == nullptr)
        return 0;
    // The count is kept in a local because the object may be gone after the delete, so its member
    // cannot be read for the return value.
    const long left = --file->references;
    if (left == 0)
        delete file;
    return ULONG(std::max(left, 0L));
}

// Each kind keeps its header elsewhere: read streams in the file's contents, write streams in the
// writer. A compressed stream passes the call to its target, and that goes only one level deep
// because AVIMakeCompressedStream accepts only write streams as targets.
HRESULT WINAPI AVIStreamInfoA(PAVISTREAM stream, LPAVISTREAMINFOA info, LONG size)
{
    if (stream == nullptr || info == nullptr || size < 0)
        return AVIERR_BADPARAM;
    AVISTREAMINFOA copy{};
    if (const StreamData* data = ReadStreamData(stream))
        copy = data->info;
    else if (stream->kind == KinemoAviStream::Kind::Write && stream->file->writer)
        copy = stream->file->writer->Info();
    else if (stream->kind == KinemoAviStream::Kind::Compressed && stream->target)
        return AVIStreamInfoA(stream->target, info, size);
    else
        return AVIERR_BADHANDLE;
    std::memcpy(info, &copy, std::min<size_t>(size_t(size), sizeof copy));
    return AVIERR_OK;
}

LONG WINAPI AVIStreamLength(PAVISTREAM stream)
{
    // The header's length is unsigned, and the clamp keeps a large one from turning negative and
    // looking like the -1 that reports a bad handle.
    if (const StreamData* data = ReadStreamData(stream))
        return LONG(std::min<DWORD>(data->info.dwLength, INT32_MAX));
    if (stream && stream->kind == KinemoAviStream::Kind::Write && stream->file->writer)
        return stream->file->writer->Length();
    if (stream && stream->kind == KinemoAviStream::Kind::Compressed && stream->target)
        return AVIStreamLength(stream->target);
    return -1;
}

HRESULT WINAPI AVIStreamReadFormat(PAVISTREAM stream, LONG position, LPVOID format, LONG* size)
{
    (void)position;
    if (size == nullptr)
        return AVIERR_BADPARAM;
    const std::vector<uint8_t>* bytes = nullptr;
    if (const StreamData* data = ReadStreamData(stream))
        bytes = &data->format;
    else if (stream && stream->kind == KinemoAviStream::Kind::Write && stream->file->writer)
        bytes = &stream->file->writer->Format();
    else if (stream && stream->kind == KinemoAviStream::Kind::Compressed && stream->target)
        return AVIStreamReadFormat(stream->target, position, format, size);
    else
        return AVIERR_BADHANDLE;
    // A null buffer asks for the size alone, and this is the way to learn how much to allocate.
    if (format == nullptr) {
        *size = LONG(bytes->size());
        return AVIERR_OK;
    }
    if (*size < 0)
        return AVIERR_BADPARAM;
    // A short buffer gets the part that fits, and size reports the bytes copied, not the bytes
    // needed. A 40-byte buffer for a 1064-byte format receives 40 bytes, a size of 40 and
    // AVIERR_BUFFERTOOSMALL.
    const size_t copied = std::min<size_t>(size_t(*size), bytes->size());
    std::memcpy(format, bytes->data(), copied);
    *size = LONG(copied);
    return copied < bytes->size() ? AVIERR_BUFFERTOOSMALL : AVIERR_OK;
}

ULONG WINAPI AVIStreamAddRef(PAVISTREAM stream)
{
    return stream ? ULONG(++stream->references) : 0;
}

ULONG WINAPI AVIStreamRelease(PAVISTREAM stream)
{
    if (stream == nullptr)
        return 0;
    const long left = --stream->references;
    if (left == 0)
        delete stream;
    return ULONG(std::max(left, 0L));
}

// Prepares everything AVIStreamGetFrame relies on: the decoder, a canvas of the decoder's depth
// and the sample tables. No sample is read yet, so damaged sample data shows up only when a frame
// is asked for.
PGETFRAME WINAPI AVIStreamGetFrameOpen(PAVISTREAM stream, LPBITMAPINFOHEADER wanted)
{
    const StreamData* data = ReadStreamData(stream);
    if (data == nullptr || data->info.fccType != streamtypeVIDEO)
        return nullptr;
    auto frame = std::make_unique<KinemoGetFrame>();
    if (!ParseStreamFormat(data->format, &frame->format))
        return nullptr;
    // The plain DIB decoder gets the first try, and the codec library is asked only for formats it
    // declines.
    frame->decoder = MakeDibDecoder(frame->format);
    if (!frame->decoder)
        frame->decoder = MakeLavcDecoder(frame->format, data->info.fccHandler);
    if (!frame->decoder)
        return nullptr;
    frame->outputBits = frame->decoder->Bits();
    if (wanted != nullptr) {
        // The caller can choose the depth but not the size, because nothing here scales. Zero for
        // width or height means the stream's own.
        if (wanted->biBitCount != 24 || wanted->biCompression != BI_RGB ||
            (wanted->biWidth != 0 && uint32_t(wanted->biWidth) != frame->format.width) ||
            (wanted->biHeight != 0 && uint32_t(wanted->biHeight) != frame->format.height))
            return nullptr;
        frame->outputBits = 24;
    }
    Canvas& canvas = frame->canvas;
    canvas.width = frame->format.width;
    canvas.height = frame->format.height;
    canvas.bits = frame->decoder->Bits();
    canvas.colours = frame->format.colours;
    std::memcpy(canvas.palette, frame->format.palette, sizeof canvas.palette);
    canvas.Allocate();
    uint32_t nonEmpty = 0;
    frame->ordinal.reserve(data->samples.size());
    for (size_t i = 0; i < data->samples.size(); ++i) {
        frame->ordinal.push_back(nonEmpty);
        if (data->samples[i].size > 0) {
            // The first non-empty sample counts as a key even when it is not marked as one, so
            // each non-empty sample has a place to start decoding from.
            if (data->samples[i].key || frame->keys.empty())
                frame->keys.push_back(uint32_t(i));
            ++nonEmpty;
        }
    }
    // The reference is taken after the last check that can fail, so none of the early returns
    // above has to give it back.
    AVIStreamAddRef(stream);
    frame->stream = stream;
    return frame.release();
}

namespace {

// The canvas as a packed DIB of the output depth.
void BuildDib(KinemoGetFrame* frame)
{
    const Canvas& canvas = frame->canvas;
    const int bits = frame->outputBits;
    // DIB rows are padded to a multiple of 4 bytes. A width of 5 at 24 bits is 120 bits, and (120
    // + 31) / 32 * 4 gives 16 bytes for 15 of pixels.
    const size_t stride = (size_t(canvas.width) * unsigned(bits) + 31) / 32 * 4;
    // A colour count of zero in an 8-bit picture stands for the full 256 entries. Other depths
    // carry no table, so their pixels follow the header directly.
    const uint32_t colours = bits == 8 ? (canvas.colours ? canvas.colours : 256) : 0;
    frame->dib.assign(40 + size_t(colours) * 4 + stride * canvas.height, 0);
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = LONG(canvas.width);
    // A positive height declares the bottom row first, and the copies below keep the canvas's row
    // order, so the canvas must already hold its rows that way.
    header.biHeight = LONG(canvas.height);
    header.biPlanes = 1;
    header.biBitCount = WORD(bits);
    header.biCompression = BI_RGB;
    header.biSizeImage = DWORD(stride * canvas.height);
    header.biClrUsed = colours;
    std::memcpy(frame->dib.data(), &header, 40);
    std::memcpy(frame->dib.data() + 40, canvas.palette, size_t(colours) * 4);
    uint8_t* bitsOut = frame->dib.data() + 40 + size_t(colours) * 4;
    if (bits == canvas.bits) {
        std::memcpy(bitsOut, canvas.pixels.data(), stride * canvas.height);
        return;
    }
    // 8-bit canvas, 24-bit output.
    const size_t inStride = canvas.Stride();
    for (uint32_t y = 0; y < canvas.height; ++y)
        for (uint32_t x = 0; x < canvas.width; ++x) {
            const uint8_t index = canvas.pixels[y * inStride + x];
            // An index beyond the palette becomes black instead of reading an entry that was not
            // given.
            const RGBQUAD q = index < canvas.colours ? canvas.palette[index] : RGBQUAD{};
            uint8_t* o = bitsOut + y * stride + size_t(x) * 3;
            o[0] = q.rgbBlue;
            o[1] = q.rgbGreen;
            o[2] = q.rgbRed;
        }
}

} // namespace

// Finds which picture the position shows, restarts at a key sample only when it must, then decodes
// forward until the canvas holds that picture. Asking for the same position again decodes nothing
// and only rebuilds the DIB.
LPVOID WINAPI AVIStreamGetFrame(PGETFRAME frame, LONG position)
{
    if (frame == nullptr)
        return nullptr;
    const StreamData* data = ReadStreamData(frame->stream);
    if (data == nullptr || position < 0 || size_t(position) >= data->samples.size())
        return nullptr;
    // An empty sample repeats the picture before it.
    int64_t sampleIndex = position;
    // With sizes 10, 0, 0, position 2 goes back to sample 0. Empty samples at the very start have
    // no picture to repeat, so they give null.
    while (sampleIndex >= 0 && data->samples[size_t(sampleIndex)].size == 0)
        --sampleIndex;
    if (sampleIndex < 0)
        return nullptr;
    const int64_t target = frame->ordinal[size_t(sampleIndex)];
    // The key frame at or before it.
    auto key = std::upper_bound(frame->keys.begin(), frame->keys.end(), uint32_t(sampleIndex));
    // The search finds the first key after the sample, so the one wanted lies just before it. With
    // keys 0, 30, 60 and sample 45 it stops at 60 and 30 is used.
    if (key == frame->keys.begin())
        return nullptr;
    const uint32_t keySample = *(key - 1);
    const int64_t keyOrdinal = frame->ordinal[keySample];
    // A restart is needed after a failure, when going backwards, or when a key lies ahead of the
    // current picture and allows a jump. With the canvas at 10, target 20 and key 0, decoding
    // simply goes on; with target 45 and key 30 it restarts at 30.
    if (!frame->valid || target < frame->current || keyOrdinal > frame->current) {
        frame->decoder->Reset();
        frame->valid = true;
        frame->drained = false;
        frame->nextSample = keySample;
        frame->current = keyOrdinal - 1;
    }
    // Pictures the decoder already has are taken before more input is sent. The counting assumes
    // one picture for each non-empty sample, in the order of their ordinals; a decoder that broke
    // this would put the wrong picture in the canvas for a position.
    while (frame->current < target) {
        const int got = frame->decoder->Receive(&frame->canvas);
        if (got == 1) {
            ++frame->current;
            continue;
        }
        if (got < 0) {
            // Clearing this on each failure forces the next call to reset the decoder and start
            // again from a key sample, since the canvas and the counters no longer agree.
            frame->valid = false;
            return nullptr;
        }
        while (frame->nextSample < data->samples.size() &&
               data->samples[frame->nextSample].size == 0)
            ++frame->nextSample;
        if (frame->nextSample < data->samples.size()) {
            const Sample& sample = data->samples[frame->nextSample++];
            // Checked before the resize, so a wild size in the index does not lead to a huge
            // allocation.
            if (sample.size > kMaxSample) {
                frame->valid = false;
                return nullptr;
            }
            frame->sample.resize(sample.size);
            if (!frame->stream->file->source->ReadAt(sample.offset, frame->sample.data(),
                                                     sample.size) ||
                !frame->decoder->Send(frame->sample.data(), frame->sample.size())) {
                frame->valid = false;
                return nullptr;
            }
        } else if (!frame->drained) {
            // All samples are sent but the target picture is still missing, so the decoder may be
            // holding it back. A null send marks the end of the input, and the loop then collects
            // what is left.
            frame->drained = true;
            if (!frame->decoder->Send(nullptr, 0)) {
                frame->valid = false;
                return nullptr;
            }
        } else {
            // The decoder has been drained and still gave fewer pictures than there were samples;
            // without this exit the loop would never end.
            frame->valid = false;
            return nullptr;
        }
    }
    BuildDib(frame);
    return frame->dib.data();
}

HRESULT WINAPI AVIStreamGetFrameClose(PGETFRAME frame)
{
    if (frame == nullptr)
        return AVIERR_BADHANDLE;
    AVIStreamRelease(frame->stream);
    delete frame;
    return AVIERR_OK;
}

HRESULT WINAPI AVIFileCreateStreamA(PAVIFILE file, PAVISTREAM* stream, LPAVISTREAMINFOA info)
{
    if (stream == nullptr)
        return AVIERR_BADPARAM;
    *stream = nullptr;
    if (file == nullptr || info == nullptr)
        return AVIERR_BADPARAM;
    if (!file->writing || !file->writer)
        return AVIERR_READONLY;
    if (info->fccType != streamtypeVIDEO)
        return AVIERR_UNSUPPORTED;
    // The writer keeps the stream's header, not the stream object. It has at most one stream,
    // which is why the handle's index is 0.
    const HRESULT set = file->writer->SetInfo(*info);
    if (set != AVIERR_OK)
        return set;
    *stream = NewStream(KinemoAviStream::Kind::Write, file, 0);
    return AVIERR_OK;
}

// Puts a compressing layer over a write stream. No encoder is made yet, because it needs the
// picture format, which arrives later through AVIStreamSetFormat.
HRESULT WINAPI AVIMakeCompressedStream(PAVISTREAM* compressed, PAVISTREAM source,
                                       LPAVICOMPRESSOPTIONS options, LPVOID handler)
{
    if (compressed == nullptr)
        return AVIERR_BADPARAM;
    *compressed = nullptr;
    if (source == nullptr || options == nullptr || handler != nullptr ||
        source->kind != KinemoAviStream::Kind::Write)
        return AVIERR_BADPARAM;
    const DWORD code = options->fccHandler;
    // A handler of 0 or comptypeDIB stores the pictures uncompressed and so needs no entry in the
    // compressor list.
    if (code != 0 && code != comptypeDIB) {
        bool offered = false;
        for (const CompressorEntry& entry : OfferedCompressors())
            offered = offered || entry.handler == code;
        if (!offered)
            return AVIERR_NOCOMPRESSOR;
    }
    auto* stream = NewStream(KinemoAviStream::Kind::Compressed, source->file, 0);
    stream->options = *options;
    // These pointers lead to the caller's memory, which may be gone by the time the options are
    // used, so they are dropped from the copy.
    stream->options.lpFormat = nullptr;
    stream->options.cbFormat = 0;
    stream->options.lpParms = nullptr;
    stream->options.cbParms = 0;
    AVIStreamAddRef(source);
    stream->target = source;
    *compressed = stream;
    return AVIERR_OK;
}

HRESULT WINAPI AVIStreamSetFormat(PAVISTREAM stream, LONG position, LPVOID format, LONG size)
{
    (void)position;
    // The lower limit is the size of a BITMAPINFOHEADER; the upper one, 1 MiB, bounds the copy
    // made below.
    if (stream == nullptr || format == nullptr || size < 40 || size > (1 << 20))
        return AVIERR_BADPARAM;
    const auto* bytes = static_cast<const uint8_t*>(format);
    std::vector<uint8_t> given(bytes, bytes + size);
    if (stream->kind == KinemoAviStream::Kind::Write && stream->file->writer)
        return stream->file->writer->SetFormat(given);
    if (stream->kind != KinemoAviStream::Kind::Compressed || stream->target == nullptr)
        return AVIERR_BADHANDLE;
    AviWriter* writer = stream->target->file->writer.get();
    StreamFormat input;
    // A compressed stream takes only uncompressed, bottom-up pictures as input.
    if (writer == nullptr || !ParseStreamFormat(given, &input) ||
        input.header.biCompression != BI_RGB || input.topDown)
        return AVIERR_BADFORMAT;
    const DWORD handler = stream->options.fccHandler;
    if (handler == 0 || handler == comptypeDIB) {
        // As they are: the header, its colours, the image size made exact.
        const size_t stride = (size_t(input.width) * input.header.biBitCount + 31) / 32 * 4;
        BITMAPINFOHEADER header = input.header;
        header.biSize = 40;
        // Worked out afresh because callers may leave the field at zero: 320 by 240 at 24 bits is
        // 960 bytes a row and 230400 in all.
        header.biSizeImage = DWORD(stride * input.height);
        header.biClrUsed = input.colours;
        std::vector<uint8_t> out(40 + size_t(input.colours) * 4);
        std::memcpy(out.data(), &header, 40);
        std::memcpy(out.data() + 40, input.palette, size_t(input.colours) * 4);
        // The decoder is made only to learn whether the format is supported and is dropped at
        // once.
        if (MakeDibDecoder(input) == nullptr)
            return AVIERR_BADFORMAT;
        // Kept as the caller gave it, because AVIStreamWrite parses it for each sample and
        // compares the start of incoming data with it.
        stream->inputFormat = given;
        return writer->SetFormat(out);
    }
    // The encoder's timing comes from the header that AVIFileCreateStreamA gave the writer, so the
    // rate has to be right by then.
    const AVISTREAMINFOA info = writer->Info();
    stream->encoder = MakeEncoder(handler, given, stream->options, info.dwRate, info.dwScale);
    if (!stream->encoder)
        return AVIERR_BADFORMAT;
    stream->inputFormat = given;
    return writer->SetFormat(stream->encoder->OutputFormat());
}

// Appends one sample per call; start is ignored, so the order of calls is the order in the file.
// Both result counts are zeroed first and filled only when the writer accepts the sample.
HRESULT WINAPI AVIStreamWrite(PAVISTREAM stream, LONG start, LONG samples, LPVOID buffer, LONG size,
                              DWORD flags, LONG* samplesWritten, LONG* bytesWritten)
{
    (void)start;
    if (samplesWritten)
        *samplesWritten = 0;
    if (bytesWritten)
        *bytesWritten = 0;
    if (stream == nullptr || buffer == nullptr || size < 0 || samples != 1)
        return AVIERR_BADPARAM;
    const auto* data = static_cast<const uint8_t*>(buffer);
    size_t length = size_t(size);
    HRESULT result = AVIERR_OK;
    size_t stored = length;
    if (stream->kind == KinemoAviStream::Kind::Write && stream->file->writer) {
        result = stream->file->writer->WriteSample(data, length, (flags & AVIIF_KEYFRAME) != 0);
    } else if (stream->kind == KinemoAviStream::Kind::Compressed && stream->target) {
        AviWriter* writer = stream->target->file->writer.get();
        StreamFormat input;
        // The format comes from AVIStreamSetFormat, which must therefore be called on a compressed
        // stream before the first write.
        if (writer == nullptr || !ParseStreamFormat(stream->inputFormat, &input))
            return AVIERR_BADFORMAT;
        const size_t stride = (size_t(input.width) * input.header.biBitCount + 31) / 32 * 4;
        const size_t image = stride * input.height;
        const size_t packed = 40 + size_t(input.colours) * 4;
        // A whole packed DIB of the format: its pixels.
        if (length == packed + image && std::memcmp(data, stream->inputFormat.data(), 16) == 0) {
            data += packed;
            length -= packed;
        }
        if (length < image)
            return AVIERR_BADSIZE;
        if (!stream->encoder) {
            stored = image;
            // Uncompressed pictures are each complete, so all are marked as key samples whatever
            // flags the caller gave. Bytes beyond the image are left out.
            result = writer->WriteSample(data, image, true);
        } else {
            std::vector<uint8_t> out;
            bool key = false;
            if (!stream->encoder->Encode(data, length, &out, &key))
                return AVIERR_COMPRESSOR;
            stored = out.size();
            result = writer->WriteSample(out.data(), out.size(), key);
        }
    } else {
        return AVIERR_BADHANDLE;
    }
    if (result == AVIERR_OK) {
        ++stream->written;
        if (samplesWritten)
            *samplesWritten = 1;
        // Reports what was stored, which for an encoded sample is the compressed size and not the
        // size passed in.
        if (bytesWritten)
            *bytesWritten = LONG(std::min<size_t>(stored, INT32_MAX));
    }
    return result;
}
