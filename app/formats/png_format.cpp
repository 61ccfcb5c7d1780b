// MNG (Multiple-image Network Graphics Format, version 1.0): MHDR, MEND, FRAM, DEFI, TERM, BACK,
// PLTE, tIME and the text chunks at the animation level (4.1, 4.2, 4.3, 4.4), the embedded PNG
// images between them; and single PNG files.
#include <formats/png_format.h>

#include "frame_layers.h"
#include "png_codec_internal.h"
#include <palisk_guards.h>

#include <model/frame.h>
#include <model/frame_set.h>
#include <model/read_budget.h>

#include <vdibcore/dib_layout.h>
#include <vdibcore/status_control_block.h>

#include <winbase.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

using namespace png;

namespace {

// Written as the timeout field of every FRAM chunk that WriteFrame emits. ReadFraming stops after
// the delay and does not look at this field.
constexpr uint32_t kInfiniteTimeout = 0x7FFFFFFF;

constexpr const char* kUnit = "formats/png_format";

// As long as the PNG signature and different from it in the first two bytes, so one read of eight
// bytes is enough to tell the two formats apart.
constexpr BYTE kMngSignature[8] = {0x8A, 'M', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The threshold works in both directions. ReadTermination turns any count from this value upwards
// into 0, and WriteHeaderChunks turns a 0 back into this value when there is more than one frame.
constexpr uint32_t kIterationsForever = 0x7FFF;
// What the writer declares: 100 ticks per second (delays in hundredths) and the profile of a
// simple animation with transparency and no JNG.
constexpr uint32_t kWrittenTicks = 100;
constexpr uint32_t kWrittenProfile = 11;
// A save is written under this name beside its file first.

// The animation-level kinds this reader handles; all others are skipped by their length.
enum class Kind
{
    Other,
    Mhdr,
    Mend,
    Text,
    CompressedText,
    Time,
    Back,
    Defi,
    Fram,
    Plte,
    Term,
    Ihdr,
    Trns,
};

// Pairs a chunk type with its kind. The fifth byte holds only the literal's closing zero and takes
// no part in the comparison.
struct KindEntry
{
    char type[5];
    Kind kind;
};

constexpr KindEntry kKinds[] = {
    {"MHDR", Kind::Mhdr},           {"MEND", Kind::Mend}, {"tEXt", Kind::Text},
    {"zTXt", Kind::CompressedText}, {"tIME", Kind::Time}, {"BACK", Kind::Back},
    {"DEFI", Kind::Defi},           {"FRAM", Kind::Fram}, {"PLTE", Kind::Plte},
    {"TERM", Kind::Term},           {"IHDR", Kind::Ihdr}, {"tRNS", Kind::Trns},
};

// Compares exactly four bytes, because the type in a chunk header has no closing zero. The match
// is case-sensitive, and a type not in the table gives Other, which the caller skips.
Kind KindOf(const BYTE* type)
{
    for (const KindEntry& entry : kKinds) {
        if (std::memcmp(entry.type, type, 4) == 0)
            return entry.kind;
    }
    return Kind::Other;
}

// Appends the high byte first, the reverse of ReadBE32: 0x01020304 goes out as 01 02 03 04.
void PutBE32(std::vector<BYTE>& out, uint32_t value)
{
    out.push_back(static_cast<BYTE>(value >> 24));
    out.push_back(static_cast<BYTE>(value >> 16));
    out.push_back(static_cast<BYTE>(value >> 8));
    out.push_back(static_cast<BYTE>(value));
}

// Writes the low 16 bits of the value; anything above them is dropped.
void PutBE16(std::vector<BYTE>& out, uint32_t value)
{
    out.push_back(static_cast<BYTE>(value >> 8));
    out.push_back(static_cast<BYTE>(value));
}

// Splits the system clock, which counts in UTC, into calendar fields for a tIME chunk. Used when
// no time stamp has been set.
CPngFormat::TimeStamp CurrentUtc()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    // Rounding down to whole days gives midnight, so the difference taken below is the time of
    // day, from 0 up to just under 24 hours.
    const auto today = floor<days>(now);
    const year_month_day date{today};
    const hh_mm_ss<seconds> time{duration_cast<seconds>(now - today)};
    CPngFormat::TimeStamp stamp;
    stamp.year = static_cast<uint16_t>(int(date.year()));
    stamp.month = static_cast<uint8_t>(unsigned(date.month()));
    stamp.day = static_cast<uint8_t>(unsigned(date.day()));
    stamp.hour = static_cast<uint8_t>(time.hours().count());
    stamp.minute = static_cast<uint8_t>(time.minutes().count());
    stamp.second = static_cast<uint8_t>(time.seconds().count());
    stamp.set = true;
    return stamp;
}

} // namespace

