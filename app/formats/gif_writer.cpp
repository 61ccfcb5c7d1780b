// Graphics Interchange Format 89a (CompuServe, 1990): the encoder's side. The code stream is
// the standard variable-width LZW of appendix F with a 5003-slot hash of (prefix, character)
// pairs, packed into 254-byte data sub-blocks and written every 40 sub-blocks.
#include <formats/gif_blocks.h>

#include <formats/disk_file.h>

#include <palisk_guards.h>

#include <afxexcept.h>
#include <vdibcore/status_control_block.h>
#include <windef.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace gif {

namespace {

constexpr const char* kUnit = "formats/gif_writer";
// Must hold at least kFlushBytes: CodePacker fills indices 0 to 10199 before it writes and starts
// again.
constexpr uint32_t kBlockBufferSize = 10240;
// Has to stay a multiple of kUnitBytes, because PutByte tests for it only when a unit has just
// been completed.
constexpr uint32_t kFlushBytes = 10200; // 40 units of a length byte and 254 data bytes
constexpr uint32_t kUnitBytes = 255;
// Must exceed the 4096 codes the table can number. It is also prime, which helps the growing probe
// steps in Encode spread over the slots.
constexpr uint32_t kHashSlots = 5003;
constexpr uint32_t kTableLimit = 4096;
// Bytes 16 and 17 are the loop count, low byte first; WriteAll patches them in a copy. The 0x03
// before them is the length of the sub-block that holds 0x01 and the count.
constexpr uint8_t kLoopingBlock[19] = {0x21, 0xFF, 0x0B, 'N', 'E',  'T',  'S', 'C', 'A', 'P',
                                       'E',  '2',  '.',  '0', 0x03, 0x01, 0,   0,   0x00};

// Thrown by the writing steps; caught once in WriteFile.
struct WriteFailure
{
    VeloqErrorCode code;
};

// Turns the file class's thrown CException pointers into WriteFailure, so the steps above it need
// no error checks after each write. It keeps only a reference, so the file must outlive it.
class Output
{
  public:
    explicit Output(CDiskFile& file) : m_file(file) {}
    void Write(const void* data, uint32_t count)
    {
        // An empty write is normal here: CodePacker::Finish asks for one when its buffer holds no
        // data.
        if (count == 0)
            return;
        try {
            m_file.Write(data, count);
        } catch (CException* e) {
            // The code is taken from the exception before Delete releases it.
            VeloqErrorCode code = FileExceptionToError(e);
            e->Delete();
            throw WriteFailure{code};
        }
    }
    void Byte(uint8_t value) { Write(&value, 1); }
    void Word(uint16_t value)
    {
        const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
        Write(bytes, 2);
    }

  private:
    CDiskFile& m_file;
};

// Packs codes least significant bit first into 255-byte units (a length byte and 254 data
// bytes) and writes the units every 10200 bytes.
class CodePacker
{
  public:
    CodePacker(Output& output, uint8_t* buffer) : m_output(output), m_buffer(buffer) {}

    void PutCode(uint32_t code, int width)
    {
        // At most 7 bits are left over from earlier calls, so a 12-bit code fits easily. With
        // width 3, codes 4, 1 and 5 gather to 0x14C in 9 bits: byte 0x4C goes out and a single 1
        // bit stays for the next code.
        m_bits |= uint64_t(code) << m_bitCount;
        m_bitCount += width;
        while (m_bitCount >= 8) {
            PutByte(static_cast<uint8_t>(m_bits));
            m_bits >>= 8;
            m_bitCount -= 8;
        }
    }

    // Writes the partial byte, the last unit and the terminator.
    void Finish()
    {
        if (m_bitCount > 0)
            PutByte(static_cast<uint8_t>(m_bits));
        m_bits = 0;
        m_bitCount = 0;
        // Never 0, because PutByte steps past each unit boundary to reserve a length byte. 1 means
        // that only this reserved byte exists, so it is dropped: at m_count 256 just the 255 bytes
        // of the full unit are written.
        const uint32_t inUnit = m_count % kUnitBytes;
        if (inUnit > 1) {
            // The last unit's length byte leaves itself out of the count: with m_count at 300,
            // inUnit is 45 and the byte at 255 becomes 44.
            m_buffer[m_count - inUnit] = static_cast<uint8_t>(inUnit - 1);
            m_output.Write(m_buffer, m_count);
        } else {
            m_output.Write(m_buffer, m_count - inUnit);
        }
        // Ready for the next image: WriteAll uses one packer for all frames, and each image's data
        // starts with a new unit.
        m_count = 1;
        m_output.Byte(0x00);
    }

