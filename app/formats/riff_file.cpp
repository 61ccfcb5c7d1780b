// Resource Interchange File Format (Microsoft Multimedia Programming Interface and Data
// Specifications 1.0, chapter 2): chunk headers of id and little-endian size, "RIFF" and "LIST"
// chunks with a form or list type before their children, one pad byte after odd-sized data.
#include <formats/riff_file.h>

#include <formats/disk_file.h>
#include <formats/riff_chunk.h>

#include <afxexcept.h>

#include <new>

namespace {

// Assembles the value byte by byte, so neither the host's byte order nor the alignment of p
// matters: 10 02 00 00 in hex gives 0x210, or 528. Widening before the shift keeps a high p[3] out
// of the sign bit of int.
uint32_t ReadLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The inverse of ReadLE32: each cast keeps the low 8 bits of the shifted value.
void AppendLE32(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value >> 16));
    out.push_back(static_cast<uint8_t>(value >> 24));
}

// The largest file a 32-bit root size can describe.
constexpr uint64_t kLargestRiffFile = uint64_t{0xFFFFFFFFu} + 8;

// Parses a byte buffer into a RiffChunk tree by mutual recursion: ReadRoot checks the file header,
// ReadChildren steps through a range of siblings, and ReadChunk builds one chunk and calls
// ReadChildren again for a RIFF or LIST. Offsets are 64-bit, so adding a 32-bit size to one cannot
// wrap. The buffer is borrowed and must outlive the reader; the finished tree has its own copy of
// the data.
class TreeReader
{
  public:
    TreeReader(const uint8_t* bytes, uint64_t size) : m_bytes(bytes), m_size(size) {}

    // An expectedForm of 0 accepts any form. On a different form the call still succeeds, but the
    // root carries only its header and no children, so a caller must compare the type before
    // relying on the contents.
    VeloqErrorCode ReadRoot(std::unique_ptr<RiffChunk>* root, uint32_t expectedForm)
    {
        // Twelve bytes hold the id, the size and the form type, the least a root can be.
        if (m_size < 12 || ReadLE32(m_bytes) != kRiffId)
            return VE_FILE_CORRUPTED;
        const uint32_t size = ReadLE32(m_bytes + 4);
        // The size counts the 4-byte form type, so a smaller value cannot be right.
        if (size < 4)
            return VE_FILE_CORRUPTED;
        auto chunk = std::make_unique<RiffChunk>();
        RiffChunkHeader header;
        header.ckid = kRiffId;
        header.cksize = size;
        header.fccType = ReadLE32(m_bytes + 8);
        header.dwDataOffset = 8;
        chunk->SetHeader(&header);
        if (expectedForm == 0 || header.fccType == expectedForm) {
            // A stale root size is common: the children may reach the end of the file.
            const uint64_t end = std::min<uint64_t>(8 + uint64_t{size}, m_size);
            uint64_t childrenEnd = 0;
            // end decides where a child may start, m_size where its data may stop. With a root
            // size of 100 in a 500-byte file, end is 108: a child at 12 with 380 data bytes runs
            // to 400 and is accepted, and the loop then stops because 400 is past 108.
            VeloqErrorCode code = ReadChildren(chunk.get(), 12, end, m_size, 1, &childrenEnd);
            if (code != VE_SUCCESS)
                return code;
        }
        *root = std::move(chunk);
        return VE_SUCCESS;
    }

  private:
    const uint8_t* m_bytes;
    uint64_t m_size;
    // Counts chunks over the whole tree, not per list, so many small lists cannot add up past
    // kLargestRiffChunks.
    uint32_t m_chunks = 0;

    // A chunk header of printable id whose data fits before end.
    bool LooksLikeChunk(uint64_t at, uint64_t end) const
    {
        // Must come first: it keeps the reads below inside the range and the subtraction in the
        // last line from wrapping.
        if (at + 8 > end)
            return false;
        for (int i = 0; i < 4; ++i) {
            // Space is allowed because ids shorter than four letters are padded with it, as in
            // "fmt ".
            if (m_bytes[at + i] < 0x20 || m_bytes[at + i] > 0x7E)
                return false;
        }
        return ReadLE32(m_bytes + at + 4) <= end - at - 8;
    }