CPngFormat::CPngFormat(CFrameSet* frames)
{
    SetFrameSet(frames);
}

CPngFormat::~CPngFormat() = default;

// A null or empty name also marks the object as refused, so a Read or Write called after the
// failed Open returns VE_INVALID_PARAMETER instead of working on a stream that was not opened.
VeloqErrorCode CPngFormat::Open(const char* fileName, StreamMode mode, StatusControlBlock* progress)
{
    if (fileName == nullptr || *fileName == '\0') {
        SetRefused(true);
        return VE_INVALID_PARAMETER;
    }
    return CPngImageCodec::Open(fileName, mode, progress);
}

// ---------------------------------------------------------------------------------------------
// Reading

VeloqErrorCode CPngFormat::Read(WORD* depth)
{
    // Set before any check, so the caller gets a depth even when the read then fails.
    if (depth)
        *depth = 24;
    if (GetFrameSet() == nullptr || IsRefused())
        return VE_INVALID_PARAMETER;
    const StreamMode mode = GetMode();
    if (mode != StreamMode::Reading && mode != StreamMode::ReadingKeepTotals &&
        mode != StreamMode::ReadingFirstFrame)
        return VE_STREAM_NOT_READABLE;
    // Everything an earlier read left behind is reset here, because chunks only overwrite the
    // fields they carry. Without this a delay, clip or palette from the previous file would apply
    // to this one. Framing mode 1 is the starting value for streams with no FRAM, single PNG files
    // included.
    m_header = Header{};
    m_headerSeen = false;
    m_x = m_y = 0;
    m_clip = RECT{0, 0, 0, 0};
    m_objectId = m_doNotShow = m_concrete = 0;
    m_framingMode = 1;
    m_pendingDelay = kNoDelay;
    m_time = TimeStamp{};
    std::fill(std::begin(m_background), std::end(m_background), uint16_t(0));
    m_term = Termination{};
    m_paletteCount = 0;
    m_globalTransparency.clear();
    for (CString& text : m_texts)
        text = CString();
    // One budget for every image of this read.
    CReadBudget budget;
    // The budget is a local and the codec keeps a pointer to it, so the pointer must be cleared
    // again before this method returns, on failure as well as success.
    SetReadBudget(&budget);
    const VeloqErrorCode code = ReadSignatureAndBody();
    SetReadBudget(nullptr);
    // Frees an image or mask that MakeFrame did not take, as after a decoding error partway
    // through.
    ReleaseImage();
    if (code == VE_SUCCESS)
        FinishRead();
    return code;
}

// Chooses the reader by the first eight bytes. Read puts the number of bytes it got into count, so
// a file shorter than a signature fails both comparisons and ends as VE_NOT_PNG.
VeloqErrorCode CPngFormat::ReadSignatureAndBody()
{
    BYTE signature[8];
    uint32_t count = sizeof signature;
    VeloqErrorCode code = CBufferedFileStream::Read(signature, &count);
    if (code != VE_SUCCESS)
        return code;
    if (count == sizeof signature && std::memcmp(signature, kMngSignature, count) == 0)
        return ReadAnimation();
    if (count == sizeof signature && std::memcmp(signature, kSignature, count) == 0)
        return ReadSingleImage();
    return VE_NOT_PNG;
}

// Decodes one PNG and makes it the sole frame of a frame set that has no size yet. If the set
// already has a size, the image is decoded but no frame is added, and Read releases it.
VeloqErrorCode CPngFormat::ReadSingleImage()
{
    VeloqErrorCode code = ReadImage(false);
    if (code != VE_SUCCESS)
        return code;
    CFrameSet* frames = GetFrameSet();
    if (frames->GetWidth() > 0 && frames->GetHeight() > 0)
        return VE_SUCCESS;
    code = MakeFrame();
    if (code == VE_SUCCESS)
        frames->SetSize(LONG(GetWidth()), LONG(GetHeight()));
    return code;
}

// Allocates the whole length at once, so the length must have passed CheckChunkLength first. An
// empty chunk leaves the vector empty, and callers must not index it before checking the length.
VeloqErrorCode CPngFormat::ReadChunkBytes(uint32_t length, std::vector<BYTE>* data)
{
    data->clear();
    if (length == 0)
        return VE_SUCCESS;
    data->resize(length);
    return ReadExact(data->data(), length);
}