  private:
    void PutByte(uint8_t value)
    {
        m_buffer[m_count++] = value;
        // The length byte can be filled in only now that the unit is full; its place was left free
        // when the unit began.
        if (m_count % kUnitBytes == 0) {
            m_buffer[m_count - kUnitBytes] = kUnitBytes - 1;
            if (m_count == kFlushBytes) {
                m_output.Write(m_buffer, m_count);
                m_count = 0;
            }
            ++m_count; // the next unit's length byte
        }
    }

    Output& m_output;
    uint8_t* m_buffer;
    // Index of the next free byte in m_buffer. It starts at 1 because byte 0 is the first unit's
    // length.
    uint32_t m_count = 1;
    uint64_t m_bits = 0;
    int m_bitCount = 0;
};

struct EncoderTables
{
    // 0 marks a free slot, which is possible because assigned codes start at clear + 2, at least
    // 6. Clearing this array alone empties the table: prefixes and suffixes are read only where
    // the code is not 0.
    uint16_t codes[kHashSlots];
    uint16_t prefixes[kHashSlots];
    uint8_t suffixes[kHashSlots];
};

// The pixels of a locked packed DIB, top image row first.
struct PixelSource
{
    const uint8_t* bits = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    int bitCount = 8;
    uint64_t stride = 0;

    // One index per pixel: the DIB's own row at 8 bits, else unpacked into buffer.
    const uint8_t* Row(uint32_t y, uint8_t* buffer) const
    {
        // DIB rows are stored bottom-up, so with height 3 image row 0 is stored row 2.
        const uint8_t* row = bits + stride * (height - 1 - y);
        if (bitCount == 8)
            return row;
        for (uint32_t x = 0; x < width; ++x)
            buffer[x] = static_cast<uint8_t>(At(x, y));
        return buffer;
    }

    uint32_t At(uint32_t x, uint32_t y) const
    {
        const uint8_t* row = bits + stride * (height - 1 - y);
        switch (bitCount) {
        case 1:
            // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
            return (row[x / 8] >> (7 - x % 8)) & 1;
        case 4:
            // An even x is the high half of the byte, an odd x the low half.
            return (row[x / 2] >> (x % 2 ? 0 : 4)) & 15;
        default:
            return row[x];
        }
    }
};

// Keeps the longest string already in the table as current and writes its code when the next pixel
// no longer extends it. Pixel values must be below 1 << minimumCodeSize, or they would be taken
// for the clear and end codes; WriteFrame chooses the size accordingly.
class Encoder
{
  public:
    Encoder(EncoderTables& tables, CodePacker& packer, int minimumCodeSize)
        : m_tables(tables), m_packer(packer), m_codeSize(minimumCodeSize)
    {
    }

