// Reads the own animation file of own-file-format.md. Every length, count and size is checked
// against the bytes there and the file's limits before anything is made for it, and the whole
// animation is read into a fresh set that reaches the target only when the file is complete.

#include <formats/own_animation_format.h>

#include <model/adjustment_layer.h>
#include <model/frame_set.h>
#include <model/layer.h>
#include <model/layer_list.h>
#include <model/named_entries.h>
#include <model/read_budget.h>
#include <model/vector_object.h>

#include <afxarch.h>
#include <afxexcept.h>
#include <afxfile.h>
#include <palisk_guards.h>
#include <vdibcore/status_control_block.h>

#include "own_file_internal.h"

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <new>

namespace own_file {

namespace {

constexpr const char* kUnit = "formats/own_file_reader";

// Where the bytes come from: memory or a file through the buffered stream.
class Source
{
  public:
    virtual ~Source() = default;
    // Exactly count bytes; the caller has checked Left().
    virtual void Read(void* buffer, size_t count) = 0;
    virtual uint64_t Left() const = 0;
    virtual uint64_t Total() const = 0;
};

// The buffer stays the caller's and must outlive the source, since only the pointer is kept.
// m_position never passes m_size, so m_size - m_position cannot wrap below zero.
class MemorySource : public Source
{
  public:
    MemorySource(const BYTE* data, size_t size) : m_data(data), m_size(size) {}
    void Read(void* buffer, size_t count) override
    {
        if (count > m_size - m_position)
            throw VE_FILE_CORRUPTED;
        std::memcpy(buffer, m_data + m_position, count);
        m_position += count;
    }
    uint64_t Left() const override { return m_size - m_position; }
    uint64_t Total() const override { return m_size; }

  private:
    const BYTE* m_data;
    size_t m_size;
    size_t m_position = 0;
};

class FileSource : public Source
{
  public:
    // The stream must already be open when it is handed in: the total is taken from its remaining
    // bytes at this moment and stays fixed while BytesLeft() shrinks with reading.
    explicit FileSource(CBufferedFileStream* stream)
        : m_stream(stream), m_total(stream->BytesLeft())
    {
    }
    void Read(void* buffer, size_t count) override
    {
        BYTE* out = static_cast<BYTE*>(buffer);
        while (count > 0) {
            // ReadExact() takes a 32-bit count, so a large request goes in steps of at most 1 GiB:
            // 2.5 GiB becomes two full steps and one of half a GiB.
            const uint32_t step = static_cast<uint32_t>(std::min<size_t>(count, 1u << 30));
            const VeloqErrorCode code = m_stream->ReadExact(out, step);
            if (code == VE_FILE_READ)
                throw VE_FILE_CORRUPTED;
            if (code != VE_SUCCESS)
                throw code;
            out += step;
            count -= step;
        }
    }
    uint64_t Left() const override { return m_stream->BytesLeft(); }
    uint64_t Total() const override { return m_total; }