// Walks the chunks one at a time: four bytes of length, four of type, the data, then four of
// checksum. The loop ends at MEND, at the first error, or after one frame in ReadingFirstFrame
// mode. A stream that stops before MEND is an error, since the next header cannot be read.
VeloqErrorCode CPngFormat::ReadAnimation()
{
    CFrameSet* frames = GetFrameSet();
    for (;;) {
        BYTE header[8];
        VeloqErrorCode code = ReadExact(header, sizeof header);
        if (code != VE_SUCCESS)
            return code;
        const uint32_t length = ReadBE32(header);
        // Refused before anything is allocated for it.
        code = CheckChunkLength(length);
        if (code != VE_SUCCESS)
            return code;
        bool imageRead = false;
        // Noted before the chunk is handled but acted on after its checksum field is read, so MEND
        // is consumed whole and its own errors are still reported.
        const bool end = std::memcmp(header + 4, "MEND", 4) == 0;
        code = ReadAnimationChunk(header + 4, length, &imageRead);
        if (code != VE_SUCCESS)
            return code;
        // The embedded image's reader has read its chunks' checksum fields itself.
        if (!imageRead) {
            // The four bytes must be consumed even for a skipped chunk; otherwise the next header
            // would be read from the wrong position.
            BYTE crc[4];
            if (ReadExact(crc, sizeof crc) != VE_SUCCESS)
                return VE_NOT_PNG;
        }
        if (end)
            return VE_SUCCESS;
        if (GetMode() == StreamMode::ReadingFirstFrame && frames->GetFrameCount() >= 1)
            return VE_SUCCESS;
    }
}

// Handles one chunk whose eight header bytes are already read. On success the stream stands at the
// chunk's checksum field, except after an embedded image, which is read to its end and reported
// through imageRead.
VeloqErrorCode CPngFormat::ReadAnimationChunk(const BYTE* type, uint32_t length, bool* imageRead)
{
    const Kind kind = KindOf(type);
    if (kind == Kind::Ihdr) {
        // The IHDR header has already been taken from the stream, so its length is handed on to
        // the image reader.
        VeloqErrorCode code = ReadImage(true, length);
        *imageRead = true;
        if (code != VE_SUCCESS)
            return code;
        return MakeFrame();
    }
    // A global tRNS counts only after a PLTE that gave at least one colour; otherwise it is passed
    // over like an unknown chunk, without being loaded into memory.
    if (kind == Kind::Other || (kind == Kind::Trns && m_paletteCount == 0))
        return SkipChunkData(length);

    std::vector<BYTE> data;
    VeloqErrorCode code = ReadChunkBytes(length, &data);
    if (code != VE_SUCCESS)
        return code;
    switch (kind) {
    case Kind::Mhdr:
        if (m_headerSeen)
            return VE_PNG_CHUNK_ORDER;
        // Two lengths are accepted: 12 bytes for width, height and ticks alone, and 28 bytes for
        // all seven fields. The short one sets shortForm, which changes how BACK and TERM are read
        // later, so MHDR has to come before them.
        if (length != 12 && length != 28)
            return VE_PNG_CORRUPT_CHUNK;
        m_headerSeen = true;
        m_header.width = ReadBE32(&data[0]);
        m_header.height = ReadBE32(&data[4]);
        m_header.ticksPerSecond = ReadBE32(&data[8]);
        m_header.shortForm = length == 12;
        if (length == 28) {
            m_header.layerCount = ReadBE32(&data[12]);
            m_header.frameCount = ReadBE32(&data[16]);
            m_header.playTime = ReadBE32(&data[20]);
            m_header.profile = ReadBE32(&data[24]);
        }
        // The limit keeps a size of 0x80000000 or more from turning negative in a LONG. A size of
        // 0 is allowed here, and MakeFrame then replaces it with that of the first image.
        GetFrameSet()->SetSize(LONG(std::min(m_header.width, kLargestChunkLength)),
                               LONG(std::min(m_header.height, kLargestChunkLength)));
        return VE_SUCCESS;
    case Kind::Mend:
        if (!m_headerSeen)
            return VE_PNG_CHUNK_ORDER;
        return length == 0 ? VE_SUCCESS : VE_PNG_CORRUPT_CHUNK;
    case Kind::Text:
    case Kind::CompressedText:
        return ReadInfoText(data, kind == Kind::CompressedText);
    case Kind::Time:
        if (length != 7)
            return VE_PNG_CORRUPT_CHUNK;
        m_time.year = ReadBE16(&data[0]);
        m_time.month = data[2];
        m_time.day = data[3];
        m_time.hour = data[4];
        m_time.minute = data[5];
        m_time.second = data[6];
        m_time.set = true;
        return VE_SUCCESS;
    case Kind::Back:
        if (length < 6)
            return VE_PNG_CORRUPT_CHUNK;
        for (int i = 0; i < 3; ++i)
            m_background[i] = ReadBE16(&data[size_t(i) * 2]);
        // Streams with the short header have the first and third background components exchanged,
        // so they are swapped back into red, green, blue order.
        if (m_header.shortForm)
            std::swap(m_background[0], m_background[2]);
        return VE_SUCCESS;
    case Kind::Defi:
        ReadDefinition(data);
        return VE_SUCCESS;
    case Kind::Fram:
        return ReadFraming(data);
    case Kind::Plte:
        // Entries are three bytes each. A chunk of 771 bytes holds 257 of them, and 256 (768
        // bytes) are kept, which is what m_palette is filled with at most. An empty chunk sets the
        // count to 0 and so drops an earlier palette.
        if (length % 3 != 0)
            return VE_NOT_PNG;
        // The global palette holds 256 colours; more are not kept.
        m_paletteCount = static_cast<int>(std::min<uint32_t>(length / 3, 256));
        if (m_paletteCount)
            std::memcpy(m_palette, data.data(), size_t(m_paletteCount) * 3);
        return VE_SUCCESS;
    case Kind::Term:
        return ReadTermination(data);
    case Kind::Trns:
        m_globalTransparency = std::move(data);
        return VE_SUCCESS;
    default:
        return VE_SUCCESS;
    }
}