    // Reads siblings from start while a header fits before end; limit is the hard bound for their
    // data. *childrenEnd receives the offset after the last child, which is short of end when
    // fewer than 8 bytes are left over, and can be past end for the root.
    VeloqErrorCode ReadChildren(RiffChunk* parent, uint64_t start, uint64_t end, uint64_t limit,
                                int depth, uint64_t* childrenEnd)
    {
        // Bounds the recursion, and so the stack, that nested lists in a file can demand. Children
        // of the root are at depth 1.
        if (depth > kLargestRiffDepth)
            return VE_FILE_CORRUPTED;
        uint64_t at = start;
        while (at + 8 <= end) {
            std::unique_ptr<RiffChunk> child;
            uint64_t next = 0;
            VeloqErrorCode code = ReadChunk(at, limit, depth, &child, &next);
            if (code != VE_SUCCESS)
                return code;
            // AddChild takes ownership even when it runs out of memory, hence release() with no
            // cleanup on the error path.
            code = parent->AddChild(child.release());
            if (code != VE_SUCCESS)
                return code;
            at = next;
        }
        *childrenEnd = at;
        return VE_SUCCESS;
    }

    // The chunk at `at`, whose bytes must end by limit; *next is where the one after it starts.
    VeloqErrorCode ReadChunk(uint64_t at, uint64_t limit, int depth,
                             std::unique_ptr<RiffChunk>* out, uint64_t* next)
    {
        if (++m_chunks > kLargestRiffChunks)
            return VE_FILE_CORRUPTED;
        RiffChunkHeader header;
        header.ckid = ReadLE32(m_bytes + at);
        header.cksize = ReadLE32(m_bytes + at + 4);
        header.dwDataOffset = static_cast<uint32_t>(at + 8);
        const uint64_t dataStart = at + 8;
        uint64_t dataEnd = dataStart + header.cksize;
        if (dataEnd > limit)
            return VE_FILE_CORRUPTED;
        auto chunk = std::make_unique<RiffChunk>();
        if (header.ckid == kRiffId || header.ckid == kListId) {
            if (header.cksize < 4)
                return VE_FILE_CORRUPTED;
            header.fccType = ReadLE32(m_bytes + dataStart);
            chunk->SetHeader(&header);
            uint64_t childrenEnd = 0;
            // Inside a list both bounds are dataEnd, so a child that runs past its list makes the
            // file corrupted; only children of the root get the looser limit.
            VeloqErrorCode code =
                ReadChildren(chunk.get(), dataStart + 4, dataEnd, dataEnd, depth + 1, &childrenEnd);
            if (code != VE_SUCCESS)
                return code;
            // A list size that overshoots its children by a few bytes into the next chunk.
            const uint64_t claimedNext = dataEnd + (header.cksize & 1);
            // The size is cut only if no chunk starts where the list claims to end and one does
            // start where its children end. Take dataStart 108 and size 26: dataEnd is 134, and
            // one child with 8 data bytes spans 112 to 128. The 6 bytes left hold no header, so if
            // a chunk is found at 128 and none at 134, the size becomes 20 and reading goes on at
            // 128. Otherwise the claimed size stands.
            if (childrenEnd < dataEnd && !LooksLikeChunk(claimedNext, limit) &&
                LooksLikeChunk(childrenEnd, limit)) {
                dataEnd = childrenEnd;
                header.cksize = static_cast<uint32_t>(dataEnd - dataStart);
                // The header was stored before the children were read, so the corrected size has
                // to be stored again.
                chunk->SetHeader(&header);
            }
        } else {
            chunk->SetHeader(&header);
            VeloqErrorCode code = chunk->SetData(m_bytes + dataStart, header.cksize);
            if (code != VE_SUCCESS)
                return code;
        }
        // The pad byte of odd-sized data may be missing at the very end.
        *next = std::min<uint64_t>(dataEnd + (header.cksize & 1), limit);
        *out = std::move(chunk);
        return VE_SUCCESS;
    }
};

// Computes the size a chunk takes in the file from the tree itself, ignoring the stored cksize. A
// leaf with 5 data bytes needs 8 + 5 + 1 = 14.
VeloqErrorCode ChunkBytes(const RiffChunk& chunk, uint64_t* bytes)
{
    if (!chunk.IsContainer()) {
        *bytes = 8 + uint64_t{chunk.DataSize()} + (chunk.DataSize() & 1);
        return VE_SUCCESS;
    }
    // Id, size and type come before the children of a container.
    uint64_t total = 12;
    for (int i = 0; i < chunk.ChildCount(); ++i) {
        RiffChunk* child = nullptr;
        chunk.ChildAt(i, &child);
        uint64_t childBytes = 0;
        VeloqErrorCode code = ChunkBytes(*child, &childBytes);
        if (code != VE_SUCCESS)
            return code;
        total += childBytes;
        // Checked after each child, so the total stays small enough for the 32-bit size that
        // AppendChunk writes.
        if (total > kLargestRiffFile)
            return VE_OUT_OF_MEMORY;
    }
    *bytes = total;
    return VE_SUCCESS;
}