  private:
    CBufferedFileStream* m_stream;
    uint64_t m_total;
};

struct Chunk
{
    uint32_t id = 0;
    std::vector<BYTE> payload;
};

// Built byte by byte, so neither alignment nor the machine's byte order matters: 78 56 34 12 gives
// 0x12345678. The casts come before the shifts because a BYTE is promoted to signed int, where a
// top byte of 0x80 or more would run into the sign bit.
uint32_t GetLE32(const BYTE* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A chunk id added to the writer has to be added here too; otherwise Next() refuses it as damage,
// or skips it when the file has a newer minor version.
bool IsKnown(uint32_t id)
{
    for (uint32_t known : {kAnim, kPalg, kFram, kNent, kLayr, kVobj, kEnd})
        if (id == known)
            return true;
    return false;
}

// A palette block's table as written by PaletteTable.
void ReadPaletteTable(FieldReader& in, CPaletteBlock* palette)
{
    // The table is a row of three-byte colours, so a size that is no multiple of 3 would end in a
    // partial colour: 48 bytes are 16 colours, 47 are refused.
    const uint32_t tableBytes = in.U16();
    if (tableBytes > kLargestTableBytes || tableBytes % 3 != 0)
        throw VE_FILE_CORRUPTED;
    const BYTE* rgb = in.Take(tableBytes);
    palette->SetTableBytes(tableBytes);
    if (tableBytes != 0)
        palette->CopyTableIn(rgb);
}

// A new Palisk block of the bytes.
MemoryHandle BlockOf(const BYTE* bytes, size_t count)
{
    palisk::OwnedBlock block(palisk::Allocate(count, palisk::kMoveableZeroed, kUnit), kUnit);
    if (!block)
        throw VE_OUT_OF_MEMORY;
    {
        palisk::LockedBlock data(block.get(), kUnit);
        if (!data)
            throw VE_OUT_OF_MEMORY;
        std::memcpy(data.data(), bytes, count);
    }
    // The inner scope has ended the lock by now, and ownership passes to the caller. On the
    // throwing paths above the guard still holds the block and frees it.
    return block.Release();
}

// A packed block as a new Palisk block (null for count 0).
MemoryHandle ReadPackedBlock(FieldReader& in)
{
    const uint32_t count = in.U32();
    if (count == 0)
        return nullptr;
    return BlockOf(in.Take(count), count);
}

// Run() calls the Read methods in file order, and these get their chunks through Expect(), Take()
// and Next(), which share one chunk of look-ahead. Vector objects are collected apart from the
// frames in m_objects, for ReadInto() to deliver once the target has its frames. A Reader serves
// for a single run, since neither the budget nor the source is set back.
class Reader
{
  public:
    Reader(Source& source, StatusControlBlock* status, bool firstFrameOnly)
        : m_source(source), m_status(status), m_bFirstFrameOnly(firstFrameOnly)
    {
    }
    ~Reader()
    {
        // Deletes whatever is still in the lists, as after a failed read. Code that takes an
        // object over must also take its pointer out of these lists, or the object is deleted here
        // as well.
        for (auto& frame : m_objects)
            for (CVectorObject* object : frame)
                delete object;
    }

    void Run(CFrameSet& fresh);
    std::vector<std::vector<CVectorObject*>>& Objects() { return m_objects; }

  private:
    void ReadHeader();
    // The next chunk this version knows (unknown ones of a newer minor version skipped).
    Chunk& Next();
    Chunk Take();
    Chunk Expect(uint32_t id);
    // Whether the frame's VOBJ follows. What comes after the first frame does not matter to a
    // first-frame read: missing or damaged, it only means there are no objects.
    bool NextIsObjects();
    void ReadAnim(CFrameSet& fresh, const Chunk& chunk);
    void ReadPalg(CFrameSet& fresh, const Chunk& chunk);
    void ReadFrame(CFrameSet& fresh, int index);
    void ReadNamedEntries(CAnimFrame& frame, const Chunk& chunk);
    CLayer* ReadLayer(const Chunk& chunk);
    void Progress();
    // Counts the bytes a block about to be made takes.
    void Charge(uint64_t bytes);

    Source& m_source;
    // One budget serves the whole read, so blocks that each stay within their own limit are still
    // counted together.
    CReadBudget m_budget;
    StatusControlBlock* m_status;
    bool m_bFirstFrameOnly;
    bool m_bNewerMinor = false;
    bool m_bPending = false;
    Chunk m_pending;
    // This and the two indices below come from the animation chunk, before any frame exists, so
    // they wait here until Run() uses them.
    uint32_t m_nFrameCount = 0;
    int32_t m_nCurrentFrame = -1;
    int32_t m_nCurrentLayer = 0;
    std::vector<std::vector<CVectorObject*>> m_objects;
};

void Reader::ReadHeader()
{
    BYTE header[kHeaderBytes];
    if (m_source.Left() < kHeaderBytes)
        throw VE_INVALID_HEADER;
    m_source.Read(header, kHeaderBytes);
    if (std::memcmp(header, kOwnFileMagic, sizeof kOwnFileMagic) != 0)
        throw VE_INVALID_HEADER;
    // The version is two little-endian 16-bit numbers at offsets 8 and 10. A newer major version
    // is refused with a code of its own, so a caller can tell it from a file of another kind. A
    // newer minor one is read, and only changes how Next() treats unknown chunks.
    const uint32_t major = uint32_t(header[8]) | uint32_t(header[9]) << 8;
    const uint32_t minor = uint32_t(header[10]) | uint32_t(header[11]) << 8;
    if (major == 0)
        throw VE_INVALID_HEADER;
    if (major > kOwnFileMajorVersion)
        throw VE_FILTER_VERSION;
    m_bNewerMinor = minor > kOwnFileMinorVersion;
}

// Looks at the next chunk without using it up: calling it again returns the same one until Take()
// clears m_bPending. The reference is to m_pending, so its content is good only until the chunk is
// taken.
Chunk& Reader::Next()
{
    while (!m_bPending) {
        BYTE head[8];
        if (m_source.Left() < sizeof head)
            throw VE_FILE_CORRUPTED;
        m_source.Read(head, sizeof head);
        const uint32_t id = GetLE32(head);
        const uint32_t length = GetLE32(head + 4);
        // The 4 is the checksum after the payload. The sum is done in 64 bits because 0xFFFFFFFF
        // plus 4 would wrap to 3 in 32 bits and pass. Memory for the payload is taken only after
        // this check.
        if (uint64_t(length) + 4 > m_source.Left())
            throw VE_FILE_CORRUPTED;
        Chunk chunk;
        chunk.id = id;
        chunk.payload.resize(length);
        if (length != 0)
            m_source.Read(chunk.payload.data(), length);
        BYTE stored[4];
        m_source.Read(stored, 4);
        // The checksum runs over the four id bytes and then the payload, without the length field,
        // exactly as PutChunk() computes it.
        uLong crc = crc32(0L, head, 4);
        if (length != 0)
            crc = crc32_z(crc, chunk.payload.data(), length);
        if (static_cast<uint32_t>(crc) != GetLE32(stored))
            throw VE_FILE_CORRUPTED;
        // The id is judged after the checksum, so even a chunk that will be skipped has to be
        // intact.
        if (!IsKnown(id)) {
            if (!m_bNewerMinor)
                throw VE_FILE_CORRUPTED;
            continue;
        }
        m_pending = std::move(chunk);
        m_bPending = true;
    }
    return m_pending;
}

Chunk Reader::Take()
{
    Next();
    // Cleared so that the next call reads a new chunk instead of handing out the emptied
    // m_pending.
    m_bPending = false;
    return std::move(m_pending);
}

Chunk Reader::Expect(uint32_t id)
{
    if (Next().id != id)
        throw VE_FILE_CORRUPTED;
    return Take();
}

bool Reader::NextIsObjects()
{
    if (!m_bFirstFrameOnly)
        return Next().id == kVobj;
    try {
        return Next().id == kVobj;
    } catch (VeloqErrorCode) {
        return false;
    }
}

void Reader::Progress()
{
    if (m_status == nullptr || m_status->m_pfnProgress == nullptr)
        return;
    // At least 1, so that the division below holds for an empty source. With 1000 bytes in total
    // and 250 left, the position becomes 75.
    const uint64_t total = std::max<uint64_t>(m_source.Total(), 1);
    const uint64_t done = total - std::min(total, m_source.Left());
    m_status->m_nTotal = 100;
    m_status->m_nPosition = static_cast<int32_t>(done * 100 / total);
    if (m_status->m_pfnProgress(m_status) == 1)
        throw VE_CANCELLED;
}

void Reader::Charge(uint64_t bytes)
{
    const VeloqErrorCode code = m_budget.Charge(bytes);
    if (code != VE_SUCCESS)
        throw code;
}

void Reader::ReadAnim(CFrameSet& fresh, const Chunk& chunk)
{
    FieldReader in(chunk.payload.data(), chunk.payload.size());
    // The fields carry no tags: they are read in the order AnimPayload() writes them, and a change
    // on one side needs the same change on the other. Nothing is set on the frame set until the
    // whole payload has been read.
    const int32_t width = in.I32();
    const int32_t height = in.I32();
    const uint32_t depth = in.U16();
    const uint32_t grey = in.U8();
    const uint32_t background = in.U32();
    const uint32_t transparent = in.U8();
    // Stored as unsigned 16 bits; the cast brings the sign back, so 65535 becomes -1.
    const int16_t playCount = static_cast<int16_t>(in.U16());
    const int32_t paletteMode = in.I32();
    const int32_t extra = in.I32();
    m_nCurrentFrame = in.I32();
    m_nCurrentLayer = in.I32();
    m_nFrameCount = in.U32();
    if (width < 0 || height < 0)
        throw VE_FILE_CORRUPTED;
    // Multiplied in 64 bits: 70000 by 70000 is 4,900,000,000, which does not fit in 32. A size
    // beyond the limit is reported as lack of memory, not as damage.
    if (uint64_t(width) * uint64_t(height) > kLargestPixels)
        throw VE_OUT_OF_MEMORY;
    if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32)
        throw VE_FILE_CORRUPTED;
    if (m_nFrameCount > uint32_t(CFrameSet::kFrameLimit))
        throw VE_OUT_OF_MEMORY;
    const uint32_t entries = in.U16();
    // Has to come before the loop, because the table on the stack has exactly this many places.
    if (entries > kLargestFormatPalette)
        throw VE_FILE_CORRUPTED;
    RGBQUAD table[kLargestFormatPalette] = {};
    for (uint32_t i = 0; i < entries; ++i) {
        table[i].rgbBlue = BYTE(in.U8());
        table[i].rgbGreen = BYTE(in.U8());
        table[i].rgbRed = BYTE(in.U8());
        table[i].rgbReserved = BYTE(in.U8());
    }
    const std::string title = in.Text();
    const std::string author = in.Text();
    const std::string third = in.Text();
    in.End();

    fresh.SetSize(width, height);
    fresh.SetBitDepth(static_cast<WORD>(depth));
    fresh.GetFormat().SetGreyFlag(static_cast<BYTE>(grey));
    fresh.SetBackgroundColour(background);
    fresh.SetTransparentFlag(static_cast<BYTE>(transparent));
    fresh.SetPlayCount(playCount);
    fresh.SetPaletteMode(paletteMode);
    fresh.SetExtraValue(extra);
    if (entries != 0 &&
        fresh.GetFormat().SetPalette(table, static_cast<int>(entries)) != VE_SUCCESS)
        throw VE_OUT_OF_MEMORY;
    fresh.SetInfoText1(title.c_str());
    fresh.SetInfoText2(author.c_str());
    fresh.SetInfoText3(third.c_str());
}

void Reader::ReadPalg(CFrameSet& fresh, const Chunk& chunk)
{
    FieldReader in(chunk.payload.data(), chunk.payload.size());
    CAnimPalette& palette = *fresh.GetGlobalPalette();
    const uint32_t inUse = in.U8();
    ReadPaletteTable(in, &palette);
    palette.SetTableBits(in.I32());
    palette.SetCommentFlag(static_cast<BYTE>(in.U8()));
    palette.SetBackgroundIndex(in.I32());
    palette.SetValue(in.I32());
    in.End();
    if (inUse != 0)
        palette.Reset(TRUE);
}

void Reader::ReadNamedEntries(CAnimFrame& frame, const Chunk& chunk)
{
    FieldReader outer(chunk.payload.data(), chunk.payload.size());
    // The payload is the unpacked length followed by one zlib stream that fills the rest. The
    // length is charged before Inflate() allocates for it.
    const uint32_t expected = outer.U32();
    const size_t packedBytes = outer.Left();
    Charge(expected);
    const std::vector<BYTE> plain = Inflate(outer.Take(packedBytes), packedBytes, expected);
    FieldReader in(plain.data(), plain.size());
    CNamedEntryTables* tables = frame.GetNamedEntries();
    for (int list = 0; list < 2; ++list) {
        const uint32_t count = in.U32();
        // Each entry takes at least 20 bytes: a count larger than that cannot be there.
        if (count > in.Left() / 20)
            throw VE_FILE_CORRUPTED;
        // The 20 bytes are five four-byte fields: the name's length, the value, the flag and the
        // lengths of the two blocks. The name and both blocks may be empty.
        for (uint32_t i = 0; i < count; ++i) {
            const std::string name = in.Text();
            const int32_t value = in.I32();
            const int32_t flag = in.I32();
            palisk::OwnedBlock first(ReadPackedBlock(in), kUnit);
            palisk::OwnedBlock second(ReadPackedBlock(in), kUnit);
            std::unique_ptr<CNamedEntry> entry(
                new (std::nothrow) CNamedEntry(name.c_str(), first.get(), second.get(), value));
            if (entry == nullptr)
                throw VE_OUT_OF_MEMORY;
            // The entry holds both blocks from here on, so the guards let go. Releasing them
            // before the null check would lose the blocks when the entry could not be made.
            first.Release();
            second.Release();
            entry->SetFlag(flag);
            const bool stored =
                list == 0 ? tables->AppendFirst(entry.get()) : tables->AppendSecond(entry.get());
            if (!stored)
                throw VE_OUT_OF_MEMORY;
            entry.release();
        }
    }
    in.End();
}

CLayer* Reader::ReadLayer(const Chunk& chunk)
{
    FieldReader outer(chunk.payload.data(), chunk.payload.size());
    const int32_t kind = outer.I32();
    const uint32_t recordLength = outer.U32();
    const uint32_t extensionLength = outer.U32();
    const uint64_t total = uint64_t(recordLength) + extensionLength;
    if (total > kLargestInflated)
        throw VE_OUT_OF_MEMORY;
    const size_t packedBytes = outer.Left();
    // The record's pictures become the layer's blocks: charged before they are made.
    Charge(total);
    std::vector<BYTE> plain = Inflate(outer.Take(packedBytes), packedBytes, total);

    std::unique_ptr<CLayer> layer;
    try {
        // The kind is stored outside the packed record because it decides which class to make
        // before the record can be loaded. Kinds other than the adjustment one go to the factory.
        if (kind == CRasterLayer::kKindAdjustment)
            layer.reset(new CAdjustmentLayer);
        else
            layer.reset(GetLayerFactory()->NewLayer());
    } catch (const std::bad_alloc&) {
        throw VE_OUT_OF_MEMORY;
    }
    if (layer == nullptr)
        throw VE_OUT_OF_MEMORY;
    layer->SetKind(kind);

    // SerializeLayer() must use exactly recordLength bytes, or LoadExactly() throws. The fields
    // after the record are found by that length, not by where the loader stopped.
    LoadExactly(plain.data(), recordLength, [&](CArchive& ar) { layer->SerializeLayer(ar); });

    FieldReader in(plain.data() + recordLength, extensionLength);
    layer->SetLayerMaskState(in.I32());
    layer->SetFitState(in.I32());
    layer->SetMarker(in.U32());
    CLayerProperties& fill = layer->GetFill();
    fill.SetActive(in.U8() != 0);
    fill.SetColour(in.U32());
    fill.SetValue(static_cast<BYTE>(in.U8()));
    fill.SetBlendMode(static_cast<BYTE>(in.U8()));
    const RECT position = in.Rect();
    MemoryHandle mask = ReadPackedBlock(in);
    if (mask != nullptr)
        fill.SetMask(mask, position);
    else
        fill.SetPosition(position);
    in.End();
    return layer.release();
}

void Reader::ReadFrame(CFrameSet& fresh, int index)
{
    Chunk chunk = Expect(kFram);
    FieldReader in(chunk.payload.data(), chunk.payload.size());
    std::unique_ptr<CAnimFrame> frame;
    try {
        frame.reset(new CAnimFrame);
    } catch (VeloqErrorCode) {
        throw VE_OUT_OF_MEMORY;
    }
    if (frame == nullptr)
        throw VE_OUT_OF_MEMORY;
    frame->SetOwner(&fresh);
    frame->SetDelay(in.I32());
    frame->SetComment(in.Text().c_str());
    CPaletteImage& image = *frame->GetImage();
    const uint32_t inUse = in.U8();
    ReadPaletteTable(in, &image);
    image.SetTableBits(in.I32());
    image.SetCommentFlag(static_cast<BYTE>(in.U8()));
    image.SetBackgroundFlag(in.I32());
    image.SetXOffset(in.I32());
    image.SetYOffset(in.I32());
    image.SetPartWidth(in.I32());
    image.SetPartHeight(in.I32());
    image.SetDisposal(in.I32());
    image.SetTransparentIndex(in.I32());
    const uint32_t bitmapBytes = in.U32();
    const uint32_t packedBytes = in.U32();
    // A frame without a bitmap has both lengths zero; FramPayload() never writes one zero beside a
    // nonzero length.
    if ((bitmapBytes == 0) != (packedBytes == 0))
        throw VE_FILE_CORRUPTED;
    if (bitmapBytes != 0) {
        if (bitmapBytes > kLargestInflated)
            throw VE_OUT_OF_MEMORY;
        Charge(bitmapBytes);
        const std::vector<BYTE> bitmap = Inflate(in.Take(packedBytes), packedBytes, bitmapBytes);
        image.ReplaceDib(BlockOf(bitmap.data(), bitmap.size()));
    }
    if (inUse != 0)
        image.Reset(TRUE);
    const int32_t currentLayer = in.I32();
    const uint32_t layerCount = in.U32();
    in.End();
    if (layerCount > kLargestLayers)
        throw VE_OUT_OF_MEMORY;
    // -1 is the one negative value allowed. With 2 layers -1, 0 and 1 pass; with no layers only -1
    // does.
    if (currentLayer < -1 || (currentLayer >= 0 && uint32_t(currentLayer) >= layerCount))
        throw VE_FILE_CORRUPTED;

    if (Next().id == kNent)
        ReadNamedEntries(*frame, Take());
    // Exactly layerCount layer chunks must follow; if one is missing, Expect() meets another id
    // and throws. The unique_ptr lets go only after AddLayer() has accepted the layer.
    for (uint32_t l = 0; l < layerCount; ++l) {
        std::unique_ptr<CLayer> layer(ReadLayer(Expect(kLayr)));
        if (!frame->AddLayer(layer.get()))
            throw VE_OUT_OF_MEMORY;
        layer.release();
    }
    frame->GetLayers().SetCurrent(currentLayer);
    // Added for each frame, with objects or without, so that an index into m_objects stays the
    // frame's index.
    m_objects.emplace_back();
    if (NextIsObjects()) {
        Chunk objects = Take();
        m_objects.back() = ReadFrameObjects(objects.payload.data(), objects.payload.size());
    }
    const VeloqErrorCode code = fresh.AppendFrame(frame.get());
    if (code != VE_SUCCESS)
        throw code;
    frame.release();
}

void Reader::Run(CFrameSet& fresh)
{
    ReadHeader();
    ReadAnim(fresh, Expect(kAnim));
    ReadPalg(fresh, Expect(kPalg));
    const uint32_t frames =
        m_bFirstFrameOnly ? std::min<uint32_t>(m_nFrameCount, 1) : m_nFrameCount;
    for (uint32_t i = 0; i < frames; ++i) {
        ReadFrame(fresh, static_cast<int>(i));
        Progress();
    }
    // A first-frame read stops early, so neither the end chunk nor the end of the source is looked
    // for. A full read accepts nothing after the end chunk.
    if (!m_bFirstFrameOnly) {
        Expect(kEnd);
        if (m_source.Left() != 0)
            throw VE_FILE_CORRUPTED;
    }
    fresh.SetCurrentLayer(m_nCurrentLayer);
    // The stored index may lie beyond what was read: if frame 5 was current, a first-frame read
    // holds only frame 0 and the index is not applied.
    if (m_nCurrentFrame >= 0 && m_nCurrentFrame < fresh.GetFrameCount())
        fresh.SetCurrentFrame(m_nCurrentFrame);
}

// Reads into a fresh set and moves it into the target; the target ends empty on failure.
VeloqErrorCode ReadInto(CFrameSet* target, Source& source, StatusControlBlock* status,
                        BOOL firstFrameOnly)
{
    if (target == nullptr)
        return VE_INVALID_PARAMETER;
    // The target is emptied before reading starts, so its old frames are gone even when the header
    // already fails.
    target->DeleteAllFrames();
    ForgetFrameObjects(*target);
    VeloqErrorCode code = VE_SUCCESS;
    try {
        CFrameSet fresh;
        Reader reader(source, status, firstFrameOnly != FALSE);
        reader.Run(fresh);
        const int32_t currentFrame = fresh.GetCurrentFrame();
        code = target->CopyFrom(fresh);
        if (code == VE_SUCCESS) {
            target->SetBitDepth(fresh.GetBitDepth());
            target->GetFormat().SetGreyFlag(fresh.GetFormat().GetGreyFlag());
            code = target->GetFormat().CopyFrom(fresh.GetFormat());
            target->SetBackgroundColour(fresh.GetBackgroundColour());
            target->SetTransparentFlag(fresh.GetTransparentFlag());
            target->SetCurrentLayer(fresh.GetCurrentLayer());
            target->SetCurrentFrame(currentFrame);
        }
        // The objects go last, and only when the copies above succeeded. Until then the reader
        // holds them, and its destructor deletes them.
        if (code == VE_SUCCESS)
            DeliverFrameObjects(*target, reader.Objects());
    } catch (VeloqErrorCode thrown) {
        code = thrown;
    } catch (CException* e) {
        e->Delete();
        code = VE_FILE_CORRUPTED;
    } catch (const std::bad_alloc&) {
        code = VE_OUT_OF_MEMORY;
    }
    if (code != VE_SUCCESS) {
        target->DeleteAllFrames();
        ForgetFrameObjects(*target);
    }
    return code;
}

} // namespace

void LoadExactly(const BYTE* data, uint32_t length, const std::function<void(CArchive&)>& load)
{
    ULONGLONG used = 0;
    try {
        // A CMemFile attached to a buffer without a growth size neither copies nor frees it, so
        // the bytes stay the caller's. The const_cast only satisfies the constructor; a loading
        // archive does not write.
        CMemFile file(const_cast<BYTE*>(data), length);
        CArchive ar(&file, CArchive::load);
        load(ar);
        // Gives the read-ahead back, so that the position is what the loader used.
        ar.Flush();
        used = file.GetPosition();
        ar.Close();
    } catch (CException* e) {
        e->Delete();
        throw VE_FILE_CORRUPTED;
    }
    if (used != length)
        throw VE_FILE_CORRUPTED;
}

std::string FieldReader::Text()
{
    const uint32_t length = U32();
    if (length > kLargestText)
        throw VE_FILE_CORRUPTED;
    const BYTE* bytes = Take(length);
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

std::vector<BYTE> Inflate(const BYTE* data, size_t size, uint64_t expected)
{
    // Two limits hold before memory is taken: a fixed one, and one that grows with the input. Ten
    // packed bytes, for example, may claim at most 10 * 1040 + 64 = 10464.
    if (expected > kLargestInflated)
        throw VE_OUT_OF_MEMORY;
    // zlib cannot expand by more than about 1032 to 1: a length beyond that is no stream of
    // these bytes, and nothing is allocated for it.
    if (expected > uint64_t(size) * 1040 + 64)
        throw VE_FILE_CORRUPTED;
    // One byte of room past the length tells a longer stream from an exact one.
    std::vector<BYTE> out(static_cast<size_t>(expected) + 1);
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        throw VE_OUT_OF_MEMORY;
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&stream, Z_FINISH);
    // Success needs all three: the stream ended, it gave exactly the expected length, and no input
    // is left over. If 100 bytes were promised and 101 come out, the spare byte is filled and
    // total_out shows it.
    const bool ended =
        result == Z_STREAM_END && stream.total_out == expected && stream.avail_in == 0;
    inflateEnd(&stream);
    if (result == Z_MEM_ERROR)
        throw VE_OUT_OF_MEMORY;
    if (!ended)
        throw VE_FILE_CORRUPTED;
    out.resize(static_cast<size_t>(expected));
    return out;
}

} // namespace own_file