// Splits the data at its first zero byte into keyword and value and stores the value if the
// keyword is one of the three info keywords. A chunk without a zero is corrupt; an unknown keyword
// is ignored without error. Repeated keywords are joined with kInfoSeparator rather than replaced.
VeloqErrorCode CPngFormat::ReadInfoText(const std::vector<BYTE>& data, bool compressed)
{
    const BYTE* begin = data.data();
    const BYTE* zero =
        data.empty() ? nullptr : static_cast<const BYTE*>(std::memchr(begin, 0, data.size()));
    if (zero == nullptr)
        return VE_PNG_CORRUPT_CHUNK;
    const std::string keyword(reinterpret_cast<const char*>(begin), size_t(zero - begin));
    int which = -1;
    for (int i = 0; i < 3; ++i) {
        if (keyword == kInfoKeywords[i])
            which = i;
    }
    size_t at = size_t(zero - begin) + 1;
    std::string text;
    if (!compressed) {
        text = Latin1ToUtf8(begin + at, data.size() - at);
    } else {
        // After the keyword's zero a compressed text has one method byte, and only method 0 is
        // accepted. This is checked before the keyword, so a bad method fails the read even for a
        // text that would be ignored.
        if (at >= data.size())
            return VE_PNG_CORRUPT_CHUNK;
        if (data[at] != 0)
            return VE_DATA_ERROR;
        ++at;
        // Leaving here spares the inflation of a text nobody will keep.
        if (which < 0)
            return VE_SUCCESS;
        MemoryHandle inflated = nullptr;
        uint32_t size = 0;
        const VeloqErrorCode code =
            InflateBuffer(begin + at, uint32_t(data.size() - at), &inflated, &size, kLargestText);
        if (code != VE_SUCCESS)
            return code;
        // The owner is declared before the lock, so on leaving the scope the block is unlocked
        // first and then freed.
        palisk::OwnedBlock owned(inflated, kUnit);
        palisk::LockedBlock block(inflated, kUnit);
        if (inflated && !block)
            return VE_OUT_OF_MEMORY;
        if (inflated)
            text = Latin1ToUtf8(block.data(), size);
    }
    if (which < 0)
        return VE_SUCCESS;
    // The writer ends every line with CR LF; the last one is not part of the value.
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0)
        text.resize(text.size() - 2);
    if (!m_texts[which].IsEmpty())
        m_texts[which] += kInfoSeparator;
    m_texts[which] += CString(text.data(), static_cast<int>(text.size()));
    return VE_SUCCESS;
}

// Takes as many fields as the chunk is long enough to hold: the position needs 12 bytes and the
// clip 28. Position and clip go back to zero first, so a short DEFI cancels earlier ones, while
// the object id and the two flags keep their old values if absent.
void CPngFormat::ReadDefinition(const std::vector<BYTE>& data)
{
    const size_t length = data.size();
    m_x = m_y = 0;
    m_clip = RECT{0, 0, 0, 0};
    if (length >= 2)
        m_objectId = ReadBE16(&data[0]);
    if (length >= 3)
        m_doNotShow = data[2];
    if (length >= 4)
        m_concrete = data[3];
    if (length >= 12) {
        m_x = static_cast<int32_t>(ReadBE32(&data[4]));
        m_y = static_cast<int32_t>(ReadBE32(&data[8]));
    }
    if (length >= 28) {
        // The stream's order is left, right, top, bottom, which is not the member order of RECT.
        m_clip.left = static_cast<int32_t>(ReadBE32(&data[12]));
        m_clip.right = static_cast<int32_t>(ReadBE32(&data[16]));
        m_clip.top = static_cast<int32_t>(ReadBE32(&data[20]));
        m_clip.bottom = static_cast<int32_t>(ReadBE32(&data[24]));
    }
}