// Writes the chunk and its subtree depth first. It has no way to report an error, so ChunkBytes
// must have succeeded for the root beforehand, as WriteRiffMemory sees to.
void AppendChunk(const RiffChunk& chunk, std::vector<uint8_t>& out)
{
    uint64_t bytes = 0;
    ChunkBytes(chunk, &bytes);
    AppendLE32(out, chunk.Id());
    if (!chunk.IsContainer()) {
        AppendLE32(out, chunk.DataSize());
        if (chunk.DataSize() != 0)
            out.insert(out.end(), chunk.Data(), chunk.Data() + chunk.DataSize());
        if (chunk.DataSize() & 1)
            out.push_back(0);
        return;
    }
    // The size field leaves out the id and itself but counts the type: a container with one
    // 14-byte child takes 26 bytes and stores 18.
    AppendLE32(out, static_cast<uint32_t>(bytes - 8));
    AppendLE32(out, chunk.Type());
    for (int i = 0; i < chunk.ChildCount(); ++i) {
        RiffChunk* child = nullptr;
        chunk.ChildAt(i, &child);
        AppendChunk(*child, out);
    }
}

} // namespace

VeloqErrorCode ReadRiffMemory(const uint8_t* bytes, uint64_t size, std::unique_ptr<RiffChunk>* root,
                              uint32_t expectedForm)
{
    if (root == nullptr || (bytes == nullptr && size != 0))
        return VE_INVALID_PARAMETER;
    // Cleared up front, so after a failure past this point the caller finds an empty root, not an
    // earlier tree.
    root->reset();
    if (size > kLargestRiffFile)
        return VE_FILE_CORRUPTED;
    try {
        TreeReader reader(bytes, size);
        return reader.ReadRoot(root, expectedForm);
    } catch (const std::bad_alloc&) {
        return VE_OUT_OF_MEMORY;
    }
}

VeloqErrorCode ReadRiffFile(const char* path, std::unique_ptr<RiffChunk>* root,
                            uint32_t expectedForm)
{
    if (path == nullptr || *path == '\0' || root == nullptr)
        return VE_INVALID_PARAMETER;
    root->reset();
    std::vector<uint8_t> bytes;
    try {
        CDiskFile file;
        file.Open(path, DiskFileAccess::Read);
        const uint64_t length = file.GetLength();
        if (length > kLargestRiffFile)
            return VE_FILE_CORRUPTED;
        bytes.resize(static_cast<size_t>(length));
        uint64_t done = 0;
        while (done < length) {
            // A length can exceed what the 32-bit count of Read holds, so the file is taken in
            // parts of at most 1 GiB.
            const uint32_t part =
                static_cast<uint32_t>(std::min<uint64_t>(length - done, 1u << 30));
            const uint32_t read = file.Read(bytes.data() + done, part);
            if (read == 0)
                break;
            done += read;
        }
        // If the file ended early, the unread tail of zeros is cut off so that it is not parsed as
        // chunks.
        bytes.resize(static_cast<size_t>(done));
        file.Close();
    } catch (CException* e) {
        // MFC throws exceptions by pointer: the code must be taken from e before Delete releases
        // it.
        VeloqErrorCode code = FileExceptionToError(e);
        e->Delete();
        return code;
    } catch (const std::bad_alloc&) {
        return VE_OUT_OF_MEMORY;
    }
    return ReadRiffMemory(bytes.data(), bytes.size(), root, expectedForm);
}

VeloqErrorCode WriteRiffMemory(const RiffChunk& root, std::vector<uint8_t>* bytes)
{
    if (bytes == nullptr)
        return VE_INVALID_PARAMETER;
    uint64_t total = 0;
    VeloqErrorCode code = ChunkBytes(root, &total);
    if (code != VE_SUCCESS)
        return code;
    try {
        // Built aside and swapped in at the end, so *bytes keeps its old content if memory runs
        // out.
        std::vector<uint8_t> out;
        out.reserve(static_cast<size_t>(total));
        AppendChunk(root, out);
        bytes->swap(out);
    } catch (const std::bad_alloc&) {
        return VE_OUT_OF_MEMORY;
    }
    return VE_SUCCESS;
}

VeloqErrorCode WriteRiffFile(const char* path, const RiffChunk& root)
{
    if (path == nullptr || *path == '\0')
        return VE_INVALID_PARAMETER;
    std::vector<uint8_t> bytes;
    // The whole image is built in memory first, so a tree that cannot be written fails before the
    // file system is touched.
    VeloqErrorCode code = WriteRiffMemory(root, &bytes);
    if (code != VE_SUCCESS)
        return code;
    // Written beside the file and renamed over it: a failed save leaves the old file.
    return SaveFileSafely(path, [&bytes](CDiskFile& file) {
        uint64_t done = 0;
        while (done < bytes.size()) {
            const uint32_t part =
                static_cast<uint32_t>(std::min<uint64_t>(bytes.size() - done, 1u << 30));
            file.Write(bytes.data() + done, part);
            done += part;
        }
        return VE_SUCCESS;
    });
}
