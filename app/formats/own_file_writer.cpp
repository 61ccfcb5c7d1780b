// Writes the own animation file of own-file-format.md. The same animation always gives the same
// bytes: no time stamps, one zlib level.

#include <formats/own_animation_format.h>

#include <model/frame_set.h>
#include <model/layer.h>
#include <model/layer_list.h>
#include <model/named_entries.h>

#include <afxarch.h>
#include <afxexcept.h>
#include <afxfile.h>
#include <palisk_guards.h>
#include <vdibcore/status_control_block.h>

#include "own_file_internal.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace own_file {

namespace {

constexpr const char* kUnit = "formats/own_file_writer";

// A chunk is the id, the payload length, the payload and the CRC, with the numbers little-endian:
// 5 payload bytes make 8 + 5 + 4 = 17 in the file, an empty payload 12. A failing sink becomes an
// exception here, which WriteAnimation() turns back into a return code.
void PutChunk(ByteSink& sink, uint32_t id, const std::vector<BYTE>& payload)
{
    if (payload.size() > 0xFFFFFFFFu)
        throw VE_OUT_OF_MEMORY;
    BYTE head[8];
    for (int i = 0; i < 4; ++i) {
        head[i] = BYTE(id >> (8 * i));
        head[4 + i] = BYTE(payload.size() >> (8 * i));
    }
    // Covers the id and the payload but not the length; Next() in the reader recomputes it the
    // same way.
    uLong crc = crc32(0L, head, 4);
    if (!payload.empty())
        crc = crc32_z(crc, payload.data(), payload.size());
    BYTE tail[4];
    for (int i = 0; i < 4; ++i)
        tail[i] = BYTE(crc >> (8 * i));
    VeloqErrorCode code = sink.Put(head, sizeof head);
    if (code == VE_SUCCESS && !payload.empty())
        code = sink.Put(payload.data(), payload.size());
    if (code == VE_SUCCESS)
        code = sink.Put(tail, sizeof tail);
    if (code != VE_SUCCESS)
        throw code;
}

// Appends to a vector it does not own. Put() itself returns only VE_SUCCESS; a lack of memory
// leaves it as std::bad_alloc, which WriteAnimation() catches.
class VectorSink : public ByteSink
{
  public:
    explicit VectorSink(std::vector<BYTE>* bytes) : m_bytes(bytes) {}
    VeloqErrorCode Put(const void* data, size_t count) override
    {
        const BYTE* begin = static_cast<const BYTE*>(data);
        m_bytes->insert(m_bytes->end(), begin, begin + count);
        return VE_SUCCESS;
    }