// Takes the framing mode and, if present, a new delay. A chunk that ends early is not an error:
// what was read so far stands. In the 14 bytes WriteFrame produces, the name is empty and its zero
// is at byte 1, so the change bytes start at 2 and the delay at 6.
VeloqErrorCode CPngFormat::ReadFraming(const std::vector<BYTE>& data)
{
    if (data.empty())
        return VE_SUCCESS;
    m_framingMode = data[0];
    // The subframe name runs from byte 1 to its zero; the four change bytes follow it, and the
    // interframe delay after them when the first asks for a change.
    const BYTE* zero = static_cast<const BYTE*>(std::memchr(data.data() + 1, 0, data.size() - 1));
    if (zero == nullptr)
        return VE_SUCCESS;
    const size_t changes = size_t(zero - data.data()) + 1;
    if (changes >= data.size() || data[changes] == 0)
        return VE_SUCCESS;
    const size_t delayAt = changes + 4;
    if (delayAt + 4 > data.size())
        return VE_SUCCESS;
    // The delay stays in force for every later image until another FRAM changes it; MakeFrame does
    // not clear it.
    m_pendingDelay = DelayInHundredths(ReadBE32(&data[delayAt]));
    return VE_SUCCESS;
}

// With 1000 ticks per second a delay of 250 becomes 250 * 100 / 1000 = 25 hundredths. A tick rate
// of 0 leaves the delay unscaled. The product is formed in 64 bits because a large 32-bit delay
// times 100 would overflow, and the result is capped to fit int32_t.
int32_t CPngFormat::DelayInHundredths(uint32_t delay) const
{
    // Delays count the header's ticks; the frames count hundredths of a second.
    uint64_t value = delay;
    const uint32_t ticks = m_header.ticksPerSecond;
    if (ticks != 0 && ticks != 100)
        value = value * 100 / ticks;
    return static_cast<int32_t>(std::min<uint64_t>(value, 0x7FFFFFFF));
}

// Accepts either the action byte alone or at least ten bytes: action, after-iterations, a
// four-byte delay and a four-byte count. Any length from 2 to 9, or 0, is corrupt.
VeloqErrorCode CPngFormat::ReadTermination(const std::vector<BYTE>& data)
{
    const size_t length = data.size();
    if (length != 1 && length < 10)
        return VE_PNG_CORRUPT_CHUNK;
    m_term.action = data[0];
    if (length >= 10) {
        m_term.afterIterations = data[1];
        m_term.delay = ReadBE32(&data[2]);
        const uint32_t iterations = ReadBE32(&data[6]);
        // An iterationMax of 0 stands for endless repetition, so a count of 5 stays 5 while
        // 0x7FFFFFFF becomes 0.
        m_term.iterationMax = iterations >= kIterationsForever ? 0 : iterations;
    }
    if (m_header.shortForm)
        m_term.action = m_term.afterIterations = 3;
    return VE_SUCCESS;
}

// Zeroes the mask wherever the image lies outside the DEFI clip, creating the mask through place
// if there is none; the caller then owns it. An empty or inverted rectangle, which includes the
// all-zero one set by default, means no clipping at all.
VeloqErrorCode CPngFormat::ClipImageMask(MemoryHandle* place, uint32_t width, uint32_t height) const
{
    const RECT& clip = m_clip;
    if (clip.right <= clip.left || clip.bottom <= clip.top)
        return VE_SUCCESS;
    // An opaque image has no mask until the clip cuts some of it away.
    if (*place == nullptr) {
        // The sums are made in 64 bits, since a position near the int32_t limit plus the width
        // would overflow.
        const bool inside = clip.left <= m_x && clip.top <= m_y &&
                            int64_t(m_x) + width <= clip.right &&
                            int64_t(m_y) + height <= clip.bottom;
        if (inside)
            return VE_SUCCESS;
        *place = NewOpaqueMask(width, height);
        if (*place == nullptr)
            return VE_OUT_OF_MEMORY;
    }
    const MemoryHandle mask = *place;
    palisk::LockedBlock block(mask, kUnit);
    DibLayout layout;
    if (!block || !ReadDibLayout(block.data(), PLK_GlobalSize(mask, kUnit, __LINE__),
                                 DibCheck::Pixels, &layout))
        return VE_OUT_OF_MEMORY;
    // The loops below index by width and height, so a mask of any other shape or depth must be
    // turned away first.
    if (layout.bits != 8 || layout.width != int64_t(width) || layout.height != int64_t(height))
        return VE_INVALID_PARAMETER;
    // The clipping rectangle is in the animation's coordinates, the image at the position.
    for (uint32_t y = 0; y < height; ++y) {
        const int64_t ay = int64_t(m_y) + y;
        // The rows of the mask are stored bottom-up, so image row 0 is the last one in memory.
        BYTE* row = block.data() + layout.pixelOffset + (uint64_t(height) - 1 - y) * layout.stride;
        for (uint32_t x = 0; x < width; ++x) {
            const int64_t ax = int64_t(m_x) + x;
            // Right and bottom are exclusive. With m_x at 10 and clip.left at 12, columns 0 and 1
            // of the image are cleared and column 2 is the first one kept.
            if (ax < clip.left || ax >= clip.right || ay < clip.top || ay >= clip.bottom)
                row[x] = 0;
        }
    }
    return VE_SUCCESS;
}

