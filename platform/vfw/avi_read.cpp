// The RIFF walk of an AVI file: headers, stream lists, and the sample index from OpenDML ix##
// chunks, idx1, or a bounded scan of the movi lists. Every size is checked against its parent
// and the file before it is used; a chunk that runs past the file ends the walk of its list.

#include "vfw/avi_internal.h"

#include <algorithm>
#include <cstring>

namespace kinemo::vfw {
namespace {

// Puts the first character in the lowest byte, as Le32 does, so ids read from the file compare as
// plain integers: "RIFF" is 0x46464952. The parameter type accepts only arrays of five, which
// makes a tag of another length a compile error.
constexpr uint32_t Tag(const char (&t)[5])
{
    return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
           uint32_t(uint8_t(t[3])) << 24;
}

// The Le helpers put values together byte by byte, so they work at any alignment and on any host
// byte order. They check no bounds; the caller must have read enough bytes.
uint16_t Le16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t Le64(const uint8_t* p)
{
    return uint64_t(Le32(p)) | uint64_t(Le32(p + 4)) << 32;
}

// The largest header chunk read into memory (strf with extra data, strn, avih, strh).
constexpr uint32_t kMaxHeaderChunk = 1u << 20;
// Index chunks are read in pieces of this many bytes.
constexpr uint32_t kIndexPiece = 64u * 1024;

// The stream number of a data chunk id ("00dc"), or -1.
int StreamOfChunk(uint32_t id)
{
    const char a = char(id & 0xFF);
    const char b = char((id >> 8) & 0xFF);
    // Only the first two characters count, as decimal digits: "01wb" gives 1, and "ix00" gives -1
    // because it starts with letters.
    if (a < '0' || a > '9' || b < '0' || b > '9')
        return -1;
    return (a - '0') * 10 + (b - '0');
}

// File positions with the end excluded. An equal begin and end means that the chunk is absent or
// empty.
struct Range
{
    uint64_t begin = 0;
    uint64_t end = 0;
};

// Works in two phases. The walk over the pieces fills the stream list and only notes where the
// movi lists and indexes lie; the samples are read afterwards, when all streams are known and
// chunk numbers can be checked against them.
class Walker
{
  public:
    Walker(ByteSource& source, AviContents* contents)
        : m_source(source), m_contents(contents), m_size(source.Size())
    {
    }

    HRESULT Run();

  private:
    // One chunk header at pos inside [pos, end): id, size (clipped to the parent when clip).
    bool Header(uint64_t pos, uint64_t end, uint32_t* id, uint64_t* size, bool clip);
    bool ReadChunk(uint64_t pos, uint32_t size, std::vector<uint8_t>* bytes);
    void WalkPiece(uint64_t begin, uint64_t end, bool first);
    void WalkHeaderList(uint64_t begin, uint64_t end);
    void WalkStreamList(uint64_t begin, uint64_t end);
    bool ReadSuperIndex(StreamData* stream, const Range& indx);
    bool ReadStandardIndex(StreamData* stream, uint64_t pos);
    bool ReadIdx1();
    void ScanMovi(const Range& movi, int depth);