    // Encodes the image; the progress block sees every row.
    VeloqErrorCode Encode(const PixelSource& pixels, StatusControlBlock* progress)
    {
        const uint32_t clear = 1u << m_codeSize;
        const uint32_t end = clear + 1;
        int width = m_codeSize + 1;
        uint32_t nextFree = clear + 2;
        // The tables are shared between frames and allocated uninitialised, so each image has to
        // empty them first, in step with the clear code it sends.
        std::memset(m_tables.codes, 0, sizeof m_tables.codes);
        m_packer.PutCode(clear, width);
        if (progress) {
            progress->m_nTotal = static_cast<int32_t>(pixels.height);
            progress->m_nPosition = 0;
        }

        // Both outlive the row loop, so a string may run on from the end of one row into the next.
        uint32_t current = 0;
        bool started = false;
        std::vector<uint8_t> row(pixels.width);
        for (uint32_t y = 0; y < pixels.height; ++y) {
            const uint8_t* values = pixels.Row(y, row.data());
            for (uint32_t x = 0; x < pixels.width; ++x) {
                const uint32_t p = values[x];
                if (!started) {
                    current = p;
                    started = true;
                    continue;
                }
                // At most 8191, so one subtraction brings it into range. For p = 200 and current =
                // 300, 6400 ^ 300 is 6188, which gives slot 1185.
                uint32_t slot = (p << 5) ^ current;
                while (slot >= kHashSlots)
                    slot -= kHashSlots;
                uint32_t step = 1;
                bool found = false;
                bool empty = false;
                // A bounded probe: a string whose slot cannot be found is written and numbered
                // all the same, only never reused.
                for (uint32_t probe = 0; probe < kHashSlots; ++probe) {
                    if (m_tables.codes[slot] == 0) {
                        empty = true;
                        break;
                    }
                    if (m_tables.prefixes[slot] == current && m_tables.suffixes[slot] == p) {
                        found = true;
                        break;
                    }
                    // Steps of 1, 3, 5 and so on put the probes 1, 4, 9 slots from the first.
                    // Later steps exceed the table size, hence the loop below instead of a single
                    // subtraction.
                    slot += step;
                    while (slot >= kHashSlots)
                        slot -= kHashSlots;
                    step += 2;
                }
                if (found) {
                    // The longer string is known, so nothing is written yet and the search goes on
                    // from its code.
                    current = m_tables.codes[slot];
                    continue;
                }
                m_packer.PutCode(current, width);
                if (empty) {
                    m_tables.prefixes[slot] = static_cast<uint16_t>(current);
                    m_tables.suffixes[slot] = static_cast<uint8_t>(p);
                    m_tables.codes[slot] = static_cast<uint16_t>(nextFree);
                }
                // The pixel that broke the string begins the next one; it has not been written
                // yet.
                current = p;
                ++nextFree;
                if (nextFree == kTableLimit) {
                    // Code 4095 has just been assigned and a 13th bit is not allowed. The clear
                    // code still goes out at the old width, since the decoder resets its width
                    // only after reading it.
                    m_packer.PutCode(clear, width);
                    width = m_codeSize + 1;
                    nextFree = clear + 2;
                    std::memset(m_tables.codes, 0, sizeof m_tables.codes);
                } else if (nextFree - 1 == (1u << width)) {
                    // The decoder adds each entry one code later than the encoder, so the width
                    // grows only once the code 1 << width itself has been assigned. With code size
                    // 2, codes 6, 7 and 8 are assigned after the first three writes, and the
                    // fourth is the first to take 4 bits.
                    ++width;
                }
            }
            if (progress) {
                progress->m_nPosition = static_cast<int32_t>(y + 1);
                if (progress->m_pfnProgress(progress) == 1)
                    return VE_CANCELLED;
            }
        }
        if (started)
            m_packer.PutCode(current, width);
        m_packer.PutCode(end, width);
        // After the last string a decoder may already read one bit more than width. The zero bits
        // that follow make it still read the end code: 5 in 3 bits reads as 5 in 4 bits too.
        m_packer.PutCode(0, width);
        m_packer.Finish();
        return VE_SUCCESS;
    }