using namespace own_file;

bool IsOwnAnimationData(const void* data, size_t size)
{
    // Only the magic is compared, so true does not mean that the version can be read.
    return data != nullptr && size >= sizeof kOwnFileMagic &&
           std::memcmp(data, kOwnFileMagic, sizeof kOwnFileMagic) == 0;
}

VeloqErrorCode ReadOwnAnimation(CFrameSet* target, const void* data, size_t size,
                                StatusControlBlock* status, BOOL firstFrameOnly)
{
    // Null with a size is refused and leaves the target alone. Null with size 0 goes on, fails as
    // too short for a header, and the target ends empty.
    if (data == nullptr && size != 0)
        return VE_INVALID_PARAMETER;
    MemorySource source(static_cast<const BYTE*>(data), size);
    return ReadInto(target, source, status, firstFrameOnly);
}

VeloqErrorCode ReadOwnAnimationFile(CFrameSet* target, const char* path, StatusControlBlock* status,
                                    BOOL firstFrameOnly)
{
    if (target == nullptr || path == nullptr || *path == '\0')
        return VE_INVALID_PARAMETER;
    CBufferedFileStream stream;
    VeloqErrorCode code =
        stream.OpenFile(path, firstFrameOnly ? StreamMode::ReadingFirstFrame : StreamMode::Reading,
                        CompressionMethod::Stored, ChecksumMethod::None, nullptr);
    if (code != VE_SUCCESS) {
        target->DeleteAllFrames();
        return code;
    }
    FileSource source(&stream);
    code = ReadInto(target, source, status, firstFrameOnly);
    // Closed whatever the reading gave. A failed close counts only after a successful read, so the
    // first error is the one returned.
    const VeloqErrorCode closed = stream.Close();
    if (code == VE_SUCCESS && closed != VE_SUCCESS) {
        target->DeleteAllFrames();
        code = closed;
    }
    return code;
}

void InstallOwnFileReader()
{
    SetFrameSetFileReader(&ReadOwnAnimationFile);
}