    ByteSource& m_source;
    AviContents* m_contents;
    uint64_t m_size;
    std::vector<Range> m_movi;   // the data of every movi list
    uint64_t m_firstMoviTag = 0; // position of the first movi list's type, idx1's base
    Range m_idx1;
    // Runs parallel to the stream list: entry i belongs to stream i, so both must grow together.
    std::vector<Range> m_indx; // per stream, empty when none
    // Counts chunk headers over all movi lists and nested lists together, so the limit holds for
    // the whole scan and not for each list.
    uint64_t m_scanned = 0;
};

bool Walker::Header(uint64_t pos, uint64_t end, uint32_t* id, uint64_t* size, bool clip)
{
    if (pos + 8 > end)
        return false;
    uint8_t bytes[8];
    if (!m_source.ReadAt(pos, bytes, 8))
        return false;
    *id = Le32(bytes);
    *size = Le32(bytes + 4);
    // Clipping is for lists that may be cut off, where the remaining part is still useful. With
    // pos 100, end 150 and a stated size of 60, the size becomes 42; without clip the chunk is
    // refused.
    if (pos + 8 + *size > end) {
        if (!clip)
            return false;
        *size = end - pos - 8;
    }
    return true;
}

// Here pos is the start of the chunk's data, past the 8-byte header, unlike in Header. The size
// limit is tested before the resize, so a bad size cannot cause a large allocation.
bool Walker::ReadChunk(uint64_t pos, uint32_t size, std::vector<uint8_t>* bytes)
{
    if (size > kMaxHeaderChunk)
        return false;
    bytes->resize(size);
    return size == 0 || m_source.ReadAt(pos, bytes->data(), size);
}

HRESULT Walker::Run()
{
    uint8_t riff[12];
    if (m_size < 12 || !m_source.ReadAt(0, riff, 12))
        return AVIERR_FILEREAD;
    // The loop below only stops at a piece it does not recognise, so a file of another type has to
    // be refused here to get its proper error.
    if (Le32(riff) != Tag("RIFF") || Le32(riff + 8) != Tag("AVI "))
        return AVIERR_BADFORMAT;
    uint64_t pos = 0;
    bool first = true;
    // The pieces: RIFF AVI, then RIFF AVIX of OpenDML files, each walked within its size.
    for (int pieces = 0; pos + 12 <= m_size && pieces < 4096; ++pieces) {
        uint8_t head[12];
        if (!m_source.ReadAt(pos, head, 12) || Le32(head) != Tag("RIFF"))
            break;
        const uint32_t form = Le32(head + 8);
        if (form != (first ? Tag("AVI ") : Tag("AVIX")))
            break;
        const uint64_t size = Le32(head + 4);
        // The size includes the 4-byte form type, so anything smaller cannot be a piece.
        if (size < 4)
            break;
        // Only the walk is clipped to the file. The step to the next piece uses the stated size,
        // so a cut piece is the last one.
        const uint64_t end = std::min(pos + 8 + size, m_size);
        WalkPiece(pos + 12, end, first);
        first = false;
        // Chunks start at even positions: a size of 101 is followed by one padding byte that the
        // size does not include.
        pos = pos + 8 + size + (size & 1);
    }
    if (m_contents->streams.empty())
        return AVIERR_BADFORMAT;

    // The index: OpenDML's for every stream that has one, else idx1, else a scan.
    bool indexed = false;
    for (size_t i = 0; i < m_contents->streams.size(); ++i) {
        if (i < m_indx.size() && m_indx[i].end > m_indx[i].begin) {
            StreamData& stream = m_contents->streams[i];
            // A failed read may already have added some samples, so these are dropped rather than
            // left as a partial index.
            if (ReadSuperIndex(&stream, m_indx[i]))
                indexed = true;
            else
                stream.samples.clear();
        }
    }
    if (!indexed && m_idx1.end > m_idx1.begin)
        indexed = ReadIdx1();
    if (!indexed) {
        // ReadIdx1 can fail after adding samples; without clearing them the scan would list the
        // same chunks twice.
        for (StreamData& stream : m_contents->streams)
            stream.samples.clear();
        for (const Range& movi : m_movi)
            ScanMovi(movi, 0);
    }
    for (StreamData& stream : m_contents->streams) {
        // For video the samples found replace the header's count, even when there are none. Other
        // streams keep the header's length unless samples were found.
        if (stream.info.fccType == streamtypeVIDEO || !stream.samples.empty())
            stream.info.dwLength = DWORD(stream.samples.size());
        // Decoding needs a place to start, and the scan marks no sample as a key, so the first one
        // is always treated as such.
        if (!stream.samples.empty())
            stream.samples.front().key = true;
    }
    return AVIERR_OK;
}

void Walker::WalkPiece(uint64_t begin, uint64_t end, bool first)
{
    uint64_t pos = begin;
    while (pos + 8 <= end) {
        uint32_t id = 0;
        uint64_t size = 0;
        // A truncated file keeps what its last list holds.
        if (!Header(pos, end, &id, &size, true))
            return;
        if (id == Tag("LIST") && size >= 4) {
            uint8_t type[4];
            if (!m_source.ReadAt(pos + 8, type, 4))
                return;
            const uint32_t listType = Le32(type);
            // Headers and idx1 are taken only from the first piece, while movi lists are collected
            // from all of them.
            if (listType == Tag("hdrl") && first)
                WalkHeaderList(pos + 12, pos + 8 + size);
            else if (listType == Tag("movi")) {
                if (m_movi.empty())
                    m_firstMoviTag = pos + 8;
                m_movi.push_back({pos + 12, pos + 8 + size});
            }
        } else if (id == Tag("idx1") && first) {
            m_idx1 = {pos + 8, pos + 8 + size};
        }
        pos += 8 + size + (size & 1);
    }
}

void Walker::WalkHeaderList(uint64_t begin, uint64_t end)
{
    uint64_t pos = begin;
    while (pos + 8 <= end) {
        uint32_t id = 0;
        uint64_t size = 0;
        // Nothing is clipped here: a chunk that overruns the list ends the walk, and the streams
        // found before it stay.
        if (!Header(pos, end, &id, &size, false))
            return;
        // The last field used, the height, lies at offset 36 and ends at 40, hence the least size
        // accepted.
        if (id == Tag("avih") && size >= 40) {
            uint8_t avih[40];
            if (!m_source.ReadAt(pos + 8, avih, 40))
                return;
            m_contents->microSecPerFrame = Le32(avih);
            m_contents->flags = Le32(avih + 12);
            m_contents->width = Le32(avih + 32);
            m_contents->height = Le32(avih + 36);
        } else if (id == Tag("LIST") && size >= 4) {
            uint8_t type[4];
            if (!m_source.ReadAt(pos + 8, type, 4))
                return;
            if (Le32(type) == Tag("strl")) {
                if (m_contents->streams.size() >= kMaxStreams)
                    return;
                WalkStreamList(pos + 12, pos + 8 + size);
            }
        }
        pos += 8 + size + (size & 1);
    }
}

void Walker::WalkStreamList(uint64_t begin, uint64_t end)
{
    StreamData stream;
    Range indx;
    bool haveHeader = false;
    uint64_t pos = begin;
    while (pos + 8 <= end) {
        uint32_t id = 0;
        uint64_t size = 0;
        // Leaves the loop instead of returning, so the stream is still added below. Data chunks
        // name their stream by position, so a damaged stream that was left out would shift the
        // numbers of all those after it.
        if (!Header(pos, end, &id, &size, false))
            break;
        std::vector<uint8_t> bytes;
        // The fields up to the sample size take 48 bytes; the rectangle needs 56 and is read only
        // when it is there.
        if (id == Tag("strh") && size >= 48) {
            if (!ReadChunk(pos + 8, uint32_t(std::min<uint64_t>(size, 64)), &bytes))
                break;
            AVISTREAMINFOA& info = stream.info;
            info.fccType = Le32(&bytes[0]);
            info.fccHandler = Le32(&bytes[4]);
            info.dwFlags = Le32(&bytes[8]);
            info.wPriority = Le16(&bytes[12]);
            info.wLanguage = Le16(&bytes[14]);
            info.dwInitialFrames = Le32(&bytes[16]);
            info.dwScale = Le32(&bytes[20]);
            info.dwRate = Le32(&bytes[24]);
            info.dwStart = Le32(&bytes[28]);
            info.dwLength = Le32(&bytes[32]);
            info.dwSuggestedBufferSize = Le32(&bytes[36]);
            info.dwQuality = Le32(&bytes[40]);
            info.dwSampleSize = Le32(&bytes[44]);
            if (bytes.size() >= 56) {
                info.rcFrame.left = int16_t(Le16(&bytes[48]));
                info.rcFrame.top = int16_t(Le16(&bytes[50]));
                info.rcFrame.right = int16_t(Le16(&bytes[52]));
                info.rcFrame.bottom = int16_t(Le16(&bytes[54]));
            }
            haveHeader = true;
        } else if (id == Tag("strf")) {
            if (!ReadChunk(pos + 8, uint32_t(size), &bytes))
                break;
            stream.format = std::move(bytes);
        } else if (id == Tag("strn")) {
            // At most 63 bytes are read, which leaves room in the name for the terminator.
            if (!ReadChunk(pos + 8, uint32_t(std::min<uint64_t>(size, 63)), &bytes))
                break;
            std::memcpy(stream.info.szName, bytes.data(), bytes.size());
            stream.info.szName[std::min<size_t>(bytes.size(), 63)] = '\0';
        } else if (id == Tag("indx")) {
            indx = {pos + 8, pos + 8 + size};
        }
        pos += 8 + size + (size & 1);
    }
    // Without a header the stream keeps its place in the list but has no type, and a name read
    // from strn is cleared with the rest.
    if (!haveHeader)
        stream.info = AVISTREAMINFOA{};
    // A video stream without a rectangle takes its format's size.
    AVISTREAMINFOA& info = stream.info;
    if (info.fccType == streamtypeVIDEO && stream.format.size() >= 40 &&
        (info.rcFrame.right <= info.rcFrame.left || info.rcFrame.bottom <= info.rcFrame.top)) {
        const int32_t width = int32_t(Le32(&stream.format[4]));
        const int32_t height = int32_t(Le32(&stream.format[8]));
        // A negative height marks a top-down picture, so -240 becomes 240. It is negated in 64
        // bits because the lowest 32-bit value has no positive counterpart.
        info.rcFrame = {
            0, 0, std::clamp<int32_t>(width, 0, int32_t(kMaxDimension)),
            std::clamp<int32_t>(height < 0 ? -int64_t(height) : height, 0, int32_t(kMaxDimension))};
    }
    // Both lists get their entry here and nowhere else, which keeps the positions of streams and
    // index ranges equal.
    m_contents->streams.push_back(std::move(stream));
    m_indx.push_back(indx);
}

bool Walker::ReadSuperIndex(StreamData* stream, const Range& indx)
{
    if (indx.end - indx.begin < 24)
        return false;
    uint8_t head[24];
    if (!m_source.ReadAt(indx.begin, head, 24))
        return false;
    const uint16_t longsPerEntry = Le16(head);
    const uint8_t type = head[3];
    const uint32_t entries = Le32(head + 4);
    // The range starts at the chunk's data, but ReadStandardIndex expects the position of the
    // chunk header, 8 bytes earlier.
    if (type == 1) // a standard index in place of the super index
        return ReadStandardIndex(stream, indx.begin - 8);
    // Each entry takes 16 bytes, so a count larger than the chunk can hold is refused before the
    // loop trusts it.
    if (type != 0 || longsPerEntry != 4 || entries > (indx.end - indx.begin - 24) / 16)
        return false;
    for (uint32_t i = 0; i < entries; ++i) {
        uint8_t entry[16];
        if (!m_source.ReadAt(indx.begin + 24 + uint64_t(i) * 16, entry, 16))
            return false;
        // The first 8 bytes of an entry are the position of a standard index, counted from the
        // start of the file. One that cannot be read fails the whole super index.
        if (!ReadStandardIndex(stream, Le64(entry)))
            return false;
    }
    // An index that lists nothing counts as failed, so that idx1 or the scan gets its turn.
    return !stream->samples.empty();
}

bool Walker::ReadStandardIndex(StreamData* stream, uint64_t pos)
{
    uint32_t id = 0;
    uint64_t size = 0;
    // The position comes from the file, so it is compared with the file size first; a value near
    // the top of the range would otherwise wrap round when Header adds 8.
    if (pos > m_size || !Header(pos, m_size, &id, &size, false) || size < 24)
        return false;
    uint8_t head[24];
    if (!m_source.ReadAt(pos + 8, head, 24))
        return false;
    const uint16_t longsPerEntry = Le16(head);
    const uint32_t entries = Le32(head + 4);
    const uint64_t base = Le64(head + 12);
    // Entries take 8 bytes after the 24-byte head: a chunk of 824 bytes holds at most (824 - 24) /
    // 8 = 100.
    if (head[3] != 1 || longsPerEntry != 2 || entries > (size - 24) / 8)
        return false;
    // Samples from earlier standard indexes of the same stream count too, so many small indexes
    // cannot get past the limit together.
    if (stream->samples.size() + entries > kMaxSamples)
        return false;
    std::vector<uint8_t> piece;
    for (uint32_t done = 0; done < entries;) {
        const uint32_t count = std::min<uint32_t>(entries - done, kIndexPiece / 8);
        piece.resize(size_t(count) * 8);
        // The entries begin 32 bytes in: 8 for the chunk header and 24 for the head.
        if (!m_source.ReadAt(pos + 32 + uint64_t(done) * 8, piece.data(), count * 8))
            return false;
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t offset = Le32(&piece[k * 8]);
            const uint32_t length = Le32(&piece[k * 8 + 4]);
            // Offsets count from the index's own base. The top bit of the length marks a sample
            // that is not a key, so 0x80000400 means 1024 bytes and no key.
            Sample sample{base + offset, length & 0x7FFFFFFFu, (length & 0x80000000u) == 0};
            // A sample past the file ends the index: the file was cut there.
            if (sample.offset > m_size || sample.size > m_size - sample.offset)
                return !stream->samples.empty();
            stream->samples.push_back(sample);
        }
        done += count;
    }
    return true;
}

bool Walker::ReadIdx1()
{
    const uint64_t count = (m_idx1.end - m_idx1.begin) / 16;
    if (count == 0 || count > kMaxSamples)
        return false;
    // Offsets count from the movi list's type, or (some writers) from the file's start.
    uint64_t base = m_firstMoviTag;
    {
        uint8_t entry[16];
        if (!m_source.ReadAt(m_idx1.begin, entry, 16))
            return false;
        const uint32_t ckid = Le32(entry);
        const uint64_t offset = Le32(entry + 8);
        uint8_t at[4];
        // The first entry decides for the whole index: the base is right if the chunk id found
        // there matches the entry's. Where neither reading matches, offsets stay relative to the
        // movi type.
        const bool relative = base + offset + 4 <= m_size &&
                              m_source.ReadAt(base + offset, at, 4) && Le32(at) == ckid;
        if (!relative && offset + 4 <= m_size && m_source.ReadAt(offset, at, 4) && Le32(at) == ckid)
            base = 0;
    }
    std::vector<uint8_t> piece;
    for (uint64_t done = 0; done < count;) {
        const uint32_t n = uint32_t(std::min<uint64_t>(count - done, kIndexPiece / 16));
        piece.resize(size_t(n) * 16);
        if (!m_source.ReadAt(m_idx1.begin + done * 16, piece.data(), n * 16))
            return false;
        for (uint32_t k = 0; k < n; ++k) {
            const uint8_t* entry = &piece[k * 16];
            const uint32_t ckid = Le32(entry);
            const uint32_t flags = Le32(entry + 4);
            const uint64_t offset = Le32(entry + 8);
            const uint32_t size = Le32(entry + 12);
            const int number = StreamOfChunk(ckid);
            // A stream number beyond the list is skipped, since it would index past the end of the
            // streams.
            if ((flags & 0x1) != 0 || number < 0 || size_t(number) >= m_contents->streams.size())
                continue;
            // The entry points at the chunk header, and the sample's data starts 8 bytes later.
            const uint64_t data = base + offset + 8;
            if (data > m_size || size > m_size - data)
                continue; // past the end of a cut file
            const uint32_t kind = ckid >> 16;
            if (kind == (uint32_t('p') | uint32_t('c') << 8)) // palette change
                continue;
            m_contents->streams[size_t(number)].samples.push_back(
                {data, size, (flags & AVIIF_KEYFRAME) != 0});
        }
        done += n;
    }
    // One sample in any stream is enough for success; an index that gave none sends Run on to the
    // scan.
    for (const StreamData& stream : m_contents->streams)
        if (!stream.samples.empty())
            return true;
    return false;
}

void Walker::ScanMovi(const Range& movi, int depth)
{
    uint64_t pos = movi.begin;
    while (pos + 8 <= movi.end && m_scanned < kMaxSamples) {
        uint32_t id = 0;
        uint64_t size = 0;
        // Clipped, so the last chunk of a cut file is kept with the bytes that remain.
        if (!Header(pos, movi.end, &id, &size, true))
            return;
        ++m_scanned;
        // Samples may be grouped in "rec " lists, which are scanned in place to keep the file's
        // order. The depth limit bounds the recursion; a deeper list reaches the other branch and
        // is skipped, as its id names no stream.
        if (id == Tag("LIST") && size >= 4 && depth < 4) {
            uint8_t type[4];
            if (m_source.ReadAt(pos + 8, type, 4) && Le32(type) == Tag("rec "))
                ScanMovi({pos + 12, pos + 8 + size}, depth + 1);
        } else {
            const int number = StreamOfChunk(id);
            const uint32_t kind = id >> 16;
            if (number >= 0 && size_t(number) < m_contents->streams.size() &&
                kind != (uint32_t('p') | uint32_t('c') << 8)) {
                StreamData& stream = m_contents->streams[size_t(number)];
                // Chunk headers do not say which samples are keys, so none is marked here and Run
                // marks the first.
                stream.samples.push_back({pos + 8, uint32_t(size), false});
            }
        }
        pos += 8 + size + (size & 1);
    }
}

} // namespace

// Whatever contents held is discarded first. After a failure it can hold part of the headers, so
// callers should use it only when the result is AVIERR_OK.
HRESULT ReadAviContents(ByteSource& source, AviContents* contents)
{
    *contents = AviContents{};
    Walker walker(source, contents);
    return walker.Run();
}

} // namespace kinemo::vfw