  private:
    std::vector<BYTE>* m_bytes;
};

// A block's bytes (empty for none).
std::vector<BYTE> BlockBytes(MemoryHandle handle)
{
    std::vector<BYTE> bytes;
    if (handle == nullptr)
        return bytes;
    palisk::LockedBlock data(handle, kUnit);
    if (!data)
        throw VE_OUT_OF_MEMORY;
    bytes.assign(data.data(), data.data() + data.size());
    return bytes;
}

// Nothing is compressed here: the block goes in as a 32-bit length and its raw bytes, and the
// callers deflate the whole buffer afterwards. A null handle is written as length 0, which the
// reader turns back into null.
void PackedBlock(FieldWriter& out, MemoryHandle handle)
{
    const std::vector<BYTE> bytes = BlockBytes(handle);
    if (bytes.size() > 0xFFFFFFFFu)
        throw VE_OUT_OF_MEMORY;
    out.U32(static_cast<uint32_t>(bytes.size()));
    out.Bytes(bytes.data(), bytes.size());
}

void PaletteTable(FieldWriter& out, const CPaletteBlock& palette)
{
    const DWORD tableBytes = std::min<DWORD>(palette.GetTableBytes(), kLargestTableBytes);
    BYTE rgb[kLargestTableBytes] = {};
    if (tableBytes != 0)
        palette.CopyTableOut(rgb);
    out.U16(tableBytes);
    out.Bytes(rgb, tableBytes);
}

std::vector<BYTE> AnimPayload(const CFrameSet& set)
{
    std::vector<BYTE> payload;
    FieldWriter out(&payload);
    // ReadAnim() takes these fields by position alone, so a field added, dropped or moved here
    // shifts all that follow unless the reader changes with it.
    out.I32(set.GetWidth());
    out.I32(set.GetHeight());
    out.U16(set.GetBitDepth());
    out.U8(set.GetFormat().GetGreyFlag());
    out.U32(set.GetBackgroundColour());
    out.U8(set.GetTransparentFlag());
    out.U16(static_cast<uint16_t>(set.GetPlayCount()));
    out.I32(set.GetPaletteMode());
    out.I32(set.GetExtraValue());
    out.I32(set.GetCurrentFrame());
    out.I32(set.GetCurrentLayer());
    out.U32(static_cast<uint32_t>(set.GetFrameCount()));
    // Cut to the count the reader accepts, so a larger palette loses its last entries instead of
    // making the file unreadable.
    const int entries = std::min<int>(set.GetFormat().GetPaletteCount(), kLargestFormatPalette);
    out.U16(static_cast<uint32_t>(entries));
    const RGBQUAD* table = set.GetFormat().GetPaletteEntries();
    for (int i = 0; i < entries; ++i) {
        out.U8(table[i].rgbBlue);
        out.U8(table[i].rgbGreen);
        out.U8(table[i].rgbRed);
        out.U8(table[i].rgbReserved);
    }
    out.Text(set.GetInfoText1());
    out.Text(set.GetInfoText2());
    out.Text(set.GetInfoText3());
    return payload;
}

std::vector<BYTE> PalgPayload(const CFrameSet& set)
{
    const CAnimPalette& palette = *set.GetGlobalPalette();
    std::vector<BYTE> payload;
    FieldWriter out(&payload);
    out.U8(palette.IsInUse() ? 1 : 0);
    PaletteTable(out, palette);
    out.I32(palette.GetTableBits());
    out.U8(palette.GetCommentFlag());
    out.I32(palette.GetBackgroundIndex());
    out.I32(palette.GetValue());
    return payload;
}

std::vector<BYTE> FramPayload(const CAnimFrame& frame)
{
    std::vector<BYTE> payload;
    FieldWriter out(&payload);
    out.I32(frame.GetDelay());
    out.Text(frame.GetComment());
    const CPaletteImage& image = *frame.GetImage();
    out.U8(image.IsInUse() ? 1 : 0);
    PaletteTable(out, image);
    out.I32(image.GetTableBits());
    out.U8(image.GetCommentFlag());
    for (int32_t value :
         {image.GetBackgroundFlag(), image.GetXOffset(), image.GetYOffset(), image.GetPartWidth(),
          image.GetPartHeight(), image.GetDisposal(), image.GetTransparentIndex()})
        out.I32(value);
    const std::vector<BYTE> bitmap = BlockBytes(image.GetBitmapHandle());
    // The unpacked length comes first, then the packed length and the packed bytes. Without a
    // bitmap both lengths are zero, because the reader refuses a zero beside a nonzero one.
    out.U32(static_cast<uint32_t>(bitmap.size()));
    if (bitmap.empty()) {
        out.U32(0);
    } else {
        const std::vector<BYTE> packed = Deflate(bitmap.data(), bitmap.size());
        out.U32(static_cast<uint32_t>(packed.size()));
        out.Bytes(packed.data(), packed.size());
    }
    out.I32(frame.GetLayers().GetCurrent());
    // The reader expects exactly this many layer chunks after the frame, so the number must agree
    // with the layer loop in WriteAnimation(), which counts the same list.
    out.U32(static_cast<uint32_t>(frame.GetLayers().GetCount()));
    return payload;
}

// Empty when the frame has no named entries.
std::vector<BYTE> NentPayload(const CAnimFrame& frame)
{
    // The const_cast is there for the call alone; the tables are only read. The empty result
    // cannot be mistaken for a payload, since a real one starts with its four-byte unpacked
    // length.
    CNamedEntryTables* tables = const_cast<CAnimFrame&>(frame).GetNamedEntries();
    if (tables == nullptr ||
        tables->GetFirstList().GetCount() + tables->GetSecondList().GetCount() == 0)
        return {};
    std::vector<BYTE> plain;
    FieldWriter entries(&plain);
    for (const CNamedEntryList* list : {&tables->GetFirstList(), &tables->GetSecondList()}) {
        entries.U32(static_cast<uint32_t>(list->GetCount()));
        for (int32_t i = 0; i < list->GetCount(); ++i) {
            const CNamedEntry* entry = list->GetAt(i);
            entries.Text(entry->GetName());
            entries.I32(entry->GetValue());
            entries.I32(entry->GetFlag());
            PackedBlock(entries, entry->GetFirstHandle());
            PackedBlock(entries, entry->GetSecondHandle());
        }
    }
    std::vector<BYTE> payload;
    FieldWriter out(&payload);
    out.U32(static_cast<uint32_t>(plain.size()));
    const std::vector<BYTE> packed = Deflate(plain.data(), plain.size());
    out.Bytes(packed.data(), packed.size());
    return payload;
}

std::vector<BYTE> LayrPayload(CLayer& layer)
{
    std::vector<BYTE> plain = StoreToBytes([&](CArchive& ar) { layer.SerializeLayer(ar); });
    // Taken before anything is appended, because it marks where the layer's own record ends. With
    // a record of 1000 bytes and 50 bytes of fields after it, the lengths written are 1000 and 50,
    // and the reader splits the unpacked data at offset 1000.
    const size_t recordLength = plain.size();
    FieldWriter extension(&plain);
    extension.I32(layer.GetLayerMaskState());
    extension.I32(layer.GetFitState());
    extension.U32(layer.GetMarker());
    const CLayerProperties& fill = layer.GetFill();
    extension.U8(fill.IsActive() ? 1 : 0);
    extension.U32(fill.GetColourRef());
    extension.U8(fill.GetValue());
    extension.U8(fill.GetBlendMode());
    extension.Rect(fill.GetPosition());
    PackedBlock(extension, fill.GetMaskHandle());
    // The same limit as in ReadLayer(), so a layer too large to be read back is refused while
    // writing.
    if (plain.size() > kLargestInflated)
        throw VE_OUT_OF_MEMORY;

    std::vector<BYTE> payload;
    FieldWriter out(&payload);
    out.I32(layer.GetKind());
    out.U32(static_cast<uint32_t>(recordLength));
    out.U32(static_cast<uint32_t>(plain.size() - recordLength));
    const std::vector<BYTE> packed = Deflate(plain.data(), plain.size());
    out.Bytes(packed.data(), packed.size());
    return payload;
}

// Position rises to 100 over the frames; an answer of exactly 1 stops.
bool Progress(StatusControlBlock* status, int done, int count)
{
    if (status == nullptr || status->m_pfnProgress == nullptr)
        return true;
    status->m_nTotal = 100;
    // Multiplied in 64 bits before the division, so a large frame number cannot overflow: 1 of 3
    // gives 33, 3 of 3 gives 100.
    status->m_nPosition = count > 0 ? static_cast<int32_t>(int64_t(done) * 100 / count) : 100;
    ++status->m_nFrameCount;
    return status->m_pfnProgress(status) != 1;
}

} // namespace