// Turns the image just decoded into a frame at the end of the frame set, using the position, clip,
// framing mode and delay gathered from the chunks before it.
VeloqErrorCode CPngFormat::MakeFrame()
{
    CFrameSet* frames = GetFrameSet();
    const uint32_t width = GetWidth();
    const uint32_t height = GetHeight();
    MemoryHandle image = TakeImage();
    MemoryHandle mask = TakeMask();
    // From here the two owners free the handles on every early return. Their addresses are passed
    // on, so a mask created by ClipImageMask lands in ownedMask and is freed with it too.
    palisk::OwnedBlock ownedImage(image, kUnit);
    palisk::OwnedBlock ownedMask(mask, kUnit);
    if (image == nullptr)
        return VE_OUT_OF_MEMORY;
    VeloqErrorCode code = ClipImageMask(ownedMask.address(), width, height);
    if (code != VE_SUCCESS)
        return code;

    // Colour tables of up to 8 bits; a truecolour image has none.
    const int colourType = GetColourType();
    // Grey images of 16 bits are limited to 8 here, while types 2 and 6 give 24, the value that
    // stands for no colour table.
    const int tableBits = colourType == 2 || colourType == 6 ? 24 : std::min(GetBitDepth(), 8);
    frames->GetGlobalPalette()->SetTableBits(tableBits);

    CAnimFrame* frame = new CAnimFrame;
    if (frame == nullptr)
        return VE_OUT_OF_MEMORY;
    code = FillFrame(frame, ownedImage.address(), ownedMask.address(), width, height);
    if (code != VE_SUCCESS) {
        delete frame;
        return code;
    }
    // Counted before the append, so that count - 1 below is the previous frame and not the new
    // one.
    const int32_t count = frames->GetFrameCount();
    code = frames->AppendFrame(frame);
    // The frame is deleted here only when the append failed; after a success it belongs to the
    // frame set.
    if (code != VE_SUCCESS) {
        delete frame;
        return code;
    }
    // An image placed away from the origin draws over the one before, which must stay.
    if ((m_x != 0 || m_y != 0) && count >= 1)
        frames->GetFrame(count - 1)->GetImage()->SetDisposal(1);
    frames->SetTransparentFlag(m_framingMode == 1 ? 1 : 0);
    // A header of no size leaves the animation the size of its first image.
    if (frames->GetWidth() <= 0 || frames->GetHeight() <= 0)
        frames->SetSize(LONG(width), LONG(height));
    return VE_SUCCESS;
}

// Fills a new frame with the layer, comment, placement, colour table, delay and disposal. On
// failure it leaves the frame to the caller, who deletes it.
VeloqErrorCode CPngFormat::FillFrame(CAnimFrame* frame, MemoryHandle* image, MemoryHandle* mask,
                                     uint32_t width, uint32_t height)
{
    VeloqErrorCode code = formats::AddWholeLayer(frame, image, mask, width, height);
    if (code != VE_SUCCESS)
        return code;

    frame->SetComment(GetComment());
    CPaletteImage* palette = frame->GetImage();
    palette->SetXOffset(m_x);
    palette->SetYOffset(m_y);
    palette->SetPartWidth(int32_t(width));
    palette->SetPartHeight(int32_t(height));
    BYTE rgb[768];
    const int colours = GetPalette(rgb);
    // The table is given its size before the colours are copied in. The local buffer has room for
    // 256 colours of three bytes.
    code = palette->SetTableBytes(DWORD(colours) * 3);
    if (code != VE_SUCCESS)
        return code;
    if (colours)
        palette->CopyTableIn(rgb);
    // Without a FRAM delay the frame keeps the delay it was constructed with.
    if (m_pendingDelay != kNoDelay)
        frame->SetDelay(m_pendingDelay);
    // Framing mode 1 gives disposal 2 and any other mode gives 1. MakeFrame may later change this
    // to 1, when the next image is placed away from the origin.
    palette->SetDisposal(m_framingMode == 1 ? 2 : 1);
    return VE_SUCCESS;
}