  private:
    EncoderTables& m_tables;
    CodePacker& m_packer;
    int m_codeSize;
};

void WriteComment(Output& output, const std::string& text)
{
    output.Byte(0x21);
    output.Byte(0xFE);
    size_t done = 0;
    while (done < text.size()) {
        // A sub-block's length is one byte, so 600 characters go out as 255, 255 and 90.
        const uint32_t part = static_cast<uint32_t>(std::min<size_t>(255, text.size() - done));
        output.Byte(static_cast<uint8_t>(part));
        output.Write(text.data() + done, part);
        done += part;
    }
    output.Byte(0x00);
}

// The table with 2^b entries, b the smallest that holds its colours.
void WriteTable(Output& output, const ColourTable& table, int bits)
{
    // Writes all 2^bits entries, including any past the table's own colours: 5 colours take 3 bits
    // and 24 bytes, the last 9 being whatever rgb holds there.
    output.Write(table.rgb, 3u << bits);
}

// Bits needed to hold the value itself, whereas TableBitsFor takes a count: the value 4 needs 3
// bits, while 4 colours need 2.
int BitsForValue(uint32_t value)
{
    int bits = 1;
    while (bits < 8 && (1u << bits) <= value)
        ++bits;
    return bits;
}

VeloqErrorCode WriteFrame(Output& output, CodePacker& packer, EncoderTables& tables,
                          StatusControlBlock* progress, const WriteSource& source,
                          const WriteFrame& frame)
{
    // The comment has to precede the image: the reader attaches a comment to the next image it
    // meets.
    if (!frame.comment.empty() && frame.commentFlag)
        WriteComment(output, frame.comment);

    const uint32_t blockSize = palisk::SizeOf(frame.image, kUnit);
    palisk::LockedBlock locked(frame.image, kUnit);
    if (!locked)
        return VE_OUT_OF_MEMORY;
    BITMAPINFOHEADER header{};
    if (blockSize < sizeof header)
        return VE_INVALID_PARAMETER;
    std::memcpy(&header, locked.data(), sizeof header);
    const int bitCount = header.biBitCount;
    // Sizes must fit the 16-bit fields written below. A negative height, which marks a top-down
    // DIB, is refused because PixelSource assumes bottom-up rows.
    if (header.biSize != 40 || (bitCount != 1 && bitCount != 4 && bitCount != 8) ||
        header.biWidth <= 0 || header.biWidth > 0xFFFF || header.biHeight <= 0 ||
        header.biHeight > 0xFFFF || header.biCompression != 0)
        return VE_INVALID_PARAMETER;
    PixelSource pixels;
    pixels.width = static_cast<uint32_t>(header.biWidth);
    pixels.height = static_cast<uint32_t>(header.biHeight);
    pixels.bitCount = bitCount;
    pixels.stride = (uint64_t(bitCount) * pixels.width + 31) / 32 * 4;
    const uint32_t maxColours = 1u << bitCount;
    const uint32_t colours =
        header.biClrUsed != 0 ? std::min<uint32_t>(header.biClrUsed, maxColours) : maxColours;
    // The DIB's own colours are only skipped, as the file takes its colours from frame.local or
    // source.global. A 4-bit DIB with biClrUsed 0 has 16 entries, so its pixels start at 104.
    const uint64_t offset = 40 + uint64_t(colours) * 4;
    if (offset + pixels.stride * pixels.height > blockSize)
        return VE_INVALID_PARAMETER;
    pixels.bits = locked.data() + offset;

    // Pixel values past the table would collide with the clear and end codes: the code size
    // holds the largest value used.
    uint32_t largest = 0;
    std::vector<uint8_t> row(pixels.width);
    for (uint32_t y = 0; y < pixels.height && largest < 255; ++y) {
        const uint8_t* values = pixels.Row(y, row.data());
        largest = std::max<uint32_t>(largest, *std::max_element(values, values + pixels.width));
    }
    const int tableBits = frame.local.bytes ? frame.local.bits : source.global.bits;
    // The format allows no code size below 2, even for two colours. With a 2-bit table and a
    // largest pixel value of 9, the size becomes 4.
    int codeSize = bitCount == 1 ? 2 : std::max({2, tableBits, BitsForValue(largest)});
    codeSize = std::min(codeSize, 8);

    output.Byte(0x21);
    output.Byte(0xF9);
    output.Byte(0x04);
    // Bit 0 says that the transparent index counts, and the disposal sits in bits 2 to 4: disposal
    // 2 with transparency gives 9.
    output.Byte(
        static_cast<uint8_t>((frame.transparentIndex != -1 ? 1 : 0) | (frame.disposal & 7) << 2));
    output.Word(frame.delay);
    // Without transparency -1 becomes 255 here, which readers ignore because bit 0 above is clear.
    output.Byte(frame.backgroundFlag ? source.backgroundIndex
                                     : static_cast<uint8_t>(frame.transparentIndex));
    output.Byte(0x00);

    output.Byte(0x2C);
    output.Word(static_cast<uint16_t>(frame.left));
    output.Word(static_cast<uint16_t>(frame.top));
    output.Word(static_cast<uint16_t>(pixels.width));
    output.Word(static_cast<uint16_t>(pixels.height));
    if (frame.local.bytes) {
        const int bits = TableBitsFor(frame.local.bytes / 3);
        // The interlace bit 0x40 stays clear here and below, as Encode sends the rows from top to
        // bottom.
        output.Byte(static_cast<uint8_t>(0x80 | (bits - 1)));
        WriteTable(output, frame.local, bits);
    } else {
        output.Byte(0x00);
    }
    output.Byte(static_cast<uint8_t>(codeSize));
    Encoder encoder(tables, packer, codeSize);
    return encoder.Encode(pixels, progress);
}

VeloqErrorCode WriteAll(Output& output, StatusControlBlock* progress, const WriteSource& source)
{
    output.Write("GIF89a", 6);
    output.Word(static_cast<uint16_t>(source.width));
    output.Word(static_cast<uint16_t>(source.height));
    const bool hasGlobal = source.global.bytes != 0;
    const int globalBits = hasGlobal ? TableBitsFor(source.global.bytes / 3) : 0;
    const int paletteBits = std::max(source.global.bits, 1);
    // Bits 4 to 6 hold the colour resolution less one. An 8-bit palette with a 256-colour table
    // gives 0x70 | 0x87 = 0xF7.
    uint8_t flags = static_cast<uint8_t>(((paletteBits - 1) & 7) << 4);
    if (hasGlobal)
        flags |= static_cast<uint8_t>(0x80 | (globalBits - 1));
    output.Byte(flags);
    output.Byte(source.backgroundIndex);
    output.Byte(0);
    if (hasGlobal)
        WriteTable(output, source.global, globalBits);

    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kBlockBufferSize]);
    if (!buffer)
        return VE_OUT_OF_MEMORY;
    if (source.playCount != 1) {
        uint8_t block[sizeof kLoopingBlock];
        std::memcpy(block, kLoopingBlock, sizeof block);
        // The file counts repeats after the first showing, so 5 plays are stored as 4; 0 stays 0
        // and means endless. A single play needs no block, matching the reader's default of 1.
        const uint16_t loops = source.playCount == 0 ? 0 : uint16_t(source.playCount - 1);
        block[16] = static_cast<uint8_t>(loops);
        block[17] = static_cast<uint8_t>(loops >> 8);
        output.Write(block, sizeof block);
    }
    std::unique_ptr<EncoderTables> tables(new (std::nothrow) EncoderTables);
    if (!tables)
        return VE_OUT_OF_MEMORY;
    CodePacker packer(output, buffer.get());
    for (size_t i = 0; i < source.frames.size(); ++i) {
        if (i > 0 && progress)
            ++progress->m_nFrameCount;
        VeloqErrorCode code =
            WriteFrame(output, packer, *tables, progress, source, source.frames[i]);
        if (code != VE_SUCCESS)
            return code;
    }
    // After the last image, so the reader hands it over with the trailer instead of attaching it
    // to a frame.
    if (!source.infoText.empty() && source.commentFlag)
        WriteComment(output, source.infoText);
    output.Byte(0x3B);
    return VE_SUCCESS;
}

} // namespace

VeloqErrorCode WriteFile(CDiskFile& file, StatusControlBlock* progress, const WriteSource& source)
{
    // From here on a non-null progress block has a callback, so Encode tests only the pointer.
    if (progress && progress->m_pfnProgress == nullptr)
        progress = nullptr;
    Output output(file);
    VeloqErrorCode code = VE_SUCCESS;
    try {
        code = WriteAll(output, progress, source);
    } catch (const WriteFailure& failure) {
        code = failure.code;
    }
    // On failure the file is closed here, and an error from Close does not replace the first code.
    // On success it is left open for the caller.
    if (code != VE_SUCCESS) {
        try {
            file.Close();
        } catch (CException* e) {
            e->Delete();
        }
        file.Abort();
    }
    return code;
}

} // namespace gif