std::vector<BYTE> StoreToBytes(const std::function<void(CArchive&)>& store)
{
    CMemFile file;
    try {
        CArchive ar(&file, CArchive::store);
        store(ar);
        // Close() pushes out what the archive still buffers; the file's length is complete only
        // after it.
        ar.Close();
    } catch (CException* e) {
        e->Delete();
        throw VE_OUT_OF_MEMORY;
    }
    const ULONGLONG length = file.GetLength();
    // Detach() hands over the buffer that CMemFile allocated with malloc, so the file no longer
    // frees it and std::free() has to.
    BYTE* data = file.Detach();
    std::vector<BYTE> bytes(data, data + length);
    std::free(data);
    return bytes;
}

void FieldWriter::Text(const char* text)
{
    // Null is written like an empty text. One over the limit is refused rather than cut, since the
    // reader accepts no longer one; no terminator is stored.
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    if (length > kLargestText)
        throw VE_INVALID_PARAMETER;
    U32(static_cast<uint32_t>(length));
    Bytes(text, length);
}

std::vector<BYTE> Deflate(const void* data, size_t size)
{
    z_stream stream{};
    if (deflateInit(&stream, kZlibLevel) != Z_OK)
        throw VE_OUT_OF_MEMORY;
    // deflateBound() gives room for the worst case, so a single call with Z_FINISH can end the
    // stream, and a result other than Z_STREAM_END counts as failure. No second round with more
    // room is needed.
    std::vector<BYTE> out(deflateBound(&stream, static_cast<uLong>(size)));
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw VE_OUT_OF_MEMORY;
    return out;
}