// Copies to the frame set what holds for the whole animation. It runs after a successful read
// only, because BACK, TERM and the texts can be replaced or extended by chunks right up to the
// end.
void CPngFormat::FinishRead()
{
    CFrameSet* frames = GetFrameSet();
    // The low byte of each 16-bit component is used. It matches what Write stores: 0x80 * 0x101 =
    // 0x8080, which comes back as 0x80.
    frames->SetBackgroundColour(
        RGB(m_background[0] & 0xFF, m_background[1] & 0xFF, m_background[2] & 0xFF));
    frames->SetPlayCount(static_cast<int16_t>(std::min<uint32_t>(m_term.iterationMax, 0x7FFF)));
    frames->SetInfoText1(m_texts[0]);
    frames->SetInfoText2(m_texts[1]);
    frames->SetInfoText3(m_texts[2]);
    CAnimPalette* global = frames->GetGlobalPalette();
    if (m_paletteCount > 0 && global->SetTableBytes(DWORD(m_paletteCount) * 3) == VE_SUCCESS)
        global->CopyTableIn(m_palette);
    frames->MarkGlobalPaletteInUse(1, 1);
}

// ---------------------------------------------------------------------------------------------
// Writing

VeloqErrorCode CPngFormat::Write()
{
    CFrameSet* frames = GetFrameSet();
    if (frames == nullptr || IsRefused())
        return VE_INVALID_PARAMETER;
    if (GetMode() != StreamMode::Writing)
        return VE_STREAM_NOT_WRITABLE;

    m_header = Header{};
    m_header.width = uint32_t(std::max<LONG>(frames->GetWidth(), 0));
    m_header.height = uint32_t(std::max<LONG>(frames->GetHeight(), 0));
    m_header.ticksPerSecond = kWrittenTicks;
    m_header.profile = kWrittenProfile;
    const COLORREF colour = frames->GetBackgroundColour();
    m_background[0] = uint16_t(GetRValue(colour) * 0x101);
    m_background[1] = uint16_t(GetGValue(colour) * 0x101);
    m_background[2] = uint16_t(GetBValue(colour) * 0x101);
    m_x = m_y = 0;
    m_clip = RECT{0, 0, 0, 0};
    m_framingMode = 1;
    m_term = Termination{};
    m_term.action = 3;
    m_term.iterationMax = uint16_t(frames->GetPlayCount());
    // The texts are held here shifted by one place: slot 0 has the second text, slot 1 the third
    // and slot 2 the first. The keyword order {1, 2, 0} in WriteHeaderChunks matches this, so each
    // text comes back in its own slot on reading. Change both together.
    m_texts[0] = frames->GetInfoText2();
    m_texts[1] = frames->GetInfoText3();
    m_texts[2] = frames->GetInfoText1();
    const bool globalPalette = frames->UsesGlobalPalette(1);
    m_paletteCount = 0;
    if (globalPalette) {
        const CAnimPalette* palette = frames->GetGlobalPalette();
        m_paletteCount = static_cast<int>(std::min<DWORD>(palette->GetTableBytes(), 768) / 3);
        if (m_paletteCount)
            palette->CopyTableOut(m_palette);
    }

    VeloqErrorCode code = CBufferedFileStream::Write(kMngSignature, sizeof kMngSignature);
    if (code == VE_SUCCESS)
        code = WriteHeaderChunks(globalPalette);
    for (int i = 0; code == VE_SUCCESS && i < frames->GetFrameCount(); ++i)
        code = WriteFrame(i, globalPalette);
    if (code == VE_SUCCESS)
        code = WriteChunk("MEND", nullptr, 0, false);
    return code;
}

VeloqErrorCode CPngFormat::SaveFile(const char* fileName, StatusControlBlock* progress)
{
    if (fileName == nullptr || *fileName == '\0') {
        SetRefused(true);
        return VE_INVALID_PARAMETER;
    }
    // Written beside the file and renamed over it only after a complete write.
    return SaveFileSafely(fileName, [&](CDiskFile& file) {
        VeloqErrorCode code = AttachFile(&file, StreamMode::Writing, CompressionMethod::Zlib,
                                         ChecksumMethod::Crc, progress);
        if (code == VE_SUCCESS)
            code = Write();
        const VeloqErrorCode closed = Close();
        return code == VE_SUCCESS ? closed : code;
    });
}