// Puts the header, the animation and palette chunks, then for each frame its own chunk, the named
// entries if there are some, one chunk per layer and the vector objects if there are some, and
// last the end chunk. The Reader depends on this order. On failure or cancel the sink keeps what
// it already received, so its owner has to discard that.
VeloqErrorCode WriteAnimation(const CFrameSet& set, ByteSink& sink, StatusControlBlock* status)
{
    try {
        std::vector<BYTE> header;
        FieldWriter out(&header);
        out.Bytes(kOwnFileMagic, sizeof kOwnFileMagic);
        out.U16(kOwnFileMajorVersion);
        out.U16(kOwnFileMinorVersion);
        out.U32(0);
        VeloqErrorCode code = sink.Put(header.data(), header.size());
        if (code != VE_SUCCESS)
            return code;
        PutChunk(sink, kAnim, AnimPayload(set));
        PutChunk(sink, kPalg, PalgPayload(set));
        const int count = set.GetFrameCount();
        for (int i = 0; i < count; ++i) {
            CAnimFrame* frame = set.GetFrame(i);
            PutChunk(sink, kFram, FramPayload(*frame));
            const std::vector<BYTE> entries = NentPayload(*frame);
            if (!entries.empty())
                PutChunk(sink, kNent, entries);
            const CLayerList& layers = frame->GetLayers();
            for (int32_t l = 0; l < layers.GetCount(); ++l)
                PutChunk(sink, kLayr, LayrPayload(*layers.GetEntry(l)));
            std::vector<BYTE> objects;
            WriteFrameObjects(set, i, &objects);
            if (!objects.empty())
                PutChunk(sink, kVobj, objects);
            // Asked after a frame is complete. A cancel leaves the output without its end chunk,
            // which a full read would refuse.
            if (!Progress(status, i + 1, count))
                return VE_CANCELLED;
        }
        PutChunk(sink, kEnd, {});
    } catch (VeloqErrorCode code) {
        return code;
    } catch (const std::bad_alloc&) {
        return VE_OUT_OF_MEMORY;
    }
    return VE_SUCCESS;
}

} // namespace own_file

using namespace own_file;

VeloqErrorCode WriteOwnAnimation(const CFrameSet& set, std::vector<BYTE>* bytes,
                                 StatusControlBlock* status)
{
    if (bytes == nullptr)
        return VE_INVALID_PARAMETER;
    // Collected in a buffer of its own, so the caller's vector stays unchanged when writing fails
    // or is cancelled. On success the file is appended after whatever the vector already holds.
    std::vector<BYTE> file;
    VectorSink sink(&file);
    const VeloqErrorCode code = WriteAnimation(set, sink, status);
    if (code == VE_SUCCESS)
        bytes->insert(bytes->end(), file.begin(), file.end());
    return code;
}