VeloqErrorCode CPngFormat::WriteHeaderChunks(bool globalPalette)
{
    CFrameSet* frames = GetFrameSet();
    std::vector<BYTE> mhdr;
    // Seven values of four bytes make the 28-byte form, so the reader does not take the file for
    // one with a short header.
    for (uint32_t value :
         {m_header.width, m_header.height, m_header.ticksPerSecond, m_header.layerCount,
          m_header.frameCount, m_header.playTime, m_header.profile})
        PutBE32(mhdr, value);
    VeloqErrorCode code = WriteChunk("MHDR", mhdr.data(), uint32_t(mhdr.size()), false);

    // Second, third, first info text, each under its own keyword.
    static constexpr int kTextOrder[3] = {1, 2, 0};
    for (int i = 0; code == VE_SUCCESS && i < 3; ++i)
        code = WriteTextChunk(kInfoKeywords[kTextOrder[i]], static_cast<const char*>(m_texts[i]));
    if (code != VE_SUCCESS)
        return code;

    const TimeStamp stamp = m_time.set ? m_time : CurrentUtc();
    std::vector<BYTE> time;
    PutBE16(time, stamp.year);
    // Two bytes of year and five single bytes give the seven that ReadAnimationChunk requires of a
    // tIME.
    time.insert(time.end(), {stamp.month, stamp.day, stamp.hour, stamp.minute, stamp.second});
    code = WriteChunk("tIME", time.data(), uint32_t(time.size()), false);

    if (code == VE_SUCCESS && globalPalette && m_paletteCount > 0)
        code = WriteChunk("PLTE", m_palette, uint32_t(m_paletteCount) * 3, false);

    std::vector<BYTE> back;
    for (uint16_t value : m_background)
        PutBE16(back, value);
    if (code == VE_SUCCESS)
        code = WriteChunk("BACK", back.data(), uint32_t(back.size()), false);

    // Two single bytes and two four-byte values make ten, the least ReadTermination accepts for
    // the full form.
    std::vector<BYTE> term = {static_cast<BYTE>(m_term.action),
                              static_cast<BYTE>(m_term.afterIterations)};
    PutBE32(term, m_term.delay);
    // A play count of 0 with three frames is written as 0x7FFF and read back as 0. With one frame
    // or none, the 0 is written as it is.
    const uint32_t iterations = m_term.iterationMax == 0 && frames->GetFrameCount() > 1
                                    ? kIterationsForever
                                    : m_term.iterationMax;
    PutBE32(term, iterations);
    if (code == VE_SUCCESS)
        code = WriteChunk("TERM", term.data(), uint32_t(term.size()), false);
    return code;
}

// Writes one frame as a FRAM chunk followed by its embedded PNG. FRAM has to come first, since the
// reader applies the delay and framing mode it holds to the image after it.
VeloqErrorCode CPngFormat::WriteFrame(int index, bool globalPalette)
{
    CFrameSet* frames = GetFrameSet();
    const CAnimFrame* frame = frames->GetFrame(index);
    if (frame == nullptr)
        return VE_INVALID_PARAMETER;
    // Mode 1 is read back as a set transparent flag and mode 4 as a clear one, so the flag
    // survives a save and reload.
    m_framingMode = frames->GetTransparentFlag() ? 1 : 4;
    // Name separator, delay and timeout changed for the rest of the stream, then the delay and
    // the default (infinite) timeout. The timeout field makes readers that look for bytes past
    // the delay before they take it (ImageMagick) read the delay too.
    std::vector<BYTE> fram = {static_cast<BYTE>(m_framingMode), 0, 2, 2, 0, 0};
    PutBE32(fram, uint32_t(std::max(frame->GetDelay(), 0)));
    PutBE32(fram, kInfiniteTimeout);
    VeloqErrorCode code = WriteChunk("FRAM", fram.data(), uint32_t(fram.size()), false);
    if (code != VE_SUCCESS)
        return code;

    PngWriteSource source;
    source.image = frame->GetLayerImageHandle();
    source.mask = frame->GetLayerMaskHandle();
    // The source holds bare pointers into this string and into rgb, so both must live until
    // WriteImage has returned.
    const CString comment = frame->GetComment();
    source.comment = static_cast<const char*>(comment);
    BYTE rgb[768];
    const CPaletteImage* palette = frame->GetImage();
    // The frame's own table is handed over only when the file has a global palette; otherwise
    // source.palette keeps its initial value.
    if (globalPalette) {
        source.paletteBytes = static_cast<int>(std::min<DWORD>(palette->GetTableBytes(), 768));
        if (source.paletteBytes) {
            palette->CopyTableOut(rgb);
            source.palette = rgb;
        }
    }
    const int tableBits = frames->GetGlobalPalette()->GetTableBits();
    // Only 1 to 8 bits describe a colour table; any other value, 0 included, is written as 24.
    source.tableBits = tableBits >= 1 && tableBits <= 8 ? tableBits : 24;
    if (source.image == nullptr)
        return VE_INVALID_PARAMETER;
    code = WriteImage(source);
    if (code != VE_SUCCESS)
        return code;
    if (StatusControlBlock* progress = GetProgress())
        ++progress->m_nFrameCount;
    return VE_SUCCESS;
}
